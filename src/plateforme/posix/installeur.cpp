// Installeur et signature sous POSIX : msiexec trouvé dans PATH, osslsigncode pour Authenticode.
// Aucun interpréteur de commandes : les programmes sont exécutés directement, arguments séparés.
#include "interne.h"
#include "plateforme.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plateforme {

namespace {

// Attente maximale de osslsigncode : au-delà, il est arrêté et la signature refusée.
constexpr auto ATTENTE_VERIFICATION = std::chrono::seconds(120);
// Ce qui est gardé de la sortie de osslsigncode pour expliquer un refus.
constexpr std::size_t SORTIE_MAX = 64 * 1024;

bool executable(const std::string& chemin)
{
    struct stat st {};
    // The type test is needed because directories usually carry the execute bit too and would pass
    // access.
    return stat(chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(chemin.c_str(), X_OK) == 0;
}

// Un nom nu cherché dans les entrées absolues de PATH, jamais dans le répertoire courant.
std::string cherchePath(const std::string& nom)
{
    for (const auto& r : repertoiresPath()) {
        const std::string c = r + "/" + nom;
        if (executable(c))
            return c;
    }
    return std::string();
}

// Tableau argv prêt pour execve : tout est alloué avant fork, l'enfant n'alloue rien.
class Argv {
public:
    // The pointers are taken only once all strings are in place, since growing chaines_ later
    // could move them. The object must outlive the launch, and a copy would still point into the
    // strings of the source object.
    Argv(const std::string& programme, const std::vector<std::string>& arguments)
    {
        chaines_.reserve(arguments.size() + 1);
        chaines_.push_back(programme);
        chaines_.insert(chaines_.end(), arguments.begin(), arguments.end());
        for (auto& s : chaines_)
            pointeurs_.push_back(s.data());
        pointeurs_.push_back(nullptr);
    }
    char* const* donnees() { return pointeurs_.data(); }

private:
    std::vector<std::string> chaines_;
    std::vector<char*> pointeurs_;
};

std::string texteErreur(int code)
{
    return std::strerror(code);
}

// Dans l'enfant seulement : appels sûrs après fork d'un programme à plusieurs fils.
[[noreturn]] void echecEnfant(int tube, int code)
{
    // ecritCanal n'appelle que write : sûr après fork.
    ecritCanal(tube, &code, sizeof code);
    _exit(127);
}

// Le petit-fils : signaux par défaut, entrées et sorties sur /dev/null, aucun autre descripteur
// transmis, puis le programme lui-même.
[[noreturn]] void executePetitFils(const char* chemin, char* const* argv, char* const* envp, int nul,
                                   int tube, int descripteurMax)
{
    struct sigaction defaut {};
    defaut.sa_handler = SIG_DFL;
    sigemptyset(&defaut.sa_mask);
    // Signals are still blocked here, inherited from lanceDetache. Default actions are restored
    // before the mask is emptied, so a pending signal cannot run one of the parent's handlers.
    // SIGKILL and SIGSTOP cannot be changed and are skipped.
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP)
            sigaction(s, &defaut, nullptr);
    }
    sigset_t vide;
    sigemptyset(&vide);
    sigprocmask(SIG_SETMASK, &vide, nullptr);
    for (int fd = 0; fd <= 2; ++fd) {
        if (dup2(nul, fd) < 0)
            echecEnfant(tube, errno);
    }
    bool fermes = false;
#ifdef CLOSE_RANGE_CLOEXEC
    // Descriptors are marked rather than closed, so the pipe stays usable to report a failed
    // execve and closes by itself on success. If the call is unavailable or fails, the loop below
    // marks them one by one.
    fermes = close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0;
#endif
    if (!fermes) {
        for (int fd = 3; fd < descripteurMax; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    execve(chemin, argv, envp);
    // Reached only when execve fails, as a successful call does not return.
    echecEnfant(tube, errno);
}

// Gives the exclusive upper bound of the descriptor loop in executePetitFils. The cap of 1 << 20,
// or 1048576, keeps that loop bounded when the limit is huge; an unreadable or infinite limit
// gives 65536.
int descripteurMaximal()
{
    struct rlimit limite {};
    if (getrlimit(RLIMIT_NOFILE, &limite) != 0 || limite.rlim_cur == RLIM_INFINITY)
        return 65536;
    return static_cast<int>(std::min<rlim_t>(limite.rlim_cur, 1 << 20));
}

// Les lignes de la sortie de osslsigncode qui disent pourquoi la signature est refusée.
std::string raisonRefus(const std::string& sortie)
{
    // These must stay in lower case, because they are searched for in a lowercased copy of each
    // line; the line itself is reported with its original case.
    static const char* const indices[] = {"no signature",  "mismatch", "error:", "unable",
                                          "not supported", "corrupt",  "invalid"};
    std::string raisons;
    std::size_t debut = 0;
    while (debut < sortie.size()) {
        std::size_t fin = sortie.find('\n', debut);
        if (fin == std::string::npos)
            fin = sortie.size();
        std::string ligne = sortie.substr(debut, fin - debut);
        debut = fin + 1;
        const auto premier = ligne.find_first_not_of(" \t\r");
        if (premier == std::string::npos)
            continue;
        ligne = ligne.substr(premier, ligne.find_last_not_of(" \t\r") - premier + 1);
        std::string minuscules = ligne;
        std::transform(minuscules.begin(), minuscules.end(), minuscules.begin(),
                       [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        for (const char* indice : indices) {
            if (minuscules.find(indice) != std::string::npos) {
                // A line already contained in the collected text is not repeated, even if it is
                // only part of a longer one.
                if (raisons.find(ligne) == std::string::npos)
                    raisons += (raisons.empty() ? "" : " ; ") + ligne;
                break;
            }
        }
        // Tested after the line is added, so the result may exceed 400 characters by the end of
        // the last line kept.
        if (raisons.size() > 400)
            break;
    }
    return raisons;
}

} // namespace

std::string programmeInstalleur()
{
    return cherchePath("msiexec");
}

// Starts a program without waiting for it to finish, yet reports whether execve succeeded. The
// parent prepares arguments, environment and descriptors, forks twice, then waits on a pipe: an
// errno means failure, end of file with no data means the launch went through.
bool lanceDetache(const std::string& programme, const std::vector<std::string>& arguments,
                  std::string& erreur)
{
    erreur.clear();
    if (programme.empty()) {
        erreur = "aucun programme à lancer";
        return false;
    }
    std::string chemin = programme;
    // Only a bare name is searched for; a name containing a slash is used as given, so a relative
    // path is resolved from the current directory.
    if (programme.find('/') == std::string::npos)
        chemin = cherchePath(programme);
    if (chemin.empty() || !executable(chemin)) {
        erreur = programme + " : programme introuvable";
        return false;
    }
    Argv argv(chemin, arguments);
    char* const* envp = environ;
    const int descripteurMax = descripteurMaximal();

    const int nul = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nul < 0) {
        erreur = "/dev/null : " + texteErreur(errno);
        return false;
    }
    // Le tube se ferme de lui-même à l'exec réussi ; un échec y écrit son errno.
    int tube[2];
    if (pipe2(tube, O_CLOEXEC) != 0) {
        erreur = texteErreur(errno);
        close(nul);
        return false;
    }
    // Aucun gestionnaire de signal du programme ne doit s'exécuter dans les enfants.
    sigset_t tous, precedents;
    sigfillset(&tous);
    // The children inherit the full block; only the parent restores its former mask, right after
    // the fork.
    pthread_sigmask(SIG_BLOCK, &tous, &precedents);
    const pid_t fils = fork();
    if (fils == 0) {
        // Double fork : le petit-fils, dans sa propre session, est rattaché à init et survit à la
        // fin du programme.
        close(tube[0]);
        setsid();
        const pid_t petitFils = fork();
        if (petitFils < 0)
            echecEnfant(tube[1], errno);
        if (petitFils == 0)
            executePetitFils(chemin.c_str(), argv.donnees(), envp, nul, tube[1], descripteurMax);
        // The intermediate process leaves at once, which orphans the grandchild and keeps the
        // waitpid below short. _exit avoids running the parent's exit handlers and flushing its
        // buffers a second time.
        _exit(0);
    }
    // Saved now because the calls that follow may overwrite errno before the message is built.
    const int erreurFork = errno;
    pthread_sigmask(SIG_SETMASK, &precedents, nullptr);
    // The parent must drop its write end before reading, otherwise the read below would never see
    // the end of the pipe.
    close(tube[1]);
    close(nul);
    if (fils < 0) {
        close(tube[0]);
        erreur = programme + " : fork, " + texteErreur(erreurFork);
        return false;
    }
    int code = 0;
    std::size_t lus = 0;
    while (lus < sizeof code) {
        const ssize_t n = read(tube[0], reinterpret_cast<char*>(&code) + lus, sizeof code - lus);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        lus += static_cast<std::size_t>(n);
    }
    close(tube[0]);
    int statut = 0;
    // The intermediate process is collected so that it does not remain a zombie; its status is not
    // used, since the pipe carries the outcome.
    while (waitpid(fils, &statut, 0) < 0 && errno == EINTR) {
    }
    if (lus == sizeof code) {
        erreur = programme + " : " + texteErreur(code);
        return false;
    }
    // A partial int means the writer stopped midway, so neither success nor a usable errno can be
    // deduced.
    if (lus != 0) {
        erreur = programme + " : lancement interrompu";
        return false;
    }
    return true;
}

// Accepts a signature only when osslsigncode exits with code 0. The files are checked beforehand
// to give a precise reason; the tool's output only enriches detail after a refusal and never
// decides the result. On success detail stays empty.
bool verifieSignature(const std::string& fichier, const std::string& fichierAC, std::string& detail)
{
    detail.clear();
    if (fichierAC.empty()) {
        detail = "aucun fichier d'autorités de certification";
        return false;
    }
    struct stat st {};
    if (stat(fichierAC.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        detail = fichierAC + " : fichier d'autorités de certification absent";
        return false;
    }
    if (stat(fichier.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        detail = fichier + " : fichier absent";
        return false;
    }
    const std::string outil = cherchePath("osslsigncode");
    if (outil.empty()) {
        detail = "osslsigncode introuvable";
        return false;
    }
    Argv argv(outil, {"verify", "-CAfile", fichierAC, "-in", fichier});

    int tube[2];
    if (pipe2(tube, O_CLOEXEC) != 0) {
        detail = texteErreur(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard output and error share one pipe, so messages from both are collected together. The
    // duplicated descriptors survive the exec, whereas the original pipe ends are close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, tube[1], 1);
    posix_spawn_file_actions_adddup2(&actions, tube[1], 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, outil.c_str(), &actions, nullptr, argv.donnees(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(tube[1]);
    // posix_spawn returns its error code directly instead of setting errno, hence rc in the
    // message.
    if (rc != 0) {
        close(tube[0]);
        detail = "osslsigncode : " + texteErreur(rc);
        return false;
    }

    std::string sortie;
    bool horsDelai = false;
    const auto limite = std::chrono::steady_clock::now() + ATTENTE_VERIFICATION;
    for (;;) {
        // The remaining time is recomputed at each turn from a steady clock, so interrupted calls
        // and adjustments of the system time do not extend the limit. Less than one millisecond
        // rounds down to 0 and counts as expired.
        const auto reste =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now())
                .count();
        if (reste <= 0) {
            horsDelai = true;
            break;
        }
        pollfd p{tube[0], POLLIN, 0};
        // Each wait lasts at most one second: with 120000 ms left it asks for 1000, with 300 left
        // it asks for 300. A wait without data just goes round again.
        const int n = poll(&p, 1, static_cast<int>(std::min<long long>(reste, 1000)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        if (n == 0)
            continue;
        char tampon[4096];
        const ssize_t lus = read(tube[0], tampon, sizeof tampon);
        if (lus < 0 && errno == EINTR)
            continue;
        if (lus <= 0)
            break;
        // Reading continues once the cap is reached, because a full pipe would block the tool; the
        // surplus is discarded. The test precedes the append, so 65535 bytes kept plus a block of
        // 4096 gives 69631 at most.
        if (sortie.size() < SORTIE_MAX)
            sortie.append(tampon, static_cast<std::size_t>(lus));
    }
    close(tube[0]);
    // The kill must come before waitpid, which has no time limit of its own. The wait is still
    // needed afterwards to collect the process.
    if (horsDelai)
        kill(pid, SIGKILL);
    int statut = 0;
    while (waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
    if (horsDelai) {
        detail = "osslsigncode ne répond pas";
        return false;
    }
    if (WIFEXITED(statut) && WEXITSTATUS(statut) == 0)
        return true;
    detail = WIFEXITED(statut)
                 ? "signature refusée par osslsigncode (code " + std::to_string(WEXITSTATUS(statut)) + ")"
                 : "osslsigncode interrompu (signal " + std::to_string(WTERMSIG(statut)) + ")";
    const std::string raisons = raisonRefus(sortie);
    if (!raisons.empty())
        detail += " : " + raisons;
    return false;
}

} // namespace plateforme
