#pragma once

#include <QDir>
#include <QString>

// Paramètres de "veskor.ini", dans le répertoire du programme des données communes.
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

    static const char* const ADRESSE_AIDE_DEFAUT;
    static const char* const ADRESSE_TEST_SSL_DEFAUT;
    static const char* const COURRIEL_SUPPORT_DEFAUT;

private:
    QString facultatif(const QString& section, const QString& cle, const QString& defaut) const;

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
};
