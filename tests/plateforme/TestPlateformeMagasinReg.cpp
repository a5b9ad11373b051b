// Lecteur et écrivain du magasin .reg (code commun, éprouvé des deux côtés) : codages, types de
// valeurs, noms sans casse, suppressions, entrées illisibles, aller-retour par l'écriture.
#include "cadre.h"
#include "conversions.h"
#include "magasinreg.h"

#include <algorithm>
#include <cstdio>
#include <random>

using plateforme::MagasinReg;

namespace {

const std::string ENTETE = "Windows Registry Editor Version 5.00\r\n\r\n";

std::vector<std::uint8_t> octets(const std::string& s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// UTF-8 vers UTF-16LE (plan de base et paires de substitution), sans NUL final.
std::vector<std::uint8_t> utf16le(const std::string& s)
{
    std::vector<std::uint8_t> r;
    auto ajoute = [&](std::uint32_t u) {
        r.push_back(static_cast<std::uint8_t>(u & 0xFF));
        r.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0) {
            cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                 (s[i + 3] & 0x3Fu);
            n = 4;
        } else if (c >= 0xE0) {
            cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0) {
            cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            n = 2;
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            ajoute(0xD800 + (cp >> 10));
            ajoute(0xDC00 + (cp & 0x3FF));
        } else {
            ajoute(cp);
        }
    }
    return r;
}

std::optional<std::string> lit(const MagasinReg& m, const std::string& cle, const std::string& nom)
{
    const MagasinReg::Cle* c = m.trouve(cle);
    if (!c)
        return std::nullopt;
    const MagasinReg::Valeur* v = MagasinReg::valeur(*c, nom);
    if (!v)
        return std::nullopt;
    return MagasinReg::texte(*v);
}

MagasinReg charge(const std::vector<std::uint8_t>& o, bool* ok = nullptr)
{
    MagasinReg m;
    const bool r = m.charge(o.data(), o.size());
    if (ok)
        *ok = r;
    return m;
}

std::string hexa(const std::vector<std::uint8_t>& o)
{
    std::string r;
    char t[4];
    for (std::size_t i = 0; i < o.size(); ++i) {
        std::snprintf(t, sizeof t, "%02x", o[i]);
        r += (i ? "," : "") + std::string(t);
    }
    return r;
}

const char* const CLE = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\Zerna";

} // namespace

CAS(codagesEtEntetes)
{
    const std::string corps = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\Zerna]\r\n"
                              "\"Chemin\"=\"C:\\\\Program Files\\\\ombrelis\\\\Zerna\"\r\n"
                              "\"Hôpital\"=\"Saint-Éloi €\"\r\n"
                              "@=\"valeur par défaut\"\r\n";
    struct L {
        const char* nom;
        std::vector<std::uint8_t> contenu;
        MagasinReg::Codage codage;
    };
    const std::vector<std::uint8_t> bom16{0xFF, 0xFE}, bom8{0xEF, 0xBB, 0xBF};
    const std::vector<L> lignes{
        {"UTF-8", octets(ENTETE + corps), MagasinReg::Codage::Utf8},
        {"UTF-8 avec BOM", essai::concat(bom8, octets(ENTETE + corps)), MagasinReg::Codage::Utf8AvecBOM},
        {"UTF-16LE avec BOM", essai::concat(bom16, utf16le(ENTETE + corps)), MagasinReg::Codage::Utf16},
        {"fins de ligne LF",
         octets("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\"
                "Zerna]\n\"Chemin\"=\"C:\\\\Program Files\\\\ombrelis\\\\Zerna\"\n\"Hôpital\"="
                "\"Saint-Éloi €\"\n@=\"valeur par défaut\"\n"),
         MagasinReg::Codage::Utf8},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        bool ok = false;
        const MagasinReg m = charge(l.contenu, &ok);
        VERIFIE(ok);
        COMPARE(static_cast<int>(m.codage()), static_cast<int>(l.codage));
        COMPARE(lit(m, CLE, "Chemin"), std::optional<std::string>("C:\\Program Files\\ombrelis\\Zerna"));
        COMPARE(lit(m, CLE, "Hôpital"), std::optional<std::string>("Saint-Éloi €"));
        COMPARE(lit(m, CLE, ""), std::optional<std::string>("valeur par défaut"));
    }
}

CAS(regedit4EnPageDeCodeAnsi)
{
    // REGEDIT4 : chaînes en octets ANSI (ici ISO-8859-1), hex(2) en octets ANSI eux aussi.
    const std::string contenu = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Halvorn]\r\n"
                                "\"Etablissement\"=\"H\xF4pital\"\r\n"
                                "\"Chemin\"=hex(2):25,54,45,4d,50,25,5c,7a,00\r\n"
                                "\"Compteur\"=dword:00000010\r\n";
    bool ok = false;
    const MagasinReg m = charge(octets(contenu), &ok);
    VERIFIE(ok);
    const char* cle = "HKEY_CURRENT_USER\\Software\\Halvorn";
    COMPARE(lit(m, cle, "Etablissement"), std::optional<std::string>("Hôpital"));
    COMPARE(lit(m, cle, "Chemin"), std::optional<std::string>("%TEMP%\\z"));
    COMPARE(lit(m, cle, "Compteur"), std::optional<std::string>("16"));
}

CAS(valeursTypeesEnTexte)
{
    std::string contenu = ENTETE + "[" + CLE + "]\r\n";
    for (const auto& v : essai::valeursTypees()) {
        char type[16];
        std::snprintf(type, sizeof type, "hex(%x):", v.type);
        contenu += "\"" + std::string(v.nom) + "\"=" + type + hexa(v.octets) + "\r\n";
    }
    // Les formes que regedit écrit lui-même.
    contenu += "\"dwordTexte\"=dword:0000002a\r\n\"binaireCourt\"=hex:de,ad,be,ef\r\n";
    contenu += "\"echappe\"=\"a\\\\b \\\"cite\\\"\"\r\n";
    contenu += "\"suite\"=hex:01,02,\\\r\n  03,04\r\n";
    const MagasinReg m = charge(octets(contenu));
    for (const auto& v : essai::valeursTypees()) {
        cadre::Ligne ligne(v.nom);
        COMPARE(lit(m, CLE, v.nom), std::optional<std::string>(v.texte));
    }
    COMPARE(lit(m, CLE, "dwordTexte"), std::optional<std::string>("42"));
    COMPARE(lit(m, CLE, "binaireCourt"), std::optional<std::string>("de ad be ef"));
    COMPARE(lit(m, CLE, "echappe"), std::optional<std::string>("a\\b \"cite\""));
    COMPARE(lit(m, CLE, "suite"), std::optional<std::string>("01 02 03 04"));
}

CAS(nomsSansCasse)
{
    const MagasinReg m =
        charge(octets(ENTETE + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn\\Zerna]\r\n\"Chemin\"=\"x\"\r\n"));
    COMPARE(lit(m, "hkey_local_machine\\software\\HALVORN\\zerna", "CHEMIN"),
            std::optional<std::string>("x"));
    COMPARE(lit(m, "HKLM\\SOFTWARE\\Halvorn\\Zerna", "chemin"), std::optional<std::string>("x"));
    // Barres doublées, de tête ou de fin : la même clé.
    COMPARE(lit(m, "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\Halvorn\\Zerna\\", "Chemin"),
            std::optional<std::string>("x"));
    COMPARE(lit(m, "HKEY_INCONNUE\\SOFTWARE\\Halvorn\\Zerna", "Chemin"), std::optional<std::string>());
    // Une clé écrite avec une autre casse rejoint la même.
    const MagasinReg m2 = charge(octets(ENTETE + "[HKEY_CURRENT_USER\\Software\\A]\r\n\"v\"=\"1\"\r\n"
                                                 "[HKEY_CURRENT_USER\\SOFTWARE\\a]\r\n\"V\"=\"2\"\r\n"));
    const MagasinReg::Cle* c = m2.trouve("HKEY_CURRENT_USER\\software");
    VERIFIE(c != nullptr);
    COMPARE(c->enfants.size(), std::size_t{1});
    COMPARE(lit(m2, "HKEY_CURRENT_USER\\Software\\A", "v"), std::optional<std::string>("2"));
}

CAS(suppressionsDeClesEtDeValeurs)
{
    const MagasinReg m =
        charge(octets(ENTETE + "[HKEY_CURRENT_USER\\Software\\A\\B]\r\n\"v\"=\"1\"\r\n\"w\"=\"2\"\r\n"
                               "[HKEY_CURRENT_USER\\Software\\C]\r\n\"x\"=\"3\"\r\n"
                               "[-HKEY_CURRENT_USER\\Software\\A]\r\n"
                               "[HKEY_CURRENT_USER\\Software\\C]\r\n\"X\"=-\r\n"));
    COMPARE(m.trouve("HKEY_CURRENT_USER\\Software\\A") == nullptr, true);
    COMPARE(lit(m, "HKEY_CURRENT_USER\\Software\\A\\B", "v"), std::optional<std::string>());
    VERIFIE(m.trouve("HKEY_CURRENT_USER\\Software\\C") != nullptr);
    COMPARE(lit(m, "HKEY_CURRENT_USER\\Software\\C", "x"), std::optional<std::string>());
}

CAS(entreesIllisiblesSansValeur)
{
    const std::string cle = "[HKEY_CURRENT_USER\\Software\\Essai]\r\n";
    const std::string avant = "\"avant\"=\"lu\"\r\n";
    struct L {
        const char* nom;
        std::string contenu;
    };
    const std::vector<L> lignes{
        {"chaîne tronquée", ENTETE + cle + avant + "\"x\"=\"sans fin"},
        {"nom tronqué", ENTETE + cle + avant + "\"x"},
        {"type inconnu", ENTETE + cle + avant + "\"x\"=hex(99):01,02\r\n"},
        {"type illisible", ENTETE + cle + avant + "\"x\"=hex(zz):01\r\n"},
        {"dword trop long", ENTETE + cle + avant + "\"x\"=dword:123456789\r\n"},
        {"dword non hexadécimal", ENTETE + cle + avant + "\"x\"=dword:12g4\r\n"},
        {"octets invalides", ENTETE + cle + avant + "\"x\"=hex:01,zz,02\r\n"},
        {"sans signe égal", ENTETE + cle + avant + "\"x\" \"1\"\r\n"},
        {"donnée inconnue", ENTETE + cle + avant + "\"x\"=quoi:1\r\n"},
        {"valeur hors de toute clé", ENTETE + "\"x\"=\"1\"\r\n" + cle + avant},
        {"clé sans crochet fermant",
         ENTETE + cle + avant + "[HKEY_CURRENT_USER\\Software\\Essai\r\n\"x\"=\"1\"\r\n"},
        {"racine inconnue", ENTETE + cle + avant + "[HKEY_INCONNUE\\Essai]\r\n\"x\"=\"1\"\r\n"},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        const MagasinReg m = charge(octets(l.contenu));
        COMPARE(lit(m, "HKEY_CURRENT_USER\\Software\\Essai", "avant"), std::optional<std::string>("lu"));
        COMPARE(lit(m, "HKEY_CURRENT_USER\\Software\\Essai", "x"), std::optional<std::string>());
        COMPARE(lit(m, "HKEY_INCONNUE\\Essai", "x"), std::optional<std::string>());
    }
}

CAS(fichiersIllisiblesVides)
{
    std::vector<std::uint8_t> utf16SansBom =
        utf16le(ENTETE + "[HKEY_CURRENT_USER\\Software\\Essai]\r\n\"x\"=\"1\"\r\n");
    std::vector<std::uint8_t> utf16Impair = essai::concat({0xFF, 0xFE}, utf16SansBom);
    utf16Impair.pop_back();
    struct L {
        const char* nom;
        std::vector<std::uint8_t> contenu;
        bool lisible;
    };
    const std::vector<L> lignes{
        {"vide", {}, false},
        {"blancs seuls", octets(" \r\n\t\r\n"), false},
        {"en-tête tronqué", octets("Windows Registry Edi"), false},
        {"sans en-tête", octets("[HKEY_CURRENT_USER\\Software\\Essai]\r\n\"x\"=\"1\"\r\n"), false},
        {"UTF-16 sans BOM", utf16SansBom, false},
        {"BOM seul", {0xFF, 0xFE}, false},
        {"en-tête seul", octets("Windows Registry Editor Version 5.00"), true},
        // Le dernier caractère coupé en deux : les entrées entières restent lues.
        {"UTF-16 de longueur impaire", utf16Impair, true},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        bool ok = !l.lisible;
        const MagasinReg m = charge(l.contenu, &ok);
        COMPARE(ok, l.lisible);
        if (!l.lisible)
            COMPARE(m.trouve("HKEY_CURRENT_USER\\Software\\Essai") == nullptr, true);
    }
    // La donnée nulle elle-même n'est jamais lue.
    MagasinReg m;
    COMPARE(m.charge(nullptr, 0), false);
}

CAS(lignesDePlusDUnMio)
{
    const std::string longue(MagasinReg::LIGNE_MAX + 16, 'a');
    // Une valeur hexadécimale poursuivie sur des milliers de lignes : plus d'un Mio une fois jointe.
    std::string suite = "\"suite\"=hex:";
    const std::string morceau = "01,02,03,04,05,06,07,08,";
    for (std::size_t joint = 0; joint < MagasinReg::LIGNE_MAX + 64; joint += morceau.size())
        suite += morceau + "\\\r\n  ";
    suite += "09\r\n";
    const std::string contenu = ENTETE + "[HKEY_CURRENT_USER\\Software\\Essai]\r\n\"longue\"=\"" + longue +
                                "\"\r\n" + suite + "\"apres\"=\"lu\"\r\n";
    const MagasinReg m = charge(octets(contenu));
    const char* cle = "HKEY_CURRENT_USER\\Software\\Essai";
    COMPARE(lit(m, cle, "longue"), std::optional<std::string>());
    COMPARE(lit(m, cle, "suite"), std::optional<std::string>());
    COMPARE(lit(m, cle, "apres"), std::optional<std::string>("lu"));
}

CAS(octetsAuHasardSansPlantage)
{
    // Des altérations d'un magasin valide : le lecteur rend un magasin, jamais un plantage.
    std::string base = ENTETE +
                       "[HKEY_CURRENT_USER\\Software\\Essai]\r\n\"s\"=\"texte\"\r\n\"d\"=dword:0000002a\r\n"
                       "\"m\"=hex(7):41,00,00,00,00,00\r\n\"b\"=hex:01,02,\\\r\n  03\r\n@=\"x\"\r\n"
                       "[-HKEY_CURRENT_USER\\Software\\Autre]\r\n";
    std::vector<std::uint8_t> bom16{0xFF, 0xFE};
    const std::vector<std::vector<std::uint8_t>> modeles{octets(base), essai::concat(bom16, utf16le(base))};
    std::mt19937 alea(20240521u);
    for (const auto& modele : modeles) {
        for (int i = 0; i < 400; ++i) {
            std::vector<std::uint8_t> o = modele;
            const int n = 1 + static_cast<int>(alea() % 8);
            for (int k = 0; k < n; ++k) {
                const std::size_t p = alea() % o.size();
                switch (alea() % 3) {
                case 0:
                    o[p] = static_cast<std::uint8_t>(alea());
                    break;
                case 1:
                    o.erase(o.begin() + static_cast<long>(p));
                    break;
                default:
                    o.insert(o.begin() + static_cast<long>(p),
                             static_cast<std::uint8_t>("\\\"[]=\r\n,:@-"[alea() % 12]));
                    break;
                }
                if (o.empty())
                    o.push_back('W');
            }
            MagasinReg m;
            m.charge(o.data(), o.size());
            const auto reecrit = m.serialise();
            MagasinReg relu;
            VERIFIE(relu.charge(reecrit.data(), reecrit.size()));
            // Ce qui a été lu se réécrit sans perte : une seconde écriture est identique.
            VERIFIE(relu.serialise() == reecrit);
        }
    }
}

CAS(ecritureRelueALIdentique)
{
    const std::vector<std::uint8_t> bom16{0xFF, 0xFE}, bom8{0xEF, 0xBB, 0xBF};
    const std::string corps = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn]\r\n\"v\"=\"1\"\r\n";
    struct L {
        const char* nom;
        std::vector<std::uint8_t> contenu;
        std::vector<std::uint8_t> debut;
    };
    const std::vector<L> lignes{
        {"UTF-8", octets(ENTETE + corps), octets("Windows Registry")},
        {"UTF-8 avec BOM", essai::concat(bom8, octets(ENTETE + corps)), bom8},
        {"UTF-16LE", essai::concat(bom16, utf16le(ENTETE + corps)), essai::concat(bom16, utf16le("Windows"))},
        {"REGEDIT4", octets("REGEDIT4\r\n\r\n" + corps), octets("Windows Registry Editor Version 5.00")},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        MagasinReg m = charge(l.contenu);
        MagasinReg::Cle* c = m.cree("HKEY_CURRENT_USER\\Software\\Halvorn\\Essai \"cité\"");
        VERIFIE(c != nullptr);
        for (const auto& v : essai::valeursTypees())
            MagasinReg::ecrit(*c, v.nom, v.type, v.octets);
        MagasinReg::ecrit(*c, "", MagasinReg::Chaine,
                          MagasinReg::octetsTexte("défaut \"entre\" \\ guillemets"));
        MagasinReg::ecrit(*c, "nom \\ \"cité\"", MagasinReg::Chaine, MagasinReg::octetsTexte("x"));
        MagasinReg::ecrit(*c, "lignes", MagasinReg::Chaine, MagasinReg::octetsTexte("ligne 1\r\nligne 2\n"));
        const auto o = m.serialise();
        VERIFIE(o.size() >= l.debut.size() && std::equal(l.debut.begin(), l.debut.end(), o.begin()));
        bool ok = false;
        const MagasinReg relu = charge(o, &ok);
        VERIFIE(ok);
        const std::string cle = "HKEY_CURRENT_USER\\Software\\Halvorn\\Essai \"cité\"";
        for (const auto& v : essai::valeursTypees()) {
            cadre::Ligne sous(v.nom);
            COMPARE(lit(relu, cle, v.nom), std::optional<std::string>(v.texte));
        }
        COMPARE(lit(relu, cle, ""), std::optional<std::string>("défaut \"entre\" \\ guillemets"));
        COMPARE(lit(relu, cle, "nom \\ \"cité\""), std::optional<std::string>("x"));
        COMPARE(lit(relu, cle, "lignes"), std::optional<std::string>("ligne 1\r\nligne 2\n"));
        COMPARE(lit(relu, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvorn", "v"), std::optional<std::string>("1"));
    }
}

CAS(profondeurLimiteALaLecture)
{
    // 512 niveaux sous la racine, comme Windows : lue ; 513 : laissée de côté et comptée, le reste
    // du magasin étant lu.
    std::string chemin512 = "HKEY_CURRENT_USER";
    for (int i = 0; i < 512; ++i)
        chemin512 += "\\n";
    const std::string chemin513 = chemin512 + "\\trop";
    const MagasinReg m =
        charge(octets(ENTETE + "[" + chemin512 + "]\r\n\"v\"=\"512\"\r\n[" + chemin513 +
                      "]\r\n\"v\"=\"513\"\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n\"w\"=\"apres\"\r\n"));
    COMPARE(lit(m, chemin512, "v"), std::optional<std::string>("512"));
    VERIFIE(m.trouve(chemin513) == nullptr);
    COMPARE(lit(m, "HKEY_CURRENT_USER\\Software\\A", "w"), std::optional<std::string>("apres"));
    COMPARE(m.clesTropProfondes(), std::size_t{1});
    // Une lecture suivante repart de zéro.
    MagasinReg autre = charge(octets(ENTETE + "[" + chemin512 + "]\r\n"));
    COMPARE(autre.clesTropProfondes(), std::size_t{0});
}

CAS(cleTresProfondeSansRecursion)
{
    // 520 000 niveaux faits par l'écriture, qui ne limite pas la profondeur : la destruction, la
    // recherche et l'écriture ne doivent pas épuiser la pile.
    constexpr int NIVEAUX = 520000;
    std::string chemin = "HKEY_CURRENT_USER";
    chemin.reserve(2 * NIVEAUX + 20);
    for (int i = 0; i < NIVEAUX; ++i)
        chemin += "\\a";
    std::vector<std::uint8_t> ecrit;
    {
        MagasinReg m;
        MagasinReg::Cle* c = m.cree(chemin);
        VERIFIE(c != nullptr);
        MagasinReg::ecrit(*c, "fond", MagasinReg::Chaine, MagasinReg::octetsTexte("atteint"));
        VERIFIE(m.trouve(chemin) == c);
        ecrit = m.serialise();
        // Seule la clé du fond est écrite : ses ancêtres sans valeur se déduisent de son chemin.
        VERIFIE(ecrit.size() < chemin.size() + 200);
    }
    // Relu, le chemin dépasse la profondeur permise : laissé de côté, sans plantage.
    bool ok = false;
    const MagasinReg relu = charge(ecrit, &ok);
    VERIFIE(ok);
    COMPARE(relu.clesTropProfondes(), std::size_t{1});
    VERIFIE(relu.trouve("HKEY_CURRENT_USER\\a") == nullptr);
}

CAS(nombreusesValeursDUneCle)
{
    // 200 000 valeurs dans une clé, puis des suppressions : sans index, chaque valeur coûterait
    // une recherche sur toutes les autres.
    constexpr int N = 200000;
    std::string contenu = ENTETE + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Beaucoup]\r\n";
    for (int i = 0; i < N; ++i)
        contenu += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\r\n";
    contenu += "\"V0\"=-\r\n\"v150000\"=-\r\n\"v7\"=\"remplacée\"\r\n\"absente\"=-\r\n";
    const MagasinReg m = charge(octets(contenu));
    const char* cle = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Beaucoup";
    const MagasinReg::Cle* c = m.trouve(cle);
    VERIFIE(c != nullptr);
    COMPARE(c->valeurs.size(), static_cast<std::size_t>(N - 2));
    COMPARE(lit(m, cle, "v0"), std::optional<std::string>());
    COMPARE(lit(m, cle, "v150000"), std::optional<std::string>());
    COMPARE(lit(m, cle, "V7"), std::optional<std::string>("remplacée"));
    COMPARE(lit(m, cle, "v199999"), std::optional<std::string>("9"));
    COMPARE(lit(m, cle, "v12345"), std::optional<std::string>("5"));
    // Chaque valeur se retrouve par son nom à sa place.
    for (const auto& v : c->valeurs)
        VERIFIE(MagasinReg::valeur(*c, v.nom) == &v);
    // Écrit puis relu : les mêmes valeurs.
    const auto o = m.serialise();
    const MagasinReg relu = charge(o);
    COMPARE(relu.trouve(cle)->valeurs.size(), static_cast<std::size_t>(N - 2));
    COMPARE(lit(relu, cle, "v7"), std::optional<std::string>("remplacée"));
}

CAS(nulDansUnNomIgnore)
{
    // Trouvé par le fuzzing : un NUL dans un nom, au-delà des premiers Kio (où il ferait prendre le
    // fichier pour de l'UTF-16 sans BOM), donnait une valeur que l'écriture rendait illisible.
    const std::string remplissage = "; " + std::string(5000, 'r') + "\r\n";
    const std::string cle = "[HKEY_CURRENT_USER\\Software\\A]\r\n\"v\"=\"1\"\r\n";
    std::string contenu = ENTETE + remplissage + cle + "\"N" + std::string(3, '\0') + "om\"=\"x\"\r\n" +
                          "[HKEY_CURRENT_USER\\Software\\B" + std::string(1, '\0') + "]\r\n\"w\"=\"2\"\r\n" +
                          "[HKEY_CURRENT_USER\\Software\\C]\r\n\"z\"=\"3\"\r\n";
    bool ok = false;
    const MagasinReg m = charge(octets(contenu), &ok);
    VERIFIE(ok);
    const MagasinReg::Cle* a = m.trouve("HKEY_CURRENT_USER\\Software\\A");
    VERIFIE(a != nullptr);
    COMPARE(a->valeurs.size(), std::size_t{1});
    // La valeur qui suit une clé illisible ne va pas à la clé d'avant.
    COMPARE(lit(m, "HKEY_CURRENT_USER\\Software\\A", "w"), std::optional<std::string>());
    COMPARE(lit(m, "HKEY_CURRENT_USER\\Software\\C", "z"), std::optional<std::string>("3"));
    const auto ecrit = m.serialise();
    VERIFIE(std::find(ecrit.begin(), ecrit.end(), std::uint8_t{0}) == ecrit.end());
    const MagasinReg relu = charge(ecrit, &ok);
    VERIFIE(ok);
    VERIFIE(relu.serialise() == ecrit);
}
