// Fichier ordinaire en lecture seule, sous Windows.
#include "chaines.h"
#include "plateforme.h"

#include <algorithm>

namespace plateforme {

FichierLu::~FichierLu()
{
    ferme();
}

void FichierLu::ferme()
{
    // -1 marks the closed state, so calling this twice, or from the destructor after an explicit
    // close, closes the handle only once.
    if (poignee_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(poignee_));
    poignee_ = -1;
    taille_ = 0;
}

FichierLu::Ouverture FichierLu::ouvre(const std::string& chemin)
{
    // The previous file is released before any check, so a failed opening leaves the object closed
    // with size 0.
    ferme();
    erreur_.clear();
    const std::wstring w = win::large(chemin);
    if (w.empty()) {
        erreur_ = "chemin vide";
        return Ouverture::Absent;
    }
    // Un nom de périphérique (NUL, CON, COM1, \\.\...) n'a pas d'attributs de fichier ordinaire :
    // il n'est pas ouvert, ce qui aurait des effets sur un port.
    const DWORD attributs = GetFileAttributesW(w.c_str());
    if (attributs == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        erreur_ = win::texteErreur(e);
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Ouverture::Absent
                                                                      : Ouverture::Illisible;
    }
    if ((attributs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        erreur_ = "pas un fichier ordinaire";
        return Ouverture::PasOrdinaire;
    }
    // Full sharing lets other programs write, rename or delete the file while it is open here.
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        erreur_ = win::texteErreur(e);
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Ouverture::Absent
                                                                      : Ouverture::Illisible;
    }
    LARGE_INTEGER taille{};
    // Checked again on the handle, because the name may designate something else since its
    // attributes were read. The handle is not yet stored in the object, so it must be closed by
    // hand.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &taille)) {
        CloseHandle(h);
        erreur_ = "pas un fichier ordinaire";
        return Ouverture::PasOrdinaire;
    }
    poignee_ = reinterpret_cast<std::intptr_t>(h);
    // Size at the moment of opening; it does not follow later writes.
    taille_ = taille.QuadPart > 0 ? static_cast<std::uint64_t>(taille.QuadPart) : 0;
    return Ouverture::Ouvert;
}

bool FichierLu::lit(std::uint64_t position, std::size_t n, std::vector<std::uint8_t>& octets)
{
    octets.clear();
    if (poignee_ == -1) {
        erreur_ = "fichier non ouvert";
        return false;
    }
    HANDLE h = reinterpret_cast<HANDLE>(poignee_);
    octets.resize(n);
    std::size_t lus = 0;
    while (lus < n) {
        // The offset travels with each request, so reads do not depend on the current file
        // pointer. Position 0x100000005 splits into Offset 5 and OffsetHigh 1.
        OVERLAPPED o{};
        const std::uint64_t p = position + lus;
        o.Offset = static_cast<DWORD>(p & 0xFFFFFFFFu);
        o.OffsetHigh = static_cast<DWORD>(p >> 32);
        // Requests are capped at 1 MiB, which also keeps the count within a DWORD: 2.5 MiB takes
        // at least three reads.
        const DWORD demande = static_cast<DWORD>(std::min<std::size_t>(n - lus, 1u << 20));
        DWORD r = 0;
        if (!ReadFile(h, octets.data() + lus, demande, &r, &o)) {
            const DWORD e = GetLastError();
            // With an explicit offset, reading at or past the end fails with this code; it is a
            // normal end, not an error.
            if (e == ERROR_HANDLE_EOF)
                break;
            erreur_ = win::texteErreur(e);
            octets.clear();
            return false;
        }
        if (r == 0)
            break;
        lus += r;
    }
    // A short read still succeeds, so callers must check the size: 5 bytes asked at position 8 of
    // a 10-byte file give 2.
    octets.resize(lus);
    return true;
}

} // namespace plateforme
