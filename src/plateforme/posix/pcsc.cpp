// PC/SC sous POSIX : libpcsclite.so.1 chargée à l'exécution, avec ses propres types (son DWORD
// fait 64 bits) ; mêmes fonctions que winscard.dll, sans le suffixe A.
#include "plateforme.h"

#include <PCSC/pcsclite.h>
#include <PCSC/wintypes.h>

#include <cstdlib>
#include <cstring>

namespace plateforme {

namespace {

using FnEtablit = LONG (*)(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT);
using FnLibere = LONG (*)(SCARDCONTEXT);
using FnListe = LONG (*)(SCARDCONTEXT, LPCSTR, LPSTR, LPDWORD);
using FnEtat = LONG (*)(SCARDCONTEXT, DWORD, SCARD_READERSTATE*, DWORD);

// Copies the bits of the untyped pointer into the requested function type. The caller must pair
// the type with the right index, as nothing checks the signature.
template <typename F> F fonction(void* p)
{
    F f;
    static_assert(sizeof f == sizeof p, "pointeur de fonction");
    std::memcpy(&f, &p, sizeof f);
    return f;
}

std::uint32_t code(LONG rv)
{
    // Keeps the low 32 bits, so a sign-extended 64-bit 0xFFFFFFFF8010001D becomes 0x8010001D, the
    // form callers can compare.
    return static_cast<std::uint32_t>(static_cast<unsigned long>(rv) & 0xFFFFFFFFul);
}

} // namespace

// The order is a contract: the methods below call fonctions_[0] to fonctions_[3] with the
// signature matching the name at the same index.
const char* const CartesPCSC::NOMS_FONCTIONS[4] = {"SCardEstablishContext", "SCardReleaseContext",
                                                   "SCardListReaders", "SCardGetStatusChange"};

CartesPCSC::~CartesPCSC()
{
    decharge();
}

std::string CartesPCSC::nomBibliotheque()
{
    const char* n = std::getenv("VESKOR_PCSC");
    return (n && *n) ? std::string(n) : std::string("libpcsclite.so.1");
}

std::uint32_t CartesPCSC::etablitContexte(std::uint64_t& contexte)
{
    // A function that was not loaded is reported with an ordinary PC/SC code, so callers handle
    // one kind of error.
    if (!fonctions_[0])
        return code(SCARD_E_NO_SERVICE);
    SCARDCONTEXT h = 0;
    const LONG rv = fonction<FnEtablit>(fonctions_[0])(SCARD_SCOPE_USER, nullptr, nullptr, &h);
    // Written even on failure; the value is then 0 unless the library changed it.
    contexte = static_cast<std::uint64_t>(h);
    return code(rv);
}

std::uint32_t CartesPCSC::libereContexte(std::uint64_t contexte)
{
    if (!fonctions_[1])
        return code(SCARD_E_NO_SERVICE);
    return code(fonction<FnLibere>(fonctions_[1])(static_cast<SCARDCONTEXT>(contexte)));
}

std::uint32_t CartesPCSC::listeLecteurs(std::uint64_t contexte, char* tampon, std::uint32_t& longueur)
{
    if (!fonctions_[2])
        return code(SCARD_E_NO_SERVICE);
    // A null tampon asks only for the required size, so the incoming longueur is ignored.
    DWORD l = tampon ? longueur : 0;
    const LONG rv =
        fonction<FnListe>(fonctions_[2])(static_cast<SCARDCONTEXT>(contexte), nullptr, tampon, &l);
    // With a buffer, the returned length never exceeds its capacity: if 256 bytes were offered and
    // the library reports 300, longueur stays at 256.
    if (tampon && l > longueur)
        l = longueur;
    longueur = static_cast<std::uint32_t>(l > 0xFFFFFFFFul ? 0xFFFFFFFFul : l);
    return code(rv);
}

std::uint32_t CartesPCSC::etatLecteur(std::uint64_t contexte, const char* lecteur,
                                      std::uint32_t& etatEvenement, std::vector<std::uint8_t>& atr)
{
    atr.clear();
    etatEvenement = 0;
    if (!fonctions_[3])
        return code(SCARD_E_NO_SERVICE);
    SCARD_READERSTATE etat;
    std::memset(&etat, 0, sizeof etat);
    etat.szReader = lecteur;
    // Declaring the state unknown, with a timeout of 0, makes the call return the current state at
    // once instead of waiting for a change.
    etat.dwCurrentState = SCARD_STATE_UNAWARE;
    const LONG rv = fonction<FnEtat>(fonctions_[3])(static_cast<SCARDCONTEXT>(contexte), 0, &etat, 1);
    // pcsc-lite range le compteur d'événements dans les 16 bits hauts.
    etatEvenement = static_cast<std::uint32_t>(etat.dwEventState & 0xFFFFul);
    // The length reported by the library is limited to the size of rgbAtr before copying. The
    // outputs are filled whatever rv says, so the caller must check the code.
    const std::size_t n = etat.cbAtr <= sizeof etat.rgbAtr ? etat.cbAtr : sizeof etat.rgbAtr;
    atr.assign(etat.rgbAtr, etat.rgbAtr + n);
    return code(rv);
}

} // namespace plateforme
