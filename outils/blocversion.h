// Construit un bloc VS_VERSIONINFO (VS_FIXEDFILEINFO et une table de chaînes minimale), tel que
// Windows le range dans la ressource VERSIONINFO d'un fichier.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace outils {

// Assembles nested version blocks as little-endian byte vectors. The small helpers append to a
// vector, bloc wraps a value and finished children under a key, and blocVersion works from the
// innermost block outwards, because a parent copies the bytes of its children.
inline void ajoute16(std::vector<std::uint8_t>& v, std::uint16_t x)
{
    v.push_back(static_cast<std::uint8_t>(x & 0xFF));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}

inline void ajoute32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<std::uint8_t>((x >> (8 * i)) & 0xFF));
}

// Alignment counts from the start of the vector, so v must hold the block from its first byte.
// Children are inserted at multiples of four, which keeps their inner padding valid.
inline void aligne(std::vector<std::uint8_t>& v)
{
    while (v.size() % 4)
        v.push_back(0);
}

inline void ajouteCle(std::vector<std::uint8_t>& v, const std::string& cle)
{
    // The cast stops a negative char from spreading its sign: byte 0xE9 gives 0x00E9, not 0xFFE9.
    for (char c : cle)
        ajoute16(v, static_cast<std::uint8_t>(c));
    ajoute16(v, 0);
}

// Bloc générique : wLength, wValueLength, wType, clé, alignement, valeur, alignement, enfants.
inline std::vector<std::uint8_t> bloc(const std::string& cle, const std::vector<std::uint8_t>& valeur,
                                      std::uint16_t longueurValeur, std::uint16_t type,
                                      const std::vector<std::vector<std::uint8_t>>& enfants)
{
    std::vector<std::uint8_t> v;
    // Holds the place of the total length, written once the children are in. Two bytes limit a
    // block to 65535.
    ajoute16(v, 0);
    ajoute16(v, longueurValeur);
    ajoute16(v, type);
    ajouteCle(v, cle);
    aligne(v);
    v.insert(v.end(), valeur.begin(), valeur.end());
    for (const auto& e : enfants) {
        aligne(v);
        v.insert(v.end(), e.begin(), e.end());
    }
    v[0] = static_cast<std::uint8_t>(v.size() & 0xFF);
    v[1] = static_cast<std::uint8_t>(v.size() >> 8);
    return v;
}

inline std::vector<std::uint8_t> blocVersion(unsigned a, unsigned b, unsigned c, unsigned d)
{
    std::vector<std::uint8_t> fixe;
    ajoute32(fixe, 0xFEEF04BDu);
    ajoute32(fixe, 0x00010000u);
    ajoute32(fixe, (a << 16) | (b & 0xFFFF));
    ajoute32(fixe, (c << 16) | (d & 0xFFFF));
    ajoute32(fixe, (a << 16) | (b & 0xFFFF));
    ajoute32(fixe, (c << 16) | (d & 0xFFFF));
    ajoute32(fixe, 0x3F);
    ajoute32(fixe, 0);
    ajoute32(fixe, 0x00040004u);
    ajoute32(fixe, 2);
    ajoute32(fixe, 0);
    ajoute32(fixe, 0);
    ajoute32(fixe, 0);

    const std::string texte =
        std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
    std::vector<std::uint8_t> valeur;
    ajouteCle(valeur, texte);
    auto chaine = bloc("FileVersion", valeur, static_cast<std::uint16_t>(texte.size() + 1), 1, {});
    auto table = bloc("040C04E4", {}, 0, 1, {chaine});
    auto infoChaines = bloc("StringFileInfo", {}, 0, 1, {table});
    std::vector<std::uint8_t> traduction;
    ajoute16(traduction, 0x040C);
    ajoute16(traduction, 1252);
    auto var = bloc("Translation", traduction, 4, 0, {});
    auto infoVar = bloc("VarFileInfo", {}, 0, 1, {var});
    return bloc("VS_VERSION_INFO", fixe, 52, 0, {infoChaines, infoVar});
}

} // namespace outils
