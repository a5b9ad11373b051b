// La vérification PKCS#11 d'une bibliothèque de Tessaro KPC : le module de remplacement pour les
// pannes, SoftHSM2 pour un vrai module.
#include "composantcrypto.h"
#include "postedetravail.h"

#include <QtTest>

namespace {

const char* const SOFTHSM2 = "/usr/lib/softhsm/libsofthsm2.so";
// Serves both as the name of the default replacement module that gets copied and as the name
// ComposantCrypto looks up, so the two must stay equal for the tests to find their module.
const QString NOM = QStringLiteral("kpc_pkcs11_w32.dll");

// Rend à une variable d'environnement sa valeur d'avant le test.
class VariableTemporaire {
public:
    // The old value is read in the initialiser list, before qputenv overwrites it. m_existait is
    // kept apart because qgetenv gives an empty array both for an unset variable and for one set
    // to nothing.
    VariableTemporaire(const char* nom, const QByteArray& valeur)
        : m_nom(nom), m_existait(qEnvironmentVariableIsSet(nom)), m_ancienne(qgetenv(nom))
    {
        qputenv(nom, valeur);
    }
    // Restoring in the destructor also covers a failed QVERIFY or QCOMPARE, since those macros
    // return from the test function at once. A variable that did not exist is removed rather than
    // set to empty.
    ~VariableTemporaire()
    {
        if (m_existait)
            qputenv(m_nom, m_ancienne);
        else
            qunsetenv(m_nom);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char* m_nom;
    bool m_existait;
    QByteArray m_ancienne;
};

// Pose une copie du module de remplacement sous `nom`, avec son script.
bool poseModule(const QDir& dir, const QString& nom, const QByteArray& script,
                const QString& module = QStringLiteral("kpc_pkcs11_w32.dll"))
{
    const QString source = PosteDeTravail::simulateur(module);
    if (!QFile::exists(source))
        return false;
    // QFile::copy does not create directories, so the target must exist first.
    dir.mkpath(QStringLiteral("."));
    // QFile::copy refuses to overwrite: placing a second module under the same name in the same
    // directory returns false.
    if (!QFile::copy(source, dir.filePath(nom)))
        return false;
    QFile f(dir.filePath(nom + QStringLiteral(".script")));
    // A short write counts as a failure. An empty script is valid: 0 bytes written equals size 0,
    // and the script file still exists.
    return f.open(QIODevice::WriteOnly) && f.write(script) == script.size();
}

// Les appels que le module a reçus.
QStringList appels(const QDir& dir, const QString& nom)
{
    QFile f(dir.filePath(nom + QStringLiteral(".appels")));
    // With no log file the result is an empty list, which the tests read as "the module received
    // no call".
    if (!f.open(QIODevice::ReadOnly))
        return QStringList();
    // One call per line, in order of arrival; SkipEmptyParts drops the empty piece after a final
    // newline.
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// As this Q_OBJECT class is defined in a .cpp file, the .moc include at the end is required for it
// to link. Qt Test runs the private slots as tests, feeding each one from the slot of the same
// name ending in _data when there is one.
class TestTessaroCrypto : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot before the others, and a failure here stops the whole run instead of
    // letting each test fail on a missing module.
    void initTestCase();
    void moduleScripte_data();
    void moduleScripte();
    void chainesStockees();
    void sansC_GetFunctionList();
    void bibliothequeNonChargeable();
    void horsOrdreDeRecherche();
    void fichierAbsentOuSansVersion_data();
    void fichierAbsentOuSansVersion();
    void softHSM2Configure();
    void softHSM2SansConfiguration();
};

void TestTessaroCrypto::initTestCase()
{
    QVERIFY2(QFile::exists(PosteDeTravail::simulateur(NOM)), "module de remplacement non construit");
}

// Each row pairs a script with the state, message, version and exact call sequence it must
// produce. State 0 means every step succeeded; state 8 means a PKCS#11 call failed, and the
// message names that call.
void TestTessaroCrypto::moduleScripte_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("etat");
    QTest::addColumn<QString>("commentaire");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("appelsAttendus");

    const QStringList tous{"C_GetFunctionList", "C_Initialize", "C_GetInfo", "C_Finalize"};
    QTest::newRow("correct, version 5.2") << QByteArray("version=5.2\n") << 0 << QString() << "5.2" << tous;
    QTest::newRow("version à deux chiffres")
        << QByteArray("version=12.34\n") << 0 << QString() << "12.34" << tous;
    QTest::newRow("C_GetFunctionList en échec")
        << QByteArray("C_GetFunctionList=0x6\n") << 8 << "C_GetFunctionList() ne fonctionne pas." << QString()
        << QStringList{"C_GetFunctionList"};
    QTest::newRow("liste de fonctions nulle")
        << QByteArray("liste=nulle\n") << 8 << "C_GetFunctionList() ne fonctionne pas." << QString()
        << QStringList{"C_GetFunctionList"};
    // After a failed C_Initialize the sequence stops: neither C_GetInfo nor C_Finalize may be
    // called.
    QTest::newRow("C_Initialize 0x191")
        << QByteArray("C_Initialize=0x191\n") << 8 << "C_Initialize() ne fonctionne pas. Erreur=0x191"
        << QString() << QStringList{"C_GetFunctionList", "C_Initialize"};
    // A function missing from the list is reported as error 0x54 and leaves no trace in the log,
    // since there was nothing to call.
    QTest::newRow("C_Initialize absente de la liste")
        << QByteArray("absente=C_Initialize\n") << 8 << "C_Initialize() ne fonctionne pas. Erreur=0x54"
        << QString() << QStringList{"C_GetFunctionList"};
    // Once C_Initialize has succeeded, C_Finalize must follow even if C_GetInfo fails. The message
    // still reports the C_GetInfo error.
    QTest::newRow("C_GetInfo en échec, module finalisé quand même")
        << QByteArray("C_GetInfo=0x30\nversion=5.2\n") << 8 << "C_GetInfo() ne fonctionne pas. Erreur=0x30"
        << QString() << tous;
    QTest::newRow("C_GetInfo absente de la liste, module finalisé")
        << QByteArray("absente=C_GetInfo\n") << 8 << "C_GetInfo() ne fonctionne pas. Erreur=0x54" << QString()
        << QStringList{"C_GetFunctionList", "C_Initialize", "C_Finalize"};
    // C_GetInfo did succeed here with 5.2, yet the expected version is empty: a failure at the
    // last step discards what was already read.
    QTest::newRow("C_Finalize en échec, rien de gardé")
        << QByteArray("C_Finalize=0x5\nversion=5.2\n") << 8 << "C_Finalize() ne fonctionne pas. Erreur=0x5"
        << QString() << tous;
    QTest::newRow("C_Finalize absente de la liste")
        << QByteArray("absente=C_Finalize\nversion=5.2\n") << 8
        << "C_Finalize() ne fonctionne pas. Erreur=0x54" << QString()
        << QStringList{"C_GetFunctionList", "C_Initialize", "C_GetInfo"};
    // The top bit of this code is set, so it must be handled as unsigned: a sign extension to 64
    // bits would print 0xffffffff80000a01.
    QTest::newRow("code propre au fabricant")
        << QByteArray("C_Initialize=0x80000a01\n") << 8
        << "C_Initialize() ne fonctionne pas. Erreur=0x80000a01" << QString()
        << QStringList{"C_GetFunctionList", "C_Initialize"};
}

void TestTessaroCrypto::moduleScripte()
{
    QFETCH(QByteArray, script);
    QFETCH(int, etat);
    QFETCH(QString, commentaire);
    QFETCH(QString, version);
    QFETCH(QStringList, appelsAttendus);
    PosteDeTravail poste;
    QVERIFY(poseModule(poste.systeme(), NOM, script));

    ComposantCrypto c(QStringLiteral("Bibliothèque PKCS#11"), NOM, poste.systeme());
    QCOMPARE(c.executeDiagnostic(), etat);
    QCOMPARE(c.etat(), etat);
    QCOMPARE(c.commentaire(), commentaire);
    QCOMPARE(c.version(), version);
    // The file version comes from the module's version resource, not from C_GetInfo, so it stays
    // 5.2 even in the row whose script announces 12.34 and in the rows that fail.
    QCOMPARE(c.versionFichier(), QStringLiteral("5.2"));
    QCOMPARE(appels(poste.systeme(), NOM), appelsAttendus);
    if (etat != 0) {
        QVERIFY(c.fabricant().isEmpty());
        QVERIFY(c.versionBibliothequeMajeure().isEmpty());
    }
}

void TestTessaroCrypto::chainesStockees()
{
    PosteDeTravail poste;
    QVERIFY(poseModule(poste.systeme(), NOM,
                       "version=3.7\ncryptoki=2.20\nfabricant=Merova\ndescription=Carte KPC PKCS#11\n"));
    ComposantCrypto c(QStringLiteral("Bibliothèque PKCS#11"), NOM, poste.systeme());
    // Nothing is filled in before executeDiagnostic() has run.
    QVERIFY(c.fabricant().isEmpty());
    QVERIFY(c.versionCryptokiMineure().isEmpty());
    QCOMPARE(c.executeDiagnostic(), 0);
    // 32 octets complétés de blancs, gardés tels quels.
    QCOMPARE(c.fabricant(), QStringLiteral("Merova").leftJustified(32, QLatin1Char(' ')));
    // The text has 17 characters, so 15 blanks follow it to reach 32.
    QCOMPARE(c.descriptionBibliotheque(),
             QStringLiteral("Carte KPC PKCS#11").leftJustified(32, QLatin1Char(' ')));
    QCOMPARE(c.versionBibliothequeMajeure(), QStringLiteral("3"));
    QCOMPARE(c.versionBibliothequeMineure(), QStringLiteral("7"));
    QCOMPARE(c.versionCryptokiMajeure(), QStringLiteral("2"));
    QCOMPARE(c.versionCryptokiMineure(), QStringLiteral("20"));
    // The displayed version is the library's, 3.7, not the Cryptoki version, 2.20.
    QCOMPARE(c.version(), QStringLiteral("3.7"));
    QCOMPARE(c.versionAffichee(), QStringLiteral("3.7"));
}

void TestTessaroCrypto::sansC_GetFunctionList()
{
    PosteDeTravail poste;
    // This variant loads but does not export C_GetFunctionList, hence state 2 rather than the 8
    // given when the function exists and fails.
    QVERIFY(poseModule(poste.systeme(), NOM, QByteArray(), QStringLiteral("kpc_pkcs11_sans_liste.dll")));
    ComposantCrypto c(QStringLiteral("Bibliothèque PKCS#11"), NOM, poste.systeme());
    QCOMPARE(c.executeDiagnostic(), 2);
    QCOMPARE(c.commentaire(), QStringLiteral("C_GetFunctionList() n'est pas accessible."));
    QVERIFY(appels(poste.systeme(), NOM).isEmpty());
}

void TestTessaroCrypto::bibliothequeNonChargeable()
{
    // Un vrai fichier PE avec sa ressource de version : présent, versionné, mais pas chargeable ici.
    PosteDeTravail poste;
    QVERIFY(PosteDeTravail::fabriquePE(poste.systeme().filePath(NOM), QStringLiteral("4.1.0.2")));
    ComposantCrypto c(QStringLiteral("Bibliothèque PKCS#11"), NOM, poste.systeme());
    QCOMPARE(c.executeDiagnostic(), 2);
    QCOMPARE(c.commentaire(), QStringLiteral("C_GetFunctionList() n'est pas accessible."));
    QCOMPARE(c.versionFichier(), QStringLiteral("4.1"));
}

void TestTessaroCrypto::horsOrdreDeRecherche()
{
    // La bibliothèque n'est cherchée que par son nom, dans l'ordre de Windows sans le répertoire
    // courant : une copie posée ailleurs, même dans le répertoire courant, n'est jamais chargée.
    PosteDeTravail poste;
    const QDir ailleurs(poste.racine() + QStringLiteral("/ailleurs"));
    QVERIFY(poseModule(ailleurs, NOM, QByteArray()));
    const QString courant = QDir::currentPath();
    QVERIFY(QDir::setCurrent(ailleurs.path()));
    // The component is given the directory that does hold the file, so the presence and version
    // checks pass and only the load by name can fail.
    ComposantCrypto c(QStringLiteral("Bibliothèque PKCS#11"), NOM, ailleurs);
    const int etat = c.executeDiagnostic();
    // The current directory is restored before any check, because a failing QCOMPARE would return
    // and leave the following tests in the wrong place.
    QDir::setCurrent(courant);
    QCOMPARE(etat, 2);
    QVERIFY(appels(ailleurs, NOM).isEmpty());

    // Le répertoire Windows est dans l'ordre de recherche.
    QVERIFY(poseModule(poste.windowsDir(), NOM, "version=5.2\n"));
    ComposantCrypto w(QStringLiteral("Bibliothèque PKCS#11"), NOM, poste.windowsDir());
    QCOMPARE(w.executeDiagnostic(), 0);
    QCOMPARE(w.version(), QStringLiteral("5.2"));
}

void TestTessaroCrypto::fichierAbsentOuSansVersion_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<int>("etat");
    QTest::addColumn<QString>("commentaire");
    QTest::newRow("répertoire absent") << "repertoire" << 5 << "Le fichier kpc_pkcs11_w32.dll est absent.";
    QTest::newRow("fichier absent") << "fichier" << 6 << "Le fichier kpc_pkcs11_w32.dll est absent.";
    QTest::newRow("sans ressource de version")
        << "version" << 7 << "La version du fichier kpc_pkcs11_w32.dll n'a pas pu être récupérée.";
}

void TestTessaroCrypto::fichierAbsentOuSansVersion()
{
    QFETCH(QString, cas);
    QFETCH(int, etat);
    QFETCH(QString, commentaire);
    PosteDeTravail poste;
    QDir dir = poste.systeme();
    // The "fichier" case matches neither branch: the directory exists and is left without the
    // module, giving 6 instead of 5 with the same message.
    if (cas == QLatin1String("repertoire")) {
        dir = QDir(poste.racine() + QStringLiteral("/absent"));
    } else if (cas == QLatin1String("version")) {
        // Le module est dans l'ordre de recherche, mais sa ressource de version est retirée : il
        // ne doit pas être chargé.
        QVERIFY(poseModule(dir, QStringLiteral("module.so"), QByteArray()));
        QProcess objcopy;
        objcopy.start(QStringLiteral("objcopy"),
                      {QStringLiteral("--remove-section"), QStringLiteral(".vs_version_info"),
                       dir.filePath(QStringLiteral("module.so")), dir.filePath(NOM)});
        // waitForFinished also returns false when objcopy could not be started, so a missing tool
        // shows up here and not as a wrong state later.
        QVERIFY(objcopy.waitForFinished(30000));
        QCOMPARE(objcopy.exitCode(), 0);
        QFile::copy(dir.filePath(QStringLiteral("module.so.script")),
                    dir.filePath(NOM + QStringLiteral(".script")));
    }
    ComposantCrypto c(QStringLiteral("Bibliothèque PKCS#11"), NOM, dir);
    QCOMPARE(c.executeDiagnostic(), etat);
    QCOMPARE(c.commentaire(), commentaire);
    QVERIFY(c.version().isEmpty());
    // In all three cases the check stops before the module is called.
    QVERIFY(appels(dir, NOM).isEmpty());
}

void TestTessaroCrypto::softHSM2Configure()
{
    if (!QFile::exists(QLatin1String(SOFTHSM2)))
        QSKIP("SoftHSM2 absent (paquet softhsm2)");
    PosteDeTravail poste;
    poste.configureSoftHSM2();
    // The version given here becomes the file version, while version() comes from SoftHSM2 itself
    // through C_GetInfo. Both must read 2.6, so an installed SoftHSM2 of another minor version
    // fails this test.
    QVERIFY(PosteDeTravail::fabriqueELF(QLatin1String(SOFTHSM2), poste.systeme().filePath(NOM),
                                        QStringLiteral("2.6.1.0")));
    ComposantCrypto c(QStringLiteral("Bibliothèque PKCS#11"), NOM, poste.systeme());
    QCOMPARE(c.executeDiagnostic(), 0);
    QVERIFY2(c.commentaire().isEmpty(), qPrintable(c.commentaire()));
    QCOMPARE(c.version(), QStringLiteral("2.6"));
    QCOMPARE(c.versionFichier(), QStringLiteral("2.6"));
    // trimmed() is needed because the component keeps the padding blanks.
    QCOMPARE(c.fabricant().trimmed(), QStringLiteral("SoftHSM"));
    QCOMPARE(c.descriptionBibliotheque().trimmed(), QStringLiteral("Implementation of PKCS11"));
    QCOMPARE(c.versionCryptokiMajeure(), QStringLiteral("2"));
    QCOMPARE(c.versionCryptokiMineure(), QStringLiteral("40"));

    // Chaque vérification initialise et finalise le module : une seconde passe donne la même chose.
    ComposantCrypto encore(QStringLiteral("Bibliothèque PKCS#11"), NOM, poste.systeme());
    QCOMPARE(encore.executeDiagnostic(), 0);
    QCOMPARE(encore.version(), QStringLiteral("2.6"));
}

void TestTessaroCrypto::softHSM2SansConfiguration()
{
    if (!QFile::exists(QLatin1String(SOFTHSM2)))
        QSKIP("SoftHSM2 absent (paquet softhsm2)");
    PosteDeTravail poste;
    // The variable must stay set until executeDiagnostic() has run, hence a named object living to
    // the end of the test. It points to a file that is never created, which makes C_Initialize
    // fail.
    VariableTemporaire variable("SOFTHSM2_CONF",
                                QFile::encodeName(poste.racine() + QStringLiteral("/absent.conf")));
    QVERIFY(PosteDeTravail::fabriqueELF(QLatin1String(SOFTHSM2), poste.systeme().filePath(NOM),
                                        QStringLiteral("2.6.1.0")));
    ComposantCrypto c(QStringLiteral("Bibliothèque PKCS#11"), NOM, poste.systeme());
    QCOMPARE(c.executeDiagnostic(), 8);
    QCOMPARE(c.commentaire(), QStringLiteral("C_Initialize() ne fonctionne pas. Erreur=0x5"));
    QVERIFY(c.commentaire().endsWith(QLatin1String("Erreur=0x5")));
    QVERIFY(c.version().isEmpty());
}

// The guiless variant creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestTessaroCrypto)
#include "TestTessaroCrypto.moc"
