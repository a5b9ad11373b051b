// Chargement du gestionnaire de ressources de cartes à puce, commun aux deux côtés : seuls la
// bibliothèque et les noms exportés diffèrent.
#include "plateforme.h"

namespace plateforme {

int CartesPCSC::charge()
{
    decharge();
    bibliotheque_.chargeSysteme(nomBibliotheque());
    for (int i = 0; i < 4; ++i) {
        fonctions_[i] = bibliotheque_.symbole(NOMS_FONCTIONS[i]);
        if (!fonctions_[i])
            return i + 1;
    }
    return 0;
}

void CartesPCSC::decharge()
{
    for (auto& f : fonctions_)
        f = nullptr;
    bibliotheque_.decharge();
}

} // namespace plateforme
