#pragma once

#include <memory>
#include <string>

// Le corps d'une requête décompressé au fur et à mesure (gzip ou zlib, par zlib), sans jamais
// dépasser une taille : une bombe de compression s'arrête à la limite au lieu de remplir la mémoire.
class Decompression {
public:
    enum class Etat { EnCours, Fini, TropGrand, Illisible };

    explicit Decompression(std::size_t tailleMax);
    ~Decompression();
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;

    // Décompresse `n` octets de plus à la suite de `sortie`.
    Etat ajoute(const char* donnees, std::size_t n, std::string& sortie);
    // Après le dernier octet : Fini, ou Illisible pour un flux tronqué.
    Etat termine();
    Etat etat() const { return m_etat; }

private:
    struct Flux;
    std::unique_ptr<Flux> m_flux;
    std::size_t m_max;
    Etat m_etat = Etat::EnCours;
};
