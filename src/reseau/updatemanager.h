#pragma once

#include "configuration.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class QFile;
class QNetworkReply;

// Test du réseau et recherche d'une nouvelle version : un GET de "version.txt" sur le serveur de
// mise à jour. Code 0 (fichier valide), 1 (fichier invalide) ou 2 (pas de réponse utilisable, dont
// un serveur qui ne répond pas dans le délai de [MAJ] delaiVerification ou une réponse trop longue).
class UpdateManager : public QObject {
    Q_OBJECT
public:
    explicit UpdateManager(QObject* parent = nullptr, const Configuration* configuration = nullptr);
    ~UpdateManager() override;

    void init();
    virtual void diagnosticReseau();

    bool majDisponible() const { return m_majDisponible; }
    int etat() const { return m_etat; }
    QString message() const { return m_message; }
    QString messageReseau() const { return m_messageReseau; }
    // Le résultat du dernier test en une phrase : le message, ou que le serveur a répondu.
    QString texteResultat() const;
    // Les limites de veskor.ini (celles par défaut sans configuration).
    Configuration::Limites limites() const;
    QString nomInstalleur() const { return m_nomInstalleur; }
    // Le client HTTP, créé au premier usage : le construire charge les greffons réseau de Qt, ce qui
    // n'a pas à retarder le début du diagnostic.
    QNetworkAccessManager* accesReseau();
    QUrl urlVersion() const;
    QUrl urlInstalleur() const;
    // Nom de fichier de l'installeur reçu, sans aucune partie répertoire ; vide quand il n'en a pas
    // d'utilisable : vide, ".", "..", un caractère de contrôle ou interdit dans un nom de fichier
    // Windows, un nom de périphérique réservé (CON, NUL, COM1...).
    QString nomFichierInstalleur() const;
    static QString nomFichier(const QString& nomRecu);
    // Chemin local de l'installeur téléchargé, en séparateurs natifs : le répertoire de
    // téléchargement joint au nom de fichier ; vide sans l'un ou l'autre.
    QString cheminInstalleur() const;
    void setRepertoireTelechargement(const QString& repertoire) { m_repertoireTelechargement = repertoire; }
    QString repertoireTelechargement() const { return m_repertoireTelechargement; }
    // Le fichier des autorités de certification qui signent les installeurs ([MAJ] autorites de
    // veskor.ini), en chemin absolu ; vide quand il n'y en a pas d'utilisable.
    QString fichierAutorites() const;

signals:
    void httpFinish(int code);
    void addSequence(int nombre);

public slots:
    void httpFinished();
    void httpReadyRead();
    void sslErrors(QNetworkReply* reponse, const QList<QSslError>& erreurs);

private:
    void envoieRequete();
    void verifieTailleAnnoncee();
    void delaiDepasse();

    const Configuration* m_configuration;
    QFile* m_fichierVersion = nullptr;
    QNetworkReply* m_reponse = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_accesReseau;
    // Le mandataire du système pour le serveur de mise à jour, donné au client HTTP à sa création.
    std::optional<QNetworkProxy> m_mandataire;
    bool m_majDisponible = false;
    QString m_message;
    QString m_messageReseau;
    int m_etat = 0;
    QString m_urlServeur;
    QString m_nomInstalleur;
    QString m_repertoireTelechargement;
    // Tout l'échange, de la connexion au dernier octet, doit tenir dans ce délai.
    QTimer m_delai;
    // La réponse dépasse ce qui est gardé de version.txt : elle est arrêtée là.
    bool m_tropLongue = false;
    qint64 m_recus = 0;
};
