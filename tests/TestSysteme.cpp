/*
 * Checks what InfoSystemeW reports about a machine: system name and version, processor, service
 * pack, word size, machine identifier and Windows Installer version. Most tests build a
 * PosteDeTravail, which gives the simulated Windows and its registry, add registry text, then call
 * retreive on a new InfoSystemeW and read its getters. The registry must be filled before
 * retreive, since that call does the reading. Identifier tests run a second InfoSystemeW on the
 * same poste, so the registry carries the state from one diagnostic to the next. The systemehote
 * functions are tested on plain text, with no poste.
 */
#include "capturetrace.h"
#include "infosysteme.h"
#include "infosysteme_hote.h"
#include "plateforme.h"
#include "postedetravail.h"
#include "registre.h"

#include <QtTest>

#include <sys/utsname.h>

namespace {

// Key path without its root: tests pair it with racineHKLM, and the virtual store path of
// emplacementIdentifiant ends with it.
const QString FABRICANT = QStringLiteral("SOFTWARE\\HALVORN");
const QString ID = QStringLiteral("MachineID");

// Registry text for versions set by number rather than through the Windows enumeration. The header
// line is closed here; each line in valeurs must bring its own line break.
QString versionCourante(const QString& valeurs)
{
    return QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n") +
           valeurs;
}

// QUuid accepts an identifier with or without braces, so it cannot tell the two forms apart. The
// bare form has 36 characters, 32 digits and 4 hyphens; malformed text gives a null QUuid.
bool estUuidSansAccolades(const QString& texte)
{
    return texte.size() == 36 && !texte.contains(QLatin1Char('{')) && !QUuid(texte).isNull();
}

} // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name ending in
// _data, if there is one, to fill its table of rows.
class TestSysteme : public QObject {
    Q_OBJECT
private slots:
    void nomDeVersion_data();
    void nomDeVersion();
    void versionsWindowsCE_data();
    void versionsWindowsCE();
    void processeurEtServicePack();
    void architecture_data();
    void architecture();
    void identifiantCreePuisRelu();
    void identifiantInvalideRemplace_data();
    void identifiantInvalideRemplace();
    void emplacementIdentifiant_data();
    void emplacementIdentifiant();
    void versionWindowsInstaller_data();
    void versionWindowsInstaller();
    void hoteLinux();
    void processeurCpuinfo_data();
    void processeurCpuinfo();
    void osRelease_data();
    void osRelease();
    void machine64Bits_data();
    void machine64Bits();
};

void TestSysteme::nomDeVersion_data()
{
    using W = PosteDeTravail::Windows;
    // The enumeration travels as an int, which QTest columns accept without declaring a metatype;
    // nomDeVersion casts it back.
    QTest::addColumn<int>("windows");
    QTest::addColumn<QString>("registre");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("2000") << int(W::Inconnu)
                          << versionCourante(QStringLiteral("\"CurrentVersion\"=\"5.0\"\n"))
                          << "Windows 2000";
    QTest::newRow("XP") << int(W::XP) << QString() << "Windows XP";
    QTest::newRow("Serveur 2003") << int(W::Inconnu)
                                  << versionCourante(
                                         QStringLiteral("\"CurrentVersion\"=\"5.2\"\n"
                                                        "\"ProductName\"=\"Windows Server 2003\"\n"
                                                        "\"InstallationType\"=\"Server\"\n"))
                                  << "Windows Serveur 2003";
    QTest::newRow("Serveur 2003 R2") << int(W::Serveur2003) << QString() << "Windows Serveur 2003 R2";
    QTest::newRow("Vista") << int(W::Vista) << QString() << "Windows Vista";
    QTest::newRow("Serveur 2008") << int(W::Inconnu)
                                  << versionCourante(QStringLiteral("\"CurrentVersion\"=\"6.0\"\n"
                                                                    "\"InstallationType\"=\"Server\"\n"))
                                  << "Windows Serveur 2008";
    QTest::newRow("7") << int(W::Seven) << QString() << "Windows 7";
    QTest::newRow("Serveur 2008 R2") << int(W::Serveur2008R2) << QString() << "Windows Serveur 2008 R2";
    QTest::newRow("8") << int(W::Huit) << QString() << "Windows 8";
    QTest::newRow("8.1") << int(W::HuitUn) << QString() << "Windows 8.1";
    QTest::newRow("Serveur 2012 R2") << int(W::Inconnu)
                                     << versionCourante(QStringLiteral("\"CurrentVersion\"=\"6.3\"\n"
                                                                       "\"InstallationType\"=\"Server\"\n"))
                                     << "Windows Serveur 2012 R2";
    // Au-delà de 5, seuls le numéro mineur et le type de produit comptent.
    QTest::newRow("10.0 nommé Vista") << int(W::Dix) << QString() << "Windows Vista";
    // A minor number with no entry gives an empty version, not the nearest name. The 10.0 row
    // above does get one, because its minor 0 is that of Vista, 6.0.
    QTest::newRow("6.4 hors table") << int(W::Inconnu)
                                    << versionCourante(QStringLiteral("\"CurrentVersion\"=\"6.4\"\n")) << "";
    QTest::newRow("5.3 hors table") << int(W::Inconnu)
                                    << versionCourante(QStringLiteral("\"CurrentVersion\"=\"5.3\"\n")) << "";
}

void TestSysteme::nomDeVersion()
{
    QFETCH(int, windows);
    QFETCH(QString, registre);
    QFETCH(QString, attendu);
    PosteDeTravail poste(static_cast<PosteDeTravail::Windows>(windows));
    if (!registre.isEmpty())
        poste.ajouteRegistre(registre);
    InfoSystemeW info;
    // The return value is left aside: no msiexec.exe is installed here, and
    // versionWindowsInstaller shows that this alone makes it 7.
    info.retreive();
    QCOMPARE(info.nom(), QStringLiteral("Microsoft Windows"));
    QCOMPARE(info.version(), attendu);
}

void TestSysteme::versionsWindowsCE_data()
{
    QTest::addColumn<unsigned>("majeur");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("CE 3") << 3u << "Windows CE";
    QTest::newRow("CE .NET") << 4u << "Windows CE .NET";
    QTest::newRow("CE 5") << 5u << "Windows CE 5.x";
    QTest::newRow("CE 6") << 6u << "Windows CE 6.x";
}

void TestSysteme::versionsWindowsCE()
{
    QFETCH(unsigned, majeur);
    QFETCH(QString, attendu);
    plateforme::VersionSysteme v;
    v.majeur = majeur;
    v.mineur = 0;
    v.windowsCE = true;
    QCOMPARE(InfoSystemeW::nomVersion(v), attendu);
    // Same numbers without the flag: windowsCE, and not the major number, must select the CE
    // names. 5.0, for one, is Windows 2000 in nomDeVersion.
    v.windowsCE = false;
    QVERIFY(InfoSystemeW::nomVersion(v) != attendu);
}

void TestSysteme::processeurEtServicePack()
{
    PosteDeTravail poste(PosteDeTravail::Windows::XP);
    // Read before the CentralProcessor key is added: a missing key leaves the processor empty,
    // while Service Pack 3 comes from the XP poste itself.
    InfoSystemeW sansProcesseur;
    sansProcesseur.retreive();
    QVERIFY(sansProcesseur.processeur().isEmpty());
    QCOMPARE(sansProcesseur.csd(), QStringLiteral("Service Pack 3"));

    poste.ajouteRegistre(
        QStringLiteral("[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\n"
                       "\"ProcessorNameString\"=\"Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz\"\n"));
    InfoSystemeW info;
    info.retreive();
    QCOMPARE(info.processeur(), QStringLiteral("Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz"));

    // Built while the XP poste still exists; the empty service pack shows that the newer poste is
    // the one read.
    PosteDeTravail huit(PosteDeTravail::Windows::Huit);
    InfoSystemeW sansServicePack;
    sansServicePack.retreive();
    QVERIFY(sansServicePack.csd().isEmpty());
}

void TestSysteme::architecture_data()
{
    QTest::addColumn<int>("windows");
    QTest::addColumn<bool>("bits64");
    QTest::newRow("Seven 64 bits") << int(PosteDeTravail::Windows::Seven) << true;
    QTest::newRow("ProgramFiles sans (x86)") << int(PosteDeTravail::Windows::Seven) << false;
    QTest::newRow("XP 32 bits") << int(PosteDeTravail::Windows::XP) << false;
}

void TestSysteme::architecture()
{
    QFETCH(int, windows);
    QFETCH(bool, bits64);
    PosteDeTravail poste(static_cast<PosteDeTravail::Windows>(windows), bits64);
    const QString attendu = bits64 ? QStringLiteral("Système d'exploitation 64 bits")
                                   : QStringLiteral("Système d'exploitation 32 bits");
    // No retreive here: type() is read right after estSysteme64Bits. The second object goes
    // through retreive, and both must give the same text.
    InfoSystemeW test;
    QCOMPARE(test.estSysteme64Bits(), bits64);
    QCOMPARE(test.type(), attendu);
    InfoSystemeW info;
    info.retreive();
    QCOMPARE(info.type(), attendu);
}

void TestSysteme::identifiantCreePuisRelu()
{
    PosteDeTravail poste(PosteDeTravail::Windows::XP);
    QString premier;
    {
        // The capture lasts for this block, so the Creation of the first diagnostic cannot be
        // found in the capture opened for the second.
        CaptureTrace trace;
        InfoSystemeW info;
        info.retreive();
        premier = info.guid();
        QVERIFY(trace.contient(QStringLiteral(">InfoSystemeW::retreiveGUID loc=SOFTWARE\\HALVORN")));
        QVERIFY(trace.contient(QStringLiteral("Creation")));
        QVERIFY(!trace.contient(QStringLiteral("Recuperation")));
        QVERIFY(trace.contient(QStringLiteral("<InfoSystemeW::retreiveGUID machineID=") + premier));
    }
    QVERIFY2(estUuidSansAccolades(premier), qPrintable(premier));
    const QString stocke = litValeurRegistre(racineHKLM(), FABRICANT, ID);
    // Stored with braces and in lower case, shown without braces: the registry holds 38
    // characters, guid() gives 36.
    QCOMPARE(stocke, QLatin1Char('{') + premier + QLatin1Char('}'));
    QCOMPARE(stocke, stocke.toLower());

    CaptureTrace trace;
    InfoSystemeW suivant;
    suivant.retreive();
    QVERIFY(trace.contient(QStringLiteral("Recuperation")));
    QVERIFY(!trace.contient(QStringLiteral("Creation")));
    QCOMPARE(suivant.guid(), premier);
    QCOMPARE(litValeurRegistre(racineHKLM(), FABRICANT, ID), stocke);
}

void TestSysteme::identifiantInvalideRemplace_data()
{
    QTest::addColumn<QString>("stocke");
    QTest::newRow("vide") << "";
    QTest::newRow("texte") << "poste-du-cabinet";
    // Well formed, but QUuid::isNull is true for it, so it cannot identify a machine.
    QTest::newRow("uuid nul") << "{00000000-0000-0000-0000-000000000000}";
    // The last group has 8 digits instead of 12, so this is not a whole identifier.
    QTest::newRow("uuid tronqué") << "{6f1c2a4e-93b1-4c1e-9d55-7a0c1e2b}";
}

void TestSysteme::identifiantInvalideRemplace()
{
    QFETCH(QString, stocke);
    PosteDeTravail poste(PosteDeTravail::Windows::XP);
    poste.ajouteRegistre(
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALVORN]\n\"MachineID\"=\"%1\"\n").arg(stocke));
    QString remplace;
    {
        CaptureTrace trace;
        InfoSystemeW info;
        info.retreive();
        remplace = info.guid();
        // The value is found and read first, then rejected. Even the empty one takes this path and
        // not the Creation one, because the value exists in the registry.
        QVERIFY(trace.contient(QStringLiteral("Recuperation")));
        QVERIFY(trace.contient(QStringLiteral("uuid invalide")));
    }
    // Le nouvel identifiant est montré avec ses accolades pendant le diagnostic qui l'a remplacé.
    QCOMPARE(remplace.size(), 38);
    // With its braces the identifier has 38 characters, unlike one just created, which is shown
    // without them.
    QVERIFY(remplace.startsWith(QLatin1Char('{')) && remplace.endsWith(QLatin1Char('}')));
    QVERIFY(!QUuid(remplace).isNull());
    QCOMPARE(litValeurRegistre(racineHKLM(), FABRICANT, ID), remplace);

    InfoSystemeW suivant;
    suivant.retreive();
    // The following diagnostic reads the stored value and drops the braces, so the same identifier
    // goes from 38 to 36 characters.
    QCOMPARE(QLatin1Char('{') + suivant.guid() + QLatin1Char('}'), remplace);
}

void TestSysteme::emplacementIdentifiant_data()
{
    using W = PosteDeTravail::Windows;
    // With EnableLUA at 1, Windows can redirect what a program without administrator rights writes
    // under HKLM\SOFTWARE to the user's VirtualStore. The rows check in which of the two places
    // the identifier is kept.
    const QString uac1 = QStringLiteral(
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System]\n"
        "\"EnableLUA\"=dword:00000001\n");
    const QString uac0 = QStringLiteral(
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System]\n"
        "\"EnableLUA\"=dword:00000000\n");
    // Un profil sans magasin virtuel d'abord, puis celui de l'utilisateur.
    const QString magasins = QStringLiteral("[HKEY_USERS\\S-1-5-21-1000_Classes\\Local Settings]\n"
                                            "[HKEY_USERS\\S-1-5-21-1001]\n"
                                            "[HKEY_USERS\\S-1-5-21-1001_Classes\\VirtualStore]\n");
    const QString virtuel = QStringLiteral("S-1-5-21-1001_Classes\\VirtualStore\\MACHINE\\SOFTWARE\\HALVORN");

    QTest::addColumn<int>("windows");
    QTest::addColumn<QString>("registre");
    QTest::addColumn<QString>("racine");
    QTest::addColumn<QString>("cle");
    // The place depends on the version, on EnableLUA and on the presence of a VirtualStore; when
    // one of these rules it out, the key under HKLM is used.
    QTest::newRow("Seven avec UAC") << int(W::Seven) << uac1 + magasins << racineHKU() << virtuel;
    QTest::newRow("Seven sans UAC") << int(W::Seven) << uac0 + magasins << racineHKLM() << FABRICANT;
    QTest::newRow("Seven sans EnableLUA") << int(W::Seven) << magasins << racineHKLM() << FABRICANT;
    // A missing EnableLUA counts as on for Vista, but as off for Seven in the row above.
    QTest::newRow("Vista sans EnableLUA") << int(W::Vista) << magasins << racineHKU() << virtuel;
    QTest::newRow("Dix avec UAC") << int(W::Dix) << uac1 + magasins << racineHKU() << virtuel;
    QTest::newRow("Serveur 2008 R2 jamais")
        << int(W::Serveur2008R2) << uac1 + magasins << racineHKLM() << FABRICANT;
    QTest::newRow("XP jamais") << int(W::XP) << uac1 + magasins << racineHKLM() << FABRICANT;
    QTest::newRow("UAC sans magasin virtuel")
        << int(W::Seven) << uac1 + QStringLiteral("[HKEY_USERS\\S-1-5-21-1001]\n") << racineHKLM()
        << FABRICANT;
}

void TestSysteme::emplacementIdentifiant()
{
    QFETCH(int, windows);
    QFETCH(QString, registre);
    QFETCH(QString, racine);
    QFETCH(QString, cle);
    PosteDeTravail poste(static_cast<PosteDeTravail::Windows>(windows));
    poste.ajouteRegistre(registre);
    QString guid;
    {
        CaptureTrace trace;
        InfoSystemeW info;
        info.retreive();
        guid = info.guid();
        QVERIFY(trace.contient(QStringLiteral(">InfoSystemeW::retreiveGUID loc=") + cle));
    }
    QVERIFY(estUuidSansAccolades(guid));
    QCOMPARE(litValeurRegistre(racine, cle, ID), QLatin1Char('{') + guid + QLatin1Char('}'));
    // An identifier kept in the virtual store must not be written to HKLM too, or the two places
    // could disagree.
    if (racine == racineHKU())
        QVERIFY(!contientValeurRegistre(racineHKLM(), FABRICANT, ID));

    // A second diagnostic has to choose the same place, otherwise it would create another
    // identifier.
    InfoSystemeW suivant;
    suivant.retreive();
    QCOMPARE(suivant.guid(), guid);
}

void TestSysteme::versionWindowsInstaller_data()
{
    QTest::addColumn<int>("windows");
    QTest::addColumn<bool>("bits64");
    QTest::newRow("XP System32") << int(PosteDeTravail::Windows::XP) << false;
    QTest::newRow("Seven 64 bits SysWOW64") << int(PosteDeTravail::Windows::Seven) << true;
}

void TestSysteme::versionWindowsInstaller()
{
    QFETCH(int, windows);
    QFETCH(bool, bits64);
    PosteDeTravail poste(static_cast<PosteDeTravail::Windows>(windows), bits64);
    InfoSystemeW sansMsiexec;
    // Without msiexec.exe retreive returns 7 and leaves the version empty. This is checked before
    // the skip below, so it runs even where the file cannot be built.
    QCOMPARE(sansMsiexec.retreive(), 7);
    QVERIFY(sansMsiexec.windowsInstalleur().isEmpty());

    if (!PosteDeTravail::fabriquePE(poste.systeme().filePath(QStringLiteral("msiexec.exe")),
                                    QStringLiteral("5.0.7601.17514")))
        QSKIP("windres et ld de MinGW sont nécessaires pour fabriquer msiexec.exe");
    InfoSystemeW info;
    QCOMPARE(info.retreive(), 0);
    // The first two numbers are kept: 5.0.7601.17514 becomes 5.0.
    QCOMPARE(info.windowsInstalleur(), QStringLiteral("5.0"));

    // Un msiexec.exe sans ressource de version.
    QVERIFY(PosteDeTravail::fabriquePE(poste.systeme().filePath(QStringLiteral("msiexec.exe")), QString()));
    // A file with no version resource gives the same result as no file: code 7 and an empty
    // version.
    InfoSystemeW sansVersion;
    QCOMPARE(sansVersion.retreive(), 7);
    QVERIFY(sansVersion.windowsInstalleur().isEmpty());
}

void TestSysteme::hoteLinux()
{
    // Registre vide : aucune description de Windows, le poste est la machine elle-même.
    PosteDeTravail poste(PosteDeTravail::Windows::Inconnu);
    // A major number of 0 is what versionSysteme gives when no Windows is described; the values
    // expected below then come from the host itself.
    QCOMPARE(plateforme::versionSysteme().majeur, 0u);
    QFile osRelease(QStringLiteral("/etc/os-release"));
    if (!osRelease.open(QIODevice::ReadOnly))
        QSKIP("/etc/os-release est absent de cette machine");
    const QByteArray contenuOs = osRelease.readAll();
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    QVERIFY(cpuinfo.open(QIODevice::ReadOnly));
    QString modele;
    // The model name is repeated for each processor, so the search stops at the first. The text
    // after the colon is trimmed: a line ending in ": X" gives X.
    for (const QByteArray& ligne : cpuinfo.readAll().split('\n')) {
        if (ligne.startsWith("model name")) {
            modele = QString::fromUtf8(ligne.mid(ligne.indexOf(':') + 1)).trimmed();
            break;
        }
    }
    struct utsname u {};
    QCOMPARE(uname(&u), 0);

    QString guid;
    {
        CaptureTrace trace;
        InfoSystemeW info;
        info.retreive();
        guid = info.guid();
        // A contains test accepts an empty text, so on Debian, where a version is expected, a
        // non-empty one is asked for first.
        if (contenuOs.contains("ID=debian")) {
            QVERIFY2(info.nom().contains(QLatin1String("Debian")), qPrintable(info.nom()));
            QVERIFY(!info.version().isEmpty());
        }
        QVERIFY(contenuOs.contains(info.nom().toUtf8()));
        QVERIFY(contenuOs.contains(info.version().toUtf8()));
        if (modele.isEmpty())
            QWARN("/proc/cpuinfo ne donne pas de « model name » : nom du processeur non comparé");
        else
            QCOMPARE(info.processeur(), modele);
        // On Linux the service pack field carries the kernel release, as uname gives it.
        QCOMPARE(info.csd(), QString::fromUtf8(u.release));
        // Same cases as machine64Bits: 64 in the machine name, or s390x, a 64-bit machine without
        // it.
        const bool bits64 = QByteArray(u.machine).contains("64") || QByteArray(u.machine) == "s390x";
        QCOMPARE(info.type(), bits64 ? QStringLiteral("Système d'exploitation 64 bits")
                                     : QStringLiteral("Système d'exploitation 32 bits"));
        QVERIFY(trace.contient(QStringLiteral("Creation")));
    }
    QVERIFY(estUuidSansAccolades(guid));
    // The Linux host uses the same key and braces as Windows, so the second diagnostic finds the
    // identifier again.
    QCOMPARE(litValeurRegistre(racineHKLM(), FABRICANT, ID), QLatin1Char('{') + guid + QLatin1Char('}'));
    InfoSystemeW suivant;
    suivant.retreive();
    QCOMPARE(suivant.guid(), guid);
}

void TestSysteme::processeurCpuinfo_data()
{
    QTest::addColumn<QByteArray>("cpuinfo");
    QTest::addColumn<QString>("attendu");
    // Two processors with different names: the first one is returned.
    QTest::newRow("x86") << QByteArray("processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                       "model name\t: Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz\n\n"
                                       "processor\t: 1\nmodel name\t: autre\n")
                         << "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz";
    // Case matters in the key names: Processor holds the name, processor just the number 0.
    QTest::newRow("ARM 32 bits") << QByteArray("Processor\t: ARMv7 Processor rev 4 (v7l)\nprocessor\t: 0\n")
                                 << "ARMv7 Processor rev 4 (v7l)";
    QTest::newRow("POWER") << QByteArray("processor\t: 0\ncpu\t\t: POWER9 (architected), altivec supported\n")
                           << "POWER9 (architected), altivec supported";
    // Neither the processor number nor the CPU implementer line is taken for a name.
    QTest::newRow("sans nom") << QByteArray("processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\n")
                              << "";
    QTest::newRow("vide") << QByteArray() << "";
}

void TestSysteme::processeurCpuinfo()
{
    QFETCH(QByteArray, cpuinfo);
    QFETCH(QString, attendu);
    QCOMPARE(systemehote::processeurCpuinfo(cpuinfo), attendu);
}

void TestSysteme::osRelease_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("version");
    // NAME and VERSION win over PRETTY_NAME and VERSION_ID, although these come first in the file.
    QTest::newRow("Debian")
        << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                      "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n")
        << "Debian GNU/Linux"
        << "12 (bookworm)";
    // Without VERSION, the whole PRETTY_NAME serves as the version.
    QTest::newRow("sans VERSION")
        << QByteArray("PRETTY_NAME=\"Debian GNU/Linux trixie/sid\"\nNAME=\"Debian GNU/Linux\"\n")
        << "Debian GNU/Linux"
        << "Debian GNU/Linux trixie/sid";
    QTest::newRow("guillemets simples et commentaire")
        << QByteArray("# système\nNAME='Fedora Linux'\nVERSION='39 (Workstation Edition)'\n")
        << "Fedora Linux"
        << "39 (Workstation Edition)";
    QTest::newRow("sans guillemets") << QByteArray("NAME=Alpine\nVERSION=3.19\n") << "Alpine"
                                     << "3.19";
    // Once the C++ escapes are read, the file line is NAME="Dist \"X\" \$1"; the backslashes
    // before the quotes and the dollar are then removed.
    QTest::newRow("échappements") << QByteArray("NAME=\"Dist \\\"X\\\" \\$1\"\nVERSION=\"1\"\n")
                                  << "Dist \"X\" $1"
                                  << "1";
    // An empty file still gives a name and a version, both Linux.
    QTest::newRow("vide : valeurs par défaut") << QByteArray() << "Linux"
                                               << "Linux";
}

void TestSysteme::osRelease()
{
    QFETCH(QByteArray, contenu);
    QFETCH(QString, nom);
    QFETCH(QString, version);
    const auto champs = systemehote::champsOsRelease(contenu);
    QCOMPARE(systemehote::nomSysteme(champs), nom);
    QCOMPARE(systemehote::versionSysteme(champs), version);
}

void TestSysteme::machine64Bits_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<bool>("bits64");
    QTest::newRow("x86_64") << "x86_64" << true;
    QTest::newRow("aarch64") << "aarch64" << true;
    // 64-bit although its name has no 64, so a search for those digits is not enough.
    QTest::newRow("s390x") << "s390x" << true;
    QTest::newRow("ppc64le") << "ppc64le" << true;
    QTest::newRow("i686") << "i686" << false;
    QTest::newRow("armv7l") << "armv7l" << false;
}

void TestSysteme::machine64Bits()
{
    QFETCH(QString, machine);
    QFETCH(bool, bits64);
    QCOMPARE(systemehote::machine64Bits(machine), bits64);
}

QTEST_GUILESS_MAIN(TestSysteme)
#include "TestSysteme.moc"
