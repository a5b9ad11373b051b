// Points d'entrée des bibliothèques de la suite de services carte (nkaw32.dll, nkbw32.dll,
// nkcw32.dll). C++ sans Qt : les bibliothèques de remplacement des tests s'en servent aussi.
#pragma once

#include <cstdint>

// Les bibliothèques de la suite sont 32 bits et appelées en __stdcall.
#if defined(_WIN32) && !defined(_WIN64)
#define NK_APPEL __stdcall
#else
#define NK_APPEL
#endif

// Chaque point d'entrée rend un état sur 16 bits, lu non signé ; 0 est le succès.
using FonctionInitLIB = std::uint16_t(NK_APPEL*)();
using FonctionInitLIB2 = std::uint16_t(NK_APPEL*)(const char* cheminConfiguration);
// Le tampon appartient à la bibliothèque : il est lu avant NKA_TermLIB et jamais libéré par l'appelant.
using FonctionLireConfig = std::uint16_t(NK_APPEL*)(std::uint8_t** tampon, std::uint32_t* longueur);
using FonctionTermLIB = std::uint16_t(NK_APPEL*)();
