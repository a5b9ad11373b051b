// Ligne de commande de CreateProcessW, construite depuis un vecteur d'arguments de sorte que le
// programme lancé (CommandLineToArgvW ou l'amorce du C) retrouve exactement ces arguments.
// Travaille sur de l'UTF-8 : les caractères spéciaux sont tous ASCII. Sans windows.h, pour être
// éprouvée aussi hors de Windows.
#pragma once

#include <string>
#include <vector>

namespace plateforme {

// Un argument entre guillemets quand il est vide ou contient un blanc ou un guillemet ; les barres
// obliques inverses qui précèdent un guillemet (ou le guillemet fermant) sont doublées.
inline std::string argumentCite(const std::string& a)
{
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos)
        return a;
    std::string r = "\"";
    std::size_t barres = 0;
    for (char c : a) {
        if (c == '\\') {
            ++barres;
            continue;
        }
        if (c == '"')
            r.append(2 * barres + 1, '\\');
        else
            r.append(barres, '\\');
        barres = 0;
        r += c;
    }
    r.append(2 * barres, '\\');
    r += '"';
    return r;
}

// Le programme (premier élément) se lit jusqu'au guillemet suivant, sans échappement : il est
// toujours cité et ne peut pas contenir de guillemet. Faux quand il en contient un ou est vide.
inline bool ligneDeCommande(const std::string& programme, const std::vector<std::string>& arguments,
                            std::string& ligne)
{
    ligne.clear();
    if (programme.empty() || programme.find('"') != std::string::npos)
        return false;
    ligne = "\"" + programme + "\"";
    for (const auto& a : arguments)
        ligne += " " + argumentCite(a);
    return true;
}

} // namespace plateforme
