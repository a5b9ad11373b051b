// PC/SC sous Windows : winscard.dll chargée à l'exécution, fonctions A (chaînes 8 bits).
#include "chaines.h"
#include "plateforme.h"

#include <winscard.h>

namespace plateforme {

namespace {

using FnEtablit = LONG(WINAPI*)(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT);
using FnLibere = LONG(WINAPI*)(SCARDCONTEXT);
using FnListe = LONG(WINAPI*)(SCARDCONTEXT, LPCSTR, LPSTR, LPDWORD);
using FnEtat = LONG(WINAPI*)(SCARDCONTEXT, DWORD, LPSCARD_READERSTATEA, DWORD);

// Keeps the bit pattern of the signed LONG: SCARD_E_NO_SERVICE, negative as a LONG, comes out as
// 0x8010001D.
std::uint32_t code(LONG rv)
{
    return static_cast<std::uint32_t>(rv);
}

} // namespace

// The order matches the indexes the methods use on fonctions_: 0 is called as FnEtablit, 1 as
// FnLibere, 2 as FnListe, 3 as FnEtat. Moving a name means moving its index and its cast as well,
// or a call goes through the wrong signature.
const char* const CartesPCSC::NOMS_FONCTIONS[4] = {"SCardEstablishContext", "SCardReleaseContext",
                                                   "SCardListReadersA", "SCardGetStatusChangeA"};

CartesPCSC::~CartesPCSC()
{
    decharge();
}

std::string CartesPCSC::nomBibliotheque()
{
    return "winscard.dll";
}

std::uint32_t CartesPCSC::etablitContexte(std::uint64_t& contexte)
{
    contexte = 0;
    if (!fonctions_[0])
        return code(SCARD_E_NO_SERVICE);
    SCARDCONTEXT h = 0;
    const LONG rv = win::fonction<FnEtablit>(fonctions_[0])(SCARD_SCOPE_USER, nullptr, nullptr, &h);
    contexte = static_cast<std::uint64_t>(h);
    return code(rv);
}

std::uint32_t CartesPCSC::libereContexte(std::uint64_t contexte)
{
    if (!fonctions_[1])
        return code(SCARD_E_NO_SERVICE);
    return code(win::fonction<FnLibere>(fonctions_[1])(static_cast<SCARDCONTEXT>(contexte)));
}

std::uint32_t CartesPCSC::listeLecteurs(std::uint64_t contexte, char* tampon, std::uint32_t& longueur)
{
    if (!fonctions_[2])
        return code(SCARD_E_NO_SERVICE);
    // A null tampon asks for the size only: longueur then comes back as the length needed, for a
    // second call with a real buffer. The null group argument lists the readers of all groups.
    DWORD l = tampon ? static_cast<DWORD>(longueur) : 0;
    const LONG rv =
        win::fonction<FnListe>(fonctions_[2])(static_cast<SCARDCONTEXT>(contexte), nullptr, tampon, &l);
    // In a filling call longueur never comes back above the capacity passed in: if 300 characters
    // are needed and 100 were offered, the caller gets 100 and must rely on the returned code.
    if (tampon && l > longueur)
        l = longueur;
    longueur = static_cast<std::uint32_t>(l);
    return code(rv);
}

std::uint32_t CartesPCSC::etatLecteur(std::uint64_t contexte, const char* lecteur,
                                      std::uint32_t& etatEvenement, std::vector<std::uint8_t>& atr)
{
    atr.clear();
    etatEvenement = 0;
    if (!fonctions_[3])
        return code(SCARD_E_NO_SERVICE);
    SCARD_READERSTATEA etat;
    ZeroMemory(&etat, sizeof etat);
    etat.szReader = lecteur;
    // UNAWARE together with a zero timeout makes the call return the present state at once instead
    // of waiting for a change.
    etat.dwCurrentState = SCARD_STATE_UNAWARE;
    const LONG rv = win::fonction<FnEtat>(fonctions_[3])(static_cast<SCARDCONTEXT>(contexte), 0, &etat, 1);
    // Les 16 bits hauts portent le compteur d'événements du lecteur.
    etatEvenement = static_cast<std::uint32_t>(etat.dwEventState & 0xFFFFu);
    // The ATR length is bounded by the array before copying. If the call fails without filling the
    // structure, the earlier zeroing leaves cbAtr at 0 and atr stays empty.
    const std::size_t n = etat.cbAtr <= sizeof etat.rgbAtr ? etat.cbAtr : sizeof etat.rgbAtr;
    atr.assign(etat.rgbAtr, etat.rgbAtr + n);
    return code(rv);
}

} // namespace plateforme
