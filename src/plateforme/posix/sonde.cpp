/*
 * Starts a helper process and exchanges bytes with it through two pipes tied to its standard input
 * and output. The free functions at the top act on the calling process and on raw descriptors;
 * ProcessusSonde holds the launching side. After lance, ecrit and lit carry the data, fermeEntree
 * signals the end of input, and attendFin or arrete collects the exit status. These methods share
 * Etat, whose `fini` flag stops signals from being sent to a process identifier the system may
 * have reused.
 */
#include "plateforme.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plateforme {

// Makes the caller the leader of its own group, as lance already asks at launch, so that a signal
// sent to the group reaches its descendants too.
void prepareProcessusSonde()
{
    setpgid(0, 0);
}

// Copies the two channels to descriptors 3 and above, then points 0 at /dev/null and 1 at the
// error output. Text that a library prints therefore cannot mix with the data. The copies must
// come first, since the dup2 calls overwrite 0 and 1, and they are close-on-exec so that launched
// programs do not inherit them.
CanauxSonde metCanauxDeCote()
{
    CanauxSonde c;
    c.entree = fcntl(0, F_DUPFD_CLOEXEC, 3);
    c.sortie = fcntl(1, F_DUPFD_CLOEXEC, 3);
    const int vide = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (vide >= 0) {
        dup2(vide, 0);
        close(vide);
    }
    dup2(2, 1);
    return c;
}

// Returns the bytes read, 0 at the end of the stream or -1 on error. Only an interruption by a
// signal is retried.
long litCanal(int canal, void* tampon, std::size_t taille)
{
    for (;;) {
        const ssize_t n = read(canal, tampon, taille);
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

// A pipe may take part of a block, so the loop advances until the rest is gone. On false, some
// bytes may already have been sent. A size of zero succeeds without touching the channel.
bool ecritCanal(int canal, const void* donnees, std::size_t taille)
{
    const auto* octets = static_cast<const char*>(donnees);
    while (taille > 0) {
        const ssize_t n = write(canal, octets, taille);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        octets += n;
        taille -= static_cast<std::size_t>(n);
    }
    return true;
}

// ---------------------------------------------------------------- côté programme

struct ProcessusSonde::Etat {
    // Zero means not launched. The value is kept after the end, so one object launches at most one
    // process.
    pid_t pid = 0;
    bool fini = false; // attendu (waitpid) : son identifiant ne lui appartient plus
    int entree = -1;   // son entrée standard, côté programme
    int sortie = -1;   // sa sortie standard, côté programme
    Fin fin;
};

namespace {

void fermeDescripteur(int& d)
{
    if (d >= 0)
        close(d);
    // Resetting to -1 makes a second call do nothing, so a reused descriptor number is not closed
    // by mistake.
    d = -1;
}

std::int64_t maintenantMs()
{
    // The monotonic clock keeps deadlines unaffected when the system time is changed.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

ProcessusSonde::ProcessusSonde() : etat_(new Etat) {}

ProcessusSonde::~ProcessusSonde()
{
    if (etat_->pid > 0 && !etat_->fini) {
        // Closing the input first lets a helper that reads to the end of its input finish by
        // itself. It has two seconds before it is killed.
        fermeEntree();
        Fin fin;
        if (!attendFin(2000, fin))
            arrete();
    }
    fermeDescripteur(etat_->entree);
    fermeDescripteur(etat_->sortie);
    delete etat_;
}

bool ProcessusSonde::lance(const std::string& programme, std::string& erreur)
{
    if (etat_->pid > 0) {
        erreur = "déjà lancé";
        return false;
    }
    int entree[2] = {-1, -1};
    int sortie[2] = {-1, -1};
    // Close-on-exec matters for the program's ends: if the child kept the write end of its own
    // input, it would never see that input end. dup2 leaves descriptors 0 and 1 open across the
    // exec.
    if (pipe2(entree, O_CLOEXEC) != 0 || pipe2(sortie, O_CLOEXEC) != 0) {
        erreur = std::string("pipe2 : ") + std::strerror(errno);
        // The initial -1 values show which descriptors were opened when the second pipe2 fails.
        // The message is built first because close may change errno.
        for (int d : {entree[0], entree[1], sortie[0], sortie[1]}) {
            if (d >= 0)
                close(d);
        }
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, entree[0], 0);
    posix_spawn_file_actions_adddup2(&actions, sortie[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributs;
    posix_spawnattr_init(&attributs);
    // Chef de son propre groupe dès le départ ; ni masque ni signal ignoré hérités du programme.
    posix_spawnattr_setpgroup(&attributs, 0);
    sigset_t aucun, defaut;
    sigemptyset(&aucun);
    sigemptyset(&defaut);
    // An ignored signal stays ignored across exec, so these are explicitly put back to their
    // default action.
    sigaddset(&defaut, SIGPIPE);
    sigaddset(&defaut, SIGINT);
    sigaddset(&defaut, SIGTERM);
    posix_spawnattr_setsigmask(&attributs, &aucun);
    posix_spawnattr_setsigdefault(&attributs, &defaut);
    posix_spawnattr_setflags(&attributs,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string nom = programme;
    char* argv[] = {nom.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, programme.c_str(), &actions, &attributs, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributs);
    // The child's ends must be closed here. While sortie[1] stayed open, lit would never see the
    // end of the stream, and while entree[0] stayed open, a write to a finished helper would not
    // fail.
    close(entree[0]);
    close(sortie[1]);
    // posix_spawn returns its error code directly, hence strerror(rc) and not errno.
    if (rc != 0) {
        close(entree[1]);
        close(sortie[0]);
        erreur = programme + " : " + std::strerror(rc);
        return false;
    }
    etat_->pid = pid;
    etat_->fini = false;
    etat_->entree = entree[1];
    etat_->sortie = sortie[0];
    return true;
}

std::uint32_t ProcessusSonde::id() const
{
    return static_cast<std::uint32_t>(etat_->pid);
}

bool ProcessusSonde::ecrit(const void* donnees, std::size_t taille)
{
    if (etat_->entree < 0)
        return false;
    // Une sonde finie ferme le tube : EPIPE plutôt que SIGPIPE, qui arrêterait le programme. Le
    // signal, bloqué dans ce fil le temps de l'écriture, est retiré s'il est venu d'elle.
    sigset_t pipe, precedent, enAttente;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &precedent);
    sigpending(&enAttente);
    // A SIGPIPE already pending before the write comes from elsewhere and must be left for its
    // owner.
    const bool dejaEnAttente = sigismember(&enAttente, SIGPIPE) == 1;
    const bool ecrit = ecritCanal(etat_->entree, donnees, taille);
    if (!ecrit && errno == EPIPE && !dejaEnAttente) {
        // With a zero timeout the pending signal is taken without waiting. This must precede
        // restoring the mask, which would deliver it.
        const timespec zero{};
        while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &precedent, nullptr);
    return ecrit;
}

// Returns the number of bytes read, 0 when the helper has closed its output, -1 when the time runs
// out and -2 on error or without a channel. One read is made, so fewer bytes than `taille` may
// arrive.
long ProcessusSonde::lit(void* tampon, std::size_t taille, int attenteMs)
{
    if (etat_->sortie < 0)
        return -2;
    const std::int64_t echeance = maintenantMs() + (attenteMs > 0 ? attenteMs : 0);
    for (;;) {
        pollfd p{etat_->sortie, POLLIN, 0};
        // Recomputed on each turn, so interruptions by signals do not extend the total wait.
        const std::int64_t reste = echeance - maintenantMs();
        const int n = poll(&p, 1, static_cast<int>(reste > 0 ? reste : 0));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -2;
        if (n == 0)
            return -1;
        const long lus = litCanal(etat_->sortie, tampon, taille);
        return lus < 0 ? -2 : lus;
    }
}

void ProcessusSonde::fermeEntree()
{
    fermeDescripteur(etat_->entree);
}

// Checks without blocking, about every millisecond, until the deadline; a wait of zero still
// checks once. The status is stored, so later calls return it without another waitpid. An exit
// with code 3 gives plantage false and code 3; a death by signal 9 gives true and 9.
bool ProcessusSonde::attendFin(int attenteMs, Fin& fin)
{
    if (etat_->pid <= 0)
        return false;
    const std::int64_t echeance = maintenantMs() + (attenteMs > 0 ? attenteMs : 0);
    while (!etat_->fini) {
        int statut = 0;
        const pid_t r = waitpid(etat_->pid, &statut, WNOHANG);
        if (r == etat_->pid) {
            etat_->fini = true;
            etat_->fin.plantage = WIFSIGNALED(statut);
            etat_->fin.code = WIFSIGNALED(statut) ? WTERMSIG(statut) : WEXITSTATUS(statut);
            break;
        }
        if (r < 0 && errno != EINTR) {
            // Déjà attendu ailleurs : il a fini, sans qu'on sache comment.
            etat_->fini = true;
            etat_->fin = Fin{true, 0};
            break;
        }
        if (maintenantMs() >= echeance)
            return false;
        const timespec pas{0, 1000000};
        nanosleep(&pas, nullptr);
    }
    fin = etat_->fin;
    return true;
}

void ProcessusSonde::arrete()
{
    if (etat_->pid <= 0 || etat_->fini)
        return;
    // Le groupe existe dès le lancement : la sonde et tout ce qu'une bibliothèque y a lancé.
    kill(-etat_->pid, SIGKILL);
    kill(etat_->pid, SIGKILL);
    int statut = 0;
    pid_t r;
    // A blocking wait is acceptable after SIGKILL, and it removes the finished process from the
    // system's table.
    while ((r = waitpid(etat_->pid, &statut, 0)) < 0 && errno == EINTR) {
    }
    etat_->fini = true;
    etat_->fin.plantage = r != etat_->pid || WIFSIGNALED(statut);
    etat_->fin.code = r == etat_->pid && WIFSIGNALED(statut) ? WTERMSIG(statut) : 0;
}

} // namespace plateforme
