// Le registre de Windows tel que la couche plateforme l'ouvre : racines nommées comme dans un magasin
// .reg, vue 32 bits.
#pragma once

#include <windows.h>

#include <string>

namespace plateforme::win {

// La vue du registre qu'a un programme 32 bits, sur un système 32 ou 64 bits.
constexpr REGSAM VUE_REGISTRE = KEY_WOW64_32KEY;

// La racine nommée ("HKEY_LOCAL_MACHINE", "HKLM"… comme MagasinReg::racineCanonique), ou nulle.
HKEY racineRegistre(const std::string& racine);

} // namespace plateforme::win
