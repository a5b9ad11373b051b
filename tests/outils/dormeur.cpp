// Un programme qui attend : `dormeur <secondes>`. Le poste de travail de Windows le copie sous le nom
// de l'exécutable d'un logiciel pour qu'il figure parmi les processus.
#include <windows.h>

#include <cstdlib>

int main(int argc, char* argv[])
{
    const long secondes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300;
    Sleep(static_cast<DWORD>(secondes > 0 ? secondes : 0) * 1000u);
    return 0;
}
