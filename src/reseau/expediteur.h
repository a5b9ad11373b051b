// L'envoi des rapports de la boîte d'envoi au service d'assistance : POST <serveurEnvoi>/api/v1/rapports,
// le corps JSON compressé en gzip, en HTTPS vérifié contre le magasin du système ou contre le fichier
// des autorités de [SAV] autoriteEnvoi (un certificat qui ne se vérifie pas est refusé, jamais
// ignoré), avec la clé de déploiement de [SAV] cleEnvoi et les délais de veskor.ini. Un envoi reçu
// sort de la boîte et son reçu est noté dans la trace et l'historique des envois ; un envoi qui
// échoue y reste, avec une phrase qui dit pourquoi.
#pragma once

#include "boiteenvoi.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class Configuration;
class QNetworkReply;

struct ResultatEnvoi {
    enum class Issue {
        Recu,
        AdresseInvalide,   // [SAV] serveurEnvoi n'est pas une adresse https
        AutoriteIllisible, // [SAV] autoriteEnvoi ne donne aucun certificat
        EnvoiIllisible,    // le fichier de la boîte d'envoi ne se lit pas
        PasDeReseau,
        ServiceArrete,     // connexion refusée
        NomInconnu,
        CertificatRefuse,
        ConnexionChiffree, // la négociation TLS échoue sans que le certificat soit en cause
        Refuse,            // le serveur refuse, avec son "erreur"
        TropGros,          // 413
        Indisponible,      // 503, 429
        DelaiDepasse,
        ReponseIllisible,
        Annule
    };
    Issue issue = Issue::Annule;
    int statut = 0;      // le code HTTP, 0 sans réponse
    QString recu;        // R-AAAA-NNNNNN
    QString phrase;      // en français, pour l'utilisateur
    bool gardeEnAttente = true; // faux quand il est reçu, ou refusé pour de bon (corps invalide)

    bool reussi() const { return issue == Issue::Recu; }
    // "Rapport reçu par l'assistance sous le numéro R-…"
    static QString phraseRecu(const QString& recu);
};

class Expediteur : public QObject {
    Q_OBJECT
public:
    Expediteur(const Configuration* configuration, const BoiteEnvoi& boite, QObject* parent = nullptr);
    ~Expediteur() override;

    // Envoie ces envois de la boîte, l'un après l'autre ; `resultat` pour chacun, puis `fini`.
    void envoie(const QList<BoiteEnvoi::Envoi>& envois);
    // Le même, en attendant la fin (ligne de commande, essais).
    QList<ResultatEnvoi> envoieEtAttend(const QList<BoiteEnvoi::Envoi>& envois);
    // Arrête l'envoi en cours : il reste dans la boîte ; les suivants ne partent pas.
    void annule();
    bool enCours() const { return m_reponse != nullptr || !m_file.isEmpty(); }

    QUrl adresse() const;

signals:
    void progression(qint64 envoyes, qint64 total);
    void resultat(const BoiteEnvoi::Envoi& envoi, const ResultatEnvoi& resultat);
    void fini();

private:
    void suivant();
    void termine(const ResultatEnvoi& r);
    void reponseFinie();
    void lecture();
    void activite();
    void delaiDepasse(const QString& quoi);
    ResultatEnvoi classe(QNetworkReply* reponse) const;

    const Configuration* m_configuration;
    BoiteEnvoi m_boite;
    std::unique_ptr<QNetworkAccessManager> m_acces;
    QList<BoiteEnvoi::Envoi> m_file;
    BoiteEnvoi::Envoi m_courant;
    QNetworkReply* m_reponse = nullptr;
    QByteArray m_corpsReponse;
    bool m_reponseTropLongue = false;
    QList<QSslError> m_erreursTls;
    bool m_delaiDepasse = false;
    bool m_annule = false;
    QTimer m_inactivite;
    QTimer m_duree;
};
