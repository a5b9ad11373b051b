/*
 * Finds the browsers of a host without a Windows registry from its desktop entries, asks dpkg or
 * rpm for their versions and determines which one opens http links. retreiveHote() drives it:
 * applications() loads the entries, a filter keeps visible browsers whose program exists,
 * versionPaquet() queries the package databases, and gestionnaireParDefaut() picks an identifier
 * that is turned into a display name for marqueDefaut(). The parsing functions work on bytes or
 * strings alone, apart from the file reads and commands made by their callers. The order of the
 * XDG directories matters throughout, because the first match wins.
 */
#include "navigateur_hote.h"
#include "navigateur.h"
#include "plateforme.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <vector>

#include <algorithm>

namespace navigateurshote {

namespace {

// Une entrée de bureau ou un mimeapps.list plus gros n'est pas un fichier de configuration.
constexpr qint64 TAILLE_MAX = 1024 * 1024;
// These limits apply to each command, and one browser may need several, so a blocked package tool
// can hold up the search for a multiple of them.
constexpr int ATTENTE_DEMARRAGE_MS = 5000;
constexpr int ATTENTE_FIN_MS = 10000;

void trace(const QString& texte)
{
    qDebug().noquote() << texte;
}

// Unreadable and empty files both give an empty array, which the parsers below turn into an empty
// result.
QByteArray litFichier(const QString& chemin)
{
    // Un fichier ordinaire seulement : un tube nommé .desktop ne bloque pas la recherche.
    std::vector<std::uint8_t> octets;
    std::string erreur;
    if (plateforme::litFichierOrdinaire(QFile::encodeName(chemin).toStdString(), TAILLE_MAX, octets,
                                        erreur) != plateforme::LectureFichier::Lu)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(octets.data()), static_cast<int>(octets.size()));
}

// Lignes du groupe `groupe` d'un fichier au format des entrées de bureau : clé et valeur brute.
QList<QPair<QString, QString>> lignesGroupe(const QByteArray& contenu, const QString& groupe)
{
    QList<QPair<QString, QString>> lignes;
    bool dedans = false;
    for (const QByteArray& brute : contenu.split('\n')) {
        QString ligne = QString::fromUtf8(brute);
        if (ligne.endsWith(QLatin1Char('\r')))
            ligne.chop(1);
        // The trimmed copy serves to recognise comments and headers, so indented ones are
        // accepted; the split itself is done on the original line.
        const QString nette = ligne.trimmed();
        if (nette.isEmpty() || nette.startsWith(QLatin1Char('#')))
            continue;
        if (nette.startsWith(QLatin1Char('['))) {
            // Each header decides again whether the lines that follow belong to the group, so the
            // keys of a "[Desktop Action ...]" section do not mix with those of "[Desktop Entry]".
            dedans = nette == QLatin1Char('[') + groupe + QLatin1Char(']');
            continue;
        }
        if (!dedans)
            continue;
        const int egal = ligne.indexOf(QLatin1Char('='));
        if (egal <= 0)
            continue;
        // Repeated keys are all kept, in file order; it is for the callers to take the first. Only
        // the first "=" separates, so the value may contain others.
        lignes.append(qMakePair(ligne.left(egal).trimmed(), ligne.mid(egal + 1).trimmed()));
    }
    return lignes;
}

// Échappements des chaînes des entrées de bureau : \s \n \t \r et \\.
QString sansEchappements(const QString& valeur)
{
    QString r;
    r.reserve(valeur.size());
    for (int i = 0; i < valeur.size(); ++i) {
        const QChar c = valeur.at(i);
        // A backslash at the very end has nothing to protect and is copied as it is.
        if (c != QLatin1Char('\\') || i + 1 >= valeur.size()) {
            r += c;
            continue;
        }
        const QChar s = valeur.at(++i);
        if (s == QLatin1Char('s'))
            r += QLatin1Char(' ');
        else if (s == QLatin1Char('n'))
            r += QLatin1Char('\n');
        else if (s == QLatin1Char('t'))
            r += QLatin1Char('\t');
        else if (s == QLatin1Char('r'))
            r += QLatin1Char('\r');
        else if (s == QLatin1Char('\\'))
            r += QLatin1Char('\\');
        else
            r += QLatin1Char('\\') + QString(s);
    }
    return r;
}

QString repertoireUtilisateurXdg(const char* variable, const char* defaut)
{
    const QString v = qEnvironmentVariable(variable);
    // A relative path is treated as if the variable were not set, and the default under the home
    // directory is used.
    if (!v.isEmpty() && QDir::isAbsolutePath(v))
        return v;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(defaut);
}

QStringList repertoiresXdg(const char* variable, const QStringList& defauts)
{
    QStringList r;
    const QStringList parties = qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& p : parties) {
        // Relative elements are dropped one by one; the defaults come back only when no absolute
        // element is left.
        if (QDir::isAbsolutePath(p))
            r << p;
    }
    return r.isEmpty() ? defauts : r;
}

QStringList repertoiresDonnees()
{
    // The user's directory comes first, so that applications() lets a personal entry hide the
    // system entry with the same identifier.
    return QStringList{repertoireUtilisateurXdg("XDG_DATA_HOME", ".local/share")} +
           repertoiresXdg("XDG_DATA_DIRS",
                          {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

QStringList repertoiresConfiguration()
{
    return QStringList{repertoireUtilisateurXdg("XDG_CONFIG_HOME", ".config")} +
           repertoiresXdg("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
}

// Lance un programme, arguments séparés (aucun interpréteur), et rend sa sortie quand il réussit.
bool lance(const QString& programme, const QStringList& arguments, QByteArray& sortie)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Forces untranslated output: paquetDpkg() recognises the English word "diversion" at the
    // start of a line.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    // With an empty input, a command that asks a question gets an end of file instead of waiting
    // for an answer.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(programme, arguments);
    if (!p.waitForStarted(ATTENTE_DEMARRAGE_MS))
        return false;
    if (!p.waitForFinished(ATTENTE_FIN_MS)) {
        p.kill();
        // After kill(), a second wait lets the process end before the QProcess object is
        // destroyed.
        p.waitForFinished(ATTENTE_DEMARRAGE_MS);
        return false;
    }
    // The output is filled even when the command fails, so only the returned value tells whether
    // it may be used.
    sortie = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString premiereLigne(const QByteArray& sortie)
{
    return QString::fromUtf8(sortie.left(sortie.indexOf('\n') < 0 ? sortie.size() : sortie.indexOf('\n')))
        .trimmed();
}

// Version du paquet qui a installé `executable`, d'après dpkg ou rpm ; vide quand aucune base
// ne le connaît.
QString versionPaquet(const QString& executable)
{
    // dpkg-query -S lit un motif : un chemin à caractères génériques désignerait d'autres fichiers.
    if (executable.contains(QRegularExpression(QStringLiteral("[*?\\[\\]\\\\]"))))
        return QString();
    QStringList chemins{executable};
    // Un lien (/usr/bin/google-chrome -> /opt/google/chrome/google-chrome) vers le même programme ;
    // pas vers un lanceur d'un autre nom (snap), dont le paquet n'est pas le navigateur.
    const QString canonique = QFileInfo(executable).canonicalFilePath();
    // canonicalFilePath() is empty when the target does not exist. The name given by the desktop
    // entry stays first, and the link's target is only a second attempt.
    if (!canonique.isEmpty() && canonique != executable &&
        QFileInfo(canonique).fileName() == QFileInfo(executable).fileName())
        chemins << canonique;

    const QString dpkg = QStandardPaths::findExecutable(QStringLiteral("dpkg-query"));
    if (!dpkg.isEmpty()) {
        for (const QString& c : qAsConst(chemins)) {
            QByteArray sortie;
            // Two steps for each path: -S finds the package that owns the file, then -W gives that
            // package's version. A failure at either moves on to the next path, then to rpm.
            if (!lance(dpkg, {QStringLiteral("-S"), c}, sortie))
                continue;
            const QString paquet = paquetDpkg(sortie, c);
            if (paquet.isEmpty())
                continue;
            QByteArray version;
            // The doubled backslash sends the two characters \n to dpkg-query, which expands them
            // itself; ${Version} is likewise its own field, not a shell variable.
            if (lance(dpkg, {QStringLiteral("-W"), QStringLiteral("-f=${Version}\\n"), paquet}, version)) {
                const QString v = premiereLigne(version);
                if (!v.isEmpty())
                    return v;
            }
        }
    }
    const QString rpm = QStandardPaths::findExecutable(QStringLiteral("rpm"));
    if (!rpm.isEmpty()) {
        for (const QString& c : qAsConst(chemins)) {
            QByteArray sortie;
            // rpm answers in one step. A file that belongs to no package makes it exit with an
            // error, so its message is not taken for a version.
            if (lance(rpm,
                      {QStringLiteral("-qf"), QStringLiteral("--queryformat"),
                       QStringLiteral("%{VERSION}-%{RELEASE}\\n"), c},
                      sortie)) {
                const QString v = premiereLigne(sortie);
                if (!v.isEmpty())
                    return v;
            }
        }
    }
    return QString();
}

// Chemin absolu d'un programme d'entrée de bureau (absolu, ou cherché dans PATH).
QString resoutProgramme(const QString& programme)
{
    if (programme.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(programme)) {
        // An absolute path must designate an existing executable file; an entry left behind by a
        // removed program therefore resolves to nothing.
        const QFileInfo info(programme);
        return info.isFile() && info.isExecutable() ? programme : QString();
    }
    // A relative path with a slash would depend on the current directory, so it is refused; only
    // bare names are searched in PATH.
    if (programme.contains(QLatin1Char('/')))
        return QString();
    return QStandardPaths::findExecutable(programme);
}

struct Application {
    QString id;
    EntreeBureau entree;
};

// Applications des répertoires de données, par identifiant ; le premier répertoire l'emporte.
QMap<QString, Application> applications()
{
    const QString langue = QLocale::system().name();
    QMap<QString, Application> r;
    for (const QString& base : repertoiresDonnees()) {
        const QString racine = QDir(base).filePath(QStringLiteral("applications"));
        if (!QFileInfo(racine).isDir())
            continue;
        QDirIterator it(racine, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString chemin = it.next();
            // The identifier is the path below "applications" with slashes turned into dashes:
            // "kde/abc.desktop" gives "kde-abc.desktop", the form used in mimeapps.list.
            const QString id =
                QDir(racine).relativeFilePath(chemin).replace(QLatin1Char('/'), QLatin1Char('-'));
            // Hidden entries are stored too, and the filter comes later in retreiveHote(). A
            // user's entry with Hidden=true thus takes the identifier and masks the system one;
            // filtering here would bring the masked entry back.
            if (r.contains(id))
                continue;
            r.insert(id, Application{id, litEntreeBureau(litFichier(chemin), langue)});
        }
    }
    return r;
}

// Identifiant de l'application qui ouvre les liens http : mimeapps.list, puis xdg-settings.
QString gestionnaireParDefaut(const QMap<QString, Application>& installees)
{
    QStringList bureaux;
    const QStringList courants =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& b : courants)
        bureaux << b.toLower();
    QStringList fichiers;
    // In each directory, the files specific to a desktop come before the general one:
    // "ubuntu:GNOME" gives ubuntu-mimeapps.list, gnome-mimeapps.list, then mimeapps.list.
    const auto ajoute = [&fichiers, &bureaux](const QString& repertoire) {
        for (const QString& b : qAsConst(bureaux))
            fichiers << QDir(repertoire).filePath(b + QStringLiteral("-mimeapps.list"));
        fichiers << QDir(repertoire).filePath(QStringLiteral("mimeapps.list"));
    };
    // All the configuration directories go before the data directories, so a user's choice wins
    // over the defaults shipped with the system.
    for (const QString& r : repertoiresConfiguration())
        ajoute(r);
    for (const QString& r : repertoiresDonnees())
        ajoute(QDir(r).filePath(QStringLiteral("applications")));
    for (const QString& f : qAsConst(fichiers)) {
        for (const QString& id : gestionnairesHttp(litFichier(f))) {
            // An identifier that is no longer installed is skipped, and the search goes on with
            // the next one on the line, then with the next file.
            if (installees.contains(id))
                return id;
        }
    }
    const QString xdgSettings = QStandardPaths::findExecutable(QStringLiteral("xdg-settings"));
    QByteArray sortie;
    // Last resort when no file names an installed application. This answer is not checked against
    // installees, so the caller must cope with an unknown or empty identifier.
    if (!xdgSettings.isEmpty() &&
        lance(xdgSettings, {QStringLiteral("get"), QStringLiteral("default-web-browser")}, sortie))
        return premiereLigne(sortie);
    return QString();
}

} // namespace

EntreeBureau litEntreeBureau(const QByteArray& contenu, const QString& langue)
{
    // Removes the modifier and the encoding: "fr_FR.UTF-8@euro" gives "fr_FR", and code then keeps
    // "fr".
    QString langueSeule = langue.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
    const QString code = langueSeule.section(QLatin1Char('_'), 0, 0);
    QMap<QString, QString> valeurs;
    for (const auto& l : lignesGroupe(contenu, QStringLiteral("Desktop Entry"))) {
        // For a repeated key the first line wins.
        if (!valeurs.contains(l.first))
            valeurs.insert(l.first, l.second);
    }
    EntreeBureau e;
    // The name is looked up from the most precise to the most general: Name[fr_FR], Name[fr], then
    // Name. An empty translation counts as absent.
    QString nom = valeurs.value(QStringLiteral("Name[%1]").arg(langueSeule));
    if (nom.isEmpty())
        nom = valeurs.value(QStringLiteral("Name[%1]").arg(code));
    if (nom.isEmpty())
        nom = valeurs.value(QStringLiteral("Name"));
    e.nom = sansEchappements(nom);
    // Exec carries two layers of escaping: the string layer is removed here and the quoting layer
    // in programmeExec(). Four backslashes inside quotes in the file become two here, then one
    // there.
    e.exec = sansEchappements(valeurs.value(QStringLiteral("Exec")));
    e.tryExec = sansEchappements(valeurs.value(QStringLiteral("TryExec")));
    const QStringList categories =
        valeurs.value(QStringLiteral("Categories")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& c : categories)
        e.categories << c.trimmed();
    e.application = valeurs.value(QStringLiteral("Type")) == QLatin1String("Application");
    // Either key is enough to hide the entry, and only the exact lowercase text "true" counts.
    e.cachee = valeurs.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
               valeurs.value(QStringLiteral("NoDisplay")) == QLatin1String("true");
    // The presence of the key is what matters, whatever its value.
    e.flatpak = valeurs.contains(QStringLiteral("X-Flatpak"));
    return e;
}

QString programmeExec(const QString& exec)
{
    // Splits the command into words by the quoting rules of desktop entries, then returns the
    // program only. Arguments and field codes such as %U are split too but ignored.
    QStringList mots;
    QString courant;
    // Tells a word that is empty but quoted from the absence of a word: "" counts as a word, while
    // a run of spaces adds none.
    bool mot = false;
    bool guillemets = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (guillemets) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                QStringLiteral("\"`$\\").contains(exec.at(i + 1)))
                courant += exec.at(++i);
            else if (c == QLatin1Char('"'))
                guillemets = false;
            else
                courant += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            // Spaces separate words only outside quotes, so "/opt/my app/run" %U gives /opt/my
            // app/run as its first word.
            if (mot)
                mots << courant;
            courant.clear();
            mot = false;
        } else {
            if (c == QLatin1Char('"'))
                guillemets = true;
            else
                courant += c;
            mot = true;
        }
    }
    // The last word has no space after it to close it; an unclosed quote also ends here, with the
    // rest of the line in the word.
    if (mot)
        mots << courant;
    if (mots.isEmpty())
        return QString();
    int i = 0;
    // The real program lies behind env, whose own package is not the browser's.
    if (QFileInfo(mots.first()).fileName() == QLatin1String("env")) {
        // env [-i] [-u NOM] [NOM=valeur]... programme
        for (i = 1; i < mots.size(); ++i) {
            const QString& m = mots.at(i);
            // These options take their argument as a separate word, which must be skipped as well.
            // With env -u FOO LANG=C abc, index 1 skips FOO, index 3 is an assignment, and the
            // loop stops at index 4 on abc.
            if (m == QLatin1String("-u") || m == QLatin1String("--unset") || m == QLatin1String("-C") ||
                m == QLatin1String("--chdir"))
                ++i;
            else if (!m.startsWith(QLatin1Char('-')) && !m.contains(QLatin1Char('=')))
                break;
        }
    }
    // The index can go past the end when env is followed by no program; the result is then empty
    // and the entry is dropped by the caller.
    return i < mots.size() ? mots.at(i) : QString();
}

QStringList gestionnairesHttp(const QByteArray& mimeapps)
{
    QStringList ids;
    for (const auto& l : lignesGroupe(mimeapps, QStringLiteral("Default Applications"))) {
        if (l.first != QLatin1String("x-scheme-handler/http"))
            continue;
        // The value lists several identifiers in order of preference, and the order is kept:
        // "a.desktop;b.desktop;" gives a.desktop, then b.desktop.
        const QStringList valeurs = l.second.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& v : valeurs) {
            if (!v.trimmed().isEmpty())
                ids << v.trimmed();
        }
        // Only the first line for http in the group counts.
        break;
    }
    return ids;
}

QString paquetDpkg(const QByteArray& sortie, const QString& chemin)
{
    // A package name with an optional architecture, such as "libc6:amd64". The text is later
    // passed as an argument to dpkg-query, and the required first letter or digit keeps it from
    // being read as an option.
    static const QRegularExpression NOM_PAQUET(QStringLiteral("^[a-z0-9][a-z0-9+.-]+(:[a-z0-9-]+)?$"));
    for (const QByteArray& brute : sortie.split('\n')) {
        const QString ligne = QString::fromUtf8(brute).trimmed();
        // "diversion by x from: /chemin" et "diversion by x to: /chemin" ne nomment pas le propriétaire.
        if (ligne.startsWith(QLatin1String("diversion ")))
            continue;
        // The space after the colon matters: in "abc:amd64: /usr/bin/abc" the first colon belongs
        // to the architecture, and the cut falls after "abc:amd64".
        const int separateur = ligne.indexOf(QLatin1String(": "));
        // The rest must be exactly the path requested, which rules out lines about other files.
        if (separateur <= 0 || ligne.mid(separateur + 2) != chemin)
            continue;
        // A file shared by several packages is listed as "abc, def: /path"; the first package is
        // taken.
        const QString paquet = ligne.left(separateur).section(QLatin1Char(','), 0, 0).trimmed();
        if (NOM_PAQUET.match(paquet).hasMatch())
            return paquet;
    }
    return QString();
}

} // namespace navigateurshote

// Expects codeAnomalie to have been set to 0 by retreive(), and appends newly allocated entries
// that the caller has to free.
int NavigateurW::retreiveHote(QList<Navigateur*>& navigateurs)
{
    using namespace navigateurshote;
    navigateurshote::trace(QStringLiteral(">>NavigateurW::retreiveHote<<"));
    const QMap<QString, Application> installees = applications();

    struct Trouve {
        QString id;
        QString nom;
        QString executable;
        bool flatpak;
    };
    QList<Trouve> trouves;
    for (const Application& a : installees) {
        const EntreeBureau& e = a.entree;
        if (!e.application || e.cachee || !e.categories.contains(QLatin1String("WebBrowser")) ||
            e.nom.isEmpty())
            continue;
        // TryExec is optional, but when present it must resolve, otherwise the program is
        // considered not installed.
        if (!e.tryExec.isEmpty() && resoutProgramme(e.tryExec).isEmpty())
            continue;
        const QString executable = resoutProgramme(programmeExec(e.exec));
        if (executable.isEmpty())
            continue;
        trouves.append(Trouve{a.id, e.nom, executable, e.flatpak});
    }
    // Identifiers are unique map keys, so breaking ties on them gives the same order on every run,
    // even when two browsers share a name.
    std::sort(trouves.begin(), trouves.end(), [](const Trouve& a, const Trouve& b) {
        const int c = a.nom.compare(b.nom, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    navigateurshote::trace(QString::number(trouves.size()) + QStringLiteral(" logiciels installés"));

    QStringList illisibles;
    for (const Trouve& t : qAsConst(trouves)) {
        navigateurshote::trace(t.nom + QStringLiteral(" displayItem ") + t.id + QStringLiteral(" ") +
                               t.executable);
        // A Flatpak entry is started through the flatpak command, whose package version is not the
        // browser's; no version is looked up, and the browser is listed among the unreadable ones.
        const QString version = t.flatpak ? QString() : versionPaquet(t.executable);
        if (version.isEmpty()) {
            // The code and the name are recorded together, which guarantees a non-empty list for
            // messageVersionsIllisibles(). The browser is still added to the list, with an empty
            // version.
            Navigateur::codeAnomalie = 7;
            illisibles << t.nom;
        }
        navigateurs.append(new Navigateur(t.nom, version, false));
    }

    const QString id = gestionnaireParDefaut(installees);
    QString defaut = id;
    // marqueDefaut() compares display names, so the identifier is first converted to the name of
    // its entry. For an unknown identifier, removing the 8 characters of ".desktop" leaves a
    // usable guess: "abc.desktop" gives "abc".
    if (installees.contains(id) && !installees.value(id).entree.nom.isEmpty())
        defaut = installees.value(id).entree.nom;
    else if (defaut.endsWith(QLatin1String(".desktop")))
        defaut.chop(8);
    navigateurshote::trace(QStringLiteral("gestionnaire http : ") + id);
    marqueDefaut(navigateurs, defaut);

    if (Navigateur::codeAnomalie != 0)
        Navigateur::messageN1 = messageVersionsIllisibles(illisibles);
    return Navigateur::codeAnomalie;
}
