// Une sonde d'essai : elle se prépare et met ses canaux de côté comme veskor-sonde, puis obéit aux
// lignes lues sur son entrée :
//   echo <texte>   écrit "<texte>\n" sur sa sortie ;
//   console        écrit sur la sortie et la sortie d'erreur standard, comme une bibliothèque bavarde ;
//   plante         écrit à une adresse invalide ;
//   abandonne      abort() ;
//   sortie <n>     exit(n) ;
//   muet           n'écrit plus et ne lit plus rien, sans fin ;
//   ferme          ferme sa sortie, puis attend sans fin.
// À la fin de son entrée, elle sort avec 0.
#include "plateforme.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#include <io.h>
#define ferme_canal _close
#else
#include <unistd.h>
#define ferme_canal close
#endif

namespace {

[[noreturn]] void attendSansFin()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace

int main()
{
    plateforme::prepareProcessusSonde();
    const plateforme::CanauxSonde canaux = plateforme::metCanauxDeCote();
    if (canaux.entree < 0 || canaux.sortie < 0)
        return 2;
    std::string tampon;
    char morceau[256];
    for (;;) {
        const long n = plateforme::litCanal(canaux.entree, morceau, sizeof morceau);
        if (n <= 0)
            return 0;
        tampon.append(morceau, static_cast<std::size_t>(n));
        for (std::size_t fin; (fin = tampon.find('\n')) != std::string::npos;) {
            const std::string ligne = tampon.substr(0, fin);
            tampon.erase(0, fin + 1);
            if (ligne.compare(0, 5, "echo ") == 0) {
                const std::string texte = ligne.substr(5) + "\n";
                plateforme::ecritCanal(canaux.sortie, texte.data(), texte.size());
            } else if (ligne == "console") {
                std::fputs("bavard\n", stdout);
                std::fflush(stdout);
                std::fputs("bavard\n", stderr);
            } else if (ligne == "plante") {
                volatile std::uintptr_t adresse = 16;
                *reinterpret_cast<volatile int*>(adresse) = 1;
            } else if (ligne == "abandonne") {
                std::abort();
            } else if (ligne.compare(0, 7, "sortie ") == 0) {
                std::exit(std::atoi(ligne.c_str() + 7));
            } else if (ligne == "muet") {
                attendSansFin();
            } else if (ligne == "ferme") {
                ferme_canal(canaux.sortie);
                attendSansFin();
            }
        }
    }
}
