// Outils communs des stand-ins du gestionnaire d'accès aux lecteurs : le script texte posé à côté
// de la bibliothèque (<nom>.txt) et le journal de ce qu'elle a reçu (<nom>.journal).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Les points d'entrée sont les seuls symboles exportés.
#define SIMULATEUR_EXPORTE __attribute__((visibility("default")))

namespace simulateur {

// Une ligne du script : un mot-clé, des valeurs positionnelles et des valeurs nommées (clé=valeur).
struct Ligne {
    std::string motCle;
    std::vector<std::string> valeurs;
    std::map<std::string, std::string> options;

    std::string option(const std::string& cle, const std::string& defaut = std::string()) const;
    bool aOption(const std::string& cle) const { return options.count(cle) != 0; }
};

// Chemin de la bibliothèque sans son extension (…/zerclw32 pour …/zerclw32.dll).
std::string base();
// Lignes du script, relues à chaque appel ; un script absent est un script vide.
std::vector<Ligne> litScript();
// Ajoute une ligne au journal.
void journalise(const std::string& ligne);

// Nombre en décimal ou en hexadécimal (0x...) ; `defaut` quand le texte n'en est pas un.
unsigned long nombre(const std::string& texte, unsigned long defaut = 0);
// Octets d'un texte hexadécimal ("000305" ou "00 03 05").
std::vector<std::uint8_t> octetsHexa(const std::string& texte);
std::string hexa(const std::uint8_t* octets, std::size_t taille);
std::string hexa16(unsigned valeur);
// Statut scripté d'un point d'entrée : ligne "statut <Fonction> <valeur>".
std::uint16_t statut(const std::vector<Ligne>& script, const std::string& fonction);

} // namespace simulateur
