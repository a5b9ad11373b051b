// Un serveur HTTPS qui ne répond jamais : il mène la négociation TLS avec le certificat donné, lit ce
// que le client envoie et ne dit rien. De quoi arrêter un envoi en plein vol (le corps parti, la
// réponse jamais venue), ou présenter un certificat signé par l'autorité d'essai pour un autre nom.
// Sur 127.0.0.1, port libre ; il vit dans le fil qui l'a créé (boucle d'événements nécessaire).
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

class QSslSocket;

class ServeurTlsMuet : public QTcpServer {
public:
    explicit ServeurTlsMuet(QObject* parent = nullptr);
    ~ServeurTlsMuet() override;

    // Écoute avec ce certificat et cette clé (PEM) ; "" quand il écoute, sinon pourquoi.
    QString demarre(const QString& certificat, const QString& cle);

    // Tout ce que les clients ont envoyé, déchiffré.
    QByteArray recu() const { return m_recu; }
    int connexions() const { return m_connexions; }

    // Un certificat de serveur pour `nom` (nom DNS seul dans subjectAltName), signé par l'autorité
    // `autorite`/`cleAutorite`, écrit avec sa clé dans `repertoire` ; "" quand tout va, sinon pourquoi.
    static QString certificatPour(const QString& nom, const QString& autorite, const QString& cleAutorite,
                                  const QString& repertoire, QString& certificat, QString& cle);

protected:
    void incomingConnection(qintptr descripteur) override;

private:
    QSslCertificate m_certificat;
    QSslKey m_cle;
    QList<QSslSocket*> m_sockets;
    QByteArray m_recu;
    int m_connexions = 0;
};
