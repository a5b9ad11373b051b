/*
 * Reads the service's INI file into a ConfigurationAccueil and stops at the first fault, with a
 * sentence that names it. lit first gathers the values as text in a map keyed by section and name,
 * refusing keys that are not in CLES, then converts and checks them one by one into the members.
 * In both lit and entier an empty string means success. Limits and the retention period, when
 * absent or empty, leave the member at what it already holds.
 */
#include "configuration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

namespace {

constexpr qint64 TAILLE_FICHIER_MAX = 1024 * 1024;

struct Cle {
    const char* section;
    const char* nom;
    bool obligatoire;
};

// Both checks of lit rest on this table: a key missing from it is refused as unknown, and one
// marked true must have a non-empty value. A key newly read by lit has to be added here too.
const Cle CLES[] = {
    {"BASE", "connexion", true},          {"HTTPS", "adresse", true}, {"HTTPS", "port", true},
    {"HTTPS", "certificat", true},        {"HTTPS", "cle", true},     {"LIMITES", "tailleMax", false},
    {"LIMITES", "debitParMinute", false}, {"ENVOI", "cle", false},    {"CONSERVATION", "mois", false},
};

// The result, such as `[HTTPS] port`, is also the map key in lit, so the literals looked up there
// must match it to the letter.
QString nomCle(const QString& section, const QString& cle)
{
    return QStringLiteral("[%1] %2").arg(section, cle);
}

bool cleConnue(const QString& section, const QString& cle)
{
    for (const Cle& c : CLES) {
        if (section == QLatin1String(c.section) && cle == QLatin1String(c.nom))
            return true;
    }
    return false;
}

// Un entier dans ses bornes, ou la phrase qui dit pourquoi la valeur ne convient pas.
QString entier(const QString& nom, const QString& texte, qint64 minimum, qint64 maximum, qint64& valeur)
{
    bool ok = false;
    const qint64 v = texte.toLongLong(&ok);
    // Both bounds are accepted and an empty text fails the conversion; valeur is left untouched on
    // failure. The text read goes in last, because a later arg would take a %1 inside it for a
    // placeholder.
    if (!ok || v < minimum || v > maximum)
        return QStringLiteral("%1 doit être un nombre entier de %2 à %3 (lu : « %4 »).")
            .arg(nom)
            .arg(minimum)
            .arg(maximum)
            .arg(texte);
    valeur = v;
    return QString();
}

} // namespace

QString ConfigurationAccueil::lit(const QString& chemin)
{
    fichier = chemin;
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Le fichier de configuration %1 ne s'ouvre pas : %2.")
            .arg(chemin, f.errorString());
    if (f.size() > TAILLE_FICHIER_MAX)
        return QStringLiteral("Le fichier de configuration %1 dépasse %2 octets.")
            .arg(chemin)
            .arg(TAILLE_FICHIER_MAX);
    const QString texte = QString::fromUtf8(f.read(TAILLE_FICHIER_MAX + 1));
    const QString nomFichier = QFileInfo(chemin).fileName();

    QMap<QString, QString> valeurs;
    QString section;
    const QStringList lignes = texte.split(QLatin1Char('\n'));
    for (int i = 0; i < lignes.size(); ++i) {
        const QString ligne = lignes.at(i).trimmed();
        const QString ou = QStringLiteral("(%1, ligne %2)").arg(nomFichier).arg(i + 1);
        // Only whole lines are comments: in `port=443 ; x` the value is `443 ; x`, which entier
        // then refuses.
        if (ligne.isEmpty() || ligne.startsWith(QLatin1Char(';')) || ligne.startsWith(QLatin1Char('#')))
            continue;
        if (ligne.startsWith(QLatin1Char('['))) {
            if (!ligne.endsWith(QLatin1Char(']')))
                return QStringLiteral("Section mal écrite %1 : %2").arg(ou, ligne);
            section = ligne.mid(1, ligne.size() - 2).trimmed();
            continue;
        }
        // The first `=` splits the line, so a value may hold others: `connexion=host=a dbname=b`
        // gives the value `host=a dbname=b`. Zero means an empty key, -1 no sign at all.
        const int egal = ligne.indexOf(QLatin1Char('='));
        if (egal <= 0)
            return QStringLiteral("Ligne sans « clé=valeur » %1 : %2").arg(ou, ligne);
        const QString cle = ligne.left(egal).trimmed();
        if (section.isEmpty())
            return QStringLiteral("La clé %1 est hors de toute section %2.").arg(cle, ou);
        if (!cleConnue(section, cle))
            return QStringLiteral("Clé inconnue %1 %2.").arg(nomCle(section, cle), ou);
        const QString nom = nomCle(section, cle);
        if (valeurs.contains(nom))
            return QStringLiteral("La clé %1 est donnée deux fois %2.").arg(nom, ou);
        valeurs.insert(nom, ligne.mid(egal + 1).trimmed());
    }

    for (const Cle& c : CLES) {
        const QString nom = nomCle(QLatin1String(c.section), QLatin1String(c.nom));
        // An absent key and one left empty both give an empty string here, so neither satisfies a
        // mandatory key.
        if (c.obligatoire && valeurs.value(nom).isEmpty())
            return QStringLiteral("%1 manque dans %2.").arg(nom, chemin);
    }

    const QDir repertoire = QFileInfo(chemin).absoluteDir();
    connexion = valeurs.value(QStringLiteral("[BASE] connexion"));
    adresse = valeurs.value(QStringLiteral("[HTTPS] adresse"));
    qint64 n = 0;
    QString e =
        entier(QStringLiteral("[HTTPS] port"), valeurs.value(QStringLiteral("[HTTPS] port")), 0, 65535, n);
    if (!e.isEmpty())
        return e;
    port = static_cast<int>(n);
    for (const auto& fichierPem :
         {qMakePair(QStringLiteral("certificat"), &certificat), qMakePair(QStringLiteral("cle"), &cle)}) {
        const QString nom = nomCle(QStringLiteral("HTTPS"), fichierPem.first);
        *fichierPem.second = repertoire.absoluteFilePath(valeurs.value(nom));
        // Opened only to report an unreadable file now; its content is not examined.
        QFile pem(*fichierPem.second);
        if (!pem.open(QIODevice::ReadOnly))
            return QStringLiteral("%1 : le fichier %2 ne se lit pas (%3).")
                .arg(nom, *fichierPem.second, pem.errorString());
    }

    const QString taille = valeurs.value(QStringLiteral("[LIMITES] tailleMax"));
    if (!taille.isEmpty()) {
        // entier can write straight into tailleMax since it changes nothing on failure; the bounds
        // are 1024 and 1 073 741 824 bytes.
        e = entier(QStringLiteral("[LIMITES] tailleMax"), taille, 1024, qint64(1) << 30, tailleMax);
        if (!e.isEmpty())
            return e;
    }
    const QString debit = valeurs.value(QStringLiteral("[LIMITES] debitParMinute"));
    if (!debit.isEmpty()) {
        e = entier(QStringLiteral("[LIMITES] debitParMinute"), debit, 1, 1000000, n);
        if (!e.isEmpty())
            return e;
        debitParMinute = static_cast<int>(n);
    }
    cleEnvoi = valeurs.value(QStringLiteral("[ENVOI] cle"));
    if (!cleEnvoi.isEmpty()) {
        if (cleEnvoi.size() < LONGUEUR_MIN_CLE_ENVOI)
            return QStringLiteral("[ENVOI] cle doit avoir au moins %1 caractères.")
                .arg(LONGUEUR_MIN_CLE_ENVOI);
        for (const QChar c : cleEnvoi) {
            // Elle voyage dans un en-tête HTTP : des caractères visibles de l'ASCII, sans espace.
            if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
                return QStringLiteral(
                    "[ENVOI] cle ne doit contenir que des caractères ASCII visibles, sans espace.");
        }
    }
    const QString mois = valeurs.value(QStringLiteral("[CONSERVATION] mois"));
    if (!mois.isEmpty()) {
        e = entier(QStringLiteral("[CONSERVATION] mois"), mois, 0, 1200, n);
        if (!e.isEmpty())
            return e;
        moisConservation = static_cast<int>(n);
    }
    return QString();
}
