// Fautes injectées dans les stand-ins de la suite, pour les tests d'une bibliothèque défaillante :
// la variable d'environnement VESKOR_FAUTE="<Fonction>:<faute>[:<code>]" fait, à l'entrée du point
// d'entrée nommé,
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
    const std::string texte(faute);
    const std::string prefixe = std::string(fonction) + ":";
    if (texte.compare(0, prefixe.size(), prefixe) != 0)
        return;
    const std::string reste = texte.substr(prefixe.size());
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
