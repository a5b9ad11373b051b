// Le poste de travail Windows 7 de la démonstration et des mesures, assemblé par PosteDeTravail à
// partir des stand-ins, avec ses serveurs détachés :
//
//   poste-demo <répertoire>
//
// Écrit <répertoire>/environnement.sh (à sourcer avant de lancer veskor) et <répertoire>/arreter.sh
// (arrête les serveurs et les processus démarrés ici). VESKOR_CONSTRUCTION et VESKOR_SOURCES
// désignent la construction et les sources, comme pour les tests ; par défaut, celles de l'outil.
//
//   poste-demo --serveur-mise-a-jour <répertoire>
//
// Le serveur de mise à jour du poste, que le premier lance détaché : il publie les fichiers du
// répertoire sur 127.0.0.1 et écrit "PRET <port>" quand il écoute.

#include "miseajour.h"
#include "pairpcsc.h"
#include "postedetravail.h"
#include "serveuracceslocal.h"
#include "tamponmrq.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>

#include <cstdio>

namespace {

// Fills %1 in REGISTRE, so that the selected user and the HKEY_USERS keys designate the same
// account.
const char SID[] = "S-1-5-21-1004336348-1177238915-682003330-1001";

// Goes next to the copy of zerclw32.dll as zerclw32.txt. LECT1 and LECT2 are the names also used
// in SCRIPT_INFORMATION_ZERNA and ZERNA_INI; rename a reader in all three.
const char SCRIPT_CLIENT_ZERNA[] = R"(# Versions du gestionnaire, puis réponses des lecteurs série
version 0520
entree 100 0520
entree 101 0520
entree 102 0519
entree 0 0312
entree 1 0401
ressource LECT1 reponse=000307
ressource LECT2 ouvrir=0x400
)";

// The columns follow the heading line: for LECT2, lad is 2, pad 0, indexCanal 2, typeCanal 1, and
// the last two are 0. PCSC1 is listed only here and has no entry in the client script.
const char SCRIPT_INFORMATION_ZERNA[] = R"(# nom alias lad pad indexCanal typeCanal typeConnexion protocole
ressource LECT1 LECT1 1 0 1 1 0 0
ressource LECT2 LECT2 2 0 2 1 0 0
ressource PCSC1 LECTPCSC 0 0 0 2 1 1
)";

const char ZERNA_INI[] = R"([Zerna]
Version=5.20
Journal=1
NiveauTrace=2

[Lecteurs]
LECT1=COM1 ; lecteur de la salle de consultation
LECT2=COM2

[Serveur]
Port=4250
DelaiReponse=3000
)";

// %1 is the temporary directory of the poste, where mrq() writes nka.log and nkb.log under these
// very names. NKC has a level but no trace file.
const char HALVORN_INI[] = R"([NKA]
fichiertrace=%1/nka.log
[NKB]
fichiertrace=%1/nkb.log
[NKC]
niveau=1
)";

// The NKB section is present but empty, in keeping with a configuration that lacks that group. Of
// the two trace files named here, mrq() creates only nka.log.
const char HALVORN_INI_1_40_9[] = R"([NKA]
fichiertrace=%1/trace/nka.log
[NKB]
[NKC]
fichiertrace=%1/trace/nkc.log
)";

// A whole HTTP response, status line and headers included. It has no Content-Length, so a client
// reads the body until the connection closes. The version in the page is the one REGISTRE gives
// for Korvel; change both together.
const char REPONSE_KORVEL[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
                              "korvel V 2.030.12<html><body>Korvel</body></html>";

// The File source is a bare name, so lisezmoi.txt has to lie beside the .wxs file when wixl runs.
// The "*" product Id gives each build a new product code, while the UpgradeCode stays fixed.
const char PAQUET_WXS[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Veskor" Language="1036" Version="1.33.0" Manufacturer="Halvorn"
           UpgradeCode="8F7D1C2A-4B6E-4C1D-9A3B-2E5F6A7B8C9D">
    <Package InstallerVersion="200" Compressed="yes" />
    <Media Id="1" Cabinet="veskor.cab" EmbedCab="yes" />
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Veskor">
          <Component Id="Principal" Guid="3C2B1A09-8F7E-4D6C-B5A4-392817161514">
            <File Id="Lisezmoi" Source="lisezmoi.txt" />
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complet" Level="1"><ComponentRef Id="Principal" /></Feature>
  </Product>
</Wix>
)";

// %1 is the port of the update server and %2 the address reports are sent to. %3 is either empty
// or a complete extra line starting with its own line break, which is why it sticks to the end of
// the courriel line.
const char VESKOR_INI[] = R"([MAJ]
url=http://127.0.0.1:%1/veskor
autorites=autorites.pem

[SAV]
telephone=0 810 000 000
texte=Service d'assistance Halvorn, du lundi au vendredi de 8h30 à 18h00.
serveurEnvoi=%2
courriel=support.veskor@halvorn.fr%3

[LIENS]
aide=https://www.halvorn.fr/veskor/aide
testSSL=https://testssl.merova.fr/
)";

// %1 : SID de l'utilisateur ; %2 : programmes ; %3 : données d'application locales.
const char REGISTRE[] = R"([HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion]
"CurrentVersion"="6.1"
"CurrentBuild"="7601"
"ProductName"="Windows 7 Professionnel"
"CSDVersion"="Service Pack 1"
"InstallationType"="Client"

[HKEY_LOCAL_MACHINE\HARDWARE\DESCRIPTION\System\CentralProcessor\0]
"ProcessorNameString"="Intel(R) Core(TM) i5-3470 CPU @ 3.20GHz"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Policies\System]
"EnableLUA"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI]
"SelectedUserSID"="%1"

[HKEY_USERS\%1_Classes\VirtualStore]

[HKEY_USERS\%1\Software\Microsoft\Windows\Shell\Associations\UrlAssociations\http\UserChoice]
"ProgId"="FirefoxURL"

[HKEY_LOCAL_MACHINE\SOFTWARE\Clients\StartMenuInternet\FIREFOX.EXE]
@="Mozilla Firefox"

[HKEY_LOCAL_MACHINE\SOFTWARE\Clients\StartMenuInternet\FIREFOX.EXE\DefaultIcon]
@="%2/Mozilla Firefox/firefox.exe,0"

[HKEY_LOCAL_MACHINE\SOFTWARE\Clients\StartMenuInternet\IEXPLORE.EXE]
@="Internet Explorer"

[HKEY_LOCAL_MACHINE\SOFTWARE\Clients\StartMenuInternet\IEXPLORE.EXE\DefaultIcon]
@="%2/Internet Explorer/iexplore.exe,-7"

[HKEY_LOCAL_MACHINE\SOFTWARE\Clients\StartMenuInternet\OperaStable]
@="Opera"

[HKEY_LOCAL_MACHINE\SOFTWARE\Clients\StartMenuInternet\OperaStable\DefaultIcon]
@="%2/Opera/launcher.exe,0"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Google Chrome]
"Version"="120.0.6099.130"

[HKEY_CLASSES_ROOT\ChromeHTML\DefaultIcon]
@="%3/Google/Chrome/Application/chrome.exe,0"

[HKEY_LOCAL_MACHINE\SOFTWARE\HALVORN\Zerna]
"ProductCode"="{6C1B1D5E-2F3A-4B5C-8D9E-0A1B2C3D4E5F}"
"Upgradecode"="{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"
"Version"="5.20.0003"
"InstallDir"="C:\\Windows"

[HKEY_LOCAL_MACHINE\SOFTWARE\HALVORN\Korvel]
"ProductCode"="{A1B2C3D4-E5F6-4708-9A1B-2C3D4E5F6A7B}"
"Upgradecode"="{B2C3D4E5-F6A7-4819-A2B3-C4D5E6F7A8B9}"
"Version"="2.030.12"
"InstallDir"="C:\\Program Files (x86)\\ombrelis\\korvel"

[HKEY_LOCAL_MACHINE\SOFTWARE\HALVORN\MRQ]
"ProductCode"="{C3D4E5F6-A7B8-4920-B3C4-D5E6F7A8B9C0}"
"Upgradecode"="{D4E5F6A7-B8C9-4A31-C4D5-E6F7A8B9C0D1}"
"Version"="1.40.8"
"InstallDir"="C:\\Program Files (x86)\\ombrelis\\mrq"

[HKEY_LOCAL_MACHINE\SOFTWARE\HALVORN\MRQ\1.40.9]
"ProductCode"="{E5F6A7B8-C9D0-4B42-D5E6-F7A8B9C0D1E2}"
"Upgradecode"="{D4E5F6A7-B8C9-4A31-C4D5-E6F7A8B9C0D1}"
"Version"="1.40.9"
"InstallDir"="C:\\Program Files (x86)\\ombrelis\\mrq\\1.40.9"

[HKEY_LOCAL_MACHINE\SOFTWARE\MEROVA\Tessaro KPC]
"ProductCode"="{5B3A2C1D-0E9F-4A8B-B7C6-D5E4F3A2B1C0}"
"Upgradecode"="{F6A7B8C9-D0E1-4C53-E6F7-A8B9C0D1E2F3}"
"InstallDir"="C:\\Program Files (x86)\\Tessaro KPC"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Installer\Products\D1C2A3B50F9E8A4B7B6C5D4E3F2A1B0C]
"ProductName"="Composants Cryptographiques Tessaro KPC v3.1.4"
"ProductIcon"="C:\\Windows\\Installer\\{5B3A2C1D-0E9F-4A8B-B7C6-D5E4F3A2B1C0}\\kpc.ico"
)";

const char SCENARIO_PCSC[] = R"(# Un lecteur USB avec une carte professionnelle
lecteur = Lecteur Halvorn USB 0
etat = 0x22
atr = 3B7F96000080318065B0855956FB120FFE829000
)";

// vpcd's FRIENDLYNAME followed by the numbers of its first reader. It must stay in step with the
// reader number 0 that pcsc() passes to demarreVicc().
const char LECTEUR_VIRTUEL[] = "Virtual PCD 00 00";

// Goes to standard error because standard output carries the "PRET" line that a parent process
// waits for. Calling this alone does not make the run fail; manque() does.
void erreur(const QString& texte)
{
    std::fprintf(stderr, "poste-demo : %s\n", texte.toLocal8Bit().constData());
}

// Le poste et ce qui n'a pas pu y être posé.
class Assemblage {
public:
    // Only a reference is kept, so the PosteDeTravail must outlive this object.
    explicit Assemblage(PosteDeTravail& poste) : m_poste(poste) {}
    // Empty means that nothing recorded as essential is missing. One entry is enough for main() to
    // stop the servers and return 1.
    QStringList defauts() const { return m_defauts; }

    void zerna();
    void mrq();
    void tessaro();
    void korvel();
    void navigateurs();
    // Rend le port du serveur de mise à jour (9, où personne n'écoute, quand il ne démarre pas).
    quint16 miseAJour();
    void veskor(quint16 portMiseAJour);
    void registre();
    void pcsc();

private:
    QString chemin(const QDir& dir, const char* nom) const { return dir.filePath(QString::fromUtf8(nom)); }
    // Un texte aux fins de ligne Windows.
    void texte(const QString& fichier, const QString& contenu);
    void pe(const QString& fichier, const char* version);
    void copieSimulateur(const char* nom, const QDir& dir);
    void installationMRQ(const QDir& lib, const QByteArray& scriptNKA);
    void manque(const QString& quoi, const QString& raison = QString());

    PosteDeTravail& m_poste;
    QStringList m_defauts;
};

// Records the defect and lets the assembly go on, so that one run reports everything that is
// missing rather than the first item.
void Assemblage::manque(const QString& quoi, const QString& raison)
{
    m_defauts << (raison.isEmpty() ? quoi : quoi + QStringLiteral(" : ") + raison);
}

void Assemblage::texte(const QString& fichier, const QString& contenu)
{
    // The content must have bare \n line ends: a text already in \r\n would come out as \r\r\n.
    // That is why version.txt, written with its own \r\n, goes straight through ecrit().
    m_poste.ecrit(fichier, contenu.toUtf8().replace("\n", "\r\n"));
}

void Assemblage::pe(const QString& fichier, const char* version)
{
    if (!PosteDeTravail::fabriquePE(fichier, QString::fromLatin1(version)))
        manque(fichier, QStringLiteral("fichier PE non fabriqué"));
}

void Assemblage::copieSimulateur(const char* nom, const QDir& dir)
{
    // The simulator keeps its name in the target directory, since that name is the one under which
    // the DLL is looked for.
    m_poste.copie(PosteDeTravail::simulateur(QString::fromLatin1(nom)), chemin(dir, nom));
}

// Gestionnaire d'accès aux lecteurs : deux lecteurs série (l'un répond, l'autre ne s'ouvre pas), son
// serveur lancé, et les ports série du poste.
void Assemblage::zerna()
{
    const QDir w = m_poste.windowsDir();
    copieSimulateur("zerclw32.dll", w);
    copieSimulateur("zerinw32.dll", w);
    for (const char* f : {"zernaw32.dll", "zersvw32.exe", "zerlkw32.dll", "zerpcw32.dll"})
        pe(chemin(w, f), "5.20.3.0");
    m_poste.ecrit(chemin(w, "zerclw32.txt"), SCRIPT_CLIENT_ZERNA);
    m_poste.ecrit(chemin(w, "zerinw32.txt"), SCRIPT_INFORMATION_ZERNA);
    texte(chemin(w, "zerna.ini"), QString::fromUtf8(ZERNA_INI));
    // With UAC on, as REGISTRE sets it, Windows redirects an unprivileged program's writes to the
    // Windows directory into VirtualStore. Both copies have the same content, so a reader finds
    // the same settings in either place.
    texte(m_poste.localAppData().filePath(QStringLiteral("VirtualStore/Windows/zerna.ini")),
          QString::fromUtf8(ZERNA_INI));
    // Unlike the local access server and the update server, a failure here counts as a defect of
    // the poste and makes the whole run fail.
    if (!m_poste.lanceProcessusDetache(QStringLiteral("zersvw32.exe")))
        manque(QStringLiteral("zersvw32.exe"), QStringLiteral("processus non lancé"));
    // Deux UART (COM1, COM2) et un adaptateur USB (COM3).
    m_poste.ajoutePortSerie(QStringLiteral("ttyS0"));
    m_poste.ajoutePortSerie(QStringLiteral("ttyS1"));
    m_poste.ajoutePortSerie(QStringLiteral("ttyUSB0"), QStringLiteral("USB-Serial Controller"));
}

void Assemblage::installationMRQ(const QDir& lib, const QByteArray& scriptNKA)
{
    for (const char* f : {"nkaw32.dll", "nkbw32.dll", "nkcw32.dll"})
        copieSimulateur(f, lib);
    for (const char* f : {"nkc8w32.dll", "nkc4w32.dll", "nkcmw32.dll", "nkcrw32.dll", "nkcuw32.dll"})
        pe(chemin(lib, f), "1.40.2.0");
    // An empty script means that no file is written beside the simulator; mrq() uses this for the
    // default installation.
    if (!scriptNKA.isEmpty())
        m_poste.ecrit(chemin(lib, "nkaw32.dll.script"), scriptNKA);
}

// Suite de services carte : l'installation par défaut, correcte (chargée par son nom nu, elle est
// aussi dans le système) ; la 1.40.9, dont la configuration n'a pas de groupe NKB ; la 1.40.10, absente.
void Assemblage::mrq()
{
    using tamponmrq::groupe;
    using tamponmrq::module;
    // Version 1.40.9 is nested inside the default installation, mrq/lib beside mrq/1.40.9/lib,
    // which follows the two InstallDir values of REGISTRE.
    const QDir programmes(m_poste.programmes().filePath(QStringLiteral("ombrelis/mrq")));
    installationMRQ(QDir(programmes.filePath(QStringLiteral("lib"))), QByteArray());
    for (const char* f : {"nkaw32.dll", "nkbw32.dll", "nkcw32.dll"})
        copieSimulateur(f, m_poste.systeme());
    const QString temp = m_poste.temp().absolutePath();
    texte(m_poste.windowsDir().filePath(QStringLiteral("halvorn.ini")),
          QString::fromUtf8(HALVORN_INI).arg(temp));
    texte(m_poste.temp().filePath(QStringLiteral("nka.log")),
          QStringLiteral("15/12/2026 08:31:02 NKA_InitLIB : initialisation de la bibliothèque\n"
                         "15/12/2026 08:31:02 NKA_LireConfig : 16 groupes lus\n"
                         "15/12/2026 08:31:04 Lecture de la carte Vitale : succès\n"));
    texte(m_poste.temp().filePath(QStringLiteral("nkb.log")),
          QStringLiteral("15/12/2026 08:31:03 NKB_InitLIB : tables de tarification chargées\n"));

    QByteArray sansNKB = groupe(60, {"14009"});
    const char* const modules[][3] = {{"25", "26", "14009"}, {"30", "31", "0312"}, {"32", "33", "0207"},
                                      {"34", "35", "0150"},  {"36", "37", "0101"}, {"38", "39", "0420"}};
    // Each row gives two modules, the second with a "T" before the version: the first row yields
    // module 25 with 14009 and module 26 with T14009. The six rows make twelve modules, placed
    // between the opening and closing groups.
    for (const auto& m : modules)
        sansNKB += module(m[0], m[2]) + module(m[1], QByteArray("T") + m[2]);
    sansNKB += groupe(70, {"fin"});
    installationMRQ(QDir(programmes.filePath(QStringLiteral("1.40.9/lib"))),
                    tamponmrq::scriptConfiguration(sansNKB));
    // The configuration and traces of 1.40.9 live in the common data, away from its libraries. The
    // same directory fills %1 in the .ini, so the nka.log named there is the file written just
    // below.
    const QDir commun(m_poste.ombrelisCommun().filePath(QStringLiteral("mrq/1.40.9")));
    texte(commun.filePath(QStringLiteral("conf/halvorn.ini")),
          QString::fromUtf8(HALVORN_INI_1_40_9).arg(commun.absolutePath()));
    texte(commun.filePath(QStringLiteral("trace/nka.log")),
          QStringLiteral("14/12/2026 17:02:11 NKA_InitLIB2 : configuration halvorn.ini\n"
                         "14/12/2026 17:02:11 Avertissement : groupe NKB absent de la configuration\n"));
}

// Bibliothèque cryptographique : le module PKCS#11 PC/SC est SoftHSM2 quand il est là.
void Assemblage::tessaro()
{
    const QDir s = m_poste.systeme();
    const QDir w = m_poste.windowsDir();
    pe(chemin(s, "kpcw32.dll"), "3.1.4.0");
    m_poste.configureSoftHSM2();
    const QString softhsm = QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");
    // Without SoftHSM2 the && stops at the first test: the module is simply absent and no defect
    // is recorded. A copy that fails although the library is there is a defect.
    if (QFile::exists(softhsm) && !PosteDeTravail::fabriqueELF(softhsm, chemin(s, "kpc_pkcs11_pcsc_w32.dll"),
                                                               QStringLiteral("2.6.1.0")))
        manque(chemin(s, "kpc_pkcs11_pcsc_w32.dll"), QStringLiteral("copie de SoftHSM2 non faite"));
    pe(chemin(s, "kptabw32.dll"), "3.1.4.0");
    pe(chemin(w, "kposw32.dll"), "3.1.4.0");
    pe(chemin(s, "kpc_csp_pcsc_w32.dll"), "3.1.4.0");
    pe(m_poste.programmes().filePath(QStringLiteral("ombrelis/KPC/TKM.exe")), "3.1.4.0");
    texte(chemin(w, "kpc_pkcs11_safe.ini"), QStringLiteral("[PKCS11]\nModeSecurise=1\nDelaiPIN=30\n"));
    texte(m_poste.localAppData().filePath(QStringLiteral("ombrelis/kpc/coffre/kpc_pkcs11_pcsc.ini")),
          QStringLiteral("[Lecteurs]\nFiltre=*\nCartesKPC3=1\n"));
    texte(chemin(w, "KPC-TRAC.TXT"), QStringLiteral("15/12/2026 08:30:55 C_Initialize : OK\n"
                                                    "15/12/2026 08:30:56 C_GetSlotList : 1 lecteur\n"));
    texte(m_poste.ombrelisCommun().filePath(QStringLiteral("KPC/log/kpc_20261215.log")),
          QStringLiteral("08:30:55 Chargement du dictionnaire KPC\n"
                         "08:30:56 Carte professionnelle détectée dans le lecteur 0\n"));
}

// Serveur d'accès local : le serveur TLS de remplacement sous le nom de l'exécutable de la suite.
void Assemblage::korvel()
{
    // The copy lands in ombrelis/korvel, the folder that REGISTRE gives as Korvel's InstallDir,
    // and it is this copy that is started below, so the running process bears the name KORVEL.exe.
    const QString exe =
        m_poste.copie(ServeurAccesLocal::programme(),
                      m_poste.programmes().filePath(QStringLiteral("ombrelis/korvel/KORVEL.exe")));
    const QDir journaux(m_poste.ombrelisLocal().filePath(QStringLiteral("korvel/log")));
    texte(journaux.filePath(QStringLiteral("korvel.log")),
          QStringLiteral("2026-12-15 08:29:40 INFO Démarrage du serveur d'accès local, port 1943\n"
                         "2026-12-15 08:29:41 INFO Certificat local chargé\n"));
    texte(journaux.filePath(QStringLiteral("korveldiag.log")),
          QStringLiteral("2026-12-15 08:29:41 DIAG Connexion au portail Orbis : OK\n"));

    const QString repertoire = m_poste.creeRepertoire(QStringLiteral("serveurs/korvel"));
    QString raison;
    // Without a certificate the TLS server cannot be started, so the method stops here and records
    // a defect. A server that has its certificate but fails to start is only reported.
    if (!ServeurAccesLocal::fabriqueCertificat(repertoire, QStringLiteral("localhost"), raison)) {
        manque(QStringLiteral("certificat du serveur d'accès local"), raison);
        return;
    }
    ServeurAccesLocal serveur(exe, repertoire, m_poste.listeArret());
    serveur.script(QStringLiteral("reponse"), REPONSE_KORVEL);
    bool portPris = false;
    // An empty string means that the server is running; `raison` is reused from the certificate
    // step, where it had served for the error text.
    raison = serveur.demarre(repertoire, portPris);
    // Comme sur un vrai poste, un serveur qui ne démarre pas est un résultat du diagnostic.
    if (!raison.isEmpty())
        erreur(QStringLiteral("le serveur d'accès local n'a pas démarré (%1)").arg(raison.trimmed()));
}

void Assemblage::navigateurs()
{
    // These paths are the ones the DefaultIcon values in REGISTRE lead to, with Chrome under the
    // user's local data and the others under the programs directory. Chrome's version is also
    // repeated in its Uninstall key, so change both together.
    const QDir p = m_poste.programmes();
    pe(chemin(p, "Mozilla Firefox/firefox.exe"), "115.6.0.0");
    pe(chemin(p, "Internet Explorer/iexplore.exe"), "11.0.9600.0");
    pe(m_poste.localAppData().filePath(QStringLiteral("Google/Chrome/Application/chrome.exe")),
       "120.0.6099.130");
    pe(chemin(p, "Opera/launcher.exe"), "105.0.4970.0");
    pe(chemin(m_poste.systeme(), "msiexec.exe"), "5.0.7601.0");
}

// Une version plus récente, signée par une autorité d'essai que veskor.ini désigne, publiée par un
// serveur HTTP détaché.
quint16 Assemblage::miseAJour()
{
    essaimaj::Paquets pki(m_poste.creeRepertoire(QStringLiteral("pki")));
    // The server publishes the parent directory, so a file in its veskor subdirectory is served as
    // /veskor/version.txt, which matches the url in VESKOR_INI.
    const QString racinePubliee = m_poste.creeRepertoire(QStringLiteral("serveur-maj"));
    const QDir publie(m_poste.creeRepertoire(QStringLiteral("serveur-maj/veskor")));
    // Must be written before fabriqueMsi(), because the .wxs file takes it in as the package's
    // only file.
    m_poste.ecrit(pki.chemin(QStringLiteral("lisezmoi.txt")), "Veskor 1.33.00 : paquet de démonstration.\n");
    m_poste.ecrit(pki.chemin(QStringLiteral("veskor.wxs")), PAQUET_WXS);
    QString e =
        pki.fabriqueMsi(QStringLiteral("veskor.wxs"), QStringLiteral("veskor.msi"), QStringLiteral("x86"));
    // Each step runs only if `e` is still empty, so the first failure skips the rest and its
    // message is the one reported.
    if (e.isEmpty())
        e = pki.fabriqueAutorite(QStringLiteral("demo"), QStringLiteral("/CN=AC de démonstration Halvorn"),
                                 QStringLiteral("/CN=Halvorn signature de code"));
    // The signed package is written directly into the published directory, under the file name
    // that the second line of version.txt announces. The unsigned veskor.msi stays in the pki
    // directory.
    if (e.isEmpty())
        e = pki.signePar(QStringLiteral("demo"), QStringLiteral("veskor.msi"),
                         publie.filePath(QStringLiteral("Veskor-1.33.00.msi")));
    // The method continues after this: the server is still started, but the recorded defect makes
    // main() give up at the end.
    if (!e.isEmpty())
        manque(QStringLiteral("paquet de mise à jour"), e);
    // The target name is the one `autorites` gives in VESKOR_INI, so the authority that signed the
    // package is the one the configuration designates.
    m_poste.copie(pki.chemin(QStringLiteral("demo-ac.pem")),
                  m_poste.veskorCommun().filePath(QStringLiteral("autorites.pem")));
    m_poste.ecrit(publie.filePath(QStringLiteral("version.txt")), "1.33.00\r\nVeskor-1.33.00.msi\r\n");

    ProcessusPair serveur;
    serveur.detache(
        m_poste.listeArret(),
        QDir(m_poste.creeRepertoire(QStringLiteral("serveurs/maj"))).filePath(QStringLiteral("serveur")));
    QString raison;
    // The tool runs itself again with its other option; main() in that process goes to
    // serveurMiseAJour() and stays there.
    if (serveur.demarre(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--serveur-mise-a-jour"), racinePubliee}, raison)) {
        // The port is chosen by the child, so it can only be learned from this line. mid(5) skips
        // the five characters of "PRET ": "PRET 40123" leaves 40123.
        const QString pret = serveur.attendLigne(QStringLiteral("PRET "), PosteDeTravail::ATTENTE_MS);
        if (!pret.isEmpty())
            return static_cast<quint16>(pret.mid(5).toUInt());
        // The process started but did not announce itself in time, so its own output replaces the
        // empty reason in the message.
        raison = serveur.sortie();
    }
    erreur(QStringLiteral("le serveur de mise à jour n'a pas démarré (%1)").arg(raison.trimmed()));
    return 9;
}

// Les données de veskor : veskor.ini et la feuille de style du rapport (les autorités de la mise à
// jour viennent avec son paquet). Le serveur d'envoi des rapports est le service d'accueil de la
// démonstration quand scripts/demo.sh l'a démarré (VESKOR_DEMO_SERVEUR_ENVOI, et l'autorité d'essai
// qui a signé son certificat, VESKOR_DEMO_AUTORITE_ENVOI).
void Assemblage::veskor(quint16 portMiseAJour)
{
    m_poste.creeRepertoiresVeskor();
    m_poste.installeFeuilleDeStyle();
    QString serveur = qEnvironmentVariable("VESKOR_DEMO_SERVEUR_ENVOI");
    if (serveur.isEmpty())
        serveur = QStringLiteral("https://sav.halvorn.fr/veskor/rapports");
    QString autorite;
    const QString ac = qEnvironmentVariable("VESKOR_DEMO_AUTORITE_ENVOI");
    // Without an authority `autorite` stays empty and %3 disappears from the file. Otherwise the
    // certificate is copied into the common data and the path of the copy, not the original, is
    // written in veskor.ini.
    if (!ac.isEmpty())
        autorite = QStringLiteral("\nautoriteEnvoi=") +
                   m_poste.copie(ac, m_poste.veskorCommun().filePath(QStringLiteral("accueil-ac.pem")));
    // The address and the extra line go into one arg() call, which replaces %2 and %3 in a single
    // pass. With chained calls, a percent sequence inside the address, such as %3A, could be taken
    // for a marker. The line ends are converted last so that the line brought in by %3 is
    // converted too.
    m_poste.ecritVeskorIni(QString::fromUtf8(VESKOR_INI)
                               .arg(portMiseAJour)
                               .arg(serveur, autorite)
                               .replace(QLatin1String("\n"), QLatin1String("\r\n")));
}

void Assemblage::registre()
{
    // The three values are replaced in one pass, each at every place its marker occurs.
    // absolutePath() returns forward slashes, which need no doubling in .reg strings, unlike the
    // backslashes written in the text.
    m_poste.remplaceRegistre(QString::fromUtf8(REGISTRE).arg(QString::fromLatin1(SID),
                                                             m_poste.programmes().absolutePath(),
                                                             m_poste.localAppData().absolutePath()));
}

// PC/SC : pcscd avec le lecteur et la carte virtuels quand il peut tourner ici ; sinon le client de
// remplacement, avec un lecteur USB et une carte professionnelle.
void Assemblage::pcsc()
{
    // Written in every case and first, so that the replacement client has its scenario if any of
    // the steps below fails.
    m_poste.ecritScenarioPCSC(QString::fromUtf8(SCENARIO_PCSC));
    // The stop list keeps the processes running after `pair` goes out of scope. Its destructor
    // does put this process's PCSCLITE_CSOCK_NAME back, so the socket path is handed to the poste
    // separately below.
    PairPCSC pair(m_poste.creeRepertoire(QStringLiteral("serveurs/pcscd")), m_poste.listeArret());
    QString raison;
    // The order matters: the ports and the configuration come from prepare(), and vicc connects to
    // the readers that pcscd opens. The || stops at the first failure, leaving its reason in
    // `raison`.
    if (!pair.prepare(raison) || !pair.demarrePcscd(true, raison) || !pair.demarreVicc(0, raison)) {
        // Needed explicitly: with a stop list the destructor stops nothing, so a pcscd that
        // started before vicc failed would stay behind.
        pair.arrete();
        erreur(QStringLiteral("pcscd ne tourne pas ici (%1) : client PC/SC de remplacement")
                   .arg(raison.trimmed()));
        return;
    }
    m_poste.fixeVariable("VESKOR_PCSC", QStringLiteral("libpcsclite.so.1"));
    m_poste.fixeVariable("PCSCLITE_CSOCK_NAME", pair.socket());
    // A card that is not seen is only reported. pcscd keeps running and the two variables stay
    // set, so the poste still uses the real client.
    if (!pair.attendCarte(QString::fromLatin1(LECTEUR_VIRTUEL), raison))
        erreur(QStringLiteral("pcscd ne voit pas la carte virtuelle : ") + raison.trimmed());
}

// Returns the full paths of the absent files, or an empty string when all are there. main() asks
// before creating the poste, so an incomplete build is reported before anything is written or
// started.
QString simulateursManquants()
{
    QStringList manquants;
    for (const char* f : {"zerclw32.dll", "zerinw32.dll", "nkaw32.dll", "nkbw32.dll", "nkcw32.dll",
                          "serveur-acces-local", "libpcsc-simule.so"}) {
        if (!QFile::exists(PosteDeTravail::simulateur(QString::fromLatin1(f))))
            manquants << PosteDeTravail::simulateur(QString::fromLatin1(f));
    }
    return manquants.join(QStringLiteral(", "));
}

int serveurMiseAJour(const QString& repertoire)
{
    essaimaj::ServeurMaj serveur;
    // Nothing has been served yet; ending with 1 and no "PRET" line makes the parent report the
    // failure with this process's output.
    if (!serveur.isListening()) {
        erreur(QStringLiteral("écoute impossible : ") + serveur.errorString());
        return 1;
    }
    // The files are declared before the port is announced, so whoever waits for the line finds
    // them at the first request.
    serveur.sertRepertoire(repertoire);
    std::printf("PRET %u\n", static_cast<unsigned>(serveur.serverPort()));
    // Standard output is buffered when it is not a terminal, and exec() does not return while the
    // server runs: without the flush the parent would wait for a line stuck in the buffer.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // La trace des sondes (pcscd interrogé pour la carte) n'a rien à faire dans la sortie.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    // Defaults fixed at build time apply only where the caller has set nothing. They are put in
    // place before the first use of PosteDeTravail and are inherited by the processes started from
    // here.
    if (!qEnvironmentVariableIsSet("VESKOR_CONSTRUCTION"))
        qputenv("VESKOR_CONSTRUCTION", VESKOR_CONSTRUCTION_DEFAUT);
    if (!qEnvironmentVariableIsSet("VESKOR_SOURCES"))
        qputenv("VESKOR_SOURCES", VESKOR_SOURCES_DEFAUT);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--serveur-mise-a-jour"))
        return serveurMiseAJour(arguments.at(2));
    // A leading dash is refused so that a mistyped option is not taken for a directory to create.
    // Wrong usage returns 2, any later failure 1.
    if (arguments.size() != 2 || arguments.at(1).startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage : poste-demo <répertoire>\n");
        return 2;
    }
    const QString manquants = simulateursManquants();
    if (!manquants.isEmpty()) {
        erreur(manquants + QStringLiteral(" manque (construire d'abord : scripts/construire.sh)"));
        return 1;
    }
    PosteDeTravail poste(arguments.at(1), PosteDeTravail::Windows::Seven, true, QStringLiteral("demo"));
    const QDir racine(poste.racine());
    const QString arret = racine.filePath(QStringLiteral("arreter.sh"));
    // Le script d'arrêt d'abord : ce qui est lancé ici s'arrête même si la suite échoue.
    if (!poste.valide() || !poste.ecritScriptArret(arret)) {
        erreur(QStringLiteral("poste impossible à créer dans ") + arguments.at(1));
        return 1;
    }
    Assemblage assemblage(poste);
    assemblage.zerna();
    assemblage.mrq();
    assemblage.tessaro();
    assemblage.korvel();
    assemblage.navigateurs();
    // miseAJour() runs first, as an argument, because veskor.ini needs the port that the server
    // obtained; when the server did not start, the file gets port 9.
    assemblage.veskor(assemblage.miseAJour());
    assemblage.registre();
    assemblage.pcsc();
    // The environment file comes last, once pcsc() has fixed its variables, and the || skips it
    // when a defect was recorded. If writing it is what failed, the list is empty and only the
    // general message appears.
    if (!assemblage.defauts().isEmpty() ||
        !poste.ecritEnvironnement(racine.filePath(QStringLiteral("environnement.sh")))) {
        for (const QString& d : assemblage.defauts())
            erreur(d);
        erreur(QStringLiteral("poste incomplet ; ses serveurs sont arrêtés"));
        // execute() waits for the script to finish, so the servers started above have been dealt
        // with before the tool returns.
        QProcess::execute(QStringLiteral("bash"), {arret});
        return 1;
    }
    std::printf("Poste de démonstration prêt : %s\n", qPrintable(poste.racine()));
    return 0;
}
