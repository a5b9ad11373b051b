/*
 * Answers scripted calls for the replacement libraries. Each call to appel goes through the fault
 * hook, adds a line to the journal, then looks up its status in the script. The configuration
 * function reads the same script to build the buffer, its announced length and the null-buffer
 * flag. Nothing is cached between calls, so an edited script takes effect at the next one.
 */
#include "simulateurnk.h"

#include "cheminmodule.h"
#include "faute.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>

namespace simulateur_nk {

namespace {

std::string cheminBibliotheque()
{
    // The address of a function with internal linkage belongs to this very library, so each
    // library built with this source finds its own script and journal.
    return simulateur::cheminModule(reinterpret_cast<const void*>(&cheminBibliotheque));
}

std::string nettoie(const std::string& texte)
{
    std::size_t debut = 0, fin = texte.size();
    while (debut < fin && std::isspace(static_cast<unsigned char>(texte[debut])))
        ++debut;
    while (fin > debut && std::isspace(static_cast<unsigned char>(texte[fin - 1])))
        --fin;
    return texte.substr(debut, fin - debut);
}

// A missing script yields an empty map, hence the defaults everywhere. When a key is repeated, the
// last line wins.
std::map<std::string, std::string> litScript()
{
    std::map<std::string, std::string> valeurs;
    std::ifstream script(cheminBibliotheque() + ".script");
    std::string ligne;
    while (std::getline(script, ligne)) {
        // The comment is cut before '=' is sought, so a value cannot contain '#'.
        const auto diese = ligne.find('#');
        if (diese != std::string::npos)
            ligne.erase(diese);
        const auto egal = ligne.find('=');
        if (egal == std::string::npos)
            continue;
        valeurs[nettoie(ligne.substr(0, egal))] = nettoie(ligne.substr(egal + 1));
    }
    return valeurs;
}

void journalise(const std::string& ligne)
{
    std::ofstream journal(cheminBibliotheque() + ".journal", std::ios::app);
    journal << ligne << '\n';
}

// Base 0 accepts 0x1f4 (500), but a leading zero means octal: 010 gives 8. Text that is not a
// number gives 0.
unsigned long nombre(const std::string& texte)
{
    return std::strtoul(texte.c_str(), nullptr, 0);
}

std::vector<std::uint8_t> depuisHexa(const std::string& texte)
{
    std::vector<std::uint8_t> octets;
    std::string chiffres;
    for (char c : texte) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            chiffres += c;
    }
    // Digits are paired after separators are dropped, and a lone last digit is ignored: "00 3C 4"
    // gives 00 3C.
    for (std::size_t i = 0; i + 1 < chiffres.size(); i += 2)
        octets.push_back(static_cast<std::uint8_t>(std::strtoul(chiffres.substr(i, 2).c_str(), nullptr, 16)));
    return octets;
}

// The length takes one byte, so a field must not exceed 255 characters. "MRQ" becomes 03 4D 52 51.
void ajouteChamp(std::vector<std::uint8_t>& contenu, const std::string& champ)
{
    contenu.push_back(static_cast<std::uint8_t>(champ.size()));
    contenu.insert(contenu.end(), champ.begin(), champ.end());
}

void ajouteGroupe(std::vector<std::uint8_t>& tampon, std::uint16_t numero,
                  const std::vector<std::string>& champs)
{
    std::vector<std::uint8_t> contenu;
    for (const auto& c : champs)
        ajouteChamp(contenu, c);
    tampon.push_back(static_cast<std::uint8_t>(numero >> 8));
    tampon.push_back(static_cast<std::uint8_t>(numero & 0xFF));
    // This counts the fields with their length bytes, 255 at most: group 60 holding "14010" starts
    // 00 3C 06 05.
    tampon.push_back(static_cast<std::uint8_t>(contenu.size()));
    tampon.insert(tampon.end(), contenu.begin(), contenu.end());
}

// Une installation complète : NKA, puis pour chaque bibliothèque son groupe de version (code pair)
// suivi de son groupe de table (code impair).
std::vector<std::uint8_t> configurationComplete()
{
    std::vector<std::uint8_t> tampon;
    ajouteGroupe(tampon, 60, {"14010"});
    const char* const modules[][3] = {{"20", "21", "14005"}, {"25", "26", "14010"}, {"30", "31", "0312"},
                                      {"32", "33", "0207"},  {"34", "35", "0150"},  {"36", "37", "0101"},
                                      {"38", "39", "0420"}};
    // The first row gives the fields 20, MRQ, 14005, then 21, MRQ, T14005.
    for (const auto& m : modules) {
        ajouteGroupe(tampon, 64, {m[0], "MRQ", m[2]});
        ajouteGroupe(tampon, 64, {m[1], "MRQ", "T" + std::string(m[2])});
    }
    ajouteGroupe(tampon, 70, {"fin"});
    return tampon;
}

std::uint16_t etatScript(const char* pointEntree)
{
    const auto valeurs = litScript();
    const auto it = valeurs.find(pointEntree);
    // Only the low 16 bits are kept, so 0x10000 reads as 0.
    return it == valeurs.end() ? 0 : static_cast<std::uint16_t>(nombre(it->second));
}

} // namespace

std::uint16_t appel(const char* pointEntree)
{
    simulateur::fauteEventuelle(pointEntree);
    journalise(pointEntree);
    return etatScript(pointEntree);
}

std::uint16_t appel(const char* pointEntree, const char* cheminConfiguration)
{
    simulateur::fauteEventuelle(pointEntree);
    journalise(std::string(pointEntree) + ' ' + (cheminConfiguration ? cheminConfiguration : "(nul)"));
    return etatScript(pointEntree);
}

Configuration configuration()
{
    const auto valeurs = litScript();
    Configuration c;
    const auto octets = valeurs.find("configuration");
    c.octets = octets == valeurs.end() ? configurationComplete() : depuisHexa(octets->second);
    c.longueur = static_cast<std::uint32_t>(c.octets.size());
    // A shorter announced length leaves the bytes untouched; only a longer one extends them.
    const auto longueur = valeurs.find("longueur");
    if (longueur != valeurs.end())
        c.longueur = static_cast<std::uint32_t>(nombre(longueur->second));
    // La longueur annoncée est toujours lisible dans le tampon.
    if (c.octets.size() < c.longueur)
        c.octets.resize(c.longueur, 0);
    const auto tampon = valeurs.find("tampon");
    c.tamponNul = tampon != valeurs.end() && tampon->second == "nul";
    return c;
}

} // namespace simulateur_nk
