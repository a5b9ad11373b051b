/*
 * Gives the simulated libraries their input and their trace, both in files named after the library
 * itself. base finds the common stem of these names, litScript turns the text file into a list of
 * Ligne, and journalise appends what was received. Callers look up statuses in that list with
 * statut and convert its words with nombre and octetsHexa. Nothing is kept between calls.
 */
#include "scriptsimulateur.h"

#include "cheminmodule.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace simulateur {

std::string Ligne::option(const std::string& cle, const std::string& defaut) const
{
    const auto it = options.find(cle);
    return it == options.end() ? defaut : it->second;
}

std::string base()
{
    // The address of base itself tells which loaded library this code belongs to.
    std::string chemin = cheminModule(reinterpret_cast<const void*>(&base));
    if (chemin.empty())
        return chemin;
    const auto barre = dernierSeparateur(chemin);
    const auto point = chemin.rfind('.');
    // A dot counts only after the last separator: "/a.b/lib" stays whole, "/a.b/lib.dll" loses
    // ".dll".
    if (point != std::string::npos && (barre == std::string::npos || point > barre))
        chemin.erase(point);
    return chemin;
}

std::vector<Ligne> litScript()
{
    std::vector<Ligne> lignes;
    std::ifstream f(base() + ".txt");
    std::string texte;
    while (std::getline(f, texte)) {
        const auto diese = texte.find('#');
        // The comment sign cuts the line wherever it stands, so no value can contain it.
        if (diese != std::string::npos)
            texte.erase(diese);
        std::istringstream mots(texte);
        Ligne l;
        std::string mot;
        if (!(mots >> l.motCle))
            continue;
        while (mots >> mot) {
            const auto egal = mot.find('=');
            if (egal == std::string::npos)
                l.valeurs.push_back(mot);
            else
                l.options[mot.substr(0, egal)] = mot.substr(egal + 1);
        }
        lignes.push_back(l);
    }
    return lignes;
}

void journalise(const std::string& ligne)
{
    std::FILE* f = std::fopen((base() + ".journal").c_str(), "a");
    if (!f)
        return;
    std::fputs(ligne.c_str(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

unsigned long nombre(const std::string& texte, unsigned long defaut)
{
    if (texte.empty())
        return defaut;
    char* fin = nullptr;
    const unsigned long v = std::strtoul(texte.c_str(), &fin, 0);
    // The whole text must be a number: "12x" gives defaut. With base 0, "010" is octal and gives
    // 8.
    return (fin && *fin == 0) ? v : defaut;
}

std::vector<std::uint8_t> octetsHexa(const std::string& texte)
{
    std::vector<std::uint8_t> octets;
    std::string chiffres;
    for (char c : texte) {
        if (c != ' ' && c != ':')
            chiffres.push_back(c);
    }
    // Digits go in pairs and a last odd one is dropped: "00030" gives 00 03.
    for (std::size_t i = 0; i + 1 < chiffres.size(); i += 2)
        octets.push_back(static_cast<std::uint8_t>(std::strtoul(chiffres.substr(i, 2).c_str(), nullptr, 16)));
    return octets;
}

std::string hexa(const std::uint8_t* octets, std::size_t taille)
{
    std::string s;
    char tampon[3];
    for (std::size_t i = 0; i < taille; ++i) {
        std::snprintf(tampon, sizeof tampon, "%02x", octets[i]);
        s += tampon;
    }
    return s;
}

std::string hexa16(unsigned valeur)
{
    char tampon[16];
    std::snprintf(tampon, sizeof tampon, "0x%04x", valeur & 0xFFFFu);
    return tampon;
}

std::uint16_t statut(const std::vector<Ligne>& script, const std::string& fonction)
{
    // The first matching line wins, and its value is cut to 16 bits.
    for (const Ligne& l : script) {
        if (l.motCle == "statut" && l.valeurs.size() >= 2 && l.valeurs[0] == fonction)
            return static_cast<std::uint16_t>(nombre(l.valeurs[1]));
    }
    return 0;
}

} // namespace simulateur
