// Un vrai client HTTPS pour les essais du service d'accueil (QNetworkAccessManager), qui ne fait
// confiance qu'à l'autorité d'essai du service et suit les cookies qu'il reçoit.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

struct ReponseHttp {
    int statut = 0; // 0 : pas de réponse HTTP (voir erreur)
    QByteArray corps;
    QList<QPair<QByteArray, QByteArray>> entetes;
    QString erreur;

    QByteArray entete(const QByteArray& nom) const;
    QJsonObject json() const;
    QString texte() const { return QString::fromUtf8(corps); }
};

class ClientAccueil {
public:
    using Entetes = QList<QPair<QByteArray, QByteArray>>;

    explicit ClientAccueil(const QString& autorite);

    ReponseHttp get(const QUrl& url, const Entetes& entetes = {});
    ReponseHttp post(const QUrl& url, const QByteArray& corps, const Entetes& entetes = {});
    // Un formulaire (application/x-www-form-urlencoded).
    ReponseHttp formulaire(const QUrl& url, const QList<QPair<QString, QString>>& champs,
                           const Entetes& entetes = {});

    QNetworkAccessManager& gestionnaire() { return m_gestionnaire; }
    // Oublie les cookies reçus.
    void oublieCookies();

private:
    ReponseHttp attend(class QNetworkReply* reponse);
    QNetworkRequest requete(const QUrl& url, const Entetes& entetes) const;

    QNetworkAccessManager m_gestionnaire;
    QList<QSslCertificate> m_autorites;
};

// Un corps compressé en gzip, comme un client l'envoie avec Content-Encoding: gzip.
QByteArray enGzip(const QByteArray& donnees);
