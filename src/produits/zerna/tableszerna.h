// Lecture des tables que rendent les bibliothèques du gestionnaire d'accès aux lecteurs : octets
// petit-boutistes lus champ par champ, jamais au-delà de la table allouée.
#pragma once

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

class Ressource;

namespace zerna {

constexpr int CAPACITE_TABLE_VERSIONS = 10;
constexpr std::size_t TAILLE_ENTREE_VERSION = 8; // code de type 32 bits, 4 caractères
constexpr std::size_t TAILLE_ENTREE_RESSOURCE =
    26; // nom 9, alias 9, lad, pad, canal, type, connexion 16, protocole 16
constexpr std::size_t TAILLE_TEXTE_RESSOURCE = 9;

struct EntreeVersion {
    std::uint32_t type = 0;
    QString version; // exactement 4 caractères
};

// Texte 8 bits lu jusqu'à son NUL, ou sur toute sa longueur quand il n'en a pas.
QString texte8Bits(const std::uint8_t* octets, std::size_t taille);
// Forme 8 bits d'un texte, inverse exacte de texte8Bits.
QByteArray octets8Bits(const QString& texte);

// Les `nombre` premières entrées de la table des versions, coupées à ce que `taille` octets contiennent.
QList<EntreeVersion> litTableVersions(const std::uint8_t* table, std::size_t taille, unsigned nombre);

// Une ressource par entrée de 26 octets, `nombre` au plus, coupées à ce que `taille` octets
// contiennent. L'appelant devient propriétaire des ressources.
QList<Ressource*> litTableRessources(const std::uint8_t* table, std::size_t taille, unsigned nombre);

} // namespace zerna
