/*
 * Inflates a body piece by piece into the caller's string until the data ends, breaks or passes
 * the limit. ajoute is called for each piece, then termine once; a state other than EnCours is
 * final and later calls just return it.
 */
#include "decompression.h"

#include <zlib.h>

struct Decompression::Flux {
    z_stream z{};
    bool ouvert = false;
    bool membreFini = false;
};

Decompression::Decompression(std::size_t tailleMax) : m_flux(std::make_unique<Flux>()), m_max(tailleMax)
{
    // 15 + 32 : fenêtre de 32 Ko, en-tête gzip ou zlib reconnu de lui-même.
    m_flux->ouvert = inflateInit2(&m_flux->z, 15 + 32) == Z_OK;
    if (!m_flux->ouvert)
        m_etat = Etat::Illisible;
}

Decompression::~Decompression()
{
    if (m_flux->ouvert)
        inflateEnd(&m_flux->z);
}

Decompression::Etat Decompression::ajoute(const char* donnees, std::size_t n, std::string& sortie)
{
    if (m_etat != Etat::EnCours)
        return m_etat;
    z_stream& z = m_flux->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(donnees));
    z.avail_in = static_cast<uInt>(n);
    char tampon[16384];
    do {
        // The reset waits for a further byte, so a stream that ends exactly here stays finished;
        // following bytes that open no valid header make it Illisible.
        if (m_flux->membreFini && z.avail_in > 0) {
            // Un gzip peut enchaîner plusieurs membres.
            if (inflateReset(&z) != Z_OK)
                return m_etat = Etat::Illisible;
            m_flux->membreFini = false;
        }
        z.next_out = reinterpret_cast<Bytef*>(tampon);
        z.avail_out = sizeof tampon;
        const int r = inflate(&z, Z_NO_FLUSH);
        const std::size_t produits = sizeof tampon - z.avail_out;
        // Checked before appending, so this call never takes sortie past m_max; what it already
        // held counts too.
        if (sortie.size() + produits > m_max)
            return m_etat = Etat::TropGrand;
        sortie.append(tampon, produits);
        if (r == Z_STREAM_END)
            m_flux->membreFini = true;
        else if (r == Z_BUF_ERROR && produits == 0)
            break; // tout est lu, la suite viendra avec les octets suivants
        else if (r != Z_OK && r != Z_BUF_ERROR)
            return m_etat = Etat::Illisible;
    } while (z.avail_in > 0 || z.avail_out == 0);
    return m_etat;
}

Decompression::Etat Decompression::termine()
{
    // Data that stops in mid-member, or no data at all, leaves membreFini false.
    if (m_etat == Etat::EnCours)
        m_etat = m_flux->membreFini ? Etat::Fini : Etat::Illisible;
    return m_etat;
}
