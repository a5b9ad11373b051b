// Version d'un fichier par l'API de Windows : GetFileVersionInfoW puis VerQueryValueW("\\").
#include "chaines.h"
#include "plateforme.h"

#include <vector>

namespace plateforme {

std::optional<VersionFixe> versionFichier(const std::string& chemin)
{
    const std::wstring w = win::large(chemin);
    if (w.empty())
        return std::nullopt;
    DWORD inutile = 0;
    const DWORD taille = GetFileVersionInfoSizeW(w.c_str(), &inutile);
    // Un bloc de version tient en 64 Kio (ses longueurs sont sur 16 bits) ; au-delà, rien n'est cru.
    if (taille == 0 || taille > (1u << 20))
        return std::nullopt;
    std::vector<std::uint8_t> bloc(taille);
    if (!GetFileVersionInfoW(w.c_str(), 0, taille, bloc.data()))
        return std::nullopt;
    void* p = nullptr;
    UINT longueur = 0;
    if (!VerQueryValueW(bloc.data(), L"\\", &p, &longueur) || p == nullptr ||
        longueur < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    // Le pointeur rendu doit désigner l'intérieur du bloc lu.
    const auto debut = reinterpret_cast<std::uintptr_t>(bloc.data());
    const auto adresse = reinterpret_cast<std::uintptr_t>(p);
    if (adresse < debut || adresse - debut > bloc.size() ||
        bloc.size() - (adresse - debut) < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    VS_FIXEDFILEINFO fixe;
    std::memcpy(&fixe, p, sizeof fixe);
    if (fixe.dwSignature != 0xFEEF04BDu)
        return std::nullopt;
    VersionFixe v;
    v.fichierMS = fixe.dwFileVersionMS;
    v.fichierLS = fixe.dwFileVersionLS;
    v.produitMS = fixe.dwProductVersionMS;
    v.produitLS = fixe.dwProductVersionLS;
    return v;
}

} // namespace plateforme
