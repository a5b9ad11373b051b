/*
 * Loads the settings of veskor.ini into one object when it is constructed. The constructor picks
 * the directory, reads the lines once, then passes that same list to every lookup: first the
 * required keys, which can set an error code, then the optional ones, and last the numeric limits.
 * An error does not stop construction: the optional settings and limits are still filled, so
 * callers check erreur() before relying on the required values.
 */
#include "configuration.h"

#include "chemins.h"

#include <QDebug>
#include <QUrl>

const char* const Configuration::ADRESSE_AIDE_DEFAUT = "https://www.halvorn.fr/veskor/aide";
const char* const Configuration::ADRESSE_TEST_SSL_DEFAUT = "https://testssl.merova.fr/";
const char* const Configuration::COURRIEL_SUPPORT_DEFAUT = "support.veskor@halvorn.fr";

Configuration::Configuration() : m_nomFichier(QStringLiteral("veskor.ini"))
{
    bool trouve = false;
    // The directory is kept even when it does not exist, so repertoire() still tells where the
    // file was expected.
    m_repertoire = repertoireDonneesProgramme(&trouve);
    QStringList lignes;
    if (!trouve) {
        m_erreur = 13;
    } else {
        // Codes 5 (no directory) and 6 (no file) pass through unchanged; only 14 is renumbered, to
        // 27, in this class's own series of codes.
        const int lecture = litLignesIni(m_repertoire, m_nomFichier, lignes);
        if (lecture == FICHIER_ILLISIBLE)
            m_erreur = ERREUR_FICHIER_ILLISIBLE;
        else if (lecture != 0)
            m_erreur = lecture;
    }
    if (m_erreur == 0) {
        // Required keys, each with the code reported when it is missing. The loop stops at the
        // first gap, so the order of the table decides the code: with both url and texte missing,
        // the result is 23, and the entries after url are not looked up.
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
            qDebug() << ">>litValeurFichierIni<< section:" << l.section << " valeur:" << l.cle;
            if (valeurIni(lignes, QString::fromLatin1(l.section), QString::fromLatin1(l.cle), *l.valeur) !=
                0) {
                m_erreur = l.codeManquant;
                break;
            }
        }
    }
    // The text is the same for every cause; only m_erreur tells them apart.
    if (m_erreur != 0)
        m_messageErreur = QStringLiteral("Mauvais paramétrage du fichier ") + m_nomFichier + QLatin1Char('.');

    // From here on nothing touches m_erreur. When no directory was found the list is empty, so
    // each of these lookups ends in its default.
    m_adresseAide = facultatif(lignes, QStringLiteral("LIENS"), QStringLiteral("aide"),
                               QLatin1String(ADRESSE_AIDE_DEFAUT));
    m_adresseTestSSL = facultatif(lignes, QStringLiteral("LIENS"), QStringLiteral("testSSL"),
                                  QLatin1String(ADRESSE_TEST_SSL_DEFAUT));
    m_courrielSupport = facultatif(lignes, QStringLiteral("SAV"), QStringLiteral("courriel"),
                                   QLatin1String(COURRIEL_SUPPORT_DEFAUT));
    // Le fichier des autorités de certification des installeurs : relatif au répertoire de veskor.ini.
    m_fichierAutorites = facultatif(lignes, QStringLiteral("MAJ"), QStringLiteral("autorites"),
                                    QStringLiteral("autorites.pem"));
    // absoluteFilePath leaves an absolute path as it is, so the file may name either form. With no
    // directory found, the bare name is kept.
    if (trouve)
        m_fichierAutorites = m_repertoire.absoluteFilePath(m_fichierAutorites);
    m_autoriteEnvoi = facultatif(lignes, QStringLiteral("SAV"), QStringLiteral("autoriteEnvoi"), QString());
    // Empty means the system store and has to stay empty: absoluteFilePath would turn it into the
    // path of the directory.
    if (!m_autoriteEnvoi.isEmpty())
        m_autoriteEnvoi = m_repertoire.absoluteFilePath(m_autoriteEnvoi);
    m_cleEnvoi = facultatif(lignes, QStringLiteral("SAV"), QStringLiteral("cleEnvoi"), QString());
    m_serveur = m_serveur.trimmed();
    litLimites(lignes);
}

bool Configuration::estAdresseHttps(const QString& adresse)
{
    // StrictMode refuses malformed addresses that the default mode of QUrl would try to repair.
    const QUrl url(adresse.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

QString Configuration::facultatif(const QStringList& lignes, const QString& section, const QString& cle,
                                  const QString& defaut) const
{
    // The default replaces only a key that valeurIni does not find. A key found with nothing but
    // blanks gives an empty string.
    QString valeur;
    if (valeurIni(lignes, section, cle, valeur) != 0)
        return defaut;
    return valeur.trimmed();
}

int Configuration::limite(const QStringList& lignes, const QString& section, const QString& cle, int defaut,
                          int minimum, int maximum)
{
    QString texte;
    if (valeurIni(lignes, section, cle, texte) != 0)
        return defaut;
    bool ok = false;
    // toInt also fails on a number too large for an int, so an overflow takes the same path as
    // plain text.
    const int valeur = texte.trimmed().toInt(&ok);
    if (ok && valeur >= minimum && valeur <= maximum)
        return valeur;
    qDebug().noquote() << QStringLiteral("veskor.ini [%1] %2=%3 : pas un entier de %4 à %5, %6 retenu")
                              .arg(section, cle, texte.trimmed())
                              .arg(minimum)
                              .arg(maximum)
                              .arg(defaut);
    return defaut;
}

void Configuration::litLimites(const QStringList& lignes)
{
    // Les délais, en secondes dans le fichier.
    const struct {
        // Each row ties a key to a field of Limites through a member pointer; the bounds are in
        // seconds, like the file.
        const char* section;
        const char* cle;
        int Limites::*champ;
        int minimum;
        int maximum;
    } delais[] = {
        {"MAJ", "delaiVerification", &Limites::verificationMajMs, 1, 300},
        {"MAJ", "delaiInactivite", &Limites::inactiviteTelechargementMs, 1, 3600},
        {"MAJ", "dureeTelechargement", &Limites::dureeTelechargementMs, 1, 86400},
        {"DIAGNOSTIC", "delaiServeurLocal", &Limites::serveurLocalMs, 1, 60},
        {"DIAGNOSTIC", "attenteLecteursOccupes", &Limites::lecteursOccupesMs, 0, 600},
        {"DIAGNOSTIC", "delaiBibliotheque", &Limites::bibliothequeMs, 1, 300},
        {"SAV", "delaiEnvoi", &Limites::inactiviteEnvoiMs, 1, 600},
        {"SAV", "dureeEnvoi", &Limites::dureeEnvoiMs, 1, 3600},
    };
    // A fresh Limites supplies the defaults, so they are defined in the header alone.
    const Limites defaut;
    // Defaults go from milliseconds to seconds for the check, then the result goes back. With
    // delaiVerification=20 the field becomes 20000; with 500, above 300, the default 10000 / 1000
    // = 10 is kept and gives 10000. The largest bound, 86400 s, gives 86400000, which fits in an
    // int.
    for (const auto& d : delais)
        m_limites.*d.champ = limite(lignes, QLatin1String(d.section), QLatin1String(d.cle),
                                    defaut.*d.champ / 1000, d.minimum, d.maximum) *
                             1000;
    // Mebibytes become bytes by a shift of 20. The cast to qint64 comes before the shift because
    // 4096 << 20 is 4294967296, beyond a 32-bit int.
    m_limites.tailleInstalleur =
        static_cast<qint64>(limite(lignes, QStringLiteral("MAJ"), QStringLiteral("tailleInstalleur"),
                                   static_cast<int>(defaut.tailleInstalleur >> 20), 1, 4096))
        << 20;
}
