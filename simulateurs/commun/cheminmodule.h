// Chemin du fichier de la bibliothèque qui contient une adresse : un stand-in y trouve le script posé
// à côté de lui. Une implémentation par système, choisie par CMake.
#pragma once

#include <string>

namespace simulateur {

// Chemin complet (UTF-8) de la bibliothèque chargée qui contient `adresse` ; vide s'il est inconnu.
std::string cheminModule(const void* adresse);

// Position du dernier séparateur de répertoire du chemin ('/' ou '\\'), ou npos.
inline std::string::size_type dernierSeparateur(const std::string& chemin)
{
    return chemin.find_last_of("/\\");
}

} // namespace simulateur
