// Bibliothèque de remplacement de nkcw32.dll. La variante construite avec NK_SANS_INIT n'exporte
// aucun point d'entrée.
#include "interfacenk.h"
#include "simulateurnk.h"

#include <type_traits>

#ifndef NK_SANS_INIT
NK_EXPORTE std::uint16_t VESKOR_APPEL_SUITE NKC_InitLIB()
{
    return simulateur_nk::appel("NKC_InitLIB");
}

NK_EXPORTE std::uint16_t VESKOR_APPEL_SUITE NKC_InitLIB2(const char* cheminConfiguration)
{
    return simulateur_nk::appel("NKC_InitLIB2", cheminConfiguration);
}

static_assert(std::is_same_v<decltype(&NKC_InitLIB), FonctionInitLIB>);
static_assert(std::is_same_v<decltype(&NKC_InitLIB2), FonctionInitLIB2>);
#endif
