/*
 * Checks how NavigateurW::retreive finds the installed browsers, their versions and the default
 * one, either from the registry or, when the registry describes no Windows, from the desktop
 * entries of the host system. A typical test builds a PosteDeTravail, adds registry text made by
 * the helpers below, calls retreive and reads the resulting Navigateur objects through Liste. The
 * anomaly code and message are static members of Navigateur that survive from one call to the
 * next, so init resets them before each test. Other tests call the parsing functions directly:
 * normaliseDefaut, cheminExecutable and those of navigateurshote.
 */
#include "capturetrace.h"
#include "navigateur.h"
#include "navigateur_hote.h"
#include "postedetravail.h"

#include <QtTest>

#include <memory>

namespace {

// Variables d'environnement fixées pour un test et rendues ensuite.
class Environnement {
public:
    Environnement() = default;
    ~Environnement()
    {
        // A null value is the mark left by garde for a variable that did not exist. It is removed
        // again, because restoring it as an empty string would leave it set.
        for (auto it = m_anciennes.constBegin(); it != m_anciennes.constEnd(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }
    // A copy would restore the same variables a second time, possibly over values set in between.
    Environnement(const Environnement&) = delete;
    Environnement& operator=(const Environnement&) = delete;
    void fixe(const char* nom, const QString& valeur)
    {
        // The old value is saved before the new one is written; in the other order the new value
        // would be saved and the old one lost.
        garde(nom);
        qputenv(nom, QFile::encodeName(valeur));
    }
    void enleve(const char* nom)
    {
        garde(nom);
        qunsetenv(nom);
    }

private:
    void garde(const char* nom)
    {
        // The first value seen is the one kept, so fixing the same variable twice still restores
        // what was there before this object touched it.
        if (!m_anciennes.contains(nom))
            m_anciennes.insert(nom, qEnvironmentVariableIsSet(nom) ? qgetenv(nom) : QByteArray());
    }
    QMap<QByteArray, QByteArray> m_anciennes;
};

// Liste de navigateurs rendue à la fin du test.
struct Liste {
    // Owned by this structure: retreive fills the list, and the objects are deleted when the test
    // leaves its scope, also when a failed QCOMPARE or a QSKIP returns early.
    QList<Navigateur*> n;
    ~Liste() { qDeleteAll(n); }
    // The match is exact and takes case into account. The first of several equal names wins, and
    // nullptr means none. The pointer stays valid as long as the Liste does.
    const Navigateur* cherche(const QString& nom) const
    {
        for (const Navigateur* x : n) {
            if (x->nom() == nom)
                return x;
        }
        return nullptr;
    }
    // Gives all the browsers marked as default, in list order, so a comparison with a list of one
    // name also fails when two are marked.
    QStringList parDefaut() const
    {
        QStringList r;
        for (const Navigateur* x : n) {
            if (x->parDefaut())
                r << x->nom();
        }
        return r;
    }
};

// Texte d'une chaîne .reg : barres obliques inverses et guillemets échappés.
QString reg(const QString& texte)
{
    // Backslashes are doubled first: done after the quotes, this step would also double the
    // backslashes just added in front of them. C:\a.exe becomes "C:\\a.exe", outer quotes
    // included.
    QString r = texte;
    r.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    r.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + r + QLatin1Char('"');
}

// Un client Internet du menu Démarrer de la machine.
QString client(const QString& cle, const QString& nom, const QString& icone)
{
    // A null name or icon leaves out the default value while the key itself is still written. An
    // empty string that is not null would write an empty value instead. clientsIgnores relies on
    // the null case.
    QString t = QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\%1]\n").arg(cle);
    if (!nom.isNull())
        t += QStringLiteral("@=") + reg(nom) + QLatin1Char('\n');
    t += QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\%1\\DefaultIcon]\n")
             .arg(cle);
    if (!icone.isNull())
        t += QStringLiteral("@=") + reg(icone) + QLatin1Char('\n');
    return t;
}

// Two keys work together: LogonUI gives the SID of the selected user, and the choice for http is
// stored under that SID in HKEY_USERS. The SID has to be the same in both for the choice to be
// found.
QString choixUtilisateur(const QString& progId)
{
    return QStringLiteral(
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI]\n"
               "\"SelectedUserSID\"=\"S-1-5-21-1001\"\n"
               "[HKEY_USERS\\S-1-5-21-1001\\Software\\Microsoft\\Windows\\Shell\\Associations\\"
               "UrlAssociations\\http\\UserChoice]\n\"ProgId\"=") +
           reg(progId) + QLatin1Char('\n');
}

// The default value of this key names a client by its registry key, such as FIREFOX.EXE, and not
// by its display name.
QString menuDemarrerUtilisateur(const QString& client)
{
    return QStringLiteral("[HKEY_CURRENT_USER\\Software\\Clients\\StartMenuInternet]\n@=") + reg(client) +
           QLatin1Char('\n');
}

// Un exécutable à ressource de version dans les programmes du poste ; son chemin d'icône.
QString executable(const PosteDeTravail& poste, const QString& chemin, const QString& version)
{
    // The result has the form of a DefaultIcon value: the path, a comma and the icon index 0. An
    // empty string means that the executable could not be made, and the tests skip on it.
    const QString absolu = poste.programmes().filePath(chemin);
    if (!PosteDeTravail::fabriquePE(absolu, version))
        return QString();
    return absolu + QStringLiteral(",0");
}

QString lance(const QString& programme, const QStringList& arguments)
{
    QProcess p;
    // Failures all give an empty string: a program that does not start, runs for more than 30
    // seconds, crashes or returns a non-zero code. A successful program without output gives an
    // empty string too.
    p.start(programme, arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestNavigateurs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void clientsEtVersions();
    void parDefaut_data();
    void parDefaut();
    void normaliseDefaut_data();
    void normaliseDefaut();
    void cheminExecutable_data();
    void cheminExecutable();
    void reglePourcentInternetExplorer();
    void operaNonSupporte();
    void chromeParHkeyClassesRoot();
    void chromeClientDeLaMachine();
    void iconeSansExe();
    void echecNonEffacePlusLoin();
    void clientsIgnores();
    void registreWindowsSansClients();
    void hote();
    void entreeBureau_data();
    void entreeBureau();
    void programmeExec_data();
    void programmeExec();
    void gestionnairesHttp();
    void paquetDpkg_data();
    void paquetDpkg();
};

void TestNavigateurs::init()
{
    // Un diagnostic précédent peut avoir laissé une anomalie dans les textes communs.
    Navigateur::codeAnomalie = 0;
    // This is also the text that the tests below expect to find after a retreive in which no
    // version fails to be read.
    Navigateur::messageN1 = QStringLiteral("N1 Navigateur");
}

void TestNavigateurs::clientsEtVersions()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    const QString firefox =
        executable(poste, QStringLiteral("Mozilla Firefox/firefox.exe"), QStringLiteral("115.0.2.8617"));
    if (firefox.isEmpty())
        QSKIP("windres et ld de MinGW sont nécessaires pour fabriquer les exécutables");
    const QString ie = executable(poste, QStringLiteral("Internet Explorer/iexplore.exe"),
                                  QStringLiteral("11.0.9600.17416"));
    poste.ajouteRegistre(client(QStringLiteral("FIREFOX.EXE"), QStringLiteral("Mozilla Firefox"), firefox) +
                         client(QStringLiteral("IEXPLORE.EXE"), QStringLiteral("Internet Explorer"), ie));
    Liste l;
    CaptureTrace trace;
    QCOMPARE(NavigateurW::retreive(l.n), 0);
    // The list follows the order of the keys: FIREFOX.EXE, then IEXPLORE.EXE.
    QCOMPARE(l.n.size(), 2);
    QCOMPARE(l.n.at(0)->nom(), QStringLiteral("Mozilla Firefox"));
    // The version is reduced to its first two fields: 115.0.2.8617 becomes 115.0.
    QCOMPARE(l.n.at(0)->version(), QStringLiteral("115.0"));
    QCOMPARE(l.n.at(1)->nom(), QStringLiteral("Internet Explorer"));
    QCOMPARE(l.n.at(1)->version(), QStringLiteral("11.0"));
    // The registry holds neither a UserChoice nor a Start menu choice, so no browser is marked.
    QVERIFY(l.parDefaut().isEmpty());
    QCOMPARE(Navigateur::messageN1, QStringLiteral("N1 Navigateur"));
    QVERIFY(trace.contient(QStringLiteral("2 logiciels installés")));
    QVERIFY(trace.contient(QStringLiteral("Mozilla Firefox displayItem")));
    // The value of firefox still ends in ,0 here: the trace shows the icon value before it is cut
    // down to a path.
    QVERIFY(trace.contient(firefox + QStringLiteral("pathExe avant")));
}

void TestNavigateurs::parDefaut_data()
{
    QTest::addColumn<QString>("registre");
    QTest::addColumn<QStringList>("attendus");
    // The ProgId is first turned into a display name, as in normaliseDefaut, and that name is
    // compared with the clients: FirefoxURL-308046B0AF4A39CB becomes Mozilla Firefox.
    QTest::newRow("UserChoice de Firefox")
        << choixUtilisateur(QStringLiteral("FirefoxURL-308046B0AF4A39CB")) << QStringList{"Mozilla Firefox"};
    QTest::newRow("UserChoice en majuscules")
        << choixUtilisateur(QStringLiteral("FIREFOXURL")) << QStringList{"Mozilla Firefox"};
    // The test also declares a client named internet explorer in lower case. It is not marked,
    // since the comparison of names takes case into account.
    QTest::newRow("UserChoice IE : nom exact seulement")
        << choixUtilisateur(QStringLiteral("IE.HTTP")) << QStringList{"Internet Explorer"};
    // ChromeHTML becomes Google Chrome, but no client bears that name, so nothing is marked.
    QTest::newRow("UserChoice Chrome absent")
        << choixUtilisateur(QStringLiteral("ChromeHTML")) << QStringList{};
    QTest::newRow("UserChoice inconnu") << choixUtilisateur(QStringLiteral("OperaStable")) << QStringList{};
    QTest::newRow("menu Démarrer de l'utilisateur")
        << menuDemarrerUtilisateur(QStringLiteral("FIREFOX.EXE")) << QStringList{"Mozilla Firefox"};
    QTest::newRow("le SID passe avant le menu Démarrer")
        << choixUtilisateur(QStringLiteral("IE.HTTP")) +
               menuDemarrerUtilisateur(QStringLiteral("FIREFOX.EXE"))
        << QStringList{"Internet Explorer"};
    // Once a SID is given, the Start menu choice is not used as a fallback, even when that SID has
    // no UserChoice.
    QTest::newRow("SID sans UserChoice")
        << QStringLiteral(
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI]\n"
               "\"SelectedUserSID\"=\"S-1-5-21-1001\"\n") +
               menuDemarrerUtilisateur(QStringLiteral("FIREFOX.EXE"))
        << QStringList{};
    QTest::newRow("aucun choix") << QString() << QStringList{};
}

void TestNavigateurs::parDefaut()
{
    QFETCH(QString, registre);
    QFETCH(QStringList, attendus);
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    // Les versions ne comptent pas ici : Opera n'en lit aucune.
    poste.ajouteRegistre(client(QStringLiteral("FIREFOX.EXE"), QStringLiteral("Mozilla Firefox"),
                                QStringLiteral("C:\\Opera\\firefox.exe")) +
                         client(QStringLiteral("IEXPLORE.EXE"), QStringLiteral("Internet Explorer"),
                                QStringLiteral("C:\\Opera\\iexplore.exe")) +
                         client(QStringLiteral("IE11"), QStringLiteral("internet explorer"),
                                QStringLiteral("C:\\Opera\\ie.exe")) +
                         registre);
    Liste l;
    CaptureTrace trace;
    // The code is 0 although the test creates none of these executables: with Opera in the path,
    // no version is read and so none can fail.
    QCOMPARE(NavigateurW::retreive(l.n), 0);
    QCOMPARE(l.n.size(), 3);
    QCOMPARE(l.parDefaut(), attendus);
    for (const QString& nom : attendus)
        QVERIFY(trace.contient(nom + QStringLiteral("(defaut)")));
}

void TestNavigateurs::normaliseDefaut_data()
{
    QTest::addColumn<QString>("defaut");
    QTest::addColumn<QString>("attendu");
    // A text that contains chrome, ie or firefox, whatever the case, is replaced by the display
    // name. As ie is sought anywhere in the text, iexplore.exe matches through its first two
    // letters.
    QTest::newRow("ChromeHTML") << "ChromeHTML"
                                << "Google Chrome";
    QTest::newRow("chrome en minuscules") << "chrome.exe"
                                          << "Google Chrome";
    QTest::newRow("IE.HTTP") << "IE.HTTP"
                             << "Internet Explorer";
    QTest::newRow("ie en minuscules") << "Applications\\iexplore.exe"
                                      << "Internet Explorer";
    QTest::newRow("FirefoxURL") << "FirefoxURL-308046B0AF4A39CB"
                                << "Mozilla Firefox";
    QTest::newRow("client du menu Démarrer") << "FIREFOX.EXE"
                                             << "Mozilla Firefox";
    // Les règles s'appliquent l'une après l'autre : "ie" l'emporte sur "firefox".
    QTest::newRow("ie puis firefox") << "firefox-ie"
                                     << "Internet Explorer";
    QTest::newRow("inconnu inchangé") << "MSEdgeHTM"
                                      << "MSEdgeHTM";
    QTest::newRow("vide") << ""
                          << "";
}

void TestNavigateurs::normaliseDefaut()
{
    QFETCH(QString, defaut);
    QFETCH(QString, attendu);
    QCOMPARE(NavigateurW::normaliseDefaut(defaut), attendu);
}

void TestNavigateurs::cheminExecutable_data()
{
    QTest::addColumn<QString>("icone");
    QTest::addColumn<bool>("pourcent");
    QTest::addColumn<QString>("attendu");
    // The path ends with the first .exe, whatever its case; the comma and the icon index after it
    // fall away.
    QTest::newRow("index d'icône coupé") << "C:\\Program Files\\Mozilla Firefox\\firefox.exe,0" << true
                                         << "C:\\Program Files\\Mozilla Firefox\\firefox.exe";
    QTest::newRow(".EXE en majuscules")
        << "C:\\PROGRA~1\\NAV\\NAV.EXE,1" << true << "C:\\PROGRA~1\\NAV\\NAV.EXE";
    QTest::newRow("premier .exe") << "C:\\a.exe\\b.exe" << true << "C:\\a.exe";
    // With pourcent set, everything up to the last percent sign is replaced by C:\Program Files,
    // and what follows that sign is kept.
    QTest::newRow("règle %") << "%ProgramFiles%\\Internet Explorer\\iexplore.exe,-7" << true
                             << "C:\\Program Files\\Internet Explorer\\iexplore.exe";
    // The last of the four signs counts, so \x between the two variables is lost as well and
    // \nav.exe alone remains.
    QTest::newRow("dernier %") << "%A%\\x%B%\\nav.exe" << true << "C:\\Program Files\\nav.exe";
    // Without the rule, the variable stays in the path as written and is not expanded.
    QTest::newRow("% sans la règle") << "%LOCALAPPDATA%\\Google\\Chrome\\chrome.exe,0" << false
                                     << "%LOCALAPPDATA%\\Google\\Chrome\\chrome.exe";
    // The cut at .exe comes before the percent rule. In the other order the sign in ,%1 would
    // swallow the whole path and give C:\Program Files1.
    QTest::newRow("% après .exe coupé") << "C:\\nav.exe,%1" << true << "C:\\nav.exe";
    // What remains is C:\, which is no program. iconeSansExe shows what follows from it: code 7
    // and an empty version.
    QTest::newRow("sans .exe : trois caractères") << "C:\\Programmes\\navigateur.bin" << true << "C:\\";
}

void TestNavigateurs::cheminExecutable()
{
    QFETCH(QString, icone);
    QFETCH(bool, pourcent);
    QFETCH(QString, attendu);
    QCOMPARE(NavigateurW::cheminExecutable(icone, pourcent), attendu);
}

void TestNavigateurs::reglePourcentInternetExplorer()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    poste.ajouteRegistre(client(QStringLiteral("IEXPLORE.EXE"), QStringLiteral("Internet Explorer"),
                                QStringLiteral("%ProgramFiles%\\Internet Explorer\\iexplore.exe,-7")));
    // Hors Windows, "C:\Program Files\..." est un nom de fichier relatif au répertoire courant :
    // l'exécutable posé sous ce nom exact montre le chemin calculé.
    const QString nomWindows = QStringLiteral("C:\\Program Files\\Internet Explorer\\iexplore.exe");
    // The current directory belongs to the whole process, so it is saved here and put back before
    // the checks on the result; otherwise the following tests would run from the workstation.
    const QString courant = QDir::currentPath();
    QVERIFY(QDir::setCurrent(poste.racine()));
    const bool fabrique =
        PosteDeTravail::fabriquePE(QDir(poste.racine()).filePath(nomWindows), QStringLiteral("11.0.9600.0"));
    Liste l;
    // The code is stored and checked later, and the skip waits as well: QCOMPARE and QSKIP can
    // return from the function at once, before the directory is restored.
    const int code = NavigateurW::retreive(l.n);
    QDir::setCurrent(courant);
    if (!fabrique)
        QSKIP("windres et ld de MinGW sont nécessaires pour fabriquer iexplore.exe");
    QCOMPARE(code, 0);
    QCOMPARE(l.n.size(), 1);
    QCOMPARE(l.n.at(0)->nom(), QStringLiteral("Internet Explorer"));
    QCOMPARE(l.n.at(0)->version(), QStringLiteral("11.0"));
}

void TestNavigateurs::operaNonSupporte()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    poste.ajouteRegistre(client(QStringLiteral("OperaStable"), QStringLiteral("Opera Stable"),
                                QStringLiteral("C:\\Program Files\\Opera\\Launcher.exe,0")));
    Liste l;
    QCOMPARE(NavigateurW::retreive(l.n), 0);
    QCOMPARE(l.n.size(), 1);
    QCOMPARE(l.n.at(0)->nom(), QStringLiteral("Opera Stable"));
    // This text takes the place of a version, leading space included. It does not count as a
    // failed reading: the code stays 0 although the test creates no Launcher.exe.
    QCOMPARE(l.n.at(0)->version(), QStringLiteral(" (Navigateur non supporté)"));
    QCOMPARE(Navigateur::codeAnomalie, 0);
    QCOMPARE(Navigateur::messageN1, QStringLiteral("N1 Navigateur"));
}

void TestNavigateurs::chromeParHkeyClassesRoot()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    const QString chrome =
        poste.localAppData().filePath(QStringLiteral("Google/Chrome/Application/chrome.exe"));
    if (!PosteDeTravail::fabriquePE(chrome, QStringLiteral("120.0.6099.130")))
        QSKIP("windres et ld de MinGW sont nécessaires pour fabriquer chrome.exe");
    // Installé pour l'utilisateur seul : déclaré dans ses classes, pas parmi les clients de la machine.
    poste.ajouteRegistre(
        client(QStringLiteral("OperaStable"), QStringLiteral("Opera Stable"),
               QStringLiteral("C:\\Opera\\launcher.exe")) +
        QStringLiteral("[HKEY_CURRENT_USER\\Software\\Classes\\ChromeHTML.ABCDEF\\DefaultIcon]\n@=") +
        reg(chrome + QStringLiteral(",0")) + QStringLiteral("\n") +
        QStringLiteral(
            "[HKEY_CURRENT_USER\\Software\\Classes\\ChromeHTML.ZZZ\\DefaultIcon]\n@=\"C:\\\\autre.exe\"\n") +
        choixUtilisateur(QStringLiteral("ChromeHTML.ABCDEF")));
    // The choice ChromeHTML.ABCDEF is normalised to Google Chrome, the name that the browser found
    // in the classes receives, so the two meet.
    Liste l;
    CaptureTrace trace;
    QCOMPARE(NavigateurW::retreive(l.n), 0);
    QVERIFY(trace.contient(
        QStringLiteral("Recherche de Chrome dans HKEY_CLASSES_ROOT\\ChromeHTML\\DefaultIcon")));
    QVERIFY(trace.contient(QStringLiteral("ChromeHTML.ABCDEF\\DefaultIconcheminExe")));
    // Seule la première classe ChromeHTML est examinée.
    QCOMPARE(l.n.size(), 2);
    // Chrome follows the clients of the machine in the list. Its version comes from the executable
    // and is reduced to two fields, 120.0.
    QCOMPARE(l.n.at(1)->nom(), QStringLiteral("Google Chrome"));
    QCOMPARE(l.n.at(1)->version(), QStringLiteral("120.0"));
    QCOMPARE(l.parDefaut(), QStringList{QStringLiteral("Google Chrome")});
}

void TestNavigateurs::chromeClientDeLaMachine()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    // Here Chrome is a client of the machine and its version is taken whole from the Uninstall
    // key: 120.0.6099.130, not 120.0 as when it is read from the executable. No chrome.exe is
    // created, so the file cannot be the source.
    poste.ajouteRegistre(
        client(QStringLiteral("Google Chrome"), QStringLiteral("Google Chrome"),
               QStringLiteral("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe,0")) +
        QStringLiteral(
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Google Chrome]\n"
            "\"Version\"=\"120.0.6099.130\"\n"
            "[HKEY_CURRENT_USER\\Software\\Classes\\ChromeHTML\\DefaultIcon]\n@=\"C:\\\\x\\\\chrome.exe,"
            "0\"\n"));
    Liste l;
    CaptureTrace trace;
    QCOMPARE(NavigateurW::retreive(l.n), 0);
    QCOMPARE(l.n.size(), 1);
    QCOMPARE(l.n.at(0)->version(), QStringLiteral("120.0.6099.130"));
    // The ChromeHTML class is present in the registry, yet it is not searched, because Chrome is
    // already among the clients. Searching it as well could list Chrome twice.
    QVERIFY(!trace.contient(
        QStringLiteral("Recherche de Chrome dans HKEY_CLASSES_ROOT\\ChromeHTML\\DefaultIcon")));
}

void TestNavigateurs::iconeSansExe()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    poste.ajouteRegistre(client(QStringLiteral("NAV"), QStringLiteral("Navigateur Maison"),
                                QStringLiteral("C:\\Programmes\\navigateur.bin")));
    Liste l;
    // The icon has no .exe, so no usable path comes out of it and no version can be read. The
    // browser stays in the list with an empty version, and code 7 is both returned and kept in
    // codeAnomalie.
    QCOMPARE(NavigateurW::retreive(l.n), 7);
    QCOMPARE(l.n.size(), 1);
    QVERIFY(l.n.at(0)->version().isEmpty());
    QCOMPARE(Navigateur::codeAnomalie, 7);
    QCOMPARE(Navigateur::messageN1,
             QStringLiteral("La version du navigateur Navigateur Maison n'a pas pu être lue."));

    // Le diagnostic suivant repart de zéro.
    PosteDeTravail propre(PosteDeTravail::Windows::Seven);
    Liste vide;
    // init does not run between these two calls, so the reset seen here is done by retreive
    // itself.
    QCOMPARE(NavigateurW::retreive(vide.n), 0);
    QCOMPARE(Navigateur::messageN1, QStringLiteral("N1 Navigateur"));
}

void TestNavigateurs::echecNonEffacePlusLoin()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    const QString ie =
        executable(poste, QStringLiteral("Internet Explorer/iexplore.exe"), QStringLiteral("11.0.9600.0"));
    if (ie.isEmpty())
        QSKIP("windres et ld de MinGW sont nécessaires pour fabriquer iexplore.exe");
    // Les clients sont lus dans l'ordre des clés : A, B, puis C dont la version se lit.
    poste.ajouteRegistre(client(QStringLiteral("A"), QStringLiteral("Navigateur A"),
                                poste.programmes().filePath(QStringLiteral("a.exe"))) +
                         client(QStringLiteral("B"), QStringLiteral("Navigateur B"),
                                poste.programmes().filePath(QStringLiteral("b.exe"))) +
                         client(QStringLiteral("C"), QStringLiteral("Internet Explorer"), ie));
    Liste l;
    // a.exe and b.exe are not created, so two versions fail. The third one is read with success,
    // which must not bring the code back to 0.
    QCOMPARE(NavigateurW::retreive(l.n), 7);
    QCOMPARE(l.n.size(), 3);
    QCOMPARE(l.n.at(2)->version(), QStringLiteral("11.0"));
    // With two failures the sentence turns plural and joins the names with "et", in the order in
    // which the clients were read.
    QCOMPARE(
        Navigateur::messageN1,
        QStringLiteral("Les versions des navigateurs Navigateur A et Navigateur B n'ont pas pu être lues."));
}

void TestNavigateurs::clientsIgnores()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    // Three clients are dropped: one without a name, one whose name starts with @, which in
    // Windows refers to a string in a resource file, and one without an icon. They raise no
    // anomaly, so the code stays 0.
    poste.ajouteRegistre(
        client(QStringLiteral("SANSNOM"), QString(), QStringLiteral("C:\\Opera\\a.exe")) +
        client(QStringLiteral("INDIRECT"), QStringLiteral("@C:\\nav.dll,-1"),
               QStringLiteral("C:\\Opera\\b.exe")) +
        client(QStringLiteral("SANSICONE"), QStringLiteral("Sans icône"), QString()) +
        client(QStringLiteral("VALIDE"), QStringLiteral("Opera"), QStringLiteral("C:\\Opera\\launcher.exe")));
    Liste l;
    CaptureTrace trace;
    QCOMPARE(NavigateurW::retreive(l.n), 0);
    QCOMPARE(l.n.size(), 1);
    QCOMPARE(l.n.at(0)->nom(), QStringLiteral("Opera"));
    // The count in the trace is taken before this filter: four keys are counted and one browser is
    // kept.
    QVERIFY(trace.contient(QStringLiteral("4 logiciels installés")));
}

void TestNavigateurs::registreWindowsSansClients()
{
    // Un registre qui décrit un Windows reste le poste examiné, même sans navigateur déclaré.
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    Environnement env;
    const QString donnees = poste.creeRepertoire(QStringLiteral("donnees"));
    env.fixe("XDG_DATA_HOME", donnees);
    // This entry would pass if the host were searched: its type is Application, its category is
    // WebBrowser and sh is a standard program. The empty list therefore shows that desktop entries
    // were not consulted.
    poste.ecrit(QStringLiteral("donnees/applications/nav.desktop"),
                "[Desktop Entry]\nType=Application\nName=Nav\nExec=sh\nCategories=WebBrowser;\n");
    Liste l;
    QCOMPARE(NavigateurW::retreive(l.n), 0);
    QVERIFY(l.n.isEmpty());
}

void TestNavigateurs::hote()
{
    const QString dpkg = QStandardPaths::findExecutable(QStringLiteral("dpkg-query"));
    if (dpkg.isEmpty())
        QSKIP("dpkg-query est absent : pas de base de paquets Debian sur cette machine");
    // The expected version is asked of dpkg-query itself, so the test does not depend on a given
    // release. The package is dpkg, the one that contains dpkg-query, which the first entry below
    // names as its program.
    const QString versionDpkg =
        lance(dpkg, {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), QStringLiteral("dpkg")});
    QVERIFY(!versionDpkg.isEmpty());

    // Registre vide : les navigateurs sont ceux du système hôte.
    PosteDeTravail poste(PosteDeTravail::Windows::Inconnu);
    Environnement env;
    // The data directories now point into the workstation, so browsers really installed on the
    // machine do not appear. XDG_DATA_HOME comes before XDG_DATA_DIRS, which decides both the
    // order of the list and which of two equal identifiers counts.
    env.fixe("XDG_DATA_HOME", poste.creeRepertoire(QStringLiteral("donnees")));
    env.fixe("XDG_DATA_DIRS", poste.creeRepertoire(QStringLiteral("systeme")));
    env.fixe("XDG_CONFIG_DIRS", poste.creeRepertoire(QStringLiteral("etc-xdg")));
    // This name in lower case gives the prefix of essai-mimeapps.list, which takes precedence over
    // mimeapps.list.
    env.fixe("XDG_CURRENT_DESKTOP", QStringLiteral("Essai"));

    // Un navigateur dont le programme appartient à un paquet (dpkg-query lui-même, cherché dans PATH).
    poste.ecrit(QStringLiteral("donnees/applications/google-chrome.desktop"),
                "[Desktop Entry]\nType=Application\nName=Google Chrome\nName[xx]=Autre nom\n"
                "Exec=dpkg-query %U\nCategories=Network;WebBrowser;\n");
    // Le même identifiant plus loin dans les répertoires de données ne compte pas.
    poste.ecrit(QStringLiteral("systeme/applications/google-chrome.desktop"),
                "[Desktop Entry]\nType=Application\nName=Masqué\nExec=dpkg-query\nCategories=WebBrowser;\n");
    // Un navigateur hors de toute base de paquets, dans un sous-répertoire, chemin entre guillemets.
    const QString programme = poste.ecrit(QStringLiteral("bin/mon navigateur"), "#!/bin/sh\nexit 0\n");
    // Without the right to execute, the script would not count as an installed program and its
    // entry would be ignored.
    QFile::setPermissions(programme, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The identifier of an entry in a sub-directory joins the parts with a dash:
    // maison/nav.desktop is known as maison-nav.desktop, the name used in mimeapps.list below.
    poste.ecrit(QStringLiteral("systeme/applications/maison/nav.desktop"),
                "[Desktop Entry]\nType=Application\nName=Navigateur maison\nExec=\"" + programme.toUtf8() +
                    "\" %u\nCategories=WebBrowser;\n");
    // Ignorés : caché, pas un navigateur, programme absent, TryExec absent.
    poste.ecrit(
        QStringLiteral("systeme/applications/cache.desktop"),
        "[Desktop Entry]\nType=Application\nName=Caché\nExec=sh\nNoDisplay=true\nCategories=WebBrowser;\n");
    // sh exists and nothing hides this entry, so its category alone excludes it. In the next entry
    // the Exec program is missing, and in the last one Exec is valid but TryExec is not.
    poste.ecrit(QStringLiteral("systeme/applications/editeur.desktop"),
                "[Desktop Entry]\nType=Application\nName=Éditeur\nExec=sh\nCategories=TextEditor;\n");
    poste.ecrit(
        QStringLiteral("systeme/applications/absent.desktop"),
        "[Desktop Entry]\nType=Application\nName=Absent\nExec=/nulle/part/nav\nCategories=WebBrowser;\n");
    poste.ecrit(
        QStringLiteral("systeme/applications/essai.desktop"),
        "[Desktop "
        "Entry]\nType=Application\nName=Essai\nTryExec=/nulle/part/nav\nExec=sh\nCategories=WebBrowser;\n");
    // Le gestionnaire http : le premier installé de la liste.
    poste.ecrit(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("essai-mimeapps.list")),
                "[Default Applications]\nx-scheme-handler/http=inexistant.desktop;google-chrome.desktop;\n");
    // This file names the other browser, so the default found below tells which of the two files
    // was used.
    poste.ecrit(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("mimeapps.list")),
                "[Default Applications]\nx-scheme-handler/http=maison-nav.desktop\n");

    Liste l;
    // The script belongs to no package and so has no version, which gives code 7. The browser is
    // listed all the same.
    QCOMPARE(NavigateurW::retreive(l.n), 7);
    QCOMPARE(l.n.size(), 2);
    QCOMPARE(l.n.at(0)->nom(), QStringLiteral("Google Chrome"));
    QCOMPARE(l.n.at(0)->version(), versionDpkg);
    QVERIFY(l.n.at(0)->parDefaut());
    QCOMPARE(l.n.at(1)->nom(), QStringLiteral("Navigateur maison"));
    QVERIFY(l.n.at(1)->version().isEmpty());
    QVERIFY(!l.n.at(1)->parDefaut());
    QCOMPARE(Navigateur::messageN1,
             QStringLiteral("La version du navigateur Navigateur maison n'a pas pu être lue."));

    // Sans le fichier propre au bureau, le mimeapps.list général désigne le navigateur maison.
    QFile::remove(
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("essai-mimeapps.list")));
    // A second Liste keeps the results of the two calls apart. The registry and the entries are
    // unchanged, so the default is the one point to check.
    Liste l2;
    NavigateurW::retreive(l2.n);
    QCOMPARE(l2.parDefaut(), QStringList{QStringLiteral("Navigateur maison")});
}

void TestNavigateurs::entreeBureau_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("langue");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<bool>("navigateur");
    QTest::addColumn<bool>("cachee");
    // One text serves three rows that differ by language. The action group at its end has another
    // Name and Exec, which must not replace those of the Desktop Entry group.
    const QByteArray firefox =
        "# entrée\n[Desktop Entry]\nType=Application\nName=Firefox ESR\nName[fr]=Firefox ESR (fr)\n"
        "Name[fr_CA]=Firefox ESR (ca)\nExec=/usr/lib/firefox-esr/firefox-esr %u\n"
        "Categories=Network;WebBrowser;\n[Desktop Action new-window]\nName=Nouvelle fenêtre\n"
        "Exec=autre\n";
    QTest::newRow("nom sans langue") << firefox << "C"
                                     << "Firefox ESR"
                                     << "/usr/lib/firefox-esr/firefox-esr %u" << true << false;
    // There is no name for fr_FR, so the search falls back to fr; the encoding after the dot does
    // not count.
    QTest::newRow("nom de la langue") << firefox << "fr_FR.UTF-8"
                                      << "Firefox ESR (fr)"
                                      << "/usr/lib/firefox-esr/firefox-esr %u" << true << false;
    // Here the country has its own name, which wins over the one for fr.
    QTest::newRow("nom du pays") << firefox << "fr_CA"
                                 << "Firefox ESR (ca)"
                                 << "/usr/lib/firefox-esr/firefox-esr %u" << true << false;
    // In the file, \s stands for a space and two backslashes for one, so Nav\sWeb gives Nav Web
    // and nav\\x gives nav\x. The blanks around the equals sign and the carriage returns are
    // dropped.
    QTest::newRow("échappements et CRLF")
        << QByteArray("[Desktop Entry]\r\nType=Application\r\nName = "
                      "Nav\\sWeb\r\nExec=nav\\\\x\r\nCategories=WebBrowser\r\n")
        << "C"
        << "Nav Web"
        << "nav\\x" << true << false;
    // A hidden entry is still recognised as a browser: the two facts are kept apart, and hidden
    // entries are left out later, as hote shows with NoDisplay. Without an Exec line, exec is
    // empty.
    QTest::newRow("caché")
        << QByteArray("[Desktop Entry]\nType=Application\nName=N\nHidden=true\nCategories=WebBrowser;\n")
        << "C"
        << "N"
        << "" << true << true;
    // The name is read, but a Link is not an application, so the WebBrowser category is not
    // enough.
    QTest::newRow("lien") << QByteArray("[Desktop Entry]\nType=Link\nName=L\nCategories=WebBrowser;\n") << "C"
                          << "L"
                          << "" << false << false;
    // Keys placed before the first group or in another group are ignored, so the name stays empty
    // and the entry is not an application.
    QTest::newRow("hors du groupe") << QByteArray(
                                           "Name=X\nCategories=WebBrowser;\n[Autre]\nType=Application\n")
                                    << "C"
                                    << ""
                                    << "" << false << false;
}

void TestNavigateurs::entreeBureau()
{
    QFETCH(QByteArray, contenu);
    QFETCH(QString, langue);
    QFETCH(QString, nom);
    QFETCH(QString, exec);
    QFETCH(bool, navigateur);
    QFETCH(bool, cachee);
    const navigateurshote::EntreeBureau e = navigateurshote::litEntreeBureau(contenu, langue);
    QCOMPARE(e.nom, nom);
    // exec is the command as written, with its %u; picking out the program is left to
    // programmeExec.
    QCOMPARE(e.exec, exec);
    // The navigateur column is not a field of the structure: it combines the type and the
    // category, and both are required.
    QCOMPARE(e.application && e.categories.contains(QLatin1String("WebBrowser")), navigateur);
    QCOMPARE(e.cachee, cachee);
}

void TestNavigateurs::programmeExec_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("programme");
    // The program is the first word of the command; arguments and field codes such as %U are left
    // out.
    QTest::newRow("simple") << "/usr/bin/chromium %U"
                            << "/usr/bin/chromium";
    QTest::newRow("guillemets") << "\"/opt/mon nav/nav\" --arg %u"
                                << "/opt/mon nav/nav";
    // Between quotes, a backslash protects the quote that follows it, so the path goes on to the
    // closing quote and gives /opt/a"b.
    QTest::newRow("échappement entre guillemets") << "\"/opt/a\\\"b\" %u"
                                                  << "/opt/a\"b";
    // env is a launcher and not the browser: it is skipped together with its NAME=value words, and
    // the next word is the program.
    QTest::newRow("env") << "env BAMF_DESKTOP_FILE_HINT=/x.desktop /snap/bin/firefox %u"
                         << "/snap/bin/firefox";
    // -u takes an argument, so VAR is skipped with it; otherwise VAR would pass for the program.
    // env is recognised by its full path too.
    QTest::newRow("env -u") << "/usr/bin/env -u VAR A=1 nav"
                            << "nav";
    QTest::newRow("blancs en tête") << "   nav   %u"
                                    << "nav";
    QTest::newRow("vide") << ""
                          << "";
    // Nothing is left after the assignment, so the result is empty instead of env.
    QTest::newRow("env seul") << "env A=1"
                              << "";
}

void TestNavigateurs::programmeExec()
{
    QFETCH(QString, exec);
    QFETCH(QString, programme);
    QCOMPARE(navigateurshote::programmeExec(exec), programme);
}

void TestNavigateurs::gestionnairesHttp()
{
    // The wanted key first appears under Added Associations, where it does not count, and https is
    // a different key. The values keep their order, since the first installed one becomes the
    // default, and the final semicolon adds no empty name.
    const QByteArray mimeapps = "[Added Associations]\nx-scheme-handler/http=ajout.desktop;\n"
                                "[Default Applications]\ntext/html=html.desktop\n"
                                "x-scheme-handler/https=https.desktop\n"
                                "x-scheme-handler/http=premier.desktop;second.desktop;\n";
    QCOMPARE(navigateurshote::gestionnairesHttp(mimeapps),
             (QStringList{QStringLiteral("premier.desktop"), QStringLiteral("second.desktop")}));
    // Without a Default Applications group there is no handler: an added association is not used
    // as a fallback.
    QVERIFY(navigateurshote::gestionnairesHttp("[Added Associations]\nx-scheme-handler/http=a.desktop\n")
                .isEmpty());
}

void TestNavigateurs::paquetDpkg_data()
{
    QTest::addColumn<QByteArray>("sortie");
    QTest::addColumn<QString>("paquet");
    // A line holds the package, a colon with a space, then the path.
    QTest::newRow("simple") << QByteArray("firefox-esr: /usr/bin/nav\n") << "firefox-esr";
    // The separator is the colon followed by a space, so the colon before the architecture stays
    // in the name: libnav1:amd64.
    QTest::newRow("architecture") << QByteArray("libnav1:amd64: /usr/bin/nav\n") << "libnav1:amd64";
    // When several packages share the path, the first one named is taken.
    QTest::newRow("plusieurs paquets") << QByteArray("nav-a, nav-b: /usr/bin/nav\n") << "nav-a";
    // Diversion lines contain the same path, but what precedes it is a phrase and not a package
    // name. They are passed over, and the last line gives nav.
    QTest::newRow("détournement") << QByteArray(
                                         "diversion by nav-d from: /usr/bin/nav\n"
                                         "diversion by nav-d to: /usr/bin/nav.orig\nnav: /usr/bin/nav\n")
                                  << "nav";
    // The path has to be equal to the one asked for; /usr/bin/nav is merely the beginning of
    // /usr/bin/nav2.
    QTest::newRow("autre chemin") << QByteArray("nav: /usr/bin/nav2\n") << "";
    // A Debian package name cannot start with a dash, and a command given such a word would read
    // it as an option. The result is empty, as for a path without a package.
    QTest::newRow("nom invalide") << QByteArray("-nav: /usr/bin/nav\n") << "";
    QTest::newRow("vide") << QByteArray() << "";
}

void TestNavigateurs::paquetDpkg()
{
    QFETCH(QByteArray, sortie);
    QFETCH(QString, paquet);
    // The path asked for is the same in all rows, so the output of the command is the one thing
    // that varies.
    QCOMPARE(navigateurshote::paquetDpkg(sortie, QStringLiteral("/usr/bin/nav")), paquet);
}

QTEST_GUILESS_MAIN(TestNavigateurs)
#include "TestNavigateurs.moc"
