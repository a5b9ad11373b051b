// Le produit Tessaro KPC : composants et solutions de repli, verdict, fichiers, processus, lien.
#include "composant.h"
#include "composantcrypto.h"
#include "configuration.h"
#include "fichier.h"
#include "postedetravail.h"
#include "processus.h"
#include "produittessaro.h"
#include "rapporttechnique.h"

#include <QtTest>

namespace {

// The eight files of a complete installation. The order is a contract: the index here is that of
// NOMS and of composants(), and the rang of an écart points to all three. The first word of each
// path is a place that chemin resolves.
const QStringList COMPLET{
    QStringLiteral("systeme/kpcw32.dll"),          QStringLiteral("systeme/kpc_pkcs11_pcsc_w32.dll"),
    QStringLiteral("systeme/kpc3_pkcs11_w32.dll"), QStringLiteral("systeme/kptabw32.dll"),
    QStringLiteral("windows/kposw32.dll"),         QStringLiteral("systeme/kpc_csp_pcsc_w32.dll"),
    QStringLiteral("systeme/kpc3_csp_w32.dll"),    QStringLiteral("programmes/ombrelis/KPC/TKM.exe")};

// Names when the preferred file of each component is found. Rank 1 becomes Bibliothèque PKCS#11
// and rank 5 Bibliothèque CSP when the component turns to its second choice.
const QStringList NOMS{QStringLiteral("API KPC"),
                       QStringLiteral("Bibliothèque PKCS#11 PC/SC"),
                       QStringLiteral("Bibliothèque PKCS#11 KPC3"),
                       QStringLiteral("Dictionnaire KPC"),
                       QStringLiteral("Abstraction OS"),
                       QStringLiteral("Bibliothèque CSP PC/SC"),
                       QStringLiteral("Bibliothèque CSP KPC3"),
                       QStringLiteral("Utilitaire TKM")};

// The two choices for rank 1: the PC/SC variant in the library directory, then the simple one in
// the Windows directory. Both paths contain pkcs11, which makes installe put a module copy there.
const QString PKCS11_PCSC = QStringLiteral("systeme/kpc_pkcs11_pcsc_w32.dll");
const QString PKCS11_SIMPLE = QStringLiteral("windows/kpc_pkcs11_w32.dll");

// "systeme/x", "windows/x", "programmes/x" : chemin absolu dans le poste.
QString chemin(const PosteDeTravail& poste, const QString& emplacement)
{
    // The first slash alone separates the place: programmes/ombrelis/KPC/TKM.exe gives programmes
    // and ombrelis/KPC/TKM.exe.
    const int barre = emplacement.indexOf(QLatin1Char('/'));
    const QString racine = emplacement.left(barre);
    const QString reste = emplacement.mid(barre + 1);
    if (racine == QLatin1String("systeme"))
        return poste.systeme().absoluteFilePath(reste);
    if (racine == QLatin1String("windows"))
        return poste.windowsDir().absoluteFilePath(reste);
    // Any first word other than systeme and windows is taken as programmes; no error is raised for
    // an unknown one.
    return poste.programmes().absoluteFilePath(reste);
}

// Pose les fichiers de la suite. Une bibliothèque PKCS#11 est une copie du module de
// remplacement, avec son script quand `scripts` en donne un ("emplacement=ligne;ligne") ; les
// autres sont des DLL PE à ressource de version, sans ressource quand le nom commence par '!'.
bool installe(const PosteDeTravail& poste, const QStringList& fichiers, const QStringList& scripts = {})
{
    // f is a copy, because the ! mark is removed from it before the path is built.
    for (QString f : fichiers) {
        const bool sansVersion = f.startsWith(QLatin1Char('!'));
        if (sansVersion)
            f.remove(0, 1);
        const QString c = chemin(poste, f);
        QDir().mkpath(QFileInfo(c).absolutePath());
        if (f.contains(QLatin1String("pkcs11"))) {
            // QFile::copy does not overwrite: a file already there makes installe fail, so a
            // PKCS#11 path must not appear twice in fichiers.
            if (!QFile::copy(PosteDeTravail::simulateur(QStringLiteral("kpc_pkcs11_w32.dll")), c))
                return false;
            // Default script, which gives the version 5.2 that repertoires expects. Lines from
            // scripts come after it.
            QByteArray script("version=5.2\n");
            for (const QString& s : scripts) {
                // A script belongs to the file whose whole path comes before the first =. Thus
                // systeme/kpc3_pkcs11_w32.dll=absente=C_GetInfo gives that library the line
                // absente=C_GetInfo; a semicolon would start another line.
                if (s.startsWith(f + QLatin1Char('=')))
                    script +=
                        s.mid(f.size() + 1).replace(QLatin1Char(';'), QLatin1Char('\n')).toUtf8() + '\n';
            }
            // The script lies next to its own copy of the module, so two PKCS#11 libraries on one
            // poste can behave differently.
            QFile sf(c + QStringLiteral(".script"));
            // A partial write counts as a failure, since a truncated script would change what the
            // test simulates.
            if (!sf.open(QIODevice::WriteOnly) || sf.write(script) != script.size())
                return false;
        } else if (!PosteDeTravail::fabriquePE(c, sansVersion ? QString() : QStringLiteral("4.1.0.2"))) {
            return false;
        }
    }
    return true;
}

// Keeps the order of the list, so comparing names also checks the order in which files are listed.
QStringList noms(const QList<Fichier*>& fichiers)
{
    QStringList r;
    for (const Fichier* f : fichiers)
        r << f->nom();
    return r;
}

} // namespace

class TestTessaro : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void repertoires_data();
    void repertoires();
    void composants_data();
    void composants();
    void toutAbsent();
    void journaux_data();
    void journaux();
    void fichiersInis_data();
    void fichiersInis();
    void processusTKM();
    void lienTestSSL();
    void adresseTestSSLRefusee_data();
    void adresseTestSSLRefusee();
    void softHSM2EtRapport();
};

// Qt Test runs none of the tests when this one fails, which replaces many obscure installe
// failures by one clear message.
void TestTessaro::initTestCase()
{
    QVERIFY2(QFile::exists(PosteDeTravail::simulateur(QStringLiteral("kpc_pkcs11_w32.dll"))),
             "module de remplacement non construit");
}

void TestTessaro::repertoires_data()
{
    QTest::addColumn<int>("windows");
    QTest::addColumn<bool>("bits64");
    QTest::addColumn<QString>("systeme");
    QTest::addColumn<QString>("programmes");
    QTest::newRow("Seven 32 bits") << int(PosteDeTravail::Windows::Seven) << false << "Windows/System32"
                                   << "Program Files";
    // On 64-bit Windows the 32-bit libraries live in SysWOW64 and 32-bit programs in Program Files
    // (x86).
    QTest::newRow("Seven 64 bits") << int(PosteDeTravail::Windows::Seven) << true << "Windows/SysWOW64"
                                   << "Program Files (x86)";
    QTest::newRow("Dix 64 bits") << int(PosteDeTravail::Windows::Dix) << true << "Windows/SysWOW64"
                                 << "Program Files (x86)";
    // XP is the exception: programs move to the (x86) directory but the libraries are still
    // expected in System32.
    QTest::newRow("XP 64 bits") << int(PosteDeTravail::Windows::XP) << true << "Windows/System32"
                                << "Program Files (x86)";
}

void TestTessaro::repertoires()
{
    QFETCH(int, windows);
    QFETCH(bool, bits64);
    QFETCH(QString, systeme);
    QFETCH(QString, programmes);
    // On a real Windows the poste cannot pretend to be another version; the Seven rows are kept.
    if (PosteDeTravail::posteReel() &&
        static_cast<PosteDeTravail::Windows>(windows) != PosteDeTravail::Windows::Seven)
        QSKIP("sous Windows, la version est celle du système : le test ne peut pas la choisir");
    PosteDeTravail poste(static_cast<PosteDeTravail::Windows>(windows), bits64);
    // The word size is asked of the poste after it is built, because on a real Windows it may
    // differ from the one requested.
    if (poste.bits64() != bits64)
        QSKIP("sous Windows, le nombre de bits est celui du système : le test ne peut pas le choisir");
    const QDir r(poste.racine());
    ProduitTessaro p(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    QCOMPARE(p.repertoireSystemeBibliotheques().absolutePath(), r.filePath(systeme));
    QCOMPARE(p.repertoireInstallationTessaro().absolutePath(),
             r.filePath(programmes + QStringLiteral("/Tessaro KPC")));
    QCOMPARE(p.repertoireSuite().absolutePath(), r.filePath(programmes + QStringLiteral("/ombrelis/KPC")));
    QCOMPARE(p.repertoireInstallationCopie().absolutePath(), r.filePath(QStringLiteral("Windows")));
    QCOMPARE(p.repertoireSysteme().absolutePath(), r.filePath(QStringLiteral("Windows")));
    QCOMPARE(p.repertoireConfiguration().absolutePath(), r.filePath(QStringLiteral("Windows")));

    // Le produit complet, posé dans les répertoires de ce Windows, est correct.
    QVERIFY(installe(poste, COMPLET));
    QCOMPARE(p.executeDiagnostic(), 0);
    QCOMPARE(p.composants().at(1)->cheminAcces(),
             r.filePath(systeme + QStringLiteral("/kpc_pkcs11_pcsc_w32.dll")));
    // 5.2 comes from the script that installe wrote for the module; the PE files made beside it
    // carry 4.1.0.2.
    QCOMPARE(p.composants().at(1)->version(), QStringLiteral("5.2"));
}

void TestTessaro::composants_data()
{
    QTest::addColumn<QStringList>("fichiers");
    QTest::addColumn<QStringList>("scripts");
    // Écarts au produit complet : "rang|nom|emplacement|état".
    QTest::addColumn<QStringList>("ecarts");
    // 0 for a correct product, 1 for a partial or faulty one; 2, nothing installed, is checked in
    // toutAbsent.
    QTest::addColumn<int>("etatProduit");

    // The list is taken by value, so COMPLET stays intact. Added files go to the end: their order
    // is free, since installe just writes them, and ranks come from ecarts.
    auto sauf = [](QStringList l, const QStringList& retires, const QStringList& ajoutes = {}) {
        for (const QString& r : retires)
            l.removeAll(r);
        return l + ajoutes;
    };

    QTest::newRow("tout présent") << COMPLET << QStringList() << QStringList() << 0;
    QTest::newRow("seule la variante PKCS#11 simple")
        << sauf(COMPLET, {PKCS11_PCSC}, {PKCS11_SIMPLE}) << QStringList()
        << QStringList{"1|Bibliothèque PKCS#11|windows/kpc_pkcs11_w32.dll|0"} << 0;
    // With neither variant present, the report shows the last one tried: name and path of the
    // simple variant, with state 6.
    QTest::newRow("aucune variante PKCS#11")
        << sauf(COMPLET, {PKCS11_PCSC}) << QStringList()
        << QStringList{"1|Bibliothèque PKCS#11|windows/kpc_pkcs11_w32.dll|6"} << 1;
    // A library that is present but fails C_Initialize is treated like a missing one, and the
    // simple variant takes its place; the product stays correct.
    QTest::newRow("variante PC/SC en échec remplacée par la simple")
        << sauf(COMPLET, {}, {PKCS11_SIMPLE}) << QStringList{PKCS11_PCSC + "=C_Initialize=0x191"}
        << QStringList{"1|Bibliothèque PKCS#11|windows/kpc_pkcs11_w32.dll|0"} << 0;
    // The failure of the first choice is not what is reported: the rank shows the simple variant
    // as missing, 6, rather than the PC/SC one as failing, 8.
    QTest::newRow("variante PC/SC en échec, simple absente")
        << COMPLET << QStringList{PKCS11_PCSC + "=C_GetInfo=0x6"}
        << QStringList{"1|Bibliothèque PKCS#11|windows/kpc_pkcs11_w32.dll|6"} << 1;
    // Nothing comes after the simple variant, so its own failure is reported, as state 8.
    QTest::newRow("variante simple en échec")
        << sauf(COMPLET, {PKCS11_PCSC}, {PKCS11_SIMPLE}) << QStringList{PKCS11_SIMPLE + "=C_Finalize=0x30"}
        << QStringList{"1|Bibliothèque PKCS#11|windows/kpc_pkcs11_w32.dll|8"} << 1;
    QTest::newRow("API KPC dans le répertoire Windows")
        << sauf(COMPLET, {"systeme/kpcw32.dll"}, {"windows/kpcw32.dll"}) << QStringList()
        << QStringList{"0|API KPC|windows/kpcw32.dll|0"} << 0;
    QTest::newRow("dictionnaire dans le répertoire Windows")
        << sauf(COMPLET, {"systeme/kptabw32.dll"}, {"windows/kptabw32.dll"}) << QStringList()
        << QStringList{"3|Dictionnaire KPC|windows/kptabw32.dll|0"} << 0;
    // For the CSP it is the file name that changes, in the same directory, and the component name
    // changes with it.
    QTest::newRow("CSP simple") << sauf(COMPLET, {"systeme/kpc_csp_pcsc_w32.dll"},
                                        {"systeme/kpc_csp_w32.dll"})
                                << QStringList()
                                << QStringList{"5|Bibliothèque CSP|systeme/kpc_csp_w32.dll|0"} << 0;
    QTest::newRow("TKM dans le répertoire Tessaro KPC")
        << sauf(COMPLET, {"programmes/ombrelis/KPC/TKM.exe"}, {"programmes/Tessaro KPC/TKM.exe"})
        << QStringList() << QStringList{"7|Utilitaire TKM|programmes/Tessaro KPC/TKM.exe|0"} << 0;
    // The KPC3 libraries are optional: each is reported as 6, yet the product keeps state 0.
    QTest::newRow("seuls les deux KPC3 absents")
        << sauf(COMPLET, {"systeme/kpc3_pkcs11_w32.dll", "systeme/kpc3_csp_w32.dll"}) << QStringList()
        << QStringList{"2|Bibliothèque PKCS#11 KPC3|systeme/kpc3_pkcs11_w32.dll|6",
                       "6|Bibliothèque CSP KPC3|systeme/kpc3_csp_w32.dll|6"}
        << 0;
    // Optional does not mean ignored: once present, a KPC3 library that fails makes the product
    // incorrect.
    QTest::newRow("KPC3 présente en échec")
        << COMPLET << QStringList{"systeme/kpc3_pkcs11_w32.dll=C_Initialize=0x191"}
        << QStringList{"2|Bibliothèque PKCS#11 KPC3|systeme/kpc3_pkcs11_w32.dll|8"} << 1;
    QTest::newRow("KPC3 sans C_GetInfo")
        << COMPLET << QStringList{"systeme/kpc3_pkcs11_w32.dll=absente=C_GetInfo"}
        << QStringList{"2|Bibliothèque PKCS#11 KPC3|systeme/kpc3_pkcs11_w32.dll|8"} << 1;
    QTest::newRow("abstraction OS absente") << sauf(COMPLET, {"windows/kposw32.dll"}) << QStringList()
                                            << QStringList{"4|Abstraction OS|windows/kposw32.dll|6"} << 1;
    // The ! makes installe build the DLL without a version resource, which gives state 7 instead
    // of the 6 of a missing file.
    QTest::newRow("abstraction OS sans version")
        << sauf(COMPLET, {"windows/kposw32.dll"}, {"!windows/kposw32.dll"}) << QStringList()
        << QStringList{"4|Abstraction OS|windows/kposw32.dll|7"} << 1;
    // One file is enough to go from absent, 2, to badly installed, 1. Missing components that have
    // a second choice are shown under it; libraries get 6 and the TKM program 5.
    QTest::newRow("seule l'abstraction OS présente")
        << QStringList{"windows/kposw32.dll"} << QStringList()
        << QStringList{"0|API KPC|windows/kpcw32.dll|6",
                       "1|Bibliothèque PKCS#11|windows/kpc_pkcs11_w32.dll|6",
                       "2|Bibliothèque PKCS#11 KPC3|systeme/kpc3_pkcs11_w32.dll|6",
                       "3|Dictionnaire KPC|windows/kptabw32.dll|6",
                       "5|Bibliothèque CSP|systeme/kpc_csp_w32.dll|6",
                       "6|Bibliothèque CSP KPC3|systeme/kpc3_csp_w32.dll|6",
                       "7|Utilitaire TKM|programmes/Tessaro KPC/TKM.exe|5"}
        << 1;
}

void TestTessaro::composants()
{
    QFETCH(QStringList, fichiers);
    QFETCH(QStringList, scripts);
    QFETCH(QStringList, ecarts);
    QFETCH(int, etatProduit);
    PosteDeTravail poste;
    QVERIFY(installe(poste, fichiers, scripts));

    // Start from the complete product, then overwrite the ranks named by the row. 4|Abstraction
    // OS|windows/kposw32.dll|7 sets state 7 at rank 4 and leaves the other seven at 0.
    QStringList nomsAttendus = NOMS;
    QStringList emplacements = COMPLET;
    QList<int> etats{0, 0, 0, 0, 0, 0, 0, 0};
    for (const QString& e : ecarts) {
        const QStringList parties = e.split(QLatin1Char('|'));
        const int rang = parties.at(0).toInt();
        nomsAttendus[rang] = parties.at(1);
        emplacements[rang] = parties.at(2);
        etats[rang] = parties.at(3).toInt();
    }

    ProduitTessaro p(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    QCOMPARE(p.executeDiagnostic(), etatProduit);
    QCOMPARE(p.etat(), etatProduit);
    // A missing component stays in the list, so the ranks remain valid in all rows.
    QCOMPARE(p.composants().size(), 8);
    for (int i = 0; i < 8; ++i) {
        const Composant* c = p.composants().at(i);
        QCOMPARE(c->nom(), nomsAttendus.at(i));
        QCOMPARE(c->cheminAcces(), chemin(poste, emplacements.at(i)));
        QCOMPARE(c->etat(), etats.at(i));
        // Ranks 1 and 2, the PKCS#11 libraries, have to be ComposantCrypto whatever file was
        // found; the CSP ones are not.
        QCOMPARE(dynamic_cast<const ComposantCrypto*>(c) != nullptr, i == 1 || i == 2);
    }
    if (etatProduit == 0) {
        QVERIFY(p.commentaire().isEmpty());
        QVERIFY(p.messageSynthese().isEmpty());
    } else {
        QCOMPARE(p.commentaire(),
                 QStringLiteral("Problème d'installation. \"Ouvrir le mode avancé\" et réparer "
                                "avec l'installeur du logiciel."));
        QCOMPARE(p.messageSynthese(),
                 QStringLiteral("Le logiciel Tessaro KPC n'est pas correctement installé."));
    }
    QCOMPARE(p.version(), QStringLiteral("-"));
}

void TestTessaro::toutAbsent()
{
    PosteDeTravail poste;
    ProduitTessaro p(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    QCOMPARE(p.executeDiagnostic(), 2);
    QCOMPARE(p.composants().size(), 8);
    // Either code means missing: in the rows of composants, 5 goes with the TKM program and 6 with
    // the libraries.
    for (const Composant* c : p.composants())
        QVERIFY2(c->etat() == 5 || c->etat() == 6, qPrintable(c->nom()));
    QCOMPARE(p.commentaire(), QStringLiteral("Le logiciel est absent."));
    QCOMPARE(p.messageSynthese(), QStringLiteral("Le logiciel Tessaro KPC n'est pas installé."));
    QCOMPARE(p.version(), QStringLiteral("-"));
    QCOMPARE(p.libelleLien1(), QStringLiteral("Test SSL-KPC : "));
    QVERIFY(!p.lien1().isEmpty());
}

void TestTessaro::journaux_data()
{
    QTest::addColumn<int>("windows");
    QTest::addColumn<QStringList>("entrees"); // sous <données communes>/ombrelis ; '/' final : répertoire
    QTest::addColumn<QStringList>("attendus");
    const int seven = int(PosteDeTravail::Windows::Seven);
    QTest::newRow("pas de répertoire KPC") << seven << QStringList() << QStringList{"KPC-TRAC.TXT"};
    QTest::newRow("KPC sans log") << seven << QStringList{"KPC/autre.log"} << QStringList{"KPC-TRAC.TXT"};
    QTest::newRow("log est un fichier") << seven << QStringList{"KPC/log"} << QStringList{"KPC-TRAC.TXT"};
    QTest::newRow("répertoire log vide") << seven << QStringList{"KPC/log/"} << QStringList{"KPC-TRAC.TXT"};
    // The names of one and two characters are left out. The order ignores case and mixes
    // directories with files: archives, Kpc1.log, kpc2.log, whereas a case-sensitive sort would
    // put Kpc1.log first.
    QTest::newRow("journaux, noms courts écartés, répertoires gardés")
        << seven
        << QStringList{"KPC/log/kpc2.log", "KPC/log/ab", "KPC/log/x", "KPC/log/archives/", "KPC/log/Kpc1.log"}
        << QStringList{"KPC-TRAC.TXT", "archives", "Kpc1.log", "kpc2.log"};
    QTest::newRow("XP : sous Application Data")
        << int(PosteDeTravail::Windows::XP) << QStringList{"KPC/log/kpc.log"}
        << QStringList{"KPC-TRAC.TXT", "kpc.log"};
}

void TestTessaro::journaux()
{
    QFETCH(int, windows);
    QFETCH(QStringList, entrees);
    QFETCH(QStringList, attendus);
    if (PosteDeTravail::posteReel() &&
        static_cast<PosteDeTravail::Windows>(windows) != PosteDeTravail::Windows::Seven)
        QSKIP("sous Windows, la version est celle du système : le test ne peut pas la choisir");
    PosteDeTravail poste(static_cast<PosteDeTravail::Windows>(windows));
    const QDir commun(poste.ombrelisCommun());
    for (const QString& e : entrees) {
        if (e.endsWith(QLatin1Char('/')))
            poste.creeRepertoire(commun.filePath(e));
        else
            poste.ecrit(commun.filePath(e), "ligne\tun\n");
    }
    poste.ecrit(poste.windowsDir().filePath(QStringLiteral("KPC-TRAC.TXT")), "trace\n");

    ProduitTessaro p(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    p.executeDiagnostic();
    QCOMPARE(noms(p.fichiersLogs()), attendus);
    const Fichier* trace = p.fichiersLogs().first();
    QCOMPARE(trace->cheminAcces(), poste.windowsDir().absoluteFilePath(QStringLiteral("KPC-TRAC.TXT")));
    QCOMPARE(trace->lignes(), QStringList{"trace"});
    // mid(1) skips the trace file, which lies in another directory and was checked above.
    for (const Fichier* f : p.fichiersLogs().mid(1)) {
        QCOMPARE(f->cheminRepertoire(), QDir(commun.filePath(QStringLiteral("KPC/log"))).absolutePath());
        // Un répertoire est listé comme les fichiers, mais ne se lit pas.
        QCOMPARE(f->etat(), f->nom() == QLatin1String("archives") ? 6 : 0);
        // The file holds a tab between the two words; lignes() gives a space in its place.
        if (f->etat() == 0)
            QCOMPARE(f->lignes(), QStringList{"ligne un"});
    }
}

void TestTessaro::fichiersInis_data()
{
    QTest::addColumn<int>("windows");
    QTest::addColumn<QString>("coffre"); // relatif à la racine du poste
    QTest::newRow("Seven") << int(PosteDeTravail::Windows::Seven)
                           << "Users/utilisateur/AppData/Local/ombrelis/kpc/coffre";
    QTest::newRow("XP")
        << int(PosteDeTravail::Windows::XP)
        << "Documents and Settings/utilisateur/Local Settings/Application Data/ombrelis/kpc/coffre";
}

void TestTessaro::fichiersInis()
{
    QFETCH(int, windows);
    QFETCH(QString, coffre);
    if (PosteDeTravail::posteReel() &&
        static_cast<PosteDeTravail::Windows>(windows) != PosteDeTravail::Windows::Seven)
        QSKIP("sous Windows, la version est celle du système : le test ne peut pas la choisir");
    PosteDeTravail poste(static_cast<PosteDeTravail::Windows>(windows));
    poste.ecrit(poste.windowsDir().filePath(QStringLiteral("kpc_pkcs11_safe.ini")), "[SAFE]\nmode=1\n");
    // A relative path is resolved from the root of the poste, as the check on cheminAcces below
    // confirms.
    poste.ecrit(coffre + QStringLiteral("/kpc_pkcs11_pcsc.ini"), "[PCSC]\nlecteur=Virtual PCD 00 00\n");

    ProduitTessaro p(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    p.executeDiagnostic();
    // The extra parentheses keep the preprocessor from splitting the list at its comma. The order
    // is fixed: Windows directory first, user profile second.
    QCOMPARE(noms(p.fichiersInis()), (QStringList{"kpc_pkcs11_safe.ini", "kpc_pkcs11_pcsc.ini"}));
    const Fichier* safe = p.fichiersInis().at(0);
    const Fichier* pcsc = p.fichiersInis().at(1);
    QCOMPARE(safe->cheminAcces(), poste.windowsDir().absoluteFilePath(QStringLiteral("kpc_pkcs11_safe.ini")));
    QCOMPARE(safe->lignes(), (QStringList{"[SAFE]", "mode=1"}));
    QCOMPARE(pcsc->cheminAcces(),
             QDir(poste.racine()).filePath(coffre + QStringLiteral("/kpc_pkcs11_pcsc.ini")));
    QCOMPARE(pcsc->etat(), 0);
    QCOMPARE(pcsc->lignes(), (QStringList{"[PCSC]", "lecteur=Virtual PCD 00 00"}));

    // Absents : ils restent listés, avec leur état.
    QFile::remove(pcsc->cheminAcces());
    // A new product looks at the disk afresh; the removed file keeps its place in the list, with
    // state 6.
    ProduitTessaro q(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    q.executeDiagnostic();
    QCOMPARE(q.fichiersInis().size(), 2);
    QCOMPARE(q.fichiersInis().at(1)->etat(), 6);
}

void TestTessaro::processusTKM()
{
    PosteDeTravail poste;
    QVERIFY(installe(poste, COMPLET));
    // Started before the diagnostic, so that it is already running when processes are looked up.
    poste.lanceProcessus(QStringLiteral("TKM.exe"));
    ProduitTessaro p(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    QCOMPARE(p.executeDiagnostic(), 0);
    QCOMPARE(p.processus().size(), 1);
    QCOMPARE(p.processus().first()->nom(), QStringLiteral("TKM.exe"));
    // A lower bound, so other running instances of TKM.exe do not make the test fail.
    QVERIFY(p.processus().first()->nombre() >= 1);
}

void TestTessaro::lienTestSSL()
{
    PosteDeTravail poste;
    ProduitTessaro parDefaut(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    // The link is empty until executeDiagnostic fills it; the tests that set an address do so
    // before that call.
    QVERIFY(parDefaut.lien1().isEmpty());
    parDefaut.executeDiagnostic();
    QCOMPARE(parDefaut.libelleLien1(), QStringLiteral("Test SSL-KPC : "));
    QCOMPARE(parDefaut.lien1(), fragmentLien(QString::fromLatin1(Configuration::ADRESSE_TEST_SSL_DEFAUT)));
    QVERIFY(parDefaut.libelleLien2().isEmpty());
    QVERIFY(parDefaut.lien2().isEmpty());

    const QString adresse = QStringLiteral("https://essai.example/ssl?carte=kpc&mode=complet");
    ProduitTessaro regle(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    regle.setAdresseTestSSL(adresse);
    regle.executeDiagnostic();
    QCOMPARE(regle.lien1(), fragmentLien(adresse));
    // This check does not go through fragmentLien: in the attribute the & of the address has to be
    // written &amp;.
    QVERIFY(regle.lien1().contains(
        QLatin1String("href=\"https://essai.example/ssl?carte=kpc&amp;mode=complet\"")));
}

void TestTessaro::adresseTestSSLRefusee_data()
{
    QTest::addColumn<QString>("adresse");
    QTest::addColumn<bool>("acceptee");
    QTest::newRow("https") << "https://ssl.example/test" << true;
    // The scheme is compared without regard to case, and the address is kept as typed.
    QTest::newRow("HTTP en majuscules") << "HTTP://ssl.example/" << true;
    QTest::newRow("fichier local") << "file:///C:/Windows/System32/calc.exe" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("chemin nu") << "C:\\outils\\test.exe" << false;
    QTest::newRow("http sans hôte") << "http:///page" << false;
    // The quote would close the href attribute and let the rest be read as markup.
    QTest::newRow("guillemets qui sortiraient de l'attribut") << "https://x.example/\"><b>x</b>" << false;
    QTest::newRow("vide") << "" << false;
}

void TestTessaro::adresseTestSSLRefusee()
{
    QFETCH(QString, adresse);
    QFETCH(bool, acceptee);
    PosteDeTravail poste;
    ProduitTessaro p(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    p.setAdresseTestSSL(adresse);
    p.executeDiagnostic();
    // A refused address does not leave the link empty: the default one is used in its place.
    QCOMPARE(p.lien1(),
             fragmentLien(acceptee ? adresse : QString::fromLatin1(Configuration::ADRESSE_TEST_SSL_DEFAUT)));
}

void TestTessaro::softHSM2EtRapport()
{
    if (PosteDeTravail::posteReel())
        QSKIP("SoftHSM2 n'existe ici que comme bibliothèque de Linux");
    const QString softhsm = QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");
    if (!QFile::exists(softhsm))
        QSKIP("SoftHSM2 absent (paquet softhsm2)");
    PosteDeTravail poste;
    // Done before the diagnostic, since SoftHSM2 reads its configuration when it is initialised.
    poste.configureSoftHSM2();

    QVERIFY(installe(poste, COMPLET));
    // installe has put the replacement module at rank 1; it makes way for a library built from
    // SoftHSM2, while rank 2 keeps the module.
    QFile::remove(chemin(poste, PKCS11_PCSC));
    const bool fabrique =
        PosteDeTravail::fabriqueELF(softhsm, chemin(poste, PKCS11_PCSC), QStringLiteral("2.6.1.0"));
    ProduitTessaro p(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    // -1 is not among the product states; it marks a diagnostic not run because the library could
    // not be built, which the QVERIFY reports first.
    const int etat = fabrique ? p.executeDiagnostic() : -1;
    QVERIFY(fabrique);
    QCOMPARE(etat, 0);
    QCOMPARE(p.composants().at(1)->nom(), QStringLiteral("Bibliothèque PKCS#11 PC/SC"));
    // Two different versions show that each rank reported on its own library.
    QCOMPARE(p.composants().at(1)->version(), QStringLiteral("2.6"));
    QCOMPARE(p.composants().at(2)->version(), QStringLiteral("5.2"));

    RapportTechnique rapport;
    rapport.initRapportTechnique();
    rapport.ajouteProduit(&p);
    const QDomNodeList produits = rapport.document().elementsByTagName(QStringLiteral("produit"));
    QCOMPARE(produits.size(), 1);
    const QDomElement produit = produits.at(0).toElement();
    // firstChildElement looks at direct children only, so the nom of a composant nested deeper
    // cannot be taken for that of the product.
    QCOMPARE(produit.firstChildElement(QStringLiteral("nom")).text(), QStringLiteral("Tessaro KPC"));
    QCOMPARE(produit.firstChildElement(QStringLiteral("etat")).text(), QStringLiteral("0"));
    QCOMPARE(produit.firstChildElement(QStringLiteral("version")).text(), QStringLiteral("-"));
    const QDomNodeList composants = produit.elementsByTagName(QStringLiteral("composant"));
    QCOMPARE(composants.size(), 8);
    // Composants are written in rank order, so index 1 is again the PKCS#11 PC/SC library.
    const QDomElement pkcs11 = composants.at(1).toElement();
    QCOMPARE(pkcs11.firstChildElement(QStringLiteral("nom")).text(),
             QStringLiteral("Bibliothèque PKCS#11 PC/SC"));
    QCOMPARE(pkcs11.firstChildElement(QStringLiteral("version")).text(), QStringLiteral("2.6"));
}

QTEST_GUILESS_MAIN(TestTessaro)
#include "TestTessaro.moc"
