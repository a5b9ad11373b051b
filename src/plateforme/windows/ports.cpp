// Périphériques présents de la classe Ports, par SetupAPI.
#include "chaines.h"
#include "plateforme.h"
#include "tamponcroissant.h"

#include <setupapi.h>

namespace plateforme {

namespace {

// {4D36E978-E325-11CE-BFC1-08002BE10318}, GUID_DEVCLASS_PORTS.
const GUID CLASSE_PORTS = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

} // namespace

struct PeripheriquesPorts::Donnees {
    HDEVINFO ensemble = INVALID_HANDLE_VALUE;

    // Resetting the handle after destroying the set lets ouvre() and the destructor both call this
    // without releasing the same set twice.
    void ferme()
    {
        if (ensemble != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(ensemble);
        ensemble = INVALID_HANDLE_VALUE;
    }

    // Fills donnees for the device at a zero-based index. On failure the reason is left in
    // GetLastError, which both callers read straight away; that is why the closed case sets an
    // error itself instead of leaving an older one there.
    bool peripherique(unsigned index, SP_DEVINFO_DATA& donnees) const
    {
        if (ensemble == INVALID_HANDLE_VALUE) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        ZeroMemory(&donnees, sizeof donnees);
        // SetupAPI checks cbSize to recognise the structure, so it must be set after the zeroing
        // and before the call.
        donnees.cbSize = sizeof donnees;
        return SetupDiEnumDeviceInfo(ensemble, index, &donnees) != FALSE;
    }
};

PeripheriquesPorts::PeripheriquesPorts() : d_(new Donnees) {}

PeripheriquesPorts::~PeripheriquesPorts()
{
    // Donnees has no destructor of its own, so the set must be released before the delete.
    d_->ferme();
    delete d_;
}

bool PeripheriquesPorts::ouvre()
{
    // Reopening drops the former set first; an index used afterwards refers to the new list.
    d_->ferme();
    erreur_ = 0;
    d_->ensemble = SetupDiGetClassDevsW(&CLASSE_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (d_->ensemble == INVALID_HANDLE_VALUE) {
        erreur_ = GetLastError();
        return false;
    }
    return true;
}

// False means either the end of the list or a real failure; erreur_ tells them apart, being
// ERROR_NO_MORE_ITEMS once index passes the last device.
bool PeripheriquesPorts::existe(unsigned index)
{
    SP_DEVINFO_DATA donnees;
    if (d_->peripherique(index, donnees)) {
        erreur_ = 0;
        return true;
    }
    erreur_ = GetLastError();
    return false;
}

bool PeripheriquesPorts::propriete(unsigned index, ProprietePeripherique p, std::vector<std::uint8_t>& octets)
{
    octets.clear();
    SP_DEVINFO_DATA donnees;
    if (!d_->peripherique(index, donnees)) {
        erreur_ = GetLastError();
        return false;
    }
    const DWORD code = p == ProprietePeripherique::Service ? SPDRP_SERVICE : SPDRP_FRIENDLYNAME;
    auto lire = [&](std::uint8_t* tampon, std::uint32_t taille, std::uint32_t& requise,
                    unsigned long& erreur) {
        DWORD necessaire = 0;
        if (SetupDiGetDeviceRegistryPropertyW(d_->ensemble, &donnees, code, nullptr, tampon, taille,
                                              &necessaire)) {
            // Sans taille rendue, tout le tampon (mis à zéro) est gardé.
            requise = necessaire != 0 ? necessaire : taille;
            return true;
        }
        erreur = GetLastError();
        // The size must be passed on even on failure, since litTamponCroissant allocates from it:
        // a first call without a buffer that reports 26 leads to a second one with 26 zeroed
        // bytes.
        requise = necessaire;
        return false;
    };
    return litTamponCroissant(lire, octets, erreur_);
}

} // namespace plateforme
