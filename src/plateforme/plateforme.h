// Couche système de Veskor : tout ce que le poste Windows fournit et que Linux n'a pas.
// C++17 sans Qt, chaînes UTF-8 à la frontière. Deux implémentations : posix/ et windows/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plateforme {

// ---------------------------------------------------------------- environnement

// Valeur d'une variable d'environnement, vide quand elle n'est pas définie.
// TEMP est privé à l'utilisateur : non définie, elle retombe sur XDG_RUNTIME_DIR, sinon sur
// ~/.cache/veskor/tmp créé en mode 0700 (jamais /tmp partagé). USERPROFILE retombe sur HOME.
std::string variable(const std::string& nom);

// Le nom du compte de l'utilisateur (GetUserNameW sous Windows ; ailleurs la variable USERNAME que
// le poste décrit, sinon le nom de connexion). Vide quand il ne se lit pas.
std::string nomCompte();
// Le nom de l'ordinateur (GetComputerNameW sous Windows ; ailleurs la variable COMPUTERNAME que le
// poste décrit, sinon le nom d'hôte). Vide quand il ne se lit pas.
std::string nomOrdinateur();

// Séparateur de chemin natif : '\\' sous Windows, '/' ailleurs.
char separateurNatif();

// Répertoire de l'exécutable en cours (sans séparateur final).
std::string repertoireApplication();

// À appeler au début du programme, avant tout autre fil : fixe le fuseau horaire du processus pour
// qu'une heure locale ne relise pas la configuration du système à chaque appel. Sous Linux, sans TZ
// défini, TZ devient ":/etc/localtime" (le même fuseau, lu une fois) ; un TZ défini par l'utilisateur
// est gardé. Sans effet sous Windows.
void fixeFuseauHoraire();

// ---------------------------------------------------------------- textes du système

// Le texte UTF-8 dans l'encodage 8 bits des fichiers texte du système : la page de code ANSI sous
// Windows, ISO-8859-1 ailleurs. Un caractère que l'encodage n'a pas devient '?'.
std::string versEncodageSysteme(const std::string& utf8);

// Fin de ligne des fichiers texte du système : "\r\n" sous Windows, "\n" ailleurs.
const char* finDeLigne();

// Écrit une ligne de texte UTF-8 (sans sa fin de ligne) sur la sortie standard, ou sur la sortie
// d'erreur quand `erreur` est vrai. Sous Windows, une console reçoit le texte en UTF-16 (il s'y lit
// quelle que soit sa page de code) ; une sortie redirigée, dans la page de code ANSI. Ailleurs, le
// texte part en UTF-8, tel quel.
void ecritLigneConsole(bool erreur, const std::string& utf8);

// ---------------------------------------------------------------- fichiers

// Un fichier ordinaire ouvert en lecture seule. Un périphérique (/dev/zero, NUL, COM1), un tube, une
// socket ou un répertoire n'est jamais lu : il est reconnu avant d'être ouvert, ou ouvert sans
// attendre (un tube sans écrivain ne bloque pas) puis refusé.
class FichierLu {
public:
    enum class Ouverture { Ouvert, Absent, PasOrdinaire, Illisible };

    FichierLu() = default;
    ~FichierLu();
    FichierLu(const FichierLu&) = delete;
    FichierLu& operator=(const FichierLu&) = delete;

    Ouverture ouvre(const std::string& chemin);
    void ferme();
    // Taille à l'ouverture (0 pour un fichier dont le système ne dit pas la taille, comme /proc).
    std::uint64_t taille() const { return taille_; }
    // Au plus `n` octets à partir de `position`, moins à la fin du fichier. Faux sur une erreur.
    bool lit(std::uint64_t position, std::size_t n, std::vector<std::uint8_t>& octets);
    // Raison du dernier échec (ouverture ou lecture).
    const std::string& erreur() const { return erreur_; }

private:
    std::intptr_t poignee_ = -1;
    std::uint64_t taille_ = 0;
    std::string erreur_;
};

enum class LectureFichier { Lu, Absent, PasOrdinaire, TropGrand, Illisible };

// Tout un fichier ordinaire d'au plus `tailleMax` octets, lu jusqu'à sa fin (même quand le système
// ne dit pas sa taille). Au-delà : TropGrand, sans avoir lu plus de `tailleMax` + 1 octets.
LectureFichier litFichierOrdinaire(const std::string& chemin, std::uint64_t tailleMax,
                                   std::vector<std::uint8_t>& octets, std::string& erreur);

// ---------------------------------------------------------------- registre

// Racines : "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS".
// Les noms de clés et de valeurs se comparent sans tenir compte de la casse ; la valeur sans
// nom est listée et lue sous le nom "Default". Les valeurs sont rendues en texte : chaînes telles
// quelles (REG_EXPAND_SZ non développée), DWORD et QWORD en décimal non signé, REG_MULTI_SZ
// jointe par des sauts de ligne, binaire en octets hexadécimaux séparés par des blancs.
bool registreLitValeur(const std::string& racine, const std::string& cle, const std::string& nom,
                       std::string& valeur);
bool registreContientValeur(const std::string& racine, const std::string& cle, const std::string& nom);
std::vector<std::string> registreSousCles(const std::string& racine, const std::string& cle);
std::vector<std::string> registreNomsValeurs(const std::string& racine, const std::string& cle);
// Écrit une valeur texte (REG_SZ), en créant la clé. Faux quand l'écriture a échoué.
bool registreEcritValeur(const std::string& racine, const std::string& cle, const std::string& nom,
                         const std::string& valeur);

// Le registre a-t-il pu être lu ? Sous Windows, toujours. Ailleurs, le magasin .reg : absent, c'est
// un registre vide ; présent mais vide, qui n'est pas un fichier ordinaire, trop gros, illisible, qui
// n'est pas un fichier .reg ou dont des clés dépassent la profondeur permise, il ne l'est pas (ce
// qui a pu en être lu sert quand même) et `raison` dit pourquoi.
struct EtatRegistre {
    bool lisible = true;
    std::string magasin; // chemin du magasin ; vide sous Windows
    std::string raison;
};
EtatRegistre etatRegistre();

// ---------------------------------------------------------------- version du système

struct VersionSysteme {
    unsigned majeur = 0; // 0 : version inconnue
    unsigned mineur = 0;
    unsigned typeProduit = 1; // 1 poste de travail, 2 contrôleur de domaine, 3 serveur
    std::string servicePack;  // szCSDVersion, UTF-8
    bool serveurR2 = false;   // GetSystemMetrics(SM_SERVERR2) non nul
    bool windowsCE = false;   // dwPlatformId == VER_PLATFORM_WIN32_CE
};

VersionSysteme versionSysteme();

// Vrai quand le registre est un magasin .reg qui décrit un poste (POSIX) ; faux quand c'est le registre
// du système lui-même (Windows). Un magasin qui ne décrit aucun Windows laisse alors les sondes décrire
// la machine elle-même.
bool registreEstUnMagasin();

// Noyau de la machine elle-même (uname) : version et nom de machine (x86_64, aarch64...) ; vides
// sous Windows, dont le système se lit dans le registre.
struct NoyauHote {
    std::string version;
    std::string machine;
};
NoyauHote noyauHote();

// Windows Vista ou plus récent : version majeure au-dessus de 5. Sous POSIX, quand la version est
// inconnue (registre vide ou illisible), le profil de l'utilisateur le dit : AppData n'existe que
// depuis Vista.
bool systemeVistaOuPlus();

// ---------------------------------------------------------------- processus

struct ProcessusActif {
    std::uint32_t id = 0;
    std::string executable; // nom de fichier de l'exécutable, sans répertoire
};

// Instantané des processus. Faux quand il n'a pas pu être pris.
bool instantaneProcessus(std::vector<ProcessusActif>& liste);

std::uint32_t idProcessusCourant();

// Le nom d'exécutable correspond à la clé quand, en majuscules, il la contient.
bool executableCorrespond(const std::string& executable, const std::string& cle);

// Arrête le processus `id` : demande de fin (WM_QUIT / SIGTERM), attente d'au plus `attenteMs`,
// puis fin forcée. Ne touche jamais au processus courant et vérifie juste avant chaque signal que
// l'exécutable de `id` correspond toujours à `cle`. Vrai quand le processus a pris fin.
bool arreteProcessus(std::uint32_t id, const std::string& cle, int attenteMs = 2000);

// ---------------------------------------------------------------- processus de sonde

// Dans le processus de sonde, au démarrage : il devient le chef de son propre groupe de processus
// (POSIX), pour être arrêté avec tout ce qu'une bibliothèque y aurait lancé ; sous Windows, aucune
// boîte de dialogue d'erreur (plantage, abort) ne vient bloquer sa fin.
void prepareProcessusSonde();

// Les canaux du protocole de la sonde : l'entrée et la sortie standard d'origine, mises de côté sur
// de nouveaux descripteurs en mode binaire ; les descripteurs 0 et 1 sont ensuite rebranchés (entrée
// vide, sortie vers la sortie d'erreur), pour qu'une bibliothèque qui lit ou écrit la console ne
// touche jamais au protocole. -1 quand un canal n'a pas pu être mis de côté.
struct CanauxSonde {
    int entree = -1;
    int sortie = -1;
};
CanauxSonde metCanauxDeCote();
// Lit au plus `taille` octets (reprend après une interruption) : le nombre lu, 0 à la fin, -1 en erreur.
long litCanal(int canal, void* tampon, std::size_t taille);
// Écrit tous les octets ; faux en erreur.
bool ecritCanal(int canal, const void* donnees, std::size_t taille);

// Le processus de sonde, vu du programme : lancé avec son entrée et sa sortie standard sur des tubes
// et sa sortie d'erreur vers le néant ; arrêté avec tous les processus qu'il aurait lancés (sous
// POSIX le groupe dont il est chef dès son lancement, sous Windows un objet tâche qui arrête aussi ce
// qui y reste à sa destruction). Sous POSIX, posix_spawn : le lancer ne copie rien du programme, si
// gros soit-il. Utilisable depuis n'importe quel fil, un seul à la fois.
class ProcessusSonde {
public:
    ProcessusSonde();
    // Ferme son entrée (la sonde finit alors d'elle-même), attend sa fin au plus 2 s, sinon l'arrête.
    ~ProcessusSonde();
    ProcessusSonde(const ProcessusSonde&) = delete;
    ProcessusSonde& operator=(const ProcessusSonde&) = delete;

    // `programme` : chemin absolu, lancé sans argument. Faux (et `erreur`) quand il ne démarre pas.
    bool lance(const std::string& programme, std::string& erreur);
    std::uint32_t id() const;
    // Écrit tous les octets sur son entrée ; faux quand elle est fermée (jamais de SIGPIPE).
    bool ecrit(const void* donnees, std::size_t taille);
    // Lit sa sortie, en attendant au plus `attenteMs` : le nombre d'octets lus, 0 à la fin de sa
    // sortie, -1 quand rien n'est venu dans le délai, -2 en erreur.
    long lit(void* tampon, std::size_t taille, int attenteMs);
    void fermeEntree();

    struct Fin {
        // Arrêt brutal : signal (POSIX), exception non traitée (code 0xC0000000 et au-delà, Windows).
        bool plantage = false;
        int code = 0; // code de sortie, numéro du signal ou code de l'exception
    };
    // Attend sa fin au plus `attenteMs` ; vrai quand il a fini, avec ce qu'il est devenu.
    bool attendFin(int attenteMs, Fin& fin);
    // Fin forcée du processus et de tous ceux qu'il a lancés ; attend qu'il soit fini.
    void arrete();

private:
    struct Etat;
    Etat* etat_;
};

// ---------------------------------------------------------------- ressource de version

struct VersionFixe {
    std::uint32_t fichierMS = 0; // dwFileVersionMS
    std::uint32_t fichierLS = 0;
    std::uint32_t produitMS = 0;
    std::uint32_t produitLS = 0;
};

// VS_FIXEDFILEINFO du fichier (ressource VERSIONINFO d'un PE, ou section ELF .vs_version_info).
std::optional<VersionFixe> versionFichier(const std::string& chemin);

// Lecteurs purs (sans confiance dans aucune taille ni aucun décalage).
std::optional<VersionFixe> versionDepuisImage(const std::uint8_t* donnees, std::size_t taille);
std::optional<VersionFixe> versionDepuisBloc(const std::uint8_t* donnees, std::size_t taille);

// ---------------------------------------------------------------- bibliothèques

// Recherche d'une bibliothèque par nom nu, dans l'ordre de Windows sans le répertoire courant :
// répertoire de l'application, répertoire système (System32 ou SysWOW64 du poste), répertoire
// Windows, PATH (entrées absolues seulement). Chemin absolu trouvé, ou vide.
std::string chercheBibliotheque(const std::string& nom);

class Bibliotheque {
public:
    Bibliotheque() = default;
    ~Bibliotheque();
    Bibliotheque(const Bibliotheque&) = delete;
    Bibliotheque& operator=(const Bibliotheque&) = delete;

    // Un nom sans séparateur passe par chercheBibliotheque ; un chemin est chargé tel quel.
    // Dans tous les cas la bibliothèque est chargée par son chemin absolu.
    bool charge(const std::string& nomOuChemin);
    // Charge une bibliothèque du système par le chargeur natif (libpcsclite.so.1, winscard.dll).
    bool chargeSysteme(const std::string& nom);
    void* symbole(const char* nom) const;
    void decharge();
    bool chargee() const { return poignee_ != nullptr; }
    const std::string& chemin() const { return chemin_; }
    const std::string& erreur() const { return erreur_; }

private:
    void* poignee_ = nullptr;
    std::string chemin_;
    std::string erreur_;
};

// ---------------------------------------------------------------- ports série (classe Ports)

// Propriétés lues d'un périphérique, comme SetupDiGetDeviceRegistryPropertyW les rend (UTF-16LE).
enum class ProprietePeripherique { Service = 4, NomConvivial = 12 };

constexpr unsigned long ERREUR_PLUS_D_ELEMENT = 259;     // ERROR_NO_MORE_ITEMS
constexpr unsigned long ERREUR_TAMPON_INSUFFISANT = 122; // ERROR_INSUFFICIENT_BUFFER

class PeripheriquesPorts {
public:
    PeripheriquesPorts();
    ~PeripheriquesPorts();
    PeripheriquesPorts(const PeripheriquesPorts&) = delete;
    PeripheriquesPorts& operator=(const PeripheriquesPorts&) = delete;

    // Ensemble des périphériques présents de la classe Ports. Faux : erreur() donne le code.
    bool ouvre();
    // Vrai tant qu'un périphérique existe à cet indice ; sinon erreur() donne la raison
    // (ERREUR_PLUS_D_ELEMENT à la fin normale).
    bool existe(unsigned index);
    // Lecture à tampon croissant. Faux quand aucun tampon n'a pu être obtenu ; erreur() le dit.
    bool propriete(unsigned index, ProprietePeripherique p, std::vector<std::uint8_t>& octets);
    unsigned long erreur() const { return erreur_; }

    struct Donnees;

private:
    Donnees* d_ = nullptr;
    unsigned long erreur_ = 0;
};

// ---------------------------------------------------------------- PC/SC

// Gestionnaire de ressources de cartes à puce : winscard.dll (fonctions A) sous Windows,
// libpcsclite.so.1 ailleurs (VESKOR_PCSC peut nommer une autre bibliothèque).
class CartesPCSC {
public:
    CartesPCSC() = default;
    ~CartesPCSC();
    CartesPCSC(const CartesPCSC&) = delete;
    CartesPCSC& operator=(const CartesPCSC&) = delete;

    static std::string nomBibliotheque();

    // Charge la bibliothèque et résout, dans l'ordre, SCardEstablishContext, SCardReleaseContext,
    // SCardListReaders, SCardGetStatusChange. Rend 0 quand tout est trouvé, sinon le rang (1 à 4)
    // de la première fonction manquante.
    int charge();
    void decharge();

    std::uint32_t etablitContexte(std::uint64_t& contexte);
    std::uint32_t libereContexte(std::uint64_t contexte);
    // tampon nul : longueur nécessaire. La longueur rendue ne dépasse jamais celle donnée.
    std::uint32_t listeLecteurs(std::uint64_t contexte, char* tampon, std::uint32_t& longueur);
    // Une structure d'état, état courant 0, délai 0. L'état d'événement est réduit à ses 16 bits bas.
    std::uint32_t etatLecteur(std::uint64_t contexte, const char* lecteur, std::uint32_t& etatEvenement,
                              std::vector<std::uint8_t>& atr);

private:
    // Noms exportés des quatre fonctions, dans l'ordre de charge() (avec le suffixe A sous Windows).
    static const char* const NOMS_FONCTIONS[4];

    Bibliotheque bibliotheque_;
    void* fonctions_[4] = {nullptr, nullptr, nullptr, nullptr};
};

// ---------------------------------------------------------------- installeur et signature

// Chemin de Windows Installer : msiexec.exe du système sous Windows ; sous POSIX le msiexec
// trouvé dans PATH, ou vide quand il n'y en a pas.
std::string programmeInstalleur();

// Lance un programme détaché, arguments passés séparément (jamais relus par un interpréteur).
bool lanceDetache(const std::string& programme, const std::vector<std::string>& arguments,
                  std::string& erreur);

// Vérifie la signature Authenticode du fichier (WinVerifyTrust sous Windows ; osslsigncode verify
// contre le fichier d'autorités `fichierAC` ailleurs). Vrai quand la signature est valide.
bool verifieSignature(const std::string& fichier, const std::string& fichierAC, std::string& detail);

} // namespace plateforme
