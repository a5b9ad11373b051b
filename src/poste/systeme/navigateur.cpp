/*
 * Lists the browsers registered on a Windows machine, reads their versions and marks the default
 * one. retreive() walks the machine's StartMenuInternet clients, adds a per-user Chrome when none
 * was met, then calls parDefault(), which needs the list already filled because it only flags
 * entries present in it. Version failures are gathered in a local list and in the static
 * codeAnomalie, from which the final message and the returned code are built. When the registry is
 * a store that describes no Windows, the whole search goes to retreiveHote() instead.
 */
#include "navigateur.h"

#include "chemins.h"
#include "plateforme.h"
#include "registre.h"

#include <QDebug>
#include <QDir>

QString Navigateur::messageN1 = QStringLiteral("N1 Navigateur");
QString Navigateur::messageN2 = QStringLiteral("N2 Navigateur");
QString Navigateur::messageN3 = QStringLiteral("N3 Navigateur");
int Navigateur::codeAnomalie = 0;

namespace {

const QString CLIENTS = QStringLiteral("SOFTWARE\\Clients\\StartMenuInternet");
const QString DESINSTALLATION_CHROME =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Google Chrome\\");
const QString OUVERTURE_SESSION =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI");
// The leading backslash lets this be appended directly to a user SID to form a path under
// HKEY_USERS.
const QString CHOIX_HTTP =
    QStringLiteral("\\Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice");
const QString CLIENTS_UTILISATEUR = QStringLiteral("Software\\Clients\\StartMenuInternet");
const QString NON_SUPPORTE = QStringLiteral(" (Navigateur non supporté)");

void trace(const QString& texte)
{
    qDebug().noquote() << texte;
}

// Première valeur d'une clé (dans l'ordre de valeursRegistre), ou rien quand la clé n'en a pas.
bool premiereValeur(const QString& racine, const QString& cle, QString& valeur)
{
    // valeur is left untouched when the key has no values, so callers must test the result before
    // using it.
    const QStringList noms = valeursRegistre(racine, cle);
    if (noms.isEmpty())
        return false;
    valeur = litValeurRegistre(racine, cle, noms.first());
    return true;
}

// Version de l'exécutable ; un échec est retenu pour le reste de la recherche.
QString versionExecutable(const QString& chemin, const QString& nom, QStringList& illisibles)
{
    InfoFichier info;
    const int code = info.litVersion(QString(), QDir(chemin));
    if (code != 0) {
        // The static code keeps the last failure and a later success does not clear it. The code
        // and the list of names must change together: messageVersionsIllisibles() is called on a
        // non-zero code and needs at least one name.
        Navigateur::codeAnomalie = code;
        illisibles << nom;
        return QString();
    }
    return info.version();
}

} // namespace

QString NavigateurW::cheminExecutable(const QString& icone, bool reglePourcent)
{
    // Sans ".exe", la recherche rend -1 : le chemin est coupé après son troisième caractère.
    QString chemin = icone.left(icone.indexOf(QLatin1String(".exe"), 0, Qt::CaseInsensitive) + 4);
    // After the last "%", only the tail is kept: "%ProgramFiles%\Internet Explorer\iexplore.exe"
    // becomes "C:\Program Files\Internet Explorer\iexplore.exe". The cut above has already removed
    // an icon index such as ",0".
    if (reglePourcent && chemin.contains(QLatin1Char('%')))
        chemin = QStringLiteral("C:\\Program Files") + chemin.mid(chemin.lastIndexOf(QLatin1Char('%')) + 1);
    return chemin;
}

QString NavigateurW::normaliseDefaut(const QString& defaut)
{
    QString nom = defaut;
    // The tests run one after the other on the current result, not on the original text.
    // "ChromeHTML" gives "Google Chrome", "IE.HTTP" gives "Internet Explorer" and "FirefoxURL"
    // gives "Mozilla Firefox"; a value that matches none is returned as it is.
    if (nom.contains(QLatin1String("chrome"), Qt::CaseInsensitive))
        nom = QStringLiteral("Google Chrome");
    if (nom.contains(QLatin1String("ie"), Qt::CaseInsensitive))
        nom = QStringLiteral("Internet Explorer");
    if (nom.contains(QLatin1String("firefox"), Qt::CaseInsensitive))
        nom = QStringLiteral("Mozilla Firefox");
    return nom;
}

QString NavigateurW::messageVersionsIllisibles(const QStringList& noms)
{
    if (noms.size() == 1)
        return QStringLiteral("La version du navigateur %1 n'a pas pu être lue.").arg(noms.first());
    QStringList debut = noms;
    // takeLast() requires a non-empty list. With A, B and C, dernier is C and debut keeps A and B,
    // which gives "A, B et C".
    const QString dernier = debut.takeLast();
    // Both texts go through a single arg() call, so a "%2" inside a browser name is not replaced
    // in its turn.
    return QStringLiteral("Les versions des navigateurs %1 et %2 n'ont pas pu être lues.")
        .arg(debut.join(QStringLiteral(", ")), dernier);
}

void NavigateurW::marqueDefaut(QList<Navigateur*>& navigateurs, const QString& defaut)
{
    const QString nom = normaliseDefaut(defaut);
    for (Navigateur* n : qAsConst(navigateurs)) {
        // The comparison is exact and case-sensitive. Several entries with the same name are all
        // marked, and flags set earlier are not cleared.
        if (n->nom() == nom) {
            trace(n->nom() + QStringLiteral("(defaut)"));
            n->setParDefaut(true);
        }
    }
}

int NavigateurW::retreive(QList<Navigateur*>& navigateurs)
{
    trace(QStringLiteral(">>NavigateurW::retreive<<"));
    // The code and message are static and would otherwise carry over from an earlier call;
    // retreiveHote() also counts on this reset, as it does not do it itself.
    Navigateur::codeAnomalie = 0;
    Navigateur::messageN1 = QStringLiteral("N1 Navigateur");
    const QStringList clients = sousClesRegistre(racineHKLM(), CLIENTS);
    // An empty client list alone is not enough to leave: a real Windows with no registered client
    // still goes on to the Chrome search below.
    if (clients.isEmpty() && plateforme::registreEstUnMagasin() && plateforme::versionSysteme().majeur == 0)
        return retreiveHote(navigateurs);
    trace(QString::number(clients.size()) + QStringLiteral(" logiciels installés"));
    bool chrome = false;
    QStringList illisibles;

    for (const QString& client : clients) {
        const QString cle = CLIENTS + QLatin1Char('\\') + client;
        QString nom;
        // A client without a name value or without an icon value is skipped silently; it is not an
        // anomaly.
        if (!premiereValeur(racineHKLM(), cle, nom))
            continue;
        trace(nom + QStringLiteral(" displayItem"));
        // "@..." : référence indirecte à une ressource, pas un nom affichable.
        if (nom.startsWith(QLatin1Char('@')))
            continue;
        const QString icone = cle + QStringLiteral("\\DefaultIcon");
        trace(icone + QStringLiteral("cheminExe"));
        QString chemin;
        if (!premiereValeur(racineHKLM(), icone, chemin))
            continue;
        trace(chemin + QStringLiteral("pathExe avant"));
        chemin = cheminExecutable(chemin, true);

        QString version;
        if (chemin.contains(QLatin1String("Chrome"), Qt::CaseInsensitive)) {
            // Chrome's version comes from the current user's uninstall key, not from the
            // executable, so an empty value here is not reported as unreadable.
            version = litValeurRegistre(racineHKCU(), DESINSTALLATION_CHROME, QStringLiteral("Version"));
            // Prevents the HKEY_CLASSES_ROOT search below from adding Chrome a second time.
            chrome = true;
        } else if (chemin.contains(QLatin1String("Opera"), Qt::CaseInsensitive)) {
            // The notice takes the place of the version, so no executable is opened and no anomaly
            // is raised.
            version = NON_SUPPORTE;
        } else {
            version = versionExecutable(chemin, nom, illisibles);
        }
        // The list receives raw pointers that nothing here deletes, and entries already in it are
        // kept: freeing and clearing are up to the caller.
        navigateurs.append(new Navigateur(nom, version, false));
    }

    if (!chrome) {
        // Chrome installé pour l'utilisateur seul n'est pas parmi les clients de la machine.
        trace(QStringLiteral("Recherche de Chrome dans HKEY_CLASSES_ROOT\\ChromeHTML\\DefaultIcon"));
        const QStringList classes = sousClesRegistre(racineHKCR(), QString());
        for (const QString& classe : classes) {
            // contains() accepts names with a suffix added to ChromeHTML. Only the first such
            // class is examined, since the loop stops after it whether or not an icon was found.
            if (!classe.contains(QLatin1String("ChromeHTML")))
                continue;
            if (!sousClesRegistre(racineHKCR(), classe).isEmpty()) {
                const QString icone = classe + QStringLiteral("\\DefaultIcon");
                trace(icone + QStringLiteral("cheminExe"));
                QString chemin;
                if (premiereValeur(racineHKCR(), icone, chemin)) {
                    trace(chemin + QStringLiteral("pathExe avant"));
                    // No "%" replacement here: the path is only cut after ".exe".
                    chemin = cheminExecutable(chemin, false);
                    const QString nom = QStringLiteral("Google Chrome");
                    const QString version = versionExecutable(chemin, nom, illisibles);
                    navigateurs.append(new Navigateur(nom, version, false));
                }
            }
            break;
        }
    }

    // Must come after both searches, so that a Chrome found in the second one can be marked too.
    parDefault(navigateurs);
    if (Navigateur::codeAnomalie != 0)
        Navigateur::messageN1 = messageVersionsIllisibles(illisibles);
    return Navigateur::codeAnomalie;
}

int NavigateurW::parDefault(QList<Navigateur*>& navigateurs)
{
    trace(QStringLiteral(">>NavigateurW::parDefault"));
    QString defaut;
    const QString sid = litValeurRegistre(racineHKLM(), OUVERTURE_SESSION, QStringLiteral("SelectedUserSID"));
    if (!sid.isEmpty()) {
        // The SID of the user selected on the logon screen is preferred, since the program may be
        // running under another account whose HKEY_CURRENT_USER is a different hive.
        defaut = litValeurRegistre(racineHKU(), sid + CHOIX_HTTP, QStringLiteral("ProgId"));
    } else {
        const QStringList noms = valeursRegistre(racineHKCU(), CLIENTS_UTILISATEUR + QLatin1Char('\\'));
        if (!noms.isEmpty())
            defaut = litValeurRegistre(racineHKCU(), CLIENTS_UTILISATEUR, noms.first());
    }
    // When no choice was found, defaut is empty and no named browser is marked.
    marqueDefaut(navigateurs, defaut);
    trace(QStringLiteral("<<NavigateurW::parDefault"));
    return 0;
}
