// Bibliothèque de remplacement de nkaw32.dll. Les variantes construites avec NK_SANS_INIT,
// NK_SANS_LIRECONFIG ou NK_SANS_TERMLIB n'exportent pas les points d'entrée correspondants.
#include "interfacenk.h"
#include "simulateurnk.h"

#include <type_traits>

#ifndef NK_SANS_INIT
NK_EXPORTE std::uint16_t VESKOR_APPEL_SUITE NKA_InitLIB()
{
    return simulateur_nk::appel("NKA_InitLIB");
}

NK_EXPORTE std::uint16_t VESKOR_APPEL_SUITE NKA_InitLIB2(const char* cheminConfiguration)
{
    return simulateur_nk::appel("NKA_InitLIB2", cheminConfiguration);
}

static_assert(std::is_same_v<decltype(&NKA_InitLIB), FonctionInitLIB>);
static_assert(std::is_same_v<decltype(&NKA_InitLIB2), FonctionInitLIB2>);
#endif

#ifndef NK_SANS_LIRECONFIG
namespace {
// Le tampon rendu appartient à la bibliothèque ; il reste valide jusqu'à l'appel suivant.
simulateur_nk::Configuration g_configuration;
} // namespace

NK_EXPORTE std::uint16_t VESKOR_APPEL_SUITE NKA_LireConfig(std::uint8_t** tampon, std::uint32_t* longueur)
{
    const std::uint16_t etat = simulateur_nk::appel("NKA_LireConfig");
    g_configuration = simulateur_nk::configuration();
    if (tampon)
        *tampon = g_configuration.tamponNul ? nullptr : g_configuration.octets.data();
    if (longueur)
        *longueur = g_configuration.longueur;
    return etat;
}

static_assert(std::is_same_v<decltype(&NKA_LireConfig), FonctionLireConfig>);
#endif

#ifndef NK_SANS_TERMLIB
NK_EXPORTE std::uint16_t VESKOR_APPEL_SUITE NKA_TermLIB()
{
    return simulateur_nk::appel("NKA_TermLIB");
}

static_assert(std::is_same_v<decltype(&NKA_TermLIB), FonctionTermLIB>);
#endif
