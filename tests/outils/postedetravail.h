// Un poste de travail Windows construit pour un test, ou dans un répertoire qui reste pour la
// démonstration et les mesures : répertoire Windows, programmes, profils, TEMP, registre, arborescence
// sysfs, et les variables d'environnement qui les désignent (rendues à leur valeur d'avant à la
// destruction).
// Sous Linux, le poste d'un test est un répertoire temporaire et son registre un magasin .reg.
// Sous Windows (Wine), c'est le poste lui-même : sa racine est le lecteur du répertoire Windows, les
// fichiers vont dans les vrais répertoires Windows, système et des programmes, le registre est le
// vrai (vue 32 bits) ; tout ce que le poste y a ajouté est retiré, et chaque valeur qu'il a changée
// rendue, à sa destruction.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class PosteDeTravail {
public:
    enum class Windows { XP, Serveur2003, Vista, Seven, Serveur2008R2, Huit, HuitUn, Dix, Inconnu };

    // Sous Windows, le nombre de bits est celui du système (bits64() le dit), pas celui demandé.
    explicit PosteDeTravail(Windows windows = Windows::Seven, bool bits64 = false);
    // Un poste dans `racine` (créé au besoin), qui reste après l'objet ; l'utilisateur donne le
    // nom du profil.
    PosteDeTravail(const QString& racine, Windows windows, bool bits64, const QString& utilisateur);
    ~PosteDeTravail();
    PosteDeTravail(const PosteDeTravail&) = delete;
    PosteDeTravail& operator=(const PosteDeTravail&) = delete;

    bool valide() const { return !m_chemin.isEmpty(); }
    QString racine() const { return m_chemin; }
    Windows windows() const { return m_windows; }
    bool bits64() const { return m_bits64; }

    // Répertoires du poste (tous créés).
    QDir windowsDir() const;       // %WINDIR%
    QDir systeme() const;          // System32, ou SysWOW64 pour un Windows 64 bits depuis Vista
    QDir programmes() const;       // %ProgramFiles%
    QDir tousUtilisateurs() const; // %ALLUSERSPROFILE%
    QDir profil() const;           // %USERPROFILE%
    QDir localAppData() const;     // AppData\Local (Vista et après) ou Local Settings (XP)
    QDir applicationData() const;  // Local Settings\Application Data (XP), sinon localAppData()
    QDir temp() const;             // %TEMP%
    QString registre() const;      // le magasin .reg (VESKOR_REGISTRE)
    QString sysfs() const;         // racine sysfs (VESKOR_SYSFS)

    // Données partagées de la suite : <tous utilisateurs>\ombrelis (ou Application Data\ombrelis sous XP).
    QDir ombrelisCommun() const;
    QDir veskorCommun() const;   // ...\ombrelis\veskor
    QDir ombrelisLocal() const;  // <données d'application locales>\ombrelis
    QDir journauxVeskor() const; // ...\ombrelis\veskor\log
    // Crée les répertoires des données de veskor (commun, journaux, sauvegardes).
    void creeRepertoiresVeskor();
    // Écrit veskor.ini (contenu complet et valide par défaut) et la feuille de style du rapport.
    void ecritVeskorIni(const QString& contenu = QString());
    void installeFeuilleDeStyle();
    // `reglagesMaj` : lignes ajoutées à [MAJ] (par exemple "delaiVerification=1"), séparées par \r\n.
    static QString
    veskorIniParDefaut(const QString& urlMiseAJour = QStringLiteral("http://127.0.0.1:9/veskor"),
                       const QString& reglagesMaj = QString());

    // Fichiers : chemin relatif à la racine ou absolu ; les répertoires parents sont créés.
    QString ecrit(const QString& chemin, const QByteArray& contenu) const;
    QString creeRepertoire(const QString& chemin) const;
    QString copie(const QString& source, const QString& destination) const;

    // Registre : ajoute du texte .reg (sans en-tête) au magasin.
    void ajouteRegistre(const QString& texte) const;
    // Registre : remplace tout le magasin, version de Windows comprise, par ce texte (sans en-tête).
    void remplaceRegistre(const QString& texte) const;
    // Écrit un port série dans l'arborescence sysfs : ttyS0 (UART), ttyUSB0, ttyACM0...
    void ajoutePortSerie(const QString& tty, const QString& produitUsb = QString(),
                         bool uartPresent = true) const;
    // Retire tous les ports série ajoutés.
    void retirePortsSerie() const;

    // PC/SC : VESKOR_PCSC désigne le client de remplacement (simulateurs/pcsc), piloté par le
    // scénario VESKOR_PCSC_SCENARIO ; par défaut un lecteur sans carte.
    QString scenarioPCSC() const;
    void ecritScenarioPCSC(const QString& scenario) const;
    static QString scenarioPCSCParDefaut();

    // SoftHSM2 : un répertoire de jetons et sa configuration, désignée par SOFTHSM2_CONF ; rend le
    // fichier de configuration.
    QString configureSoftHSM2();

    // Environnement : fixe une variable pour la durée du poste (rendue à sa valeur d'avant à la
    // destruction) ; elle fait partie de l'environnement du poste.
    void fixeVariable(const char* variable, const QString& valeur);
    // Écrit l'environnement du poste dans un fichier à sourcer (export et unset).
    bool ecritEnvironnement(const QString& fichier) const;

    // Un fichier PE (DLL) avec une ressource VERSIONINFO, fabriqué par windres et ld ; sans
    // version quand `version` est vide.
    // Un fichier qu'un lecteur ne doit jamais lire en entier ni attendre : "gros" (le fichier
    // existant rendu creux à `taille` octets), "tube" (tube nommé sans écrivain), "zero" (lien
    // vers /dev/zero). Faux quand il n'a pas pu être fait.
    static bool fabriqueHostile(const QString& chemin, const QString& genre, qint64 taille = 0);
    // Sous Windows, le fichier est écrit directement (sans les outils de l'hôte).
    static bool fabriquePE(const QString& chemin, const QString& version);
    // Copie d'un fichier ELF avec une section .vs_version_info portant `version`.
    static bool fabriqueELF(const QString& source, const QString& chemin, const QString& version);
    // Chemin d'un stand-in construit (répertoire simulateurs de la construction).
    static QString simulateur(const QString& nom);
    static QString construction();
    static QString sources();
    // Chemin d'un programme de la construction, donné sans suffixe (« src/veskor-rapport ») : le
    // suffixe des exécutables du système est ajouté.
    static QString programmeConstruit(const QString& relatif);

    // Lance un processus dont l'exécutable s'appelle `nom` (une copie de sleep) ; il est arrêté à
    // la destruction du poste.
    QProcess* lanceProcessus(const QString& nom, int secondes = 300);
    // Le même, détaché : il tourne après le poste et le programme qui l'a lancé, jusqu'au script
    // d'arrêt. Faux s'il ne démarre pas.
    bool lanceProcessusDetache(const QString& nom);
    // Liste d'arrêt des processus détachés du poste (les siens et ceux des pairs qui y sont notés),
    // et le script qui les arrête.
    QString listeArret() const;
    bool ecritScriptArret(const QString& fichier) const;

    // Vrai quand le poste est le vrai système (Windows) : registre réel, pas de sysfs ni de /proc.
    static bool posteReel();
    // Ce qu'un test attend au plus un processus, un fichier ou une requête d'un pair avant d'y
    // renoncer : large, pour qu'une machine lente ou chargée (Wine sous qemu) ne fasse pas échouer
    // ce qui n'est qu'en retard.
    static constexpr int ATTENTE_MS = 30000;
    // Ce qu'un programme a écrit sur sa sortie, dans l'encodage et avec les fins de ligne du
    // système, en texte aux fins de ligne "\n".
    static QString texteConsole(const QByteArray& octets);
    // Vrai quand la bibliothèque `chemin` est chargée dans le processus courant.
    static bool bibliothequeChargee(const QString& chemin);

private:
    struct Systeme;
    struct SupprimeSysteme {
        void operator()(Systeme* systeme) const;
    };

    void construit(const QString& utilisateur);
    // Propre au système : avant la construction (état du poste à rendre), l'écriture du registre, et
    // à la destruction, le poste rendu tel qu'il était.
    void ouvreSysteme();
    void fermeSysteme();
    void ecritRegistre(const QString& texte, bool remplace) const;
    // Windows : le port série `tty` (ttyS0 pour COM1...) comme un périphérique de la classe Ports.
    void ajoutePeripheriquePort(const QString& tty, const QString& produitUsb) const;
    void fixe(const char* variable, const QString& valeur);
    void enleve(const char* variable);
    void retient(const char* variable);
    // Une copie, sous le nom `nom`, d'un programme qui attend (sleep, ou le dormeur de Windows).
    QString copieDormeur(const QString& nom);

    std::unique_ptr<QTemporaryDir> m_temporaire;
    QString m_chemin;
    Windows m_windows;
    bool m_bits64;
    // Variables du poste dans l'ordre où il les a touchées, leur valeur (nulle : enlevée) et celle
    // d'avant (nulle : absente).
    QList<QByteArray> m_variables;
    QMap<QByteArray, QByteArray> m_valeurs;
    QMap<QByteArray, QByteArray> m_anciennes;
    std::vector<std::unique_ptr<QProcess>> m_processus;
    int m_copiesSleep = 0;
    std::unique_ptr<Systeme, SupprimeSysteme> m_systeme;
};
