// Ce qui change, à la compilation, entre Windows 32 bits et les autres systèmes dans l'appel des
// bibliothèques de la suite de santé. Sans Qt ; à inclure par les en-têtes d'interface de la suite.
#pragma once

// Les bibliothèques de la suite, 32 bits, suivent la convention __stdcall ; ailleurs, la convention
// par défaut.
#if defined(_WIN32) && !defined(_WIN64)
#define VESKOR_APPEL_SUITE __stdcall
#else
#define VESKOR_APPEL_SUITE
#endif

// Les modules PKCS#11 pour Windows alignent leurs structures sur 1 octet, comme la norme le demande ;
// ailleurs, la disposition native. À placer autour de l'inclusion de pkcs11.h.
#if defined(_WIN32)
#define VESKOR_PKCS11_DEBUT _Pragma("pack(push, cryptoki, 1)")
#define VESKOR_PKCS11_FIN _Pragma("pack(pop, cryptoki)")
#else
#define VESKOR_PKCS11_DEBUT
#define VESKOR_PKCS11_FIN
#endif
