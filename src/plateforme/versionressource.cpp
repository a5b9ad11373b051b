// Lecture de VS_FIXEDFILEINFO dans une image PE (répertoire des ressources) ou ELF (section
// .vs_version_info). Aucune taille ni aucun décalage lu dans le fichier n'est cru sans contrôle.
#include "plateforme.h"

#include <cstring>

namespace plateforme {

namespace {

class Lecteur {
public:
    Lecteur(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    // The subtraction comes after the first test, so no sum can overflow. With 100 bytes, position
    // 96 accepts length 4 and refuses 5.
    bool contient(std::uint64_t pos, std::uint64_t len) const { return pos <= n_ && len <= n_ - pos; }
    // `gros` selects big-endian order. Outside the data the readers return false and leave `v` as
    // it was.
    bool u16(std::uint64_t pos, std::uint16_t& v, bool gros = false) const
    {
        if (!contient(pos, 2))
            return false;
        v = gros ? static_cast<std::uint16_t>((d_[pos] << 8) | d_[pos + 1])
                 : static_cast<std::uint16_t>(d_[pos] | (d_[pos + 1] << 8));
        return true;
    }
    bool u32(std::uint64_t pos, std::uint32_t& v, bool gros = false) const
    {
        if (!contient(pos, 4))
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            // Bytes are taken from the most significant down: in little-endian order 04 03 02 01
            // is read backwards and gives 0x01020304.
            const std::uint32_t o = d_[pos + static_cast<std::uint64_t>(gros ? i : 3 - i)];
            v = (v << 8) | o;
        }
        return true;
    }
    bool u64(std::uint64_t pos, std::uint64_t& v, bool gros = false) const
    {
        if (!contient(pos, 8))
            return false;
        v = 0;
        for (int i = 0; i < 8; ++i) {
            const std::uint64_t o = d_[pos + static_cast<std::uint64_t>(gros ? i : 7 - i)];
            v = (v << 8) | o;
        }
        return true;
    }
    const std::uint8_t* donnees() const { return d_; }
    std::size_t taille() const { return n_; }

private:
    const std::uint8_t* d_;
    std::size_t n_;
};

struct Section {
    std::uint32_t adresseVirtuelle, tailleVirtuelle, tailleBrute, positionBrute;
};

// Adresse virtuelle relative vers position dans le fichier, ou faux.
bool rvaVersPosition(const std::vector<Section>& sections, std::uint32_t rva, std::uint32_t longueur,
                     std::uint64_t& position, std::size_t tailleFichier)
{
    for (const auto& s : sections) {
        const std::uint64_t debut = s.adresseVirtuelle;
        const std::uint64_t etendue = s.tailleBrute; // seules les données présentes dans le fichier comptent
        // The sum is made in 64 bits, so an address near the 32-bit limit cannot wrap round and
        // appear to fit.
        if (rva >= debut && static_cast<std::uint64_t>(rva) + longueur <= debut + etendue) {
            // With a section at address 0x2000 stored at 0x600, address 0x2010 gives position
            // 0x610. The first section that covers the range decides, and the result must still
            // lie within the file.
            position = static_cast<std::uint64_t>(s.positionBrute) + (rva - debut);
            return position <= tailleFichier && longueur <= tailleFichier - position;
        }
    }
    return false;
}

// Goes from the PE header to the resource directory, descends its three levels to the version
// entry, then passes the block it designates to versionDepuisBloc. A failed check gives no value.
std::optional<VersionFixe> depuisPE(const Lecteur& l)
{
    std::uint32_t peOffset = 0;
    if (!l.u32(0x3C, peOffset))
        return std::nullopt;
    // The 24 bytes are the 4-byte signature and the 20-byte COFF header that follows it.
    if (!l.contient(peOffset, 24) || std::memcmp(l.donnees() + peOffset, "PE\0\0", 4) != 0)
        return std::nullopt;
    const std::uint64_t coff = static_cast<std::uint64_t>(peOffset) + 4;
    std::uint16_t nbSections = 0, tailleOptionnel = 0, magie = 0;
    if (!l.u16(coff + 2, nbSections) || !l.u16(coff + 16, tailleOptionnel))
        return std::nullopt;
    const std::uint64_t optionnel = coff + 20;
    if (!l.u16(optionnel, magie))
        return std::nullopt;
    std::uint64_t nbRepertoires = 0, repertoires = 0;
    std::uint32_t n32 = 0;
    // 0x10b marks PE32 and 0x20b marks PE32+, whose wider fields push the directory table from
    // offset 96 to 112.
    if (magie == 0x10b) {
        if (!l.u32(optionnel + 92, n32))
            return std::nullopt;
        repertoires = optionnel + 96;
    } else if (magie == 0x20b) {
        if (!l.u32(optionnel + 108, n32))
            return std::nullopt;
        repertoires = optionnel + 112;
    } else {
        return std::nullopt;
    }
    nbRepertoires = n32;
    // Resources are the third directory, index 2. The table must reach that far and stay inside
    // the declared size of the optional header.
    if (nbRepertoires < 3 || repertoires + 3 * 8 > optionnel + tailleOptionnel)
        return std::nullopt;
    std::uint32_t rvaRessources = 0, tailleRessources = 0;
    if (!l.u32(repertoires + 2 * 8, rvaRessources) || !l.u32(repertoires + 2 * 8 + 4, tailleRessources))
        return std::nullopt;
    if (rvaRessources == 0 || tailleRessources == 0)
        return std::nullopt;

    std::vector<Section> sections;
    // The section table follows the optional header, so its declared size gives the start. Each
    // entry takes 40 bytes.
    const std::uint64_t tableSections = optionnel + tailleOptionnel;
    for (std::uint16_t i = 0; i < nbSections; ++i) {
        const std::uint64_t s = tableSections + 40ull * i;
        Section sec{};
        if (!l.u32(s + 8, sec.tailleVirtuelle) || !l.u32(s + 12, sec.adresseVirtuelle) ||
            !l.u32(s + 16, sec.tailleBrute) || !l.u32(s + 20, sec.positionBrute))
            return std::nullopt;
        // Raw data is padded to the file alignment. With 0x1234 virtual and 0x1400 raw bytes, only
        // 0x1234 count. A virtual size of zero leaves the raw size in force.
        if (sec.tailleVirtuelle != 0 && sec.tailleVirtuelle < sec.tailleBrute)
            sec.tailleBrute = sec.tailleVirtuelle;
        sections.push_back(sec);
    }

    std::uint64_t base = 0;
    if (!rvaVersPosition(sections, rvaRessources, 16, base, l.taille()))
        return std::nullopt;
    // The declared size is cut to the end of the file. The later checks against this limit
    // therefore also keep reads within the data.
    const std::uint64_t finRessources = std::min<std::uint64_t>(base + tailleRessources, l.taille());

    // Une entrée de répertoire : 8 octets (nom ou identifiant, décalage). Trois niveaux au plus :
    // type, nom, langue. Aucun retour en arrière, donc aucune boucle possible.
    auto entree = [&](std::uint64_t repertoire, bool chercheVersion, std::uint32_t& cible,
                      bool& sousRepertoire) -> bool {
        if (repertoire + 16 > finRessources)
            return false;
        std::uint16_t nommees = 0, numerotees = 0;
        if (!l.u16(repertoire + 12, nommees) || !l.u16(repertoire + 14, numerotees))
            return false;
        const std::uint64_t total = static_cast<std::uint64_t>(nommees) + numerotees;
        for (std::uint64_t i = 0; i < total; ++i) {
            const std::uint64_t e = repertoire + 16 + 8 * i;
            // The entry count comes from the file, so each entry is checked against the end of the
            // resources before it is read.
            if (e + 8 > finRessources)
                return false;
            std::uint32_t nom = 0, decalage = 0;
            l.u32(e, nom);
            l.u32(e + 4, decalage);
            // At the first level only the numeric type 16, RT_VERSION, is accepted; the high bit
            // marks an entry identified by a name. At the other levels the first entry is taken.
            if (chercheVersion && ((nom & 0x80000000u) != 0 || nom != 16))
                continue;
            // The high bit tells a subdirectory from a data entry. The other 31 bits are an offset
            // from the start of the resources.
            sousRepertoire = (decalage & 0x80000000u) != 0;
            cible = decalage & 0x7FFFFFFFu;
            return true;
        }
        return false;
    };

    std::uint32_t decalage = 0;
    bool sousRep = false;
    // The first two levels must lead to a subdirectory and the third to data; another shape is
    // refused.
    if (!entree(base, true, decalage, sousRep) || !sousRep)
        return std::nullopt;
    if (!entree(base + decalage, false, decalage, sousRep) || !sousRep)
        return std::nullopt;
    if (!entree(base + decalage, false, decalage, sousRep) || sousRep)
        return std::nullopt;
    const std::uint64_t donnee = base + decalage;
    if (donnee + 16 > finRessources)
        return std::nullopt;
    std::uint32_t rvaBloc = 0, tailleBloc = 0;
    // Unlike the offsets above, this field is a relative virtual address, so it goes through the
    // section table again. The range was checked just before, which is why the results of these
    // reads are not tested.
    l.u32(donnee, rvaBloc);
    l.u32(donnee + 4, tailleBloc);
    std::uint64_t positionBloc = 0;
    if (!rvaVersPosition(sections, rvaBloc, tailleBloc, positionBloc, l.taille()))
        return std::nullopt;
    return versionDepuisBloc(l.donnees() + positionBloc, tailleBloc);
}

std::optional<VersionFixe> depuisELF(const Lecteur& l)
{
    // These two direct reads rely on versionDepuisImage having required at least 64 bytes.
    const std::uint8_t classe = l.donnees()[4];
    const std::uint8_t ordre = l.donnees()[5];
    if ((classe != 1 && classe != 2) || (ordre != 1 && ordre != 2))
        return std::nullopt;
    // Byte 4 gives the class, 1 for 32 bits and 2 for 64. Byte 5 gives the byte order, where 2
    // means big-endian.
    const bool gros = ordre == 2;
    const bool e64 = classe == 2;
    std::uint64_t shoff = 0;
    std::uint16_t shentsize = 0, shnum16 = 0, shstrndx16 = 0;
    if (e64) {
        if (!l.u64(0x28, shoff, gros) || !l.u16(0x3A, shentsize, gros) || !l.u16(0x3C, shnum16, gros) ||
            !l.u16(0x3E, shstrndx16, gros))
            return std::nullopt;
    } else {
        std::uint32_t s = 0;
        if (!l.u32(0x20, s, gros) || !l.u16(0x2E, shentsize, gros) || !l.u16(0x30, shnum16, gros) ||
            !l.u16(0x32, shstrndx16, gros))
            return std::nullopt;
        shoff = s;
    }
    const std::uint64_t tailleEntree = e64 ? 64 : 40;
    // An entry may be larger than the standard header but not smaller. The declared size is used
    // as the step, and the standard size as the part to read.
    if (shoff == 0 || shentsize < tailleEntree)
        return std::nullopt;

    struct En {
        std::uint32_t nom = 0, type = 0, lien = 0;
        std::uint64_t position = 0, taille = 0;
    };
    auto litEntete = [&](std::uint64_t index, En& en) -> bool {
        // Bounding the index keeps the multiplication below from overflowing; contient then checks
        // the exact position.
        if (index > l.taille() / shentsize + 1)
            return false;
        const std::uint64_t p = shoff + index * shentsize;
        if (!l.contient(p, tailleEntree))
            return false;
        l.u32(p, en.nom, gros);
        l.u32(p + 4, en.type, gros);
        if (e64) {
            l.u64(p + 24, en.position, gros);
            l.u64(p + 32, en.taille, gros);
            l.u32(p + 40, en.lien, gros);
        } else {
            std::uint32_t a = 0, b = 0;
            l.u32(p + 16, a, gros);
            l.u32(p + 20, b, gros);
            l.u32(p + 24, en.lien, gros);
            en.position = a;
            en.taille = b;
        }
        return true;
    };

    std::uint64_t shnum = shnum16, shstrndx = shstrndx16;
    En zero;
    // ELF has an extended numbering: when the header cannot hold the values, section 0 carries the
    // section count in its size and the index of the name table in its link.
    if (shnum == 0 || shstrndx == 0xFFFF) {
        if (!litEntete(0, zero))
            return std::nullopt;
        if (shnum == 0)
            shnum = zero.taille;
        if (shstrndx == 0xFFFF)
            shstrndx = zero.lien;
    }
    // The table cannot hold more entries than the file has room for, which also bounds the loop
    // below.
    if (shnum == 0 || shnum > l.taille() / shentsize || shstrndx >= shnum)
        return std::nullopt;
    En chaines;
    if (!litEntete(shstrndx, chaines) || !l.contient(chaines.position, chaines.taille))
        return std::nullopt;
    static const char nomSection[] = ".vs_version_info";
    for (std::uint64_t i = 0; i < shnum; ++i) {
        En en;
        if (!litEntete(i, en))
            return std::nullopt;
        // sizeof includes the final NUL, so 17 bytes must remain in the name table. Comparing the
        // NUL as well requires the whole name: ".vs_version_info2" does not match.
        if (en.nom >= chaines.taille || chaines.taille - en.nom < sizeof nomSection)
            continue;
        if (std::memcmp(l.donnees() + chaines.position + en.nom, nomSection, sizeof nomSection) != 0)
            continue;
        // A section of this type occupies no bytes in the file. Once the name matches, an unusable
        // section ends the search.
        if (en.type == 8 /* SHT_NOBITS */ || !l.contient(en.position, en.taille))
            return std::nullopt;
        return versionDepuisBloc(l.donnees() + en.position, static_cast<std::size_t>(en.taille));
    }
    return std::nullopt;
}

} // namespace

std::optional<VersionFixe> versionDepuisBloc(const std::uint8_t* d, std::size_t n)
{
    // VS_VERSIONINFO : wLength, wValueLength, wType, L"VS_VERSION_INFO", alignement sur 32 bits,
    // puis VS_FIXEDFILEINFO (52 octets, signature 0xFEEF04BD).
    Lecteur l(d, n);
    std::uint16_t longueur = 0, longueurValeur = 0;
    if (!l.u16(0, longueur) || !l.u16(2, longueurValeur))
        return std::nullopt;
    // The declared length must cover the three header fields and stay within the supplied bytes.
    if (longueur < 6 || longueur > n || longueurValeur < 52)
        return std::nullopt;
    static const char cle[] = "VS_VERSION_INFO";
    std::uint64_t p = 6;
    // Each character of the key is a 16-bit unit in the block. Sixteen units, counting the NUL,
    // bring the position from 6 to 38.
    for (std::size_t i = 0; i < sizeof cle; ++i) { // NUL final compris
        std::uint16_t c = 0;
        if (!l.u16(p, c) || c != static_cast<std::uint8_t>(cle[i]))
            return std::nullopt;
        p += 2;
    }
    // Rounds up to a multiple of 4: 38 becomes 40. The fixed part then ends at 92, which must not
    // exceed the declared length.
    p = (p + 3) & ~std::uint64_t{3};
    if (p + 52 > longueur)
        return std::nullopt;
    std::uint32_t signature = 0;
    l.u32(p, signature);
    if (signature != 0xFEEF04BDu)
        return std::nullopt;
    VersionFixe v;
    // The signature and the structure's own version take the first 8 bytes. Each MS or LS word
    // packs two 16-bit numbers, so 10.0 in an MS word is 0x000A0000.
    l.u32(p + 8, v.fichierMS);
    l.u32(p + 12, v.fichierLS);
    l.u32(p + 16, v.produitMS);
    l.u32(p + 20, v.produitLS);
    return v;
}

std::optional<VersionFixe> versionDepuisImage(const std::uint8_t* d, std::size_t n)
{
    // With 64 bytes, the 4-byte PE offset at 0x3C just fits, and so do the identification bytes
    // that depuisELF reads directly.
    if (d == nullptr || n < 64)
        return std::nullopt;
    Lecteur l(d, n);
    if (d[0] == 'M' && d[1] == 'Z')
        return depuisPE(l);
    if (d[0] == 0x7F && d[1] == 'E' && d[2] == 'L' && d[3] == 'F')
        return depuisELF(l);
    return std::nullopt;
}

// Looks for the key anywhere in the executable's name, ignoring the case of ASCII letters only:
// "tool" matches "MyTOOL.exe". Accented bytes must be identical, and an empty key matches every
// name.
bool executableCorrespond(const std::string& executable, const std::string& cle)
{
    auto majuscules = [](std::string s) {
        for (auto& c : s) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        return s;
    };
    return majuscules(executable).find(majuscules(cle)) != std::string::npos;
}

} // namespace plateforme
