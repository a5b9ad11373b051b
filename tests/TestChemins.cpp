/*
 * Checks how system folders are located, how INI files are read and how file versions and sizes
 * are extracted, on a simulated Windows tree. PosteDeTravail builds that tree, and the functions
 * under test resolve their paths inside it without receiving it as an argument, so it must be
 * constructed before they are called. Expected results are often plain numeric codes, with 0 for
 * success. Output variables are filled with a wrong value first in several tests, so that a
 * function that leaves them untouched is caught.
 */
#include "capturetrace.h"
#include "chemins.h"
#include "postedetravail.h"

#include <QtTest>

class TestChemins : public QObject {
    Q_OBJECT
private slots:
    void repertoiresSelonWindows_data();
    void repertoiresSelonWindows();
    void journauxRetombentSurTemp();
    void litValeurFichierIni_data();
    void litValeurFichierIni();
    void fichierExisteRepertoireAbsent();
    void iniQuiNeSeLitPas_data();
    void iniQuiNeSeLitPas();
    void cherchefichierPrendLePlusGrandNumero_data();
    void cherchefichierPrendLePlusGrandNumero();
    void litVersionPE();
    void litVersionELF();
    void litVersionSansRessource();
    void system32OuSysWOW64_data();
    void system32OuSysWOW64();
    void virtualStore();
    void nombres();
};

void TestChemins::repertoiresSelonWindows_data()
{
    QTest::addColumn<int>("windows");
    QTest::addColumn<QString>("applicationData");
    QTest::newRow("XP") << int(PosteDeTravail::Windows::XP)
                        << QStringLiteral(
                               "Documents and Settings/utilisateur/Local Settings/Application Data");
    QTest::newRow("Seven") << int(PosteDeTravail::Windows::Seven)
                           << QStringLiteral("Users/utilisateur/AppData/Local");
    QTest::newRow("Dix") << int(PosteDeTravail::Windows::Dix)
                         << QStringLiteral("Users/utilisateur/AppData/Local");
}

void TestChemins::repertoiresSelonWindows()
{
    QFETCH(int, windows);
    QFETCH(QString, applicationData);
    // The enumeration travels through the table as an int, which spares it a metatype declaration,
    // and is converted back here.
    PosteDeTravail poste(static_cast<PosteDeTravail::Windows>(windows));
    QCOMPARE(repertoireApplicationData().absolutePath(), QDir(poste.racine()).filePath(applicationData));
    // Starts at true so that the false checked below can only come from the call. The folder does
    // not exist yet at this point.
    bool ok = true;
    repertoireOmbrelisLocal(&ok);
    QVERIFY(!ok);
    QDir(poste.racine()).mkpath(applicationData + QStringLiteral("/ombrelis"));
    QCOMPARE(repertoireOmbrelisLocal(&ok).absolutePath(),
             QDir(poste.racine()).filePath(applicationData + QStringLiteral("/ombrelis")));
    QVERIFY(ok);
}

void TestChemins::journauxRetombentSurTemp()
{
    PosteDeTravail poste;
    QCOMPARE(repertoireLog().absolutePath(), poste.temp().absolutePath());
    // "ombrelis" présent, mais ni "veskor" ni "log" dessous : toujours TEMP.
    poste.ombrelisLocal().mkpath(QStringLiteral("."));
    QCOMPARE(repertoireLog().absolutePath(), poste.temp().absolutePath());
    QCOMPARE(repertoireSauvegarde().absolutePath(), poste.temp().absolutePath());
    // Once the folders exist, the same calls switch from TEMP to them. The location is therefore
    // looked up at each call and not kept from the first one.
    poste.creeRepertoiresVeskor();
    QCOMPARE(repertoireLog().absolutePath(), poste.journauxVeskor().absolutePath());
    QCOMPARE(repertoireSauvegarde().absolutePath(),
             poste.ombrelisLocal().filePath(QStringLiteral("veskor/backup")));
}

void TestChemins::litValeurFichierIni_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("cle");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("valeur");
    QTest::newRow("simple") << QByteArray("[MAJ]\nurl=http://x\n") << "url" << 0 << "http://x";
    QTest::newRow("fins CRLF") << QByteArray("[MAJ]\r\nurl=http://x\r\n") << "url" << 0 << "http://x";
    QTest::newRow("clé commentée ignorée") << QByteArray("[MAJ]\n;url=a\nurl=b\n") << "url" << 0 << "b";
    // A semicolon drops the line even when it comes after the value: "url=a ; b" yields nothing,
    // not "a".
    QTest::newRow("seule la clé commentée") << QByteArray("[MAJ]\nurl=a ; b\n") << "url" << 13 << "";
    // With no equals sign, the line matches as soon as it contains the key, and the whole line
    // becomes the value.
    QTest::newRow("sans égal : toute la ligne") << QByteArray("[MAJ]\nmon url\n") << "url" << 0 << "mon url";
    // The search stops at the end of the requested section: the url under [SAV] must not answer
    // for [MAJ].
    QTest::newRow("section suivante") << QByteArray("[MAJ]\nautre=1\n[SAV]\nurl=x\n") << "url" << 13 << "";
    QTest::newRow("ligne commençant par égal") << QByteArray("[MAJ]\n=url\nurl=y\n") << "url" << 0 << "y";
    QTest::newRow("clé dans une autre section")
        << QByteArray("[MAJ]\nautre=1\n\n[SAV]\nurl=x\n") << "url" << 13 << "";
    // An empty value gives the same code, 13, as a missing key, so a caller cannot tell the two
    // apart.
    QTest::newRow("valeur vide") << QByteArray("[MAJ]\nurl=\n") << "url" << 13 << "";
    QTest::newRow("casse de la clé") << QByteArray("[MAJ]\nURL=x\n") << "url" << 13 << "";
    // The byte E9 is é in Windows-1252 and is not valid UTF-8 at this place, so the file must not
    // be decoded as UTF-8.
    QTest::newRow("accents Windows-1252")
        << QByteArray("[SAV]\ntexte=pr\xe9sent\n") << "texte" << 0 << QStringLiteral("présent");
}

void TestChemins::litValeurFichierIni()
{
    QFETCH(QByteArray, contenu);
    QFETCH(QString, cle);
    QFETCH(int, code);
    QFETCH(QString, valeur);
    PosteDeTravail poste;
    poste.ecrit(QStringLiteral("ini/essai.ini"), contenu);
    // The section to query follows from how the content begins: rows that start with [SAV] are
    // read there, the others in [MAJ].
    const QString section = contenu.startsWith("[SAV]") ? QStringLiteral("SAV") : QStringLiteral("MAJ");
    // The initial text must be gone afterwards, even on failure: rows with code 13 expect an empty
    // string.
    QString lue = QStringLiteral("rien");
    QCOMPARE(::litValeurFichierIni(QDir(poste.racine() + QStringLiteral("/ini")), QStringLiteral("essai.ini"),
                                   section, cle, lue),
             code);
    QCOMPARE(lue, valeur);
}

void TestChemins::fichierExisteRepertoireAbsent()
{
    PosteDeTravail poste;
    const QDir absent(poste.racine() + QStringLiteral("/absent"));
    // The codes separate a missing folder (5) from a missing file in an existing folder (6).
    // litValeurFichierIni passes on the 5 and clears the value.
    QCOMPARE(fichierExiste(QStringLiteral("nimporte"), absent), 5);
    QCOMPARE(fichierExiste(QStringLiteral("nimporte"), poste.windowsDir()), 6);
    poste.ecrit(poste.windowsDir().filePath(QStringLiteral("zerna.ini")), "x");
    QCOMPARE(fichierExiste(QStringLiteral("zerna.ini"), poste.windowsDir()), 0);
    QString valeur = QStringLiteral("x");
    QCOMPARE(::litValeurFichierIni(absent, QStringLiteral("a.ini"), QStringLiteral("S"), QStringLiteral("k"),
                                   valeur),
             5);
    QVERIFY(valeur.isEmpty());
}

void TestChemins::iniQuiNeSeLitPas_data()
{
    QTest::addColumn<QString>("genre");
    QTest::newRow("plus gros que la limite (fichier creux)") << "gros";
    QTest::newRow("tube nommé sans écrivain") << "tube";
    QTest::newRow("lien vers /dev/zero") << "zero";
}

void TestChemins::iniQuiNeSeLitPas()
{
    // Présent mais jamais lu : pas de valeur (13), sans bloquer ni tout lire ; la trace dit pourquoi.
    QFETCH(QString, genre);
    PosteDeTravail poste;
    const QDir dir(poste.racine());
    // The file first receives a url that would be found if it were read, so code 13 cannot be
    // explained by a missing key.
    if (genre == QLatin1String("gros"))
        poste.ecrit(QStringLiteral("essai.ini"), "[MAJ]\nurl=http://x\n");
    // The size asked for is one byte over the limit, the smallest that has to be refused.
    QVERIFY(PosteDeTravail::fabriqueHostile(dir.filePath(QStringLiteral("essai.ini")), genre,
                                            TAILLE_INI_MAX + 1));
    CaptureTrace trace;
    QString valeur = QStringLiteral("x");
    QCOMPARE(::litValeurFichierIni(dir, QStringLiteral("essai.ini"), QStringLiteral("MAJ"),
                                   QStringLiteral("url"), valeur),
             13);
    QVERIFY(valeur.isEmpty());
    QVERIFY(trace.commencePar(dir.filePath(QStringLiteral("essai.ini")) + QStringLiteral(" non lu : ")));
    QStringList lignes{QStringLiteral("reste")};
    // The lower-level reader has its own code for this case and must also empty the list, so that
    // no earlier lines pass for content of the file.
    QCOMPARE(litLignesIni(dir, QStringLiteral("essai.ini"), lignes), FICHIER_ILLISIBLE);
    QVERIFY(lignes.isEmpty());
}

void TestChemins::cherchefichierPrendLePlusGrandNumero_data()
{
    QTest::addColumn<QStringList>("fichiers");
    QTest::addColumn<QString>("attendu");
    // Numbers compare by value: 10 beats 2, whereas a text sort would put p2.exe last. A name
    // without a number ranks below the numbered ones.
    QTest::newRow("numéros") << QStringList{"p2.exe", "p10.exe", "p.exe"} << "p10.exe";
    QTest::newRow("ordre inverse") << QStringList{"p.exe", "p10.exe", "p2.exe"} << "p10.exe";
    QTest::newRow("seul sans numéro") << QStringList{"p.exe"} << "p.exe";
    QTest::newRow("autre extension") << QStringList{"p3.txt"} << "";
    QTest::newRow("casse ignorée") << QStringList{"P7.EXE", "p3.exe"} << "P7.EXE";
    QTest::newRow("vide") << QStringList{} << "";
}

void TestChemins::cherchefichierPrendLePlusGrandNumero()
{
    QFETCH(QStringList, fichiers);
    QFETCH(QString, attendu);
    PosteDeTravail poste;
    const QString rep = poste.creeRepertoire(QStringLiteral("prog"));
    for (const QString& f : fichiers)
        poste.ecrit(QStringLiteral("prog/") + f, "MZ");
    // The encoded path is a temporary whose pointer stays valid until the end of the full
    // expression, hence its use directly in the call.
    QCOMPARE(cherchefichier(QFile::encodeName(rep).constData(), "p", ".exe"), attendu);
}

void TestChemins::litVersionPE()
{
    PosteDeTravail poste;
    const QString dll = poste.systeme().filePath(QStringLiteral("essai.dll"));
    QVERIFY(PosteDeTravail::fabriquePE(dll, QStringLiteral("5.20.1.3")));
    InfoFichier info;
    QCOMPARE(info.litVersion(QStringLiteral("essai.dll"), poste.systeme()), 0);
    QCOMPARE(info.version(), QStringLiteral("5.20"));
    QCOMPARE(info.litTaille(QStringLiteral("essai.dll"), poste.systeme()), 0);
    // The size is returned as decimal text in bytes. A missing file gives code 12 here, whereas
    // litVersion answers 7.
    QCOMPARE(info.taille(), QString::number(QFileInfo(dll).size()));
    QCOMPARE(info.litTaille(QStringLiteral("absent.dll"), poste.systeme()), 12);
}

void TestChemins::litVersionELF()
{
    PosteDeTravail poste;
    const QString so = poste.systeme().filePath(QStringLiteral("bibli.dll"));
    // Builds an ELF binary from /bin/true under a .dll name: the format has to be recognised from
    // the content, not from the extension.
    QVERIFY(PosteDeTravail::fabriqueELF(QStringLiteral("/bin/true"), so, QStringLiteral("2.6.1.0")));
    InfoFichier info;
    QCOMPARE(info.litVersion(QStringLiteral("bibli.dll"), poste.systeme()), 0);
    QCOMPARE(info.version(), QStringLiteral("2.6"));
}

void TestChemins::litVersionSansRessource()
{
    PosteDeTravail poste;
    QVERIFY(PosteDeTravail::fabriquePE(poste.systeme().filePath(QStringLiteral("nue.dll")), QString()));
    poste.ecrit(poste.systeme().filePath(QStringLiteral("texte.dll")), "pas un exécutable");
    InfoFichier info;
    // One code, 7, covers four different causes: an executable without version information, a text
    // file, a binary given by its absolute path and a missing file.
    QCOMPARE(info.litVersion(QStringLiteral("nue.dll"), poste.systeme()), 7);
    QCOMPARE(info.litVersion(QStringLiteral("texte.dll"), poste.systeme()), 7);
    QCOMPARE(info.litVersion(QStringLiteral("/bin/true"), poste.systeme()), 7);
    QCOMPARE(info.litVersion(QStringLiteral("absente.dll"), poste.systeme()), 7);
    QVERIFY(info.version().isEmpty());
}

void TestChemins::system32OuSysWOW64_data()
{
    QTest::addColumn<int>("windows");
    QTest::addColumn<bool>("bits64");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("Seven 32 bits") << int(PosteDeTravail::Windows::Seven) << false << "System32";
    QTest::newRow("Seven 64 bits") << int(PosteDeTravail::Windows::Seven) << true << "SysWOW64";
    // On XP the answer stays System32 even on 64 bits, while estSysteme64Bits() still returns
    // true: the folder depends on both the Windows version and the word size.
    QTest::newRow("XP 64 bits") << int(PosteDeTravail::Windows::XP) << true << "System32";
}

void TestChemins::system32OuSysWOW64()
{
    QFETCH(int, windows);
    QFETCH(bool, bits64);
    QFETCH(QString, attendu);
    PosteDeTravail poste(static_cast<PosteDeTravail::Windows>(windows), bits64);
    bool ok = false;
    QCOMPARE(repertoireSystem32(&ok).dirName(), attendu);
    QVERIFY(ok);
    QCOMPARE(estSysteme64Bits(), bits64);
}

void TestChemins::virtualStore()
{
    PosteDeTravail poste;
    QDir dir;
    // The last argument asks for the VirtualStore copy of the folder. The call fails as long as
    // that copy does not exist, instead of falling back to the real folder.
    QVERIFY(!cheminSysteme(dir, RepertoireWindows, true));
    QDir(poste.localAppData()).mkpath(QStringLiteral("VirtualStore/Windows"));
    QVERIFY(cheminSysteme(dir, RepertoireWindows, true));
    QCOMPARE(dir.absolutePath(), poste.localAppData().filePath(QStringLiteral("VirtualStore/Windows")));
    QVERIFY(cheminSysteme(dir, RepertoireProgrammes, false));
    QCOMPARE(dir.absolutePath(), poste.programmes().absolutePath());
}

void TestChemins::nombres()
{
    QCOMPARE(nombreHexa(0x191), QStringLiteral("191"));
    QCOMPARE(nombreHexa(0), QStringLiteral("0"));
    // This value does not fit in a positive int and becomes negative when converted. It must still
    // print as eight hexadecimal digits, in lower case and without a minus sign.
    QCOMPARE(nombreHexa(static_cast<int>(0x8010002E)), QStringLiteral("8010002e"));
    // No padding is added: 0x0A gives "a", not "0a".
    QCOMPARE(octetHexa(0x0A), QStringLiteral("a"));
    // Two bytes per character, low byte first. The zeros, the accented E9 and the line feed are
    // all dropped, which leaves "Ser".
    const uchar octets[] = {'S', 0, 'e', 0, 'r', 0, 0xE9, 0, '\n', 0};
    QString ascii;
    afficheBuffer(octets, sizeof octets, ascii);
    QCOMPARE(ascii, QStringLiteral("Ser"));
}

QTEST_GUILESS_MAIN(TestChemins)
#include "TestChemins.moc"
