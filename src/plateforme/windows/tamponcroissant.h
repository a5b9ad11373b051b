// Lecture à tampon croissant d'une propriété de périphérique (SetupDiGetDeviceRegistryPropertyW) :
// un premier appel sans tampon, puis, tant que la réponse est ERROR_INSUFFICIENT_BUFFER, un tampon
// mis à zéro de la taille demandée. Sans windows.h, pour être éprouvée aussi hors de Windows.
#pragma once

#include "plateforme.h"

#include <cstdint>
#include <new>
#include <vector>

namespace plateforme {

// Au-delà, une taille demandée n'est pas crue (une propriété de périphérique fait quelques octets).
constexpr std::uint32_t PROPRIETE_TAILLE_MAX = 1u << 20;
constexpr unsigned long ERREUR_MEMOIRE = 8;  // ERROR_NOT_ENOUGH_MEMORY
constexpr unsigned long ERREUR_DONNEES = 13; // ERROR_INVALID_DATA

// `lire(tampon, taille, requise, erreur)` : vrai quand la propriété tient dans `tampon` ; sinon
// `erreur` donne la raison et, pour ERREUR_TAMPON_INSUFFISANT, `requise` la taille nécessaire.
// Rend vrai avec les octets lus (tronqués à ce que l'appel dit avoir écrit), ou faux et `erreur`.
template <typename Lire>
bool litTamponCroissant(Lire lire, std::vector<std::uint8_t>& octets, unsigned long& erreur)
{
    octets.clear();
    std::vector<std::uint8_t> tampon;
    std::uint32_t requise = 0;
    erreur = 0;
    // La taille demandée peut encore changer entre deux appels ; quelques reprises suffisent.
    for (int essai = 0; essai < 8; ++essai) {
        requise = 0;
        unsigned long e = 0;
        if (lire(tampon.empty() ? nullptr : tampon.data(), static_cast<std::uint32_t>(tampon.size()), requise,
                 e)) {
            if (requise > tampon.size())
                requise = static_cast<std::uint32_t>(tampon.size());
            tampon.resize(requise);
            octets = std::move(tampon);
            erreur = 0;
            return true;
        }
        if (e != ERREUR_TAMPON_INSUFFISANT) {
            erreur = e;
            return false;
        }
        if (requise == 0 || requise <= tampon.size() || requise > PROPRIETE_TAILLE_MAX) {
            erreur = ERREUR_DONNEES;
            return false;
        }
        std::vector<std::uint8_t> nouveau;
        try {
            nouveau.assign(requise, 0);
        } catch (const std::bad_alloc&) {
            erreur = ERREUR_MEMOIRE;
            return false;
        }
        tampon = std::move(nouveau);
    }
    erreur = ERREUR_TAMPON_INSUFFISANT;
    return false;
}

} // namespace plateforme
