// Points d'entrée des bibliothèques de la suite de services carte (nkaw32.dll, nkbw32.dll,
// nkcw32.dll). C++ sans Qt : les bibliothèques de remplacement des tests s'en servent aussi.
#pragma once

#include <cstdint>

#include "conventions.h"

// Chaque point d'entrée rend un état sur 16 bits, lu non signé ; 0 est le succès.
using FonctionInitLIB = std::uint16_t(VESKOR_APPEL_SUITE*)();
using FonctionInitLIB2 = std::uint16_t(VESKOR_APPEL_SUITE*)(const char* cheminConfiguration);
// Le tampon appartient à la bibliothèque : il est lu avant NKA_TermLIB et jamais libéré par l'appelant.
using FonctionLireConfig = std::uint16_t(VESKOR_APPEL_SUITE*)(std::uint8_t** tampon, std::uint32_t* longueur);
using FonctionTermLIB = std::uint16_t(VESKOR_APPEL_SUITE*)();
