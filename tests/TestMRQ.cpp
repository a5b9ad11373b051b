/*
 * Checks the diagnosis of the MRQ suite against installations built on disk for each test.
 * installeSuite fills a directory with three replacement libraries and five PE modules; a
 * ".script" file beside a library sets its return codes and the configuration it hands back, and a
 * ".journal" file beside it records the calls it received. A ProduitMRQ is then created and
 * executeDiagnostic run, after which the tests compare states, comments and versions with the
 * expected ones and read the journals to learn which copy was loaded and in what order it was
 * called. The files must be in place before the diagnosis runs.
 */
#include "composantnka.h"
#include "fichier.h"
#include "postedetravail.h"
#include "produitmrq.h"
#include "tamponmrq.h"

#include <QtTest>

namespace {

const QString DESCRIPTION = QStringLiteral("Fournitures Halvorn (MRQ)");
// NOMS and FICHIERS run in parallel, and their index is also the rank of the component in
// produit.composants(): rank 0 is nkaw32.dll, 1 is nkbw32.dll, 2 is nkcw32.dll. Reordering one
// list breaks the tests that address a component by rank.
const QStringList NOMS = {"nka",      "nkb",      "nkc interface", "nkc brisk",
                          "nkc orla", "nkc tavo", "nkc k5",        "nkc pell"};
const QStringList FICHIERS = {"nkaw32.dll",  "nkbw32.dll",  "nkcw32.dll",  "nkc8w32.dll",
                              "nkc4w32.dll", "nkcmw32.dll", "nkcrw32.dll", "nkcuw32.dll"};
// The five entries from nkc8w32.dll onwards. It is built from FICHIERS during static
// initialisation, so it must stay below it in this file.
const QStringList MODULES = FICHIERS.mid(3);

using tamponmrq::groupe;
using tamponmrq::module;
using tamponmrq::scriptConfiguration;

// Une configuration complète dont chaque valeur est propre à sa bibliothèque.
QByteArray configurationComplete()
{
    // Apart from group 60, the codes go in pairs: the first gives a version, the second a table.
    // So 20 and 21 give "14005" and "TB" to rank 1, 25 and 26 give "14011" and "TI" to rank 2, and
    // the pairs from 30/31 to 38/39 serve ranks 3 to 7. As no value occurs twice, a value copied
    // to the wrong component shows up.
    return groupe(60, {"14010"}) + module("20", "14005") + module("21", "TB") + module("25", "14011") +
           module("26", "TI") + module("30", "0312") + module("31", "TBR") + module("32", "0207") +
           module("33", "TO") + module("34", "0150") + module("35", "TT") + module("36", "0101") +
           module("37", "TK") + module("38", "0420") + module("39", "TP");
}

QString cheminProduit(const QString& version)
{
    // An empty version means the default installation: "" gives "mrq", while "1.40.10" gives
    // "mrq/1.40.10".
    return version.isEmpty() ? QStringLiteral("mrq") : QStringLiteral("mrq/") + version;
}

// Répertoire des bibliothèques d'une installation de la suite sous "ombrelis" des programmes.
QDir repertoireBibliotheques(const PosteDeTravail& poste, const QString& version)
{
    return QDir(poste.programmes().filePath(QStringLiteral("ombrelis/") + cheminProduit(version) +
                                            QStringLiteral("/lib")));
}

QDir repertoireConfiguration(const PosteDeTravail& poste, const QString& version)
{
    // The configuration lives under the common data directory, not beside the libraries under the
    // programs directory.
    return QDir(poste.ombrelisCommun().filePath(cheminProduit(version) + QStringLiteral("/conf")));
}

// Copie une bibliothèque de remplacement (ou une de ses variantes) sous son nom réel, avec son script.
bool installeBibliotheque(const PosteDeTravail& poste, const QString& variante, const QString& nom,
                          const QDir& repertoire, const QByteArray& script = QByteArray())
{
    // variante picks the file to copy and nom the name it takes, so "nkaw32-sans-init.dll" can be
    // installed as nkaw32.dll.
    const QString source = PosteDeTravail::simulateur(variante);
    if (!QFile::exists(source)) {
        qWarning("bibliothèque de remplacement absente : %s", qPrintable(source));
        return false;
    }
    poste.copie(source, repertoire.filePath(nom));
    // With an empty script nothing is written, so a ".script" file already in the directory stays
    // as it is.
    if (!script.isEmpty())
        poste.ecrit(repertoire.filePath(nom + QStringLiteral(".script")), script);
    return true;
}

// Les huit fichiers d'une installation : les trois bibliothèques principales (remplacements) et les
// cinq modules (fichiers PE à ressource de version).
bool installeSuite(const PosteDeTravail& poste, const QDir& repertoire,
                   const QByteArray& scriptNKA = QByteArray())
{
    QDir().mkpath(repertoire.absolutePath());
    // Tests for null and not for empty: leaving the argument out selects the complete
    // configuration, while an empty but non-null array installs NKA with no script at all.
    const QByteArray script = scriptNKA.isNull() ? scriptConfiguration(configurationComplete()) : scriptNKA;
    // Only NKA gets a script here; NKB and NKC run with their default behaviour. The first failure
    // ends the installation and returns false, which the callers turn into a test failure with
    // QVERIFY.
    if (!installeBibliotheque(poste, QStringLiteral("nkaw32.dll"), QStringLiteral("nkaw32.dll"), repertoire,
                              script) ||
        !installeBibliotheque(poste, QStringLiteral("nkbw32.dll"), QStringLiteral("nkbw32.dll"),
                              repertoire) ||
        !installeBibliotheque(poste, QStringLiteral("nkcw32.dll"), QStringLiteral("nkcw32.dll"), repertoire))
        return false;
    for (const QString& m : MODULES) {
        if (!PosteDeTravail::fabriquePE(repertoire.filePath(m), QStringLiteral("2.3.0.0")))
            return false;
    }
    return true;
}

QStringList journal(const QDir& repertoire, const QString& bibliotheque)
{
    // A journal that cannot be opened gives an empty list, so an empty result means that this copy
    // recorded no call. The tests use this to prove that a copy was not the one loaded.
    QFile f(repertoire.filePath(bibliotheque + QStringLiteral(".journal")));
    // En mode texte : sous Windows, les stand-ins écrivent leurs fins de ligne en \r\n.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringList();
    // Text that ends with a newline splits into one empty element too many: "A\nB\n" gives "A",
    // "B" and "", and the last is dropped. An empty file likewise ends up as an empty list.
    QStringList lignes = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lignes.isEmpty() && lignes.last().isEmpty())
        lignes.removeLast();
    return lignes;
}

QStringList huitFois(const char* etat)
{
    QStringList l;
    for (int i = 0; i < 8; ++i)
        l << QString::fromLatin1(etat);
    return l;
}

// States become strings so that one QCOMPARE covers the eight components, for example against
// huitFois("0") when all is well.
QStringList etats(const Produit& produit)
{
    QStringList e;
    for (const Composant* c : produit.composants())
        e << QString::number(c->etat());
    return e;
}

QString nomProduit(const QString& version)
{
    return version.isEmpty() ? QStringLiteral("MRQ") : QStringLiteral("MRQ ") + version;
}

} // namespace

// The version decides the expected calls. An empty one stands for the default installation, whose
// libraries are found by bare name and started with InitLIB; a version such as "1.40.10" has its
// own directories, and its libraries are started with InitLIB2, which receives the path of
// halvorn.ini.
class TestMRQ : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sansOmbrelis_data();
    void sansOmbrelis();
    void sansOmbrelisBibliothequesDansWindows();
    void repertoiresAvecSeparateursDoubles_data();
    void repertoiresAvecSeparateursDoubles();
    void installationParDefaut();
    void installationVersionnee();
    void echecsNKA_data();
    void echecsNKA();
    void echecsNKBNKC_data();
    void echecsNKBNKC();
    void moduleAbsent();
    void fichiersTrace();
    void fichiersTraceQuiNeSeLisentPas();
    void troisInstallations();
};

void TestMRQ::initTestCase()
{
    // Checked once up front, so that a replacement library that was not built is reported by its
    // path here and not as a puzzling state in some later test.
    for (const char* s :
         {"nkaw32.dll", "nkbw32.dll", "nkcw32.dll", "nkaw32-sans-init.dll", "nkaw32-sans-lireconfig.dll",
          "nkaw32-sans-termlib.dll", "nkbw32-sans-init.dll", "nkcw32-sans-init.dll"}) {
        const QString chemin = PosteDeTravail::simulateur(QString::fromLatin1(s));
        QVERIFY2(QFile::exists(chemin), qPrintable(chemin));
    }
    // Sous Windows, le poste écrit lui-même ses modules PE.
    if (!PosteDeTravail::posteReel() &&
        QStandardPaths::findExecutable(QStringLiteral("i686-w64-mingw32-windres")).isEmpty())
        QSKIP("i686-w64-mingw32-windres absent : les modules PE ne peuvent pas être fabriqués");
}

void TestMRQ::sansOmbrelis_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("par défaut") << QString();
    QTest::newRow("1.40.9") << QStringLiteral("1.40.9");
    QTest::newRow("1.40.10") << QStringLiteral("1.40.10");
}

void TestMRQ::sansOmbrelis()
{
    QFETCH(QString, version);
    PosteDeTravail poste;
    // Les données communes existent : seul compte le répertoire "ombrelis" des programmes.
    QDir().mkpath(repertoireConfiguration(poste, version).absolutePath());
    ProduitMRQ produit(nomProduit(version), DESCRIPTION, version);
    // With no "ombrelis" directory under the programs, both directories fall back to the Windows
    // directory, even for a versioned product whose configuration directory exists.
    QCOMPARE(produit.repertoireInstallation().absolutePath(), poste.windowsDir().absolutePath());
    QCOMPARE(produit.repertoireConfiguration().absolutePath(), poste.windowsDir().absolutePath());

    // The tests expect three results: 0 when the product is in order, 1 when it is installed but a
    // component fails, and 2 when it is not installed.
    QCOMPARE(produit.executeDiagnostic(), 2);
    QCOMPARE(produit.composants().size(), 8);
    for (int i = 0; i < 8; ++i) {
        const Composant* c = produit.composants().at(i);
        QCOMPARE(c->nom(), NOMS.at(i));
        QCOMPARE(c->fichier(), FICHIERS.at(i));
        QCOMPARE(c->cheminRepertoire(), poste.windowsDir().absolutePath());
        QCOMPARE(c->etat(), 6);
        QCOMPARE(c->commentaire(),
                 QStringLiteral("Le fichier ") + FICHIERS.at(i) + QStringLiteral(" est absent."));
    }
    // The default installation has no version of its own and shows "-"; a versioned one shows the
    // version it was given, even when absent.
    QCOMPARE(produit.version(), version.isEmpty() ? QStringLiteral("-") : version);
    QCOMPARE(produit.commentaire(), QStringLiteral("Le logiciel est absent."));
    QCOMPARE(produit.messageSynthese(),
             QStringLiteral("Le logiciel ") + nomProduit(version) + QStringLiteral(" n'est pas installé."));
    // halvorn.ini stays in the list although it does not exist, with state 6. As there is no
    // configuration to name trace files, the list of logs is empty.
    QCOMPARE(produit.fichiersInis().size(), 1);
    QCOMPARE(produit.fichiersInis().at(0)->nom(), QStringLiteral("halvorn.ini"));
    QCOMPARE(produit.fichiersInis().at(0)->cheminRepertoire(), poste.windowsDir().absolutePath());
    QCOMPARE(produit.fichiersInis().at(0)->etat(), 6);
    QVERIFY(produit.fichiersLogs().isEmpty());
}

void TestMRQ::sansOmbrelisBibliothequesDansWindows()
{
    // Sans "ombrelis", l'installation par défaut est tout entière dans le répertoire Windows, où la
    // recherche des bibliothèques par nom la trouve aussi.
    PosteDeTravail poste;
    // The same missing "ombrelis" directory as in sansOmbrelis, but with the eight files in the
    // fallback directory: the result goes from 2 to 0.
    QVERIFY(installeSuite(poste, poste.windowsDir()));
    ProduitMRQ produit(QStringLiteral("MRQ"), DESCRIPTION, QString());
    QCOMPARE(produit.executeDiagnostic(), 0);
    QCOMPARE(etats(produit), huitFois("0"));
    QCOMPARE(journal(poste.windowsDir(), QStringLiteral("nkaw32.dll")),
             (QStringList{"NKA_InitLIB", "NKA_LireConfig", "NKA_TermLIB"}));
    QCOMPARE(produit.commentaire(), QString());
    QCOMPARE(produit.messageSynthese(), QString());
}

void TestMRQ::repertoiresAvecSeparateursDoubles_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("installation");
    QTest::addColumn<QString>("configuration");
    // An empty configuration column means that the Windows directory is expected: the default
    // installation does not use the common data directory for its configuration.
    QTest::newRow("par défaut") << QString() << "//mrq//lib"
                                << "";
    QTest::newRow("1.40.9") << "1.40.9"
                            << "//mrq//1.40.9//lib"
                            << "//mrq//1.40.9//conf";
    QTest::newRow("1.40.10") << "1.40.10"
                             << "//mrq//1.40.10//lib"
                             << "//mrq//1.40.10//conf";
}

void TestMRQ::repertoiresAvecSeparateursDoubles()
{
    QFETCH(QString, version);
    QFETCH(QString, installation);
    QFETCH(QString, configuration);
    PosteDeTravail poste;
    // The presence of this directory is what moves the installation out of the Windows directory,
    // so it must exist before the product is created.
    QVERIFY(poste.programmes().mkpath(QStringLiteral("ombrelis")));
    QVERIFY(poste.ombrelisCommun().mkpath(QStringLiteral(".")));
    ProduitMRQ produit(nomProduit(version), DESCRIPTION, version);
    // path() is compared as it stands, double separators included, because the same text later
    // reaches InitLIB2 as part of the halvorn.ini path. The absolutePath() check further down
    // shows that the cleaned form still names the usual directory.
    QCOMPARE(produit.repertoireInstallation().path(),
             poste.programmes().absoluteFilePath(QStringLiteral("ombrelis")) + installation);
    QCOMPARE(produit.repertoireConfiguration().path(),
             configuration.isEmpty() ? poste.windowsDir().path()
                                     : poste.ombrelisCommun().absolutePath() + configuration);
    QCOMPARE(produit.repertoireInstallation().absolutePath(),
             repertoireBibliotheques(poste, version).absolutePath());
}

void TestMRQ::installationParDefaut()
{
    PosteDeTravail poste;
    const QDir lib = repertoireBibliotheques(poste, QString());
    QVERIFY(installeSuite(poste, lib));
    // Chargée par son nom nu : la recherche trouve la copie du répertoire système avant celle du
    // répertoire Windows ; celle du répertoire de l'installation n'est que vérifiée.
    QVERIFY(installeSuite(poste, poste.systeme()));
    QVERIFY(installeSuite(poste, poste.windowsDir()));

    ProduitMRQ produit(QStringLiteral("MRQ"), DESCRIPTION, QString());
    QCOMPARE(produit.executeDiagnostic(), 0);
    QCOMPARE(etats(produit), huitFois("0"));
    // The component reports the installation directory, although the copy that was loaded is the
    // one in the system directory.
    QCOMPARE(produit.composants().at(0)->cheminRepertoire(), lib.absolutePath());
    QCOMPARE(journal(poste.systeme(), QStringLiteral("nkaw32.dll")),
             (QStringList{"NKA_InitLIB", "NKA_LireConfig", "NKA_TermLIB"}));
    QCOMPARE(journal(poste.systeme(), QStringLiteral("nkbw32.dll")), QStringList{"NKB_InitLIB"});
    QCOMPARE(journal(poste.systeme(), QStringLiteral("nkcw32.dll")), QStringList{"NKC_InitLIB"});
    // Empty journals in the two other places prove that the system copy alone was called.
    for (const QString& b : FICHIERS.mid(0, 3)) {
        QVERIFY(journal(lib, b).isEmpty());
        QVERIFY(journal(poste.windowsDir(), b).isEmpty());
    }
    // The product shows "-" while its first component shows the "14010" read from the NKA
    // configuration: the two versions are independent.
    QCOMPARE(produit.version(), QStringLiteral("-"));
    QCOMPARE(produit.composants().at(0)->version(), QStringLiteral("14010"));
}

void TestMRQ::installationVersionnee()
{
    PosteDeTravail poste;
    const QString version = QStringLiteral("1.40.10");
    const QDir lib = repertoireBibliotheques(poste, version);
    const QDir conf = repertoireConfiguration(poste, version);
    QVERIFY(installeSuite(poste, lib));
    // A second complete copy where a search by bare name would find it. Its journals must stay
    // empty, which shows that a versioned installation loads its libraries from its own directory.
    QVERIFY(installeSuite(poste, poste.systeme()));
    poste.ecrit(conf.filePath(QStringLiteral("halvorn.ini")), "[NKA]\r\nniveau=1\r\n");

    ProduitMRQ produit(QStringLiteral("MRQ 1.40.10"), DESCRIPTION, version);
    QCOMPARE(produit.executeDiagnostic(), 0);
    QCOMPARE(etats(produit), huitFois("0"));

    // The exact text expected as the InitLIB2 argument: double separators between the directories,
    // a single one before the file name. It is compared as a string with the journal, so a tidied
    // path would not match.
    const QString halvorn =
        poste.ombrelisCommun().absolutePath() + QStringLiteral("//mrq//1.40.10//conf/halvorn.ini");
    // The canonical form resolves the double separators, to show that this spelling leads to the
    // file written above.
    QCOMPARE(QFileInfo(halvorn).canonicalFilePath(),
             QFileInfo(conf.filePath(QStringLiteral("halvorn.ini"))).canonicalFilePath());
    QCOMPARE(journal(lib, QStringLiteral("nkaw32.dll")),
             (QStringList{"NKA_InitLIB2 " + halvorn, "NKA_LireConfig", "NKA_TermLIB"}));
    QCOMPARE(journal(lib, QStringLiteral("nkbw32.dll")), QStringList{"NKB_InitLIB2 " + halvorn});
    QCOMPARE(journal(lib, QStringLiteral("nkcw32.dll")), QStringList{"NKC_InitLIB2 " + halvorn});
    for (const QString& b : FICHIERS.mid(0, 3))
        QVERIFY(journal(poste.systeme(), b).isEmpty());

    QCOMPARE(produit.version(), version);
    // Versions et tables déclarées, recopiées de NKA sur les composants 2 à 8.
    const QStringList versions = {"14010", "14005", "14011", "0312", "0207", "0150", "0101", "0420"};
    // Rank 0 has no table because group 60 carries only a version.
    const QStringList tables = {"", "TB", "TI", "TBR", "TO", "TT", "TK", "TP"};
    for (int i = 0; i < 8; ++i) {
        const Composant* c = produit.composants().at(i);
        QCOMPARE(c->version(), versions.at(i));
        QCOMPARE(c->table(), tables.at(i));
        // The version displayed is the one declared in the NKA configuration, not the one in the
        // file: rank 3 shows "0312" while its versionFichier() is "2.3".
        QCOMPARE(c->versionAffichee(), versions.at(i));
        QCOMPARE(c->cheminRepertoire(), lib.absolutePath());
    }
    QCOMPARE(produit.composants().at(3)->versionFichier(), QStringLiteral("2.3"));
    QCOMPARE(produit.composants().at(0)->versionFichier(), QStringLiteral("1.40"));
    QCOMPARE(produit.fichiersInis().at(0)->etat(), 0);
    // The file was written with CRLF endings; the lines must come back without them.
    QCOMPARE(produit.fichiersInis().at(0)->lignes(), (QStringList{"[NKA]", "niveau=1"}));
}

void TestMRQ::echecsNKA_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("variante");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("etat");
    QTest::addColumn<QString>("commentaire");
    // The calls expected in the NKA journal, in order. "%1" stands for the halvorn.ini path, which
    // is known only once the test has created its product.
    QTest::addColumn<QStringList>("appels");

    const QByteArray complete = scriptConfiguration(configurationComplete());
    const QByteArray nka = groupe(60, {"14010"});
    const QString v = QStringLiteral("1.40.10");
    const QString a = QStringLiteral("nkaw32.dll");
    // The full sequence of a versioned installation. Rows that fail while the configuration is
    // being read or examined still expect it whole, since NKA_TermLIB must follow even then.
    const QStringList tout2 = {"NKA_InitLIB2 %1", "NKA_LireConfig", "NKA_TermLIB"};

    QTest::newRow("InitLIB2 en échec : TermLIB sans LireConfig")
        << v << a << "NKA_InitLIB2=0x1f4\n" + complete << 8
        << "NKA_InitLIB2() ne fonctionne pas. Erreur=0x1f4" << QStringList{"NKA_InitLIB2 %1", "NKA_TermLIB"};
    // The script gives 7 in decimal and the message shows 0x7: codes are reported in hexadecimal,
    // without padding.
    QTest::newRow("InitLIB en échec (par défaut)")
        << QString() << a << "NKA_InitLIB=7\n" + complete << 8
        << "NKA_InitLIB() ne fonctionne pas. Erreur=0x7" << QStringList{"NKA_InitLIB", "NKA_TermLIB"};
    // A return code of 0 is not enough: with nothing in the buffer the call still counts as
    // failed, hence the odd-looking "Erreur=0x0".
    QTest::newRow("état 0 et longueur 0") << v << a << "longueur=0\n" + complete << 8
                                          << "NKA_LireConfig() ne fonctionne pas. Erreur=0x0" << tout2;
    QTest::newRow("LireConfig en échec, état sur 16 bits")
        << v << a << "NKA_LireConfig=0xfffe\n" + complete << 8
        << "NKA_LireConfig() ne fonctionne pas. Erreur=0xfffe" << tout2;
    // The opposite mismatch, a null buffer announced with a length of 40, must be refused in the
    // same way and not read.
    QTest::newRow("tampon nul") << v << a << QByteArray("tampon=nul\nlongueur=40\n") << 8
                                << "NKA_LireConfig() ne fonctionne pas. Erreur=0x0" << tout2;
    QTest::newRow("premier groupe de longueur 0")
        << v << a << scriptConfiguration(QByteArray::fromHex("003c00") + configurationComplete()) << 17
        << "Aucun groupe NKA(60) n'est présent." << tout2;
    // The NKB pair 20/21 is present, so that check passes. The only others are 36/37 and 38/39,
    // which are not among the codes 25, 30, 32 and 34 that the message lists, so the result is 17.
    QTest::newRow("K5 et PELL ne comptent pas")
        << v << a
        << scriptConfiguration(nka + module("20", "1") + module("21", "T") + module("36", "1") +
                               module("37", "T") + module("38", "1") + module("39", "T"))
        << 17 << "Aucun groupe NKC(64-25, 30, 32, 34) n'est présent." << tout2;
    // A version without its table does not count: code 20 alone leaves NKB undeclared. The pair
    // 34/35 satisfies the NKC side, so only the absent 21 can cause the 17.
    QTest::newRow("code 20 sans 21") << v << a
                                     << scriptConfiguration(nka + module("20", "1") + module("34", "1") +
                                                            module("35", "T"))
                                     << 17 << "Aucun groupe NKB(64-20) n'est présent." << tout2;
    // The pair 32/33 alone is enough for NKC; 25/26 need not be there.
    QTest::newRow("un seul module NKC suffit")
        << v << a
        << scriptConfiguration(nka + module("20", "1") + module("21", "T") + module("32", "1") +
                               module("33", "T"))
        << 0 << "" << tout2;
    // The state stays 0 and the comment empty, although NKA_TermLIB returned 3.
    QTest::newRow("TermLIB en échec : seulement tracé")
        << v << a << "NKA_TermLIB=3\n" + complete << 0 << "" << tout2;
    // NKA_TermLIB is called even though no initialisation took place.
    QTest::newRow("sans InitLIB2") << v << "nkaw32-sans-init.dll" << complete << 2
                                   << "La fonction NKA_InitLIB2() n'est pas accessible."
                                   << QStringList{"NKA_TermLIB"};
    QTest::newRow("sans InitLIB (par défaut)")
        << QString() << "nkaw32-sans-init.dll" << complete << 2
        << "La fonction NKA_InitLIB() n'est pas accessible." << QStringList{"NKA_TermLIB"};
    // Here the message does not begin with "La fonction", unlike the one for NKA_InitLIB2.
    QTest::newRow("sans LireConfig") << v << "nkaw32-sans-lireconfig.dll" << complete << 2
                                     << "NKA_LireConfig() n'est pas accessible."
                                     << QStringList{"NKA_InitLIB2 %1", "NKA_TermLIB"};
    // A library without NKA_TermLIB is not a failure: the state is 0 and the journal simply ends
    // after NKA_LireConfig.
    QTest::newRow("sans TermLIB") << v << "nkaw32-sans-termlib.dll" << complete << 0 << ""
                                  << QStringList{"NKA_InitLIB2 %1", "NKA_LireConfig"};
    // The empty variante makes the test put a PE file with only a version resource in place of the
    // library. The file is present but cannot be loaded, and the expected message is the one for a
    // function that is not accessible.
    QTest::newRow("bibliothèque non chargeable")
        << v << "" << QByteArray() << 2 << "La fonction NKA_InitLIB2() n'est pas accessible."
        << QStringList();
}

void TestMRQ::echecsNKA()
{
    QFETCH(QString, version);
    QFETCH(QString, variante);
    QFETCH(QByteArray, script);
    QFETCH(int, etat);
    QFETCH(QString, commentaire);
    QFETCH(QStringList, appels);

    PosteDeTravail poste;
    // Installation par défaut : sans "ombrelis", tout est dans le répertoire Windows, où la
    // recherche par nom la trouve.
    const QDir lib = version.isEmpty() ? poste.windowsDir() : repertoireBibliotheques(poste, version);
    QVERIFY(installeSuite(poste, lib));
    const QString nka = lib.filePath(QStringLiteral("nkaw32.dll"));
    // Takes away the working library that installeSuite has just put there, so that the diagnosis
    // meets the variant of this row.
    QFile::remove(nka);
    if (variante.isEmpty())
        QVERIFY(PosteDeTravail::fabriquePE(nka, QStringLiteral("1.40.10.0")));
    else
        QVERIFY(installeBibliotheque(poste, variante, QStringLiteral("nkaw32.dll"), lib, script));

    const QString nom = nomProduit(version);
    ProduitMRQ produit(nom, DESCRIPTION, version);
    // The product result does not repeat the component state: 2, 8 and 17 all give 1.
    QCOMPARE(produit.executeDiagnostic(), etat == 0 ? 0 : 1);
    const Composant* c = produit.composants().at(0);
    QCOMPARE(c->etat(), etat);
    QCOMPARE(c->commentaire(), commentaire);
    // Uses path() and not absolutePath(), because the journal holds the argument with its double
    // separators.
    const QString halvorn = produit.repertoireConfiguration().path() + QStringLiteral("/halvorn.ini");
    // Entries without "%1" come through unchanged; QString::arg only logs a warning for them.
    for (QString& l : appels)
        l = l.arg(halvorn);
    QCOMPARE(journal(lib, QStringLiteral("nkaw32.dll")), appels);
    // NKB et NKC sont vérifiés quoi qu'il soit arrivé à NKA.
    QCOMPARE(produit.composants().at(1)->etat(), 0);
    QCOMPARE(produit.composants().at(2)->etat(), 0);
    if (etat == 0) {
        QCOMPARE(produit.messageSynthese(), QString());
    } else {
        QCOMPARE(
            produit.commentaire(),
            QStringLiteral("Problème d'installation. \"Ouvrir le mode avancé\" et réparer avec l'installeur "
                           "du logiciel."));
        QCOMPARE(produit.messageSynthese(),
                 QStringLiteral("Le logiciel ") + nom + QStringLiteral(" n'est pas correctement installé."));
    }
}

void TestMRQ::echecsNKBNKC_data()
{
    QTest::addColumn<QString>("version");
    // Rank of the library under test, 1 for NKB and 2 for NKC. It selects the file to replace, the
    // component to check and the declared version to expect.
    QTest::addColumn<int>("rang");
    QTest::addColumn<QString>("variante");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("etat");
    QTest::addColumn<QString>("commentaire");
    QTest::addColumn<QStringList>("appels");

    const QString v = QStringLiteral("1.40.10");
    // NKB and NKC are only initialised: their journal holds this single call, with no reading of a
    // configuration and no TermLIB.
    QTest::newRow("NKB_InitLIB2 en échec")
        << v << 1 << "nkbw32.dll" << QByteArray("NKB_InitLIB2=3\n") << 8
        << "NKB_InitLIB2() ne fonctionne pas. Erreur=0x3" << QStringList{"NKB_InitLIB2 %1"};
    QTest::newRow("NKB_InitLIB en échec (par défaut)")
        << QString() << 1 << "nkbw32.dll" << QByteArray("NKB_InitLIB=0x8001\n") << 8
        << "NKB_InitLIB() ne fonctionne pas. Erreur=0x8001" << QStringList{"NKB_InitLIB"};
    // The library is loaded but has no entry point to call, so its journal stays empty.
    QTest::newRow("NKB sans InitLIB2") << v << 1 << "nkbw32-sans-init.dll" << QByteArray() << 2
                                       << "La fonction NKB_InitLIB2() n'est pas accessible." << QStringList();
    QTest::newRow("NKB sans InitLIB (par défaut)")
        << QString() << 1 << "nkbw32-sans-init.dll" << QByteArray() << 2
        << "La fonction NKB_InitLIB() n'est pas accessible." << QStringList();
    QTest::newRow("NKC_InitLIB2 en échec")
        << v << 2 << "nkcw32.dll" << QByteArray("NKC_InitLIB2=0x10\n") << 8
        << "NKC_InitLIB2() ne fonctionne pas. Erreur=0x10" << QStringList{"NKC_InitLIB2 %1"};
    QTest::newRow("NKC sans InitLIB2") << v << 2 << "nkcw32-sans-init.dll" << QByteArray() << 2
                                       << "La fonction NKC_InitLIB2() n'est pas accessible." << QStringList();
    // Ce message de NKC n'a pas de point final.
    QTest::newRow("NKC sans InitLIB (par défaut)")
        << QString() << 2 << "nkcw32-sans-init.dll" << QByteArray() << 2
        << "La fonction NKC_InitLIB() n'est pas accessible" << QStringList();
}

void TestMRQ::echecsNKBNKC()
{
    QFETCH(QString, version);
    QFETCH(int, rang);
    QFETCH(QString, variante);
    QFETCH(QByteArray, script);
    QFETCH(int, etat);
    QFETCH(QString, commentaire);
    QFETCH(QStringList, appels);

    PosteDeTravail poste;
    const QDir lib = version.isEmpty() ? poste.windowsDir() : repertoireBibliotheques(poste, version);
    QVERIFY(installeSuite(poste, lib));
    const QString fichier = FICHIERS.at(rang);
    // Replaces just one library; NKA keeps its complete script, so the declared versions remain
    // available to the component that fails.
    QFile::remove(lib.filePath(fichier));
    QVERIFY(installeBibliotheque(poste, variante, fichier, lib, script));

    ProduitMRQ produit(nomProduit(version), DESCRIPTION, version);
    QCOMPARE(produit.executeDiagnostic(), 1);
    const Composant* c = produit.composants().at(rang);
    QCOMPARE(c->etat(), etat);
    QCOMPARE(c->commentaire(), commentaire);
    // Les versions déclarées sont recopiées même quand l'initialisation a échoué.
    QCOMPARE(c->version(), rang == 1 ? QStringLiteral("14005") : QStringLiteral("14011"));
    const QString halvorn = produit.repertoireConfiguration().path() + QStringLiteral("/halvorn.ini");
    for (QString& l : appels)
        l = l.arg(halvorn);
    QCOMPARE(journal(lib, fichier), appels);
    // Every other component must stay at 0: for rank 2 and state 8 the list is 0, 0, 8, then five
    // times 0. A failure in NKB or NKC does not spread.
    QStringList attendus = huitFois("0");
    attendus[rang] = QString::number(etat);
    QCOMPARE(etats(produit), attendus);
}

void TestMRQ::moduleAbsent()
{
    PosteDeTravail poste;
    const QString version = QStringLiteral("1.40.10");
    const QDir lib = repertoireBibliotheques(poste, version);
    QVERIFY(installeSuite(poste, lib));
    QVERIFY(QFile::remove(lib.filePath(QStringLiteral("nkcrw32.dll"))));
    // Un module sans ressource de version.
    QFile::remove(lib.filePath(QStringLiteral("nkcuw32.dll")));
    QVERIFY(PosteDeTravail::fabriquePE(lib.filePath(QStringLiteral("nkcuw32.dll")), QString()));

    ProduitMRQ produit(QStringLiteral("MRQ 1.40.10"), DESCRIPTION, version);
    QCOMPARE(produit.executeDiagnostic(), 1);
    // Rank 6 is nkcrw32.dll, which was removed (6), and rank 7 is nkcuw32.dll, which exists but
    // has no version resource (7).
    QCOMPARE(etats(produit), (QStringList{"0", "0", "0", "0", "0", "0", "6", "7"}));
    QCOMPARE(produit.composants().at(6)->commentaire(), QStringLiteral("Le fichier nkcrw32.dll est absent."));
    // The version and table come from the NKA configuration, so they are filled in even though the
    // module itself is gone.
    QCOMPARE(produit.composants().at(6)->version(), QStringLiteral("0101"));
    QCOMPARE(produit.composants().at(6)->table(), QStringLiteral("TK"));
    QCOMPARE(produit.messageSynthese(),
             QStringLiteral("Le logiciel MRQ 1.40.10 n'est pas correctement installé."));
}

void TestMRQ::fichiersTrace()
{
    PosteDeTravail poste;
    const QString version = QStringLiteral("1.40.9");
    QVERIFY(poste.programmes().mkpath(QStringLiteral("ombrelis")));
    const QDir conf = repertoireConfiguration(poste, version);
    const QString journaux =
        poste.creeRepertoire(poste.ombrelisCommun().filePath(QStringLiteral("mrq/1.40.9/log")));
    poste.ecrit(QDir(journaux).filePath(QStringLiteral("nka.log")), "ouverture\tlecteur 1\r\nfermeture\r\n");
    // This file is named in the configuration but not created, which gives the state 6 expected at
    // the end.
    const QString nkc = QDir(poste.racine()).filePath(QStringLiteral("traces/nkc.log"));
    // Only the NKA and NKC sections yield a trace file. The NKB entry begins with a semicolon and
    // is a comment, so it must be ignored.
    poste.ecrit(
        conf.filePath(QStringLiteral("halvorn.ini")),
        "[NKA]\r\nfichiertrace=" + QFile::encodeName(QDir(journaux).filePath(QStringLiteral("nka.log"))) +
            "\r\n[NKB]\r\n;fichiertrace=/ailleurs/nkb.log\r\nniveau=2\r\n[NKC]\r\nfichiertrace=" +
            QFile::encodeName(nkc) + "\r\n");

    ProduitMRQ produit(QStringLiteral("MRQ 1.40.9"), DESCRIPTION, version);
    // The result is not checked: no library was installed, and the list of trace files must be
    // filled all the same.
    produit.executeDiagnostic();
    QCOMPARE(produit.fichiersInis().size(), 1);
    QCOMPARE(produit.fichiersInis().at(0)->cheminAcces(),
             conf.absoluteFilePath(QStringLiteral("halvorn.ini")));
    QCOMPARE(produit.fichiersInis().at(0)->etat(), 0);
    QCOMPARE(produit.fichiersLogs().size(), 2);
    const Fichier* nka = produit.fichiersLogs().at(0);
    QCOMPARE(nka->nom(), QStringLiteral("nka.log"));
    QCOMPARE(nka->cheminRepertoire(), QDir(journaux).absolutePath());
    QCOMPARE(nka->etat(), 0);
    // The tab written in the log comes back as a space, and the CRLF endings are gone.
    QCOMPARE(nka->lignes(), (QStringList{"ouverture lecteur 1", "fermeture"}));
    // NKC takes index 1 because NKB contributes no entry.
    const Fichier* trace = produit.fichiersLogs().at(1);
    QCOMPARE(trace->nom(), QStringLiteral("nkc.log"));
    QCOMPARE(trace->cheminRepertoire(), QFileInfo(nkc).absolutePath());
    QCOMPARE(trace->etat(), 6);
}

void TestMRQ::fichiersTraceQuiNeSeLisentPas()
{
    // La configuration désigne /dev/zero (une lecture sans fin) et un tube nommé sans écrivain (une
    // ouverture qui bloque) : le diagnostic finit, et chacun est dit illisible.
    if (PosteDeTravail::posteReel())
        QSKIP("ni /dev/zero ni tube nommé dans un répertoire sous Windows");
    PosteDeTravail poste;
    const QString version = QStringLiteral("1.40.9");
    QVERIFY(poste.programmes().mkpath(QStringLiteral("ombrelis")));
    const QDir conf = repertoireConfiguration(poste, version);
    const QString tube = QDir(poste.racine()).filePath(QStringLiteral("nkc.log"));
    // Opening a named pipe for reading blocks until a writer appears, and none ever does here.
    QVERIFY(PosteDeTravail::fabriqueHostile(tube, QStringLiteral("tube")));
    poste.ecrit(conf.filePath(QStringLiteral("halvorn.ini")),
                "[NKA]\r\nfichiertrace=/dev/zero\r\n[NKC]\r\nfichiertrace=" + QFile::encodeName(tube) +
                    "\r\n");
    ProduitMRQ produit(QStringLiteral("MRQ 1.40.9"), DESCRIPTION, version);
    // Returning from this call is itself part of the test: reading either file like an ordinary
    // log would never end.
    produit.executeDiagnostic();
    QCOMPARE(produit.fichiersLogs().size(), 2);
    const Fichier* zero = produit.fichiersLogs().at(0);
    QCOMPARE(zero->etat(), 6);
    // The comment splits the path into file name and directory: "/dev/zero" gives "zero" and
    // "/dev".
    QCOMPARE(zero->commentaire(), QStringLiteral("Le fichier zero ne s'ouvre pas (/dev)"));
    QVERIFY(zero->lignes().isEmpty());
    const Fichier* nkc = produit.fichiersLogs().at(1);
    QCOMPARE(nkc->etat(), 6);
    QCOMPARE(nkc->commentaire(),
             QStringLiteral("Le fichier nkc.log ne s'ouvre pas (") + QFileInfo(tube).absolutePath() + ')');
}

void TestMRQ::troisInstallations()
{
    // Les trois installations côte à côte, diagnostiquées l'une après l'autre comme le fait le
    // diagnostic : chacune charge ses propres bibliothèques.
    PosteDeTravail poste;
    // The default installation loads its libraries by bare name and so uses these system copies,
    // while the files in its own directory are only checked.
    QVERIFY(installeSuite(poste, poste.systeme()));
    QVERIFY(installeSuite(poste, repertoireBibliotheques(poste, QString())));
    const QDir lib9 = repertoireBibliotheques(poste, QStringLiteral("1.40.9"));
    // Only the installation in the middle fails: its NKA_InitLIB2 returns 2, hence the 0, 1, 0
    // expected below.
    QVERIFY(installeSuite(poste, lib9, "NKA_InitLIB2=2\n"));
    const QDir lib10 = repertoireBibliotheques(poste, QStringLiteral("1.40.10"));
    QVERIFY(installeSuite(poste, lib10));
    QVERIFY(poste.ombrelisCommun().mkpath(QStringLiteral(".")));

    const QString versions[] = {QString(), QStringLiteral("1.40.9"), QStringLiteral("1.40.10")};
    const int attendus[] = {0, 1, 0};
    // Each product is destroyed before the next is created, so they follow one another in the same
    // process without overlapping.
    for (int i = 0; i < 3; ++i) {
        ProduitMRQ produit(nomProduit(versions[i]), DESCRIPTION, versions[i]);
        QCOMPARE(produit.executeDiagnostic(), attendus[i]);
    }
    // Three lines are the initialisation, NKA_LireConfig and NKA_TermLIB. The failed 1.40.9 has
    // two, as NKA_LireConfig is left out. If a library already loaded under the same file name
    // were used again, one journal would be too long and another empty.
    QCOMPARE(journal(poste.systeme(), QStringLiteral("nkaw32.dll")).size(), 3);
    QCOMPARE(journal(lib9, QStringLiteral("nkaw32.dll")).size(), 2);
    QCOMPARE(journal(lib10, QStringLiteral("nkaw32.dll")).size(), 3);
    // The last installation must also receive its own halvorn.ini path, not that of the version
    // diagnosed just before.
    QCOMPARE(journal(lib10, QStringLiteral("nkaw32.dll")).at(0),
             QStringLiteral("NKA_InitLIB2 ") + poste.ombrelisCommun().absolutePath() +
                 QStringLiteral("//mrq//1.40.10//conf/halvorn.ini"));
}

QTEST_GUILESS_MAIN(TestMRQ)
#include "TestMRQ.moc"
