// Le lecteur du magasin .reg ne doit ni planter ni boucler, quelle que soit l'entrée, même très
// grande ou très profonde ; ce qu'il écrit doit se relire à l'identique, sans grossir plus que
// l'entrée ne le permet. Le parcours de l'arbre est itératif, comme ceux du magasin.
#include "magasinreg.h"

#include <cstdlib>
#include <utility>
#include <vector>

using plateforme::MagasinReg;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    MagasinReg m;
    m.charge(donnees, taille);
    std::size_t total = 0;
    std::vector<std::pair<const MagasinReg::Cle*, std::size_t>> pile;
    for (const char* racine : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS",
                               "HKEY_CURRENT_CONFIG"}) {
        if (const auto* c = m.trouve(racine))
            pile.emplace_back(c, 0);
    }
    while (!pile.empty()) {
        const auto [c, profondeur] = pile.back();
        pile.pop_back();
        if (profondeur > MagasinReg::PROFONDEUR_MAX)
            std::abort();
        for (const auto& v : c->valeurs) {
            total += MagasinReg::texte(v).size();
            if (MagasinReg::valeur(*c, v.nom) != &v)
                std::abort();
        }
        for (const auto& e : c->enfants)
            pile.emplace_back(e.second.get(), profondeur + 1);
    }
    const auto premiere = m.serialise();
    // Chaque clé écrite vient d'une ligne lue : le texte écrit reste proportionnel à l'entrée.
    if (premiere.size() > 16 * taille + 4096)
        std::abort();
    MagasinReg relu;
    if (!relu.charge(premiere.data(), premiere.size()))
        std::abort();
    if (relu.serialise() != premiere)
        std::abort();
    return total == static_cast<std::size_t>(-1);
}
