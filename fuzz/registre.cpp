// Le lecteur du magasin .reg ne doit ni planter ni boucler, quelle que soit l'entrée ; ce qu'il
// écrit doit se relire à l'identique.
#include "magasinreg.h"

#include <cstdlib>
#include <functional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    plateforme::MagasinReg m;
    m.charge(donnees, taille);
    std::size_t total = 0;
    std::function<void(const plateforme::MagasinReg::Cle&)> parcours =
        [&](const plateforme::MagasinReg::Cle& c) {
            for (const auto& v : c.valeurs)
                total += plateforme::MagasinReg::texte(v).size();
            for (const auto& e : c.enfants)
                parcours(*e.second);
        };
    for (const char* racine :
         {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS"}) {
        if (const auto* c = m.trouve(racine))
            parcours(*c);
    }
    const auto premiere = m.serialise();
    plateforme::MagasinReg relu;
    if (!relu.charge(premiere.data(), premiere.size()))
        std::abort();
    if (relu.serialise() != premiere)
        std::abort();
    return total == static_cast<std::size_t>(-1);
}
