// Image PE32 minimale d'une DLL sans code : en-têtes DOS et PE, une seule section, qui porte la
// ressource VERSIONINFO donnée (bloc de blocversion.h), ou des données vides sans ressource.
// Chargeable (ni point d'entrée ni importation) et lisible par GetFileVersionInfo.
#pragma once

#include "blocversion.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace outils {

inline void ecrit16(std::vector<std::uint8_t>& v, std::size_t pos, std::uint16_t x)
{
    v[pos] = static_cast<std::uint8_t>(x & 0xFF);
    v[pos + 1] = static_cast<std::uint8_t>(x >> 8);
}

inline void ecrit32(std::vector<std::uint8_t>& v, std::size_t pos, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[pos + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((x >> (8 * i)) & 0xFF);
}

// `version` vide : une DLL sans ressource.
inline std::vector<std::uint8_t> imagePE(const std::vector<std::uint8_t>& version)
{
    constexpr std::uint32_t ALIGNEMENT_FICHIER = 0x200;
    constexpr std::uint32_t ALIGNEMENT_SECTION = 0x1000;
    constexpr std::uint32_t RVA_SECTION = 0x1000;
    constexpr std::size_t PE = 0x40;               // en-tête PE, après l'en-tête DOS
    constexpr std::size_t OPTIONNEL = PE + 4 + 20; // en-tête optionnel PE32
    constexpr std::size_t SECTION = OPTIONNEL + 224;

    // Contenu de la section : l'arbre des ressources (type 16, nom 1, langue 0x040C) puis le bloc.
    std::vector<std::uint8_t> section;
    const bool ressource = !version.empty();
    if (ressource) {
        section.assign(0x58, 0);
        const std::uint32_t sousRepertoire = 0x80000000u;
        const std::size_t repertoires[3] = {0x00, 0x18, 0x30};
        const std::uint32_t noms[3] = {16, 1, 0x040C};
        for (int i = 0; i < 3; ++i) {
            const std::size_t r = repertoires[i];
            ecrit16(section, r + 14, 1); // une entrée numérotée
            ecrit32(section, r + 16, noms[i]);
            ecrit32(section, r + 20,
                    i < 2 ? sousRepertoire | static_cast<std::uint32_t>(repertoires[i + 1]) : 0x48);
        }
        ecrit32(section, 0x48, RVA_SECTION + 0x58);
        ecrit32(section, 0x4C, static_cast<std::uint32_t>(version.size()));
        section.insert(section.end(), version.begin(), version.end());
    } else {
        section.assign(16, 0);
    }
    const auto taille = static_cast<std::uint32_t>(section.size());
    const std::uint32_t brut = (taille + ALIGNEMENT_FICHIER - 1) / ALIGNEMENT_FICHIER * ALIGNEMENT_FICHIER;
    const std::uint32_t virtuel = (taille + ALIGNEMENT_SECTION - 1) / ALIGNEMENT_SECTION * ALIGNEMENT_SECTION;

    std::vector<std::uint8_t> v(ALIGNEMENT_FICHIER, 0);
    v[0] = 'M';
    v[1] = 'Z';
    ecrit32(v, 0x3C, PE);
    std::memcpy(&v[PE], "PE\0\0", 4);
    ecrit16(v, PE + 4, 0x014C); // i386
    ecrit16(v, PE + 6, 1);      // une section
    ecrit16(v, PE + 20, 224);
    ecrit16(v, PE + 22, 0x2102); // image exécutable, 32 bits, DLL
    ecrit16(v, OPTIONNEL, 0x010B);
    ecrit32(v, OPTIONNEL + 8, brut); // données initialisées
    ecrit32(v, OPTIONNEL + 20, RVA_SECTION);
    ecrit32(v, OPTIONNEL + 24, RVA_SECTION);
    ecrit32(v, OPTIONNEL + 28, 0x10000000); // adresse de chargement préférée
    ecrit32(v, OPTIONNEL + 32, ALIGNEMENT_SECTION);
    ecrit32(v, OPTIONNEL + 36, ALIGNEMENT_FICHIER);
    ecrit16(v, OPTIONNEL + 40, 4); // système 4.0
    ecrit16(v, OPTIONNEL + 48, 4); // sous-système 4.0
    ecrit32(v, OPTIONNEL + 56, RVA_SECTION + virtuel);
    ecrit32(v, OPTIONNEL + 60, ALIGNEMENT_FICHIER); // taille des en-têtes
    ecrit16(v, OPTIONNEL + 68, 2);                  // fenêtres
    ecrit32(v, OPTIONNEL + 72, 0x100000);
    ecrit32(v, OPTIONNEL + 76, 0x1000);
    ecrit32(v, OPTIONNEL + 80, 0x100000);
    ecrit32(v, OPTIONNEL + 84, 0x1000);
    ecrit32(v, OPTIONNEL + 92, 16); // répertoires de données
    if (ressource) {
        ecrit32(v, OPTIONNEL + 96 + 2 * 8, RVA_SECTION);
        ecrit32(v, OPTIONNEL + 96 + 2 * 8 + 4, taille);
    }
    std::memcpy(&v[SECTION], ressource ? ".rsrc\0\0\0" : ".data\0\0\0", 8);
    ecrit32(v, SECTION + 8, taille);
    ecrit32(v, SECTION + 12, RVA_SECTION);
    ecrit32(v, SECTION + 16, brut);
    ecrit32(v, SECTION + 20, ALIGNEMENT_FICHIER);
    ecrit32(v, SECTION + 36, 0x40000040u); // données initialisées, lecture
    section.resize(brut, 0);
    v.insert(v.end(), section.begin(), section.end());
    return v;
}

} // namespace outils
