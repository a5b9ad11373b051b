// Points d'entrée des bibliothèques du gestionnaire d'accès aux lecteurs (zerclw32.dll,
// zerinw32.dll), avec la largeur exacte de chaque argument. Toutes rendent un statut 16 bits non
// signé, 0 en cas de succès.
#pragma once

#include <cstdint>

#include "conventions.h"

namespace zerna {

// zerclw32.dll
typedef std::uint16_t(VESKOR_APPEL_SUITE* FonctionLireVersion)(char* version, std::uint16_t* nombre,
                                                               std::uint8_t* table);
typedef std::uint16_t(VESKOR_APPEL_SUITE* FonctionOuvrirSession)(const char* application,
                                                                 const char* ressource,
                                                                 std::uint16_t* session, std::uint8_t* octet);
typedef std::uint16_t(VESKOR_APPEL_SUITE* FonctionDebutExclusivite)(const char* texteSession, char* tampon1,
                                                                    char* tampon2,
                                                                    std::uint16_t* identifiant);
typedef std::uint16_t(VESKOR_APPEL_SUITE* FonctionEchange)(std::uint16_t session, std::uint16_t valeur,
                                                           const std::uint8_t* commande,
                                                           std::uint32_t* longueurCommande,
                                                           std::uint8_t* reponse,
                                                           std::uint32_t* longueurReponse);
typedef std::uint16_t(VESKOR_APPEL_SUITE* FonctionFinExclusivite)(std::uint16_t identifiant);
typedef std::uint16_t(VESKOR_APPEL_SUITE* FonctionFermerSession)(std::uint16_t session,
                                                                 std::uint16_t* identifiant);

// zerinw32.dll
typedef std::uint16_t(VESKOR_APPEL_SUITE* FonctionDonneNombreRessources)(std::uint16_t* nombre);
typedef std::uint16_t(VESKOR_APPEL_SUITE* FonctionDonneTableRessources)(std::uint8_t* table,
                                                                        std::uint16_t* nombre);

// Statuts qui ont un sens pour le programme.
constexpr std::uint16_t STATUT_OCCUPE = 0x0004;       // la ressource est prise, réessayer plus tard
constexpr std::uint16_t STATUT_FIN_PARCOURS = 0x0200; // arrête le parcours des ressources
constexpr std::uint16_t STATUT_MUET = 0x0400;         // le lecteur n'a pas répondu
// Résultat d'une session dont la réponse porte un octet d'état non nul.
constexpr std::uint16_t RESULTAT_REPONSE_INVALIDE = 0xF0FF;

} // namespace zerna
