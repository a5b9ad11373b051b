// Ce que les bibliothèques de remplacement nkaw32.dll, nkbw32.dll et nkcw32.dll partagent : leur
// script et leur journal, deux fichiers texte posés à côté de la bibliothèque chargée.
//
// <bibliothèque>.script, lu à chaque appel (lignes "clé=valeur", '#' commence un commentaire) :
//   NKA_InitLIB=0x1f4      état rendu par un point d'entrée (décimal ou 0x hexadécimal ; 0 par défaut)
//   configuration=00 3C 04 03 31 34 30   octets rendus par NKA_LireConfig, en hexadécimal (blancs
//                          permis) ; sans cette clé, une configuration complète de démonstration
//   longueur=0             longueur annoncée par NKA_LireConfig (par défaut, le nombre d'octets) ;
//                          le tampon est complété de zéros jusqu'à elle
//   tampon=nul             NKA_LireConfig rend un pointeur de tampon nul
//
// <bibliothèque>.journal : une ligne par appel, le nom du point d'entrée suivi, pour les
// initialisations 2, du chemin de configuration reçu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define NK_EXPORTE extern "C" __attribute__((visibility("default")))

namespace simulateur_nk {

// Note l'appel dans le journal et rend l'état que le script donne au point d'entrée.
std::uint16_t appel(const char* pointEntree);
std::uint16_t appel(const char* pointEntree, const char* cheminConfiguration);

struct Configuration {
    std::vector<std::uint8_t> octets; // déjà complétés jusqu'à la longueur annoncée
    std::uint32_t longueur = 0;
    bool tamponNul = false;
};

Configuration configuration();

} // namespace simulateur_nk
