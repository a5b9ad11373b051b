// Le lecteur de ressource de version ne fait confiance à aucune taille ni aucun décalage.
#include "plateforme.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const auto v = plateforme::versionDepuisImage(donnees, taille);
    const auto b = plateforme::versionDepuisBloc(donnees, taille);
    return (v && v->fichierMS == 1u && b && b->fichierMS == 2u) ? 1 : 0;
}
