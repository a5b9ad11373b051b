// genere_bloc_version <a.b.c.d> <sortie> : écrit un bloc VS_VERSIONINFO brut, à ranger dans la
// section .vs_version_info d'un fichier ELF.
#include "blocversion.h"

#include <cstdio>

int main(int argc, char** argv)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (argc != 3 || std::sscanf(argv[1], "%u.%u.%u.%u", &a, &b, &c, &d) < 2) {
        std::fprintf(stderr, "usage : genere_bloc_version a.b.c.d sortie\n");
        return 2;
    }
    const auto bloc = outils::blocVersion(a, b, c, d);
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f)
        return 1;
    const bool ok = std::fwrite(bloc.data(), 1, bloc.size(), f) == bloc.size();
    return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
