// Version des fichiers : PE fabriqués par windres et ld (avec et sans VERSIONINFO), lus par l'API de
// Windows ou par notre lecteur ; le lecteur pur face à des images tronquées ou altérées (PE et ELF),
// qui doivent rendre « aucune version », jamais un plantage ni une boucle.
#include "blocversion.h"
#include "cadre.h"
#include "outils.h"
#include "plateforme.h"

#include <algorithm>
#include <cstring>
#include <functional>

using plateforme::VersionFixe;

namespace {

using Octets = std::vector<std::uint8_t>;

// Turns a version into one comparable string, file version first, then product version. Each
// 32-bit word holds two numbers, the high half first: 0x00050014 reads as 5.20. An absent version
// gives "(aucune)", so a single COMPARE covers both outcomes.
std::string texte(const std::optional<VersionFixe>& v)
{
    if (!v)
        return "(aucune)";
    return std::to_string(v->fichierMS >> 16) + "." + std::to_string(v->fichierMS & 0xFFFF) + "." +
           std::to_string(v->fichierLS >> 16) + "." + std::to_string(v->fichierLS & 0xFFFF) + " / " +
           std::to_string(v->produitMS >> 16) + "." + std::to_string(v->produitMS & 0xFFFF) + "." +
           std::to_string(v->produitLS >> 16) + "." + std::to_string(v->produitLS & 0xFFFF);
}

std::string image(const Octets& o)
{
    return texte(plateforme::versionDepuisImage(o.data(), o.size()));
}

// The file and product versions differ on purpose in this expected value, so a reader that swaps
// them or copies one into the other fails.
const std::string VERSION_PE = "5.20.1.3 / 5.20.0.0";

std::optional<Octets> fichierPE()
{
    return essai::lit(essai::donnee("avec-version.dll"));
}

// Stores the low byte first and overwrites in place. The vector is not grown, so p + 1 must
// already be a valid index.
void ecrit16(Octets& o, std::size_t p, std::uint16_t v)
{
    o[p] = static_cast<std::uint8_t>(v & 0xFF);
    o[p + 1] = static_cast<std::uint8_t>(v >> 8);
}

void ecrit32(Octets& o, std::size_t p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        o[p + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

std::uint32_t lit32(const Octets& o, std::size_t p)
{
    // The top byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted
    // by 24 as an int would reach the sign bit. There is no bounds check: p + 3 must lie inside
    // the vector.
    return o[p] | (o[p + 1] << 8) | (o[p + 2] << 16) | (static_cast<std::uint32_t>(o[p + 3]) << 24);
}

// Valid for ASCII only: each character becomes its byte followed by a zero. No terminator is
// added, so the result also matches the start of a longer string.
Octets utf16(const std::string& ascii)
{
    Octets r;
    for (char c : ascii) {
        r.push_back(static_cast<std::uint8_t>(c));
        r.push_back(0);
    }
    return r;
}

std::size_t cherche(const Octets& o, const Octets& motif)
{
    const auto it = std::search(o.begin(), o.end(), motif.begin(), motif.end());
    return it == o.end() ? std::string::npos : static_cast<std::size_t>(it - o.begin());
}

// Position dans le fichier du répertoire des ressources (section .rsrc).
std::size_t repertoireRessources(const Octets& pe)
{
    // The word at 0x3C gives the offset of the PE header. From there, the section count is at +6
    // and the size of the optional header at +20. The section table follows the 4-byte signature,
    // the 20-byte COFF header and the optional header, hence 24 + optionnel. These reads are
    // unchecked, so the function is meant for a complete PE, before it is altered.
    const std::uint32_t en = lit32(pe, 0x3C);
    const std::size_t nb = pe[en + 6] | (pe[en + 7] << 8);
    const std::size_t optionnel = pe[en + 20] | (pe[en + 21] << 8);
    const std::size_t table = en + 24 + optionnel;
    for (std::size_t i = 0; i < nb; ++i) {
        // Section entries are 40 bytes long and begin with the name; the position of the section's
        // data in the file is at +20.
        const std::size_t s = table + 40 * i;
        if (std::memcmp(pe.data() + s, ".rsrc", 5) == 0)
            return lit32(pe, s + 20);
    }
    return std::string::npos;
}

// Une image ELF minimale : en-tête, table des sections (nulle, .shstrtab, .vs_version_info).
Octets elf(const Octets& bloc, bool e64, bool gros)
{
    // The length is given explicitly because the string starts with a zero byte, where the
    // constructor taking only a pointer would stop. The names begin at offsets 1 and 11, the
    // values passed to section() below.
    const std::string chaines = std::string("\0.shstrtab\0.vs_version_info\0", 28);
    const std::size_t entete = e64 ? 64 : 52, entree = e64 ? 64 : 40;
    const std::size_t posChaines = entete, posBloc = posChaines + chaines.size() + 4;
    // Rounds the table's position up to a multiple of 8, so a block ending at 189 puts the table
    // at 192.
    const std::size_t posTable = (posBloc + bloc.size() + 7) & ~std::size_t{7};
    // Everything starts at zero, so entry 0 of the table is already the null section and the
    // fields not written below read as 0.
    Octets o(posTable + 3 * entree, 0);
    // The three writers share one scheme: i counts from the least significant byte, and the index
    // is mirrored for big-endian. The value 3 on 16 bits gives 03 00, or 00 03 when gros is true.
    auto u16 = [&](std::size_t p, std::uint64_t v) {
        for (int i = 0; i < 2; ++i)
            o[p + static_cast<std::size_t>(gros ? 1 - i : i)] =
                static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
    };
    auto u32 = [&](std::size_t p, std::uint64_t v) {
        for (int i = 0; i < 4; ++i)
            o[p + static_cast<std::size_t>(gros ? 3 - i : i)] =
                static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
    };
    auto u64 = [&](std::size_t p, std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            o[p + static_cast<std::size_t>(gros ? 7 - i : i)] =
                static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
    };
    o[0] = 0x7F;
    o[1] = 'E';
    o[2] = 'L';
    o[3] = 'F';
    // Byte 4 is the class (1 for 32 bits, 2 for 64) and byte 5 the byte order (1 little-endian, 2
    // big-endian). They must agree with the field offsets and the writers used for the rest of the
    // image.
    o[4] = e64 ? 2 : 1;
    o[5] = gros ? 2 : 1;
    o[6] = 1;
    if (e64) {
        // Position of the section table, size of an entry, number of entries, then index of the
        // section holding the names. The 32-bit branch writes the same four fields at that
        // format's offsets.
        u64(0x28, posTable);
        u16(0x3A, entree);
        u16(0x3C, 3);
        u16(0x3E, 1);
    } else {
        u32(0x20, posTable);
        u16(0x2E, entree);
        u16(0x30, 3);
        u16(0x32, 1);
    }
    std::memcpy(o.data() + posChaines, chaines.data(), chaines.size());
    std::memcpy(o.data() + posBloc, bloc.data(), bloc.size());
    // Fills one table entry. Name and type sit at the same place in both classes, but position and
    // size are 64-bit fields at +24 and +32 in ELF64, and 32-bit fields at +16 and +20 in ELF32.
    auto section = [&](std::size_t i, std::uint32_t nom, std::uint32_t type, std::uint64_t pos,
                       std::uint64_t taille) {
        const std::size_t p = posTable + i * entree;
        u32(p, nom);
        u32(p + 4, type);
        if (e64) {
            u64(p + 24, pos);
            u64(p + 32, taille);
        } else {
            u32(p + 16, pos);
            u32(p + 20, taille);
        }
    };
    section(1, 1, 3, posChaines, chaines.size());
    section(2, 11, 1, posBloc, bloc.size());
    return o;
}

} // namespace

CAS(versionDUnPEFabriqueParWindres)
{
    if (!fichierPE())
        SAUTE("avec-version.dll absent : windres et ld de MinGW manquaient à la construction");
    // The same file is read twice, through its path and then from its bytes in memory, and both
    // routes must agree.
    COMPARE(texte(plateforme::versionFichier(essai::donnee("avec-version.dll"))), VERSION_PE);
    COMPARE(image(*fichierPE()), VERSION_PE);
}

CAS(aucuneVersionPourUnPESansVersioninfo)
{
    if (!essai::existe(essai::donnee("sans-version.dll")))
        SAUTE("sans-version.dll absent : ld de MinGW manquait à la construction");
    COMPARE(texte(plateforme::versionFichier(essai::donnee("sans-version.dll"))), std::string("(aucune)"));
}

CAS(fichiersSansVersion)
{
    if (!fichierPE())
        SAUTE("avec-version.dll absent : windres et ld de MinGW manquaient à la construction");
    essai::RepertoireTemporaire r;
    const Octets pe = *fichierPE();
    const std::size_t rsrc = repertoireRessources(pe);
    VERIFIE(rsrc != std::string::npos && rsrc < pe.size());
    VERIFIE(essai::ecrit(r / "vide.dll", std::string()));
    VERIFIE(essai::ecrit(r / "texte.dll", std::string("MZ ceci n'est pas une bibliothèque\r\n")));
    // Cut exactly where the resources begin: the headers and section table are intact, but they
    // point to data that is no longer there.
    VERIFIE(essai::ecrit(r / "tronque.dll", Octets(pe.begin(), pe.begin() + static_cast<long>(rsrc))));
    VERIFIE(essai::creeRepertoire(r / "repertoire.dll"));
    for (const char* nom : {"absent.dll", "vide.dll", "texte.dll", "tronque.dll", "repertoire.dll"}) {
        cadre::Ligne ligne(nom);
        COMPARE(texte(plateforme::versionFichier(r / nom)), std::string("(aucune)"));
    }
    COMPARE(texte(plateforme::versionFichier("")), std::string("(aucune)"));
}

CAS(cheminNonAscii)
{
    if (!fichierPE())
        SAUTE("avec-version.dll absent : windres et ld de MinGW manquaient à la construction");
    essai::RepertoireTemporaire r;
    VERIFIE(essai::creeRepertoire(r / "Hôpital €"));
    // The path mixes spaces, accents and a euro sign, which Latin-1 lacks, in both the directory
    // and the file name.
    const std::string chemin = essai::joint(r / "Hôpital €", "zerclw32 é.dll");
    VERIFIE(essai::copie(essai::donnee("avec-version.dll"), chemin));
    COMPARE(texte(plateforme::versionFichier(chemin)), VERSION_PE);
}

#ifndef _WIN32
CAS(versionDUnELFAvecSection)
{
    if (!essai::existe(essai::donnee("version-elf.so")))
        SAUTE("version-elf.so absent : genere_bloc_version ou objcopy manquait à la construction");
    COMPARE(texte(plateforme::versionFichier(essai::donnee("version-elf.so"))),
            std::string("5.20.1.3 / 5.20.1.3"));
    // La bibliothèque d'origine, sans la section, n'a pas de version.
    COMPARE(texte(plateforme::versionFichier(essai::aide("veskor_essai") + ".dll")), std::string("(aucune)"));
}
#endif

CAS(lecteurPurSurPETronque)
{
    if (!fichierPE())
        SAUTE("avec-version.dll absent : windres et ld de MinGW manquaient à la construction");
    const Octets pe = *fichierPE();
    // Chaque longueur : la version entière, ou aucune ; jamais autre chose.
    std::size_t avecVersion = 0;
    for (std::size_t n = 0; n <= pe.size(); ++n) {
        const std::string v = texte(plateforme::versionDepuisImage(pe.data(), n));
        if (v == VERSION_PE)
            ++avecVersion;
        else
            COMPARE(v, std::string("(aucune)"));
    }
    // Guards against a loop that proves nothing: at least one length must have given the version,
    // and not nearly all of them.
    VERIFIE(avecVersion > 0 && avecVersion < pe.size());
    COMPARE(texte(plateforme::versionDepuisImage(nullptr, 0)), std::string("(aucune)"));
}

CAS(lecteurPurSurPEAltere)
{
    if (!fichierPE())
        SAUTE("avec-version.dll absent : windres et ld de MinGW manquaient à la construction");
    const Octets pe = *fichierPE();
    const std::size_t rsrc = repertoireRessources(pe);
    const std::size_t en = lit32(pe, 0x3C);
    const std::size_t bloc = cherche(pe, utf16("VS_VERSION_INFO"));
    VERIFIE(rsrc != std::string::npos && bloc != std::string::npos && bloc >= 6);
    // The key is preceded by three 16-bit words (total length, value length, type), so the block
    // starts 6 bytes before it. The check above keeps this subtraction from wrapping around.
    const std::size_t debutBloc = bloc - 6;
    // 0xFEEF04BD, the signature of VS_FIXEDFILEINFO, as stored in little-endian order.
    const std::size_t signature = cherche(pe, Octets{0xBD, 0x04, 0xEF, 0xFE});
    VERIFIE(signature != std::string::npos);
    struct L {
        const char* nom;
        std::function<void(Octets&)> altere;
    };
    const std::vector<L> lignes{
        {"en-tête PE hors du fichier",
         [&](Octets& o) {
             ecrit32(o, 0x3C, 0x7FFFFFF0u);
         }},
        {"signature PE fausse",
         [&](Octets& o) {
             o[en] = 'X';
         }},
        {"magie optionnelle inconnue",
         [&](Octets& o) {
             ecrit16(o, en + 24, 0x1234);
         }},
        {"sections innombrables",
         [&](Octets& o) {
             ecrit16(o, en + 6, 0xFFFF);
         }},
        {"répertoire qui boucle sur lui-même",
         [&](Octets& o) {
             // The directory header takes 16 bytes and is followed by 8-byte entries, whose second
             // word is the target. Its high bit means a subdirectory and the rest is an offset
             // from the start of the resources: 0x80000000 therefore leads back to the root.
             ecrit32(o, rsrc + 16 + 4, 0x80000000u);
         }},
        {"sous-répertoire hors des ressources",
         [&](Octets& o) {
             // Same field, still marked as a subdirectory, but at offset 0xFFFFF0, almost 16 MiB
             // after the start of the resources.
             ecrit32(o, rsrc + 16 + 4, 0x80FFFFF0u);
         }},
        {"entrées innombrables sans version",
         [&](Octets& o) {
             // Type 16 is the version resource; with 17 the first entry no longer matches, and the
             // count of numbered entries at +14 claims 65535 of them.
             ecrit32(o, rsrc + 16, 17);
             ecrit16(o, rsrc + 14, 0xFFFF);
         }},
        {"bloc plus long que ses données",
         [&](Octets& o) {
             ecrit16(o, debutBloc, 0xFFFF);
         }},
        {"valeur trop courte",
         [&](Octets& o) {
             // The second word of the block is the length of its value; 10 bytes cannot hold the
             // 52 of VS_FIXEDFILEINFO.
             ecrit16(o, debutBloc + 2, 10);
         }},
        {"clé VS_VERSION_INFO altérée",
         [&](Octets& o) {
             o[bloc] = 'W';
         }},
        {"signature VS_FIXEDFILEINFO fausse",
         [&](Octets& o) {
             o[signature] = 0;
         }},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        // Each row alters a fresh copy, so a failure comes from that row's change alone.
        Octets o = pe;
        l.altere(o);
        COMPARE(image(o), std::string("(aucune)"));
    }
}

CAS(lecteurPurSurBlocsEtELF)
{
    const Octets bloc = outils::blocVersion(5, 20, 1, 3);
    COMPARE(texte(plateforme::versionDepuisBloc(bloc.data(), bloc.size())),
            std::string("5.20.1.3 / 5.20.1.3"));
    for (bool e64 : {false, true}) {
        for (bool gros : {false, true}) {
            cadre::Ligne ligne(std::string(e64 ? "ELF64" : "ELF32") +
                               (gros ? " gros-boutiste" : " petit-boutiste"));
            const Octets o = elf(bloc, e64, gros);
            COMPARE(image(o), std::string("5.20.1.3 / 5.20.1.3"));
            // The section table ends the image, so every cut removes part of it. Either answer is
            // accepted, but nothing in between, and a failure reports the length.
            for (std::size_t n = 0; n < o.size(); ++n) {
                const std::string v = texte(plateforme::versionDepuisImage(o.data(), n));
                VERIFIE_MSG(v == "(aucune)" || v == "5.20.1.3 / 5.20.1.3", std::to_string(n));
            }
        }
    }
    struct L {
        const char* nom;
        std::function<void(Octets&)> altere;
    };
    // 64-bit and little-endian, because the offsets in the rows below are those of ELF64 and
    // ecrit16, ecrit32 and lit32 work in little-endian only.
    const Octets base = elf(bloc, true, false);
    const std::size_t table = lit32(base, 0x28);
    const std::vector<L> lignes{
        {"table des sections hors du fichier",
         [](Octets& o) {
             ecrit32(o, 0x28, 0x7FFFFFF0u);
         }},
        {"taille d'entrée trop petite",
         [](Octets& o) {
             ecrit16(o, 0x3A, 8);
         }},
        {"sections innombrables",
         [](Octets& o) {
             ecrit16(o, 0x3C, 0xFFFE);
         }},
        {"index des noms hors table",
         [](Octets& o) {
             ecrit16(o, 0x3E, 7);
         }},
        {"section hors du fichier",
         [&](Octets& o) {
             // Entry 2 of the table is the version section: 2 * 64 skips the first two entries and
             // + 24 reaches its position field.
             ecrit32(o, table + 2 * 64 + 24, 0x7FFFFFF0u);
         }},
        {"section sans données",
         [&](Octets& o) {
             // Type 8 (SHT_NOBITS) marks a section that occupies no space in the file, so its
             // position and size must not be followed.
             ecrit32(o, table + 2 * 64 + 4, 8);
         }},
        {"taille de section énorme",
         [&](Octets& o) {
             // Only the upper half of the 64-bit size at +32 is changed; a reader keeping just the
             // low 32 bits would see the correct size and return a version.
             ecrit32(o, table + 2 * 64 + 36, 0xFFFFFFFFu);
         }},
        {"nom hors de la table des noms",
         [&](Octets& o) {
             ecrit32(o, table + 2 * 64, 0x7FFFFFF0u);
         }},
        {"classe inconnue",
         [](Octets& o) {
             o[4] = 3;
         }},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        Octets o = base;
        l.altere(o);
        COMPARE(image(o), std::string("(aucune)"));
    }
    // Des longueurs qui mentent dans le bloc lui-même.
    struct B {
        const char* nom;
        std::size_t position;
        std::uint16_t valeur;
    };
    // Position 0 is the total length and 2 the value length. The header and padded key take 40
    // bytes and the value 52, so a total of 60 ends inside the value, and 51 is one byte short of
    // it.
    const std::vector<B> blocs{
        {"longueur nulle", 0, 0},
        {"longueur au-delà des données", 0, static_cast<std::uint16_t>(bloc.size() + 2)},
        {"longueur plus courte que la valeur", 0, 60},
        {"valeur plus courte que VS_FIXEDFILEINFO", 2, 51}};
    for (const auto& b : blocs) {
        cadre::Ligne ligne(b.nom);
        Octets o = bloc;
        ecrit16(o, b.position, b.valeur);
        COMPARE(texte(plateforme::versionDepuisBloc(o.data(), o.size())), std::string("(aucune)"));
    }
}
