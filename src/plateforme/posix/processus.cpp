// Processus POSIX : /proc. Le nom d'exécutable est le dernier composant de /proc/PID/exe, sinon
// de argv[0] ; l'arrêt est SIGTERM, une attente, puis SIGKILL.
#include "plateforme.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace plateforme {

namespace {

std::string dernierComposant(const std::string& chemin)
{
    const auto p = chemin.rfind('/');
    return p == std::string::npos ? chemin : chemin.substr(p + 1);
}

std::string executableDe(std::uint32_t id)
{
    const std::string base = "/proc/" + std::to_string(id);
    char tampon[PATH_MAX + 1];
    // This link cannot be read for kernel threads or, without sufficient rights, for other users'
    // processes; the command line is then tried.
    const ssize_t n = readlink((base + "/exe").c_str(), tampon, PATH_MAX);
    if (n > 0) {
        std::string chemin(tampon, static_cast<std::size_t>(n));
        static const std::string supprime = " (deleted)";
        // Linux adds this suffix when the running file has been removed or replaced: "/opt/x/prog
        // (deleted)" must still give "prog".
        if (chemin.size() > supprime.size() &&
            chemin.compare(chemin.size() - supprime.size(), supprime.size(), supprime) == 0)
            chemin.resize(chemin.size() - supprime.size());
        return dernierComposant(chemin);
    }
    const int fd = open((base + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    char ligne[4096];
    const ssize_t lu = read(fd, ligne, sizeof ligne - 1);
    close(fd);
    if (lu <= 0)
        return std::string();
    ligne[lu] = '\0';
    // Arguments are separated by null bytes, so building the string from the pointer stops after
    // argv[0].
    return dernierComposant(std::string(ligne));
}

// Vrai quand le processus n'existe plus ou n'est plus qu'un zombie.
bool termine(std::uint32_t id)
{
    const std::string chemin = "/proc/" + std::to_string(id) + "/stat";
    const int fd = open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    char tampon[512];
    const ssize_t n = read(fd, tampon, sizeof tampon - 1);
    close(fd);
    if (n <= 0)
        return true;
    const std::string stat(tampon, static_cast<std::size_t>(n));
    // The process name sits in parentheses and may itself contain some, so the last one is sought:
    // in "42 (a) b) S 1", the state is S, two characters after it.
    const auto p = stat.rfind(')');
    if (p == std::string::npos || p + 2 >= stat.size())
        return false;
    const char etat = stat[p + 2];
    return etat == 'Z' || etat == 'X';
}

bool attendFin(std::uint32_t id, int attenteMs)
{
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(attenteMs);
    // The state is tested before the deadline, so a process that has already ended gives true even
    // with a wait of 0.
    while (!termine(id)) {
        if (std::chrono::steady_clock::now() >= limite)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

bool instantaneProcessus(std::vector<ProcessusActif>& liste)
{
    liste.clear();
    DIR* d = opendir("/proc");
    if (!d)
        return false;
    while (dirent* e = readdir(d)) {
        const char* nom = e->d_name;
        std::uint32_t id = 0;
        bool numerique = *nom != '\0';
        for (const char* c = nom; *c; ++c) {
            // Entries of /proc such as "self" or "meminfo" are not processes; a single non-digit
            // rules the name out.
            if (*c < '0' || *c > '9') {
                numerique = false;
                break;
            }
            id = id * 10 + static_cast<std::uint32_t>(*c - '0');
        }
        if (!numerique || termine(id))
            continue;
        const std::string exe = executableDe(id);
        // Processes with neither a readable link nor a command line, such as kernel threads, are
        // left out of the list.
        if (!exe.empty())
            liste.push_back({id, exe});
    }
    closedir(d);
    return true;
}

std::uint32_t idProcessusCourant()
{
    return static_cast<std::uint32_t>(getpid());
}

// Returns true only when the process is gone or a zombie. An identifier can be reused by the
// system, so the executable name is compared with cle before each of the two signals.
bool arreteProcessus(std::uint32_t id, const std::string& cle, int attenteMs)
{
    // Refusing 0 matters because kill would then address the caller's whole process group; the
    // current process is refused as well.
    if (id == 0 || id == idProcessusCourant() || cle.empty())
        return false;
    const auto pid = static_cast<pid_t>(id);
    if (!executableCorrespond(executableDe(id), cle))
        return false;
    // ESRCH means the target ended in the meantime, which is the desired outcome; another error,
    // such as EPERM, is a failure.
    if (kill(pid, SIGTERM) != 0)
        return errno == ESRCH;
    if (attendFin(id, attenteMs))
        return true;
    if (termine(id))
        return true;
    // The wait may have been long enough for the identifier to pass to another program, which must
    // not receive SIGKILL.
    if (!executableCorrespond(executableDe(id), cle))
        return false;
    if (kill(pid, SIGKILL) != 0)
        return errno == ESRCH;
    // SIGKILL takes effect asynchronously, so its result is awaited for up to one second,
    // independently of attenteMs.
    return attendFin(id, 1000);
}

} // namespace plateforme
