/*
 * Decodes the raw tables filled by the manager's libraries into version entries and Ressource
 * objects. Both table readers clamp the announced count to what the buffer holds, then read
 * fixed-size entries by byte offset, so alignment and host byte order play no part.
 */
#include "tableszerna.h"

#include "ressource.h"

#include <algorithm>

namespace zerna {

namespace {

std::uint16_t litMot(const std::uint8_t* p)
{
    // Low byte first: 0x34, 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t litDoubleMot(const std::uint8_t* p)
{
    // Each byte is widened before its shift, so a high byte of 0x80 or more never lands in the
    // sign bit of an int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::size_t entreesLisibles(std::size_t taille, std::size_t tailleEntree, unsigned nombre)
{
    // The division drops a partial last entry: 78 bytes of 26-byte entries give 3, even if 5 are
    // announced.
    return std::min(static_cast<std::size_t>(nombre), taille / tailleEntree);
}

} // namespace

// Latin-1 rend chaque octet tel quel : le nom relu se renvoie octet pour octet à OuvrirSession.
QString texte8Bits(const std::uint8_t* octets, std::size_t taille)
{
    std::size_t longueur = 0;
    while (longueur < taille && octets[longueur] != 0)
        ++longueur;
    return QString::fromLatin1(reinterpret_cast<const char*>(octets), static_cast<int>(longueur));
}

QByteArray octets8Bits(const QString& texte)
{
    return texte.toLatin1();
}

QList<EntreeVersion> litTableVersions(const std::uint8_t* table, std::size_t taille, unsigned nombre)
{
    QList<EntreeVersion> entrees;
    if (!table)
        return entrees;
    const std::size_t n = entreesLisibles(taille, TAILLE_ENTREE_VERSION, nombre);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* e = table + i * TAILLE_ENTREE_VERSION;
        EntreeVersion v;
        v.type = litDoubleMot(e);
        // The length is explicit because these four characters carry no terminator.
        v.version = QString::fromLatin1(reinterpret_cast<const char*>(e + 4), 4);
        entrees.append(v);
    }
    return entrees;
}

QList<Ressource*> litTableRessources(const std::uint8_t* table, std::size_t taille, unsigned nombre)
{
    QList<Ressource*> ressources;
    if (!table)
        return ressources;
    const std::size_t n = entreesLisibles(taille, TAILLE_ENTREE_RESSOURCE, nombre);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* e = table + i * TAILLE_ENTREE_RESSOURCE;
        // Offsets: name 0 to 8, alias 9 to 17, four single bytes 18 to 21, then words at 22 and
        // 24, which makes 26.
        ressources.append(new Ressource(texte8Bits(e, TAILLE_TEXTE_RESSOURCE),
                                        texte8Bits(e + 9, TAILLE_TEXTE_RESSOURCE), e[18], e[19], e[20], e[21],
                                        litMot(e + 22), litMot(e + 24)));
    }
    return ressources;
}

} // namespace zerna
