// Écrit dans le fichier donné la version du système que la couche plateforme rend à ce programme :
// "majeur.mineur type r2 service pack".
#include "plateforme.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const plateforme::VersionSysteme v = plateforme::versionSysteme();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f)
        return 2;
    std::fprintf(f, "%u.%u %u %d %s", v.majeur, v.mineur, v.typeProduit, v.serveurR2 ? 1 : 0,
                 v.servicePack.c_str());
    return std::fclose(f) == 0 ? 0 : 2;
}
