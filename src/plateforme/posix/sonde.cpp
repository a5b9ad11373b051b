#include "plateforme.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace plateforme {

void prepareProcessusSonde()
{
    setpgid(0, 0);
}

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

long litCanal(int canal, void* tampon, std::size_t taille)
{
    for (;;) {
        const ssize_t n = read(canal, tampon, taille);
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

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

GroupeProcessus::~GroupeProcessus() = default;

bool GroupeProcessus::rattache(std::uint32_t id)
{
    id_ = id;
    return id != 0;
}

void GroupeProcessus::arrete()
{
    if (id_ == 0 || id_ > static_cast<std::uint32_t>(INT32_MAX))
        return;
    const auto pid = static_cast<pid_t>(id_);
    // Le groupe n'existe pas encore si l'enfant n'a pas eu le temps de s'en faire le chef.
    if (kill(-pid, SIGKILL) != 0)
        kill(pid, SIGKILL);
    id_ = 0;
}

} // namespace plateforme
