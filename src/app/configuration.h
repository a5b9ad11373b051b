#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// Paramètres de "veskor.ini", dans le répertoire du programme des données communes. Le fichier est
// lu une fois (au plus TAILLE_INI_MAX octets, un fichier ordinaire seulement).
class Configuration {
public:
    Configuration();

    QString url() const { return m_url; }
    QString telephone() const { return m_telephone; }
    QString texte() const { return m_texte; }
    QString serveur() const { return m_serveur; }
    int erreur() const { return m_erreur; }
    QString messageErreur() const { return m_messageErreur; }
    QDir repertoire() const { return m_repertoire; }
    QString nomFichier() const { return m_nomFichier; }

    // Réglages facultatifs, avec une valeur par défaut quand ils manquent.
    QString adresseAide() const { return m_adresseAide; }           // [LIENS] aide
    QString adresseTestSSL() const { return m_adresseTestSSL; }     // [LIENS] testSSL
    QString courrielSupport() const { return m_courrielSupport; }   // [SAV] courriel
    QString fichierAutorites() const { return m_fichierAutorites; } // [MAJ] autorites

    // L'envoi des rapports au service d'assistance, quand [SAV] serveurEnvoi est une adresse https
    // (sinon, une adresse électronique des configurations plus anciennes, rien n'est envoyé).
    bool envoiParLeService() const { return estAdresseHttps(m_serveur); }
    static bool estAdresseHttps(const QString& adresse);
    // [SAV] autoriteEnvoi : le fichier des autorités de certification du serveur d'envoi, en chemin
    // absolu (relatif au répertoire de veskor.ini dans le fichier) ; vide : le magasin du système.
    QString autoriteEnvoi() const { return m_autoriteEnvoi; }
    // [SAV] cleEnvoi : la clé de déploiement donnée au serveur d'envoi ; vide : aucune.
    QString cleEnvoi() const { return m_cleEnvoi; }

    // Limites des attentes et des tailles, réglables dans veskor.ini. Une valeur absente, qui n'est
    // pas un entier ou qui sort de ses bornes laisse la valeur par défaut (tracé).
    struct Limites {
        int verificationMajMs = 10 * 1000;              // [MAJ] delaiVerification (s)
        int inactiviteTelechargementMs = 60 * 1000;     // [MAJ] delaiInactivite (s)
        int dureeTelechargementMs = 30 * 60 * 1000;     // [MAJ] dureeTelechargement (s)
        qint64 tailleInstalleur = 1024LL * 1024 * 1024; // [MAJ] tailleInstalleur (Mio)
        int serveurLocalMs = 3 * 1000;                  // [DIAGNOSTIC] delaiServeurLocal (s)
        int lecteursOccupesMs = 30 * 1000;              // [DIAGNOSTIC] attenteLecteursOccupes (s)
        int bibliothequeMs = 10 * 1000;                 // [DIAGNOSTIC] delaiBibliotheque (s)
        int inactiviteEnvoiMs = 30 * 1000;              // [SAV] delaiEnvoi (s)
        int dureeEnvoiMs = 5 * 60 * 1000;               // [SAV] dureeEnvoi (s)
    };
    const Limites& limites() const { return m_limites; }

    // Une limite entière lue dans ces lignes : la valeur, ou `defaut` (tracé) quand elle manque, n'est
    // pas un entier ou sort de [minimum, maximum].
    static int limite(const QStringList& lignes, const QString& section, const QString& cle, int defaut,
                      int minimum, int maximum);

    static const char* const ADRESSE_AIDE_DEFAUT;
    static const char* const ADRESSE_TEST_SSL_DEFAUT;
    static const char* const COURRIEL_SUPPORT_DEFAUT;
    // veskor.ini est présent mais n'a pas été lu (pas un fichier ordinaire, trop gros, illisible).
    static constexpr int ERREUR_FICHIER_ILLISIBLE = 27;

private:
    void litLimites(const QStringList& lignes);
    QString facultatif(const QStringList& lignes, const QString& section, const QString& cle,
                       const QString& defaut) const;

    QString m_nomFichier;
    QString m_url;
    QString m_telephone;
    QString m_texte;
    int m_erreur = 0;
    QString m_messageErreur;
    QDir m_repertoire;
    QString m_serveur;
    QString m_adresseAide;
    QString m_adresseTestSSL;
    QString m_courrielSupport;
    QString m_fichierAutorites;
    QString m_autoriteEnvoi;
    QString m_cleEnvoi;
    Limites m_limites;
};
