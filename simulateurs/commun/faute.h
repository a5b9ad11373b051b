// Fautes injectées dans les stand-ins de la suite, pour les tests d'une bibliothèque défaillante :
// la variable d'environnement VESKOR_FAUTE="<Fonction>:<faute>[:<code>]" fait, à l'entrée du point
// d'entrée nommé (plusieurs fautes, pour plusieurs points d'entrée, se séparent par des virgules),
//   plantage  une écriture à une adresse invalide ;
//   blocage   une attente sans fin ;
//   sortie    exit(<code>), 3 par défaut ;
//   abandon   abort().
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace simulateur {

inline void fauteEventuelle(const char* fonction)
{
    const char* faute = std::getenv("VESKOR_FAUTE");
    if (!faute)
        return;
    const std::string prefixe = std::string(fonction) + ":";
    std::string reste;
    for (const char* debut = faute;;) {
        const char* fin = std::strchr(debut, ',');
        const std::string entree = fin ? std::string(debut, fin) : std::string(debut);
        if (entree.compare(0, prefixe.size(), prefixe) == 0) {
            reste = entree.substr(prefixe.size());
            break;
        }
        if (!fin)
            return;
        debut = fin + 1;
    }
    const std::size_t deuxPoints = reste.find(':');
    const std::string mode = reste.substr(0, deuxPoints);
    if (mode == "plantage") {
        // L'adresse est lue à l'exécution : le compilateur ne peut ni prévoir ni retirer l'écriture.
        volatile std::uintptr_t adresse = 16;
        *reinterpret_cast<volatile int*>(adresse) = 1;
    } else if (mode == "blocage") {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    } else if (mode == "sortie") {
        std::exit(deuxPoints == std::string::npos ? 3 : std::atoi(reste.c_str() + deuxPoints + 1));
    } else if (mode == "abandon") {
        std::abort();
    }
}

} // namespace simulateur
