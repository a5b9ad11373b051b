// Valeurs typées du registre et leur texte attendu : la même table éprouve le lecteur .reg et le
// registre de Windows, pour des conversions identiques des deux côtés.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace essai {

struct ValeurTypee {
    const char* nom;
    std::uint32_t type;
    std::vector<std::uint8_t> octets;
    std::string texte;
};

// UTF-16LE d'un texte ASCII, sans NUL final.
inline std::vector<std::uint8_t> utf16(const std::string& ascii)
{
    std::vector<std::uint8_t> r;
    for (char c : ascii) {
        r.push_back(static_cast<std::uint8_t>(c));
        r.push_back(0);
    }
    return r;
}

inline std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline const std::vector<ValeurTypee>& valeursTypees()
{
    static const std::vector<std::uint8_t> nul{0, 0};
    static const std::vector<ValeurTypee> t{
        {"chaine", 1, concat(utf16("Zerna 5.20"), nul), "Zerna 5.20"},
        // "Hôpital" : ô est U+00F4.
        {"accents", 1, concat({'H', 0, 0xF4, 0, 'p', 0}, nul), "Hôp"},
        {"chaineSansNul", 1, utf16("abc"), "abc"},
        {"chaineCoupeeAuNul", 1, concat(concat(concat(utf16("avant"), nul), utf16("apres")), nul), "avant"},
        {"chaineVide", 1, nul, ""},
        {"expansibleNonDeveloppee", 2, concat(utf16("%ProgramFiles%\\ombrelis"), nul),
         "%ProgramFiles%\\ombrelis"},
        {"dword", 4, {0x2A, 0, 0, 0}, "42"},
        {"dwordMax", 4, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {"dwordGrosBoutiste", 5, {0, 0, 1, 0}, "256"},
        {"qword", 11, {0x2A, 0, 0, 0, 0, 0, 0, 0}, "42"},
        {"qwordMax", 11, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "18446744073709551615"},
        {"multiples", 7, concat(concat(concat(concat(utf16("COM1"), nul), utf16("COM3")), nul), nul),
         "COM1\nCOM3"},
        {"multiplesVide", 7, nul, ""},
        {"binaire", 3, {0xDE, 0xAD, 0xBE, 0xEF}, "de ad be ef"},
        {"binaireVide", 3, {}, ""},
        {"aucunType", 0, {0x01, 0xA0}, "01 a0"},
    };
    return t;
}

} // namespace essai
