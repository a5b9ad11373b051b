// Fichier ordinaire en lecture seule, sous POSIX.
#include "plateforme.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plateforme {

namespace {

std::string texteErrno(int e)
{
    return std::strerror(e);
}

} // namespace

FichierLu::~FichierLu()
{
    ferme();
}

void FichierLu::ferme()
{
    // A negative handle means closed, so calling this twice is harmless, and both ouvre and the
    // destructor rely on it.
    if (poignee_ >= 0)
        close(static_cast<int>(poignee_));
    poignee_ = -1;
    taille_ = 0;
}

FichierLu::Ouverture FichierLu::ouvre(const std::string& chemin)
{
    ferme();
    erreur_.clear();
    // Un périphérique n'est pas même ouvert : ouvrir un port série ou un terminal a des effets.
    struct stat avant {};
    if (stat(chemin.c_str(), &avant) != 0) {
        // errno is saved first because building the message may change it. A missing path
        // component (ENOTDIR) counts as absent like ENOENT; other errors, such as EACCES, mean
        // unreadable.
        const int e = errno;
        erreur_ = texteErrno(e);
        return e == ENOENT || e == ENOTDIR ? Ouverture::Absent : Ouverture::Illisible;
    }
    if (!S_ISREG(avant.st_mode)) {
        erreur_ = "pas un fichier ordinaire";
        return Ouverture::PasOrdinaire;
    }
    // O_NONBLOCK : un tube mis à la place entre-temps ne bloque pas l'ouverture ; fstat le refuse.
    const int fd = open(chemin.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        erreur_ = texteErrno(e);
        return e == ENOENT || e == ENOTDIR ? Ouverture::Absent : Ouverture::Illisible;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        erreur_ = "pas un fichier ordinaire";
        return Ouverture::PasOrdinaire;
    }
    // Non-blocking mode was only needed for the open itself, so it is removed from the accepted
    // descriptor; a failure here does not fail the opening.
    const int drapeaux = fcntl(fd, F_GETFL);
    if (drapeaux >= 0)
        fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK);
    poignee_ = fd;
    taille_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return Ouverture::Ouvert;
}

// Reads by absolute position without moving a shared file offset. Reaching the end of the file is
// not an error: asking for 100 bytes at position 950 of a 1000-byte file returns true with 50
// bytes in octets.
bool FichierLu::lit(std::uint64_t position, std::size_t n, std::vector<std::uint8_t>& octets)
{
    octets.clear();
    if (poignee_ < 0) {
        erreur_ = "fichier non ouvert";
        return false;
    }
    octets.resize(n);
    std::size_t lus = 0;
    // pread may deliver less than requested, so the loop resumes after the bytes already received,
    // until n is reached or r is 0.
    while (lus < n) {
        const ssize_t r = pread(static_cast<int>(poignee_), octets.data() + lus, n - lus,
                                static_cast<off_t>(position + lus));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            erreur_ = texteErrno(errno);
            octets.clear();
            return false;
        }
        if (r == 0)
            break;
        lus += static_cast<std::size_t>(r);
    }
    octets.resize(lus);
    return true;
}

} // namespace plateforme
