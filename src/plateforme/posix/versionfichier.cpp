/*
 * Maps a regular file read-only and hands its bytes to versionDepuisImage, giving no value if the
 * file cannot be opened or mapped.
 */
#include "plateforme.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plateforme {

std::optional<VersionFixe> versionFichier(const std::string& chemin)
{
    const int fd = open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // The 64-byte minimum matches the one in versionDepuisImage and also rules out an empty
    // mapping, which mmap refuses.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 64) {
        close(fd);
        return std::nullopt;
    }
    const auto taille = static_cast<std::size_t>(st.st_size);
    void* carte = mmap(nullptr, taille, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid once the descriptor is closed.
    close(fd);
    if (carte == MAP_FAILED)
        return std::nullopt;
    auto v = versionDepuisImage(static_cast<const std::uint8_t*>(carte), taille);
    munmap(carte, taille);
    return v;
}

} // namespace plateforme
