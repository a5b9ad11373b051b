#include "configuration.h"

#include "chemins.h"

const char* const Configuration::ADRESSE_AIDE_DEFAUT = "https://www.halvorn.fr/veskor/aide";
const char* const Configuration::ADRESSE_TEST_SSL_DEFAUT = "https://testssl.merova.fr/";
const char* const Configuration::COURRIEL_SUPPORT_DEFAUT = "support.veskor@halvorn.fr";

Configuration::Configuration() : m_nomFichier(QStringLiteral("veskor.ini"))
{
    bool trouve = false;
    m_repertoire = repertoireDonneesProgramme(&trouve);
    if (!trouve) {
        m_erreur = 13;
    } else {
        struct Lecture {
            const char* section;
            const char* cle;
            QString* valeur;
            int codeManquant;
        };
        const Lecture lectures[] = {
            {"MAJ", "url", &m_url, 23},
            {"SAV", "telephone", &m_telephone, 24},
            {"SAV", "texte", &m_texte, 25},
            {"SAV", "serveur", &m_serveur, 26},
        };
        for (const Lecture& l : lectures) {
            const int code = litValeurFichierIni(m_repertoire, m_nomFichier, QString::fromLatin1(l.section),
                                                 QString::fromLatin1(l.cle), *l.valeur);
            if (code == 13)
                m_erreur = l.codeManquant;
            else if (code != 0)
                m_erreur = code;
            if (m_erreur != 0)
                break;
        }
    }
    if (m_erreur != 0)
        m_messageErreur = QStringLiteral("Mauvais paramétrage du fichier ") + m_nomFichier + QLatin1Char('.');

    m_adresseAide =
        facultatif(QStringLiteral("LIENS"), QStringLiteral("aide"), QLatin1String(ADRESSE_AIDE_DEFAUT));
    m_adresseTestSSL = facultatif(QStringLiteral("LIENS"), QStringLiteral("testSSL"),
                                  QLatin1String(ADRESSE_TEST_SSL_DEFAUT));
    m_courrielSupport =
        facultatif(QStringLiteral("SAV"), QStringLiteral("courriel"), QLatin1String(COURRIEL_SUPPORT_DEFAUT));
    // Le fichier des autorités de certification des installeurs : relatif au répertoire de veskor.ini.
    m_fichierAutorites =
        facultatif(QStringLiteral("MAJ"), QStringLiteral("autorites"), QStringLiteral("autorites.pem"));
    if (trouve)
        m_fichierAutorites = m_repertoire.absoluteFilePath(m_fichierAutorites);
}

QString Configuration::facultatif(const QString& section, const QString& cle, const QString& defaut) const
{
    if (m_erreur == 13)
        return defaut;
    QString valeur;
    if (litValeurFichierIni(m_repertoire, m_nomFichier, section, cle, valeur) != 0)
        return defaut;
    return valeur.trimmed();
}
