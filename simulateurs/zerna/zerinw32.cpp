// Stand-in de zerinw32.dll, la bibliothèque d'information du gestionnaire d'accès aux lecteurs.
//
// Script zerinw32.txt, une directive par ligne (# commente) :
//   ressource <nom> <alias> <lad> <pad> <indexCanal> <typeCanal> <typeConnexion> <protocole>
//                                 une entrée de la table (nom ou alias "-" : texte vide)
//   brute <52 chiffres hexadécimaux>
//                                 une entrée de 26 octets telle quelle
//   nombre <n>                    nombre rendu par DonneNombreRessources (défaut : les entrées)
//   rendu <n>                     nombre rendu par DonneTableRessources (défaut : les entrées
//                                 écrites, jamais plus que le nombre alloué)
//   statut <Fonction> <valeur>    statut rendu par DonneNombreRessources ou DonneTableRessources
// Chaque appel reçu est écrit dans zerinw32.journal.
#include "scriptsimulateur.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using simulateur::hexa16;
using simulateur::journalise;
using simulateur::Ligne;

namespace {

constexpr std::size_t TAILLE_ENTREE = 26;

void ecritTexte(std::uint8_t* destination, const std::string& texte)
{
    if (texte == "-")
        return;
    std::memcpy(destination, texte.c_str(), std::min<std::size_t>(texte.size(), 8));
}

void ecritMot(std::uint8_t* destination, unsigned long valeur)
{
    destination[0] = static_cast<std::uint8_t>(valeur);
    destination[1] = static_cast<std::uint8_t>(valeur >> 8);
}

std::vector<std::vector<std::uint8_t>> entrees(const std::vector<Ligne>& script)
{
    std::vector<std::vector<std::uint8_t>> table;
    for (const Ligne& l : script) {
        std::vector<std::uint8_t> e(TAILLE_ENTREE, 0);
        if (l.motCle == "ressource" && l.valeurs.size() >= 8) {
            ecritTexte(e.data(), l.valeurs[0]);
            ecritTexte(e.data() + 9, l.valeurs[1]);
            for (int i = 0; i < 4; ++i)
                e[static_cast<std::size_t>(18 + i)] =
                    static_cast<std::uint8_t>(simulateur::nombre(l.valeurs[static_cast<std::size_t>(2 + i)]));
            ecritMot(e.data() + 22, simulateur::nombre(l.valeurs[6]));
            ecritMot(e.data() + 24, simulateur::nombre(l.valeurs[7]));
        } else if (l.motCle == "brute" && !l.valeurs.empty()) {
            const auto octets = simulateur::octetsHexa(l.valeurs[0]);
            std::copy_n(octets.begin(), std::min(octets.size(), TAILLE_ENTREE), e.begin());
        } else {
            continue;
        }
        table.push_back(e);
    }
    return table;
}

long valeur(const std::vector<Ligne>& script, const char* motCle)
{
    for (const Ligne& l : script) {
        if (l.motCle == motCle && !l.valeurs.empty())
            return static_cast<long>(simulateur::nombre(l.valeurs[0]));
    }
    return -1;
}

} // namespace

extern "C" {

#ifndef SANS_DonneNombreRessources
SIMULATEUR_EXPORTE std::uint16_t DonneNombreRessources(std::uint16_t* nombre)
{
    const auto script = simulateur::litScript();
    const std::uint16_t statut = simulateur::statut(script, "DonneNombreRessources");
    if (statut == 0) {
        const long annonce = valeur(script, "nombre");
        *nombre = static_cast<std::uint16_t>(annonce >= 0 ? static_cast<std::size_t>(annonce)
                                                          : entrees(script).size());
    }
    journalise("DonneNombreRessources -> nombre=" + std::to_string(*nombre) + " statut=" + hexa16(statut));
    return statut;
}
#endif

#ifndef SANS_DonneTableRessources
SIMULATEUR_EXPORTE std::uint16_t DonneTableRessources(std::uint8_t* table, std::uint16_t* nombre)
{
    const auto script = simulateur::litScript();
    const std::uint16_t statut = simulateur::statut(script, "DonneTableRessources");
    const unsigned alloue = *nombre;
    std::string ligne = "DonneTableRessources alloue=" + std::to_string(alloue);
    if (statut == 0) {
        const auto table0 = entrees(script);
        const std::size_t ecrites = std::min<std::size_t>(table0.size(), alloue);
        for (std::size_t i = 0; i < ecrites; ++i)
            std::memcpy(table + i * TAILLE_ENTREE, table0[i].data(), TAILLE_ENTREE);
        const long rendu = valeur(script, "rendu");
        *nombre = static_cast<std::uint16_t>(rendu >= 0 ? static_cast<std::size_t>(rendu) : ecrites);
        ligne += " -> rendu=" + std::to_string(*nombre);
    }
    journalise(ligne + " statut=" + hexa16(statut));
    return statut;
}
#endif

} // extern "C"
