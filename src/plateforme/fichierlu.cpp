// Lecture entière et bornée d'un fichier ordinaire (code commun aux deux systèmes).
#include "plateforme.h"

#include <algorithm>

namespace plateforme {

LectureFichier litFichierOrdinaire(const std::string& chemin, std::uint64_t tailleMax,
                                   std::vector<std::uint8_t>& octets, std::string& erreur)
{
    octets.clear();
    erreur.clear();
    FichierLu f;
    switch (f.ouvre(chemin)) {
    case FichierLu::Ouverture::Ouvert:
        break;
    case FichierLu::Ouverture::Absent:
        erreur = f.erreur();
        return LectureFichier::Absent;
    case FichierLu::Ouverture::PasOrdinaire:
        erreur = f.erreur();
        return LectureFichier::PasOrdinaire;
    case FichierLu::Ouverture::Illisible:
        erreur = f.erreur();
        return LectureFichier::Illisible;
    }
    if (f.taille() > tailleMax) {
        erreur = "plus de " + std::to_string(tailleMax) + " octets (" + std::to_string(f.taille()) + ")";
        return LectureFichier::TropGrand;
    }
    // La taille annoncée peut être fausse (fichier qui grandit, /proc) : lu jusqu'à la fin, par
    // morceaux, jamais plus d'un octet au-delà de la limite.
    constexpr std::size_t MORCEAU = 64 * 1024;
    octets.reserve(static_cast<std::size_t>(f.taille()));
    std::vector<std::uint8_t> morceau;
    for (;;) {
        const std::uint64_t reste = tailleMax + 1 - octets.size();
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(MORCEAU, reste));
        if (!f.lit(octets.size(), n, morceau)) {
            erreur = f.erreur();
            octets.clear();
            return LectureFichier::Illisible;
        }
        if (morceau.empty())
            break;
        octets.insert(octets.end(), morceau.begin(), morceau.end());
        if (octets.size() > tailleMax) {
            erreur = "plus de " + std::to_string(tailleMax) + " octets";
            octets.clear();
            octets.shrink_to_fit();
            return LectureFichier::TropGrand;
        }
    }
    return LectureFichier::Lu;
}

} // namespace plateforme
