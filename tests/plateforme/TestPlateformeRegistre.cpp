// Registre : lecture, test, sous-clés, noms de valeurs, écriture, valeur sans nom "Default", noms
// sans casse, textes des valeurs typées. Sous Windows dans de vraies clés (supprimées à la fin),
// ailleurs dans un magasin .reg propre à chaque cas.
#include "cadre.h"
#include "conversions.h"
#include "outils.h"
#include "plateforme.h"

#include <cstdio>
#include <functional>

#ifdef _WIN32
#include "chaines.h"
#else
#include "magasinreg.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

using plateforme::registreContientValeur;
using plateforme::registreEcritValeur;
using plateforme::registreLitValeur;
using plateforme::registreNomsValeurs;
using plateforme::registreSousCles;

namespace {

const std::string HKLM = "HKEY_LOCAL_MACHINE";
const std::string HKCU = "HKEY_CURRENT_USER";
const std::string HKCR = "HKEY_CLASSES_ROOT";
const std::string HKU = "HKEY_USERS";

std::string lit(const std::string& racine, const std::string& cle, const std::string& nom,
                bool* trouve = nullptr)
{
    std::string v = "(non vidé)";
    const bool t = registreLitValeur(racine, cle, nom, v);
    if (trouve)
        *trouve = t;
    return v;
}

using Noms = std::vector<std::string>;
#ifndef _WIN32
using plateforme::MagasinReg;
#endif

int compteur = 0;

// Les clés d'un cas : "...\VeskorEssais\<processus>-<n>" sous chaque racine.
#ifdef _WIN32

std::wstring large(const std::string& s)
{
    return plateforme::win::large(s);
}

HKEY racine(const std::string& r)
{
    if (r == HKLM)
        return HKEY_LOCAL_MACHINE;
    if (r == HKCU)
        return HKEY_CURRENT_USER;
    if (r == HKCR)
        return HKEY_CLASSES_ROOT;
    return HKEY_USERS;
}

void supprime(HKEY r, const std::string& cle, REGSAM vue)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(r, large(cle).c_str(), 0, KEY_ALL_ACCESS | vue, &h) == ERROR_SUCCESS) {
        RegDeleteTreeW(h, nullptr);
        RegCloseKey(h);
    }
    RegDeleteKeyExW(r, large(cle).c_str(), vue, 0);
}

class Magasin {
public:
    Magasin() : nom_(std::to_string(plateforme::idProcessusCourant()) + "-" + std::to_string(++compteur)) {}
    ~Magasin()
    {
        for (const auto& [r, c] : {std::pair{HKCU, cle()}, std::pair{HKLM, cle()},
                                   std::pair{HKCR, cleClasses()}, std::pair{HKU, cleUtilisateurs()}})
            supprime(racine(r), c, KEY_WOW64_32KEY);
    }
    std::string cle() const { return "Software\\VeskorEssais\\" + nom_; }
    std::string cleClasses() const { return "VeskorEssai" + nom_; }
    std::string cleUtilisateurs() const { return ".DEFAULT\\Software\\VeskorEssais\\" + nom_; }
    bool ecritBrut(const std::string& r, const std::string& cle, const std::string& nom, std::uint32_t type,
                   const std::vector<std::uint8_t>& octets) const
    {
        HKEY h = nullptr;
        if (RegCreateKeyExW(racine(r), large(cle).c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                            nullptr, &h, nullptr) != ERROR_SUCCESS)
            return false;
        const LONG rc =
            RegSetValueExW(h, large(nom).c_str(), 0, type, octets.empty() ? nullptr : octets.data(),
                           static_cast<DWORD>(octets.size()));
        RegCloseKey(h);
        return rc == ERROR_SUCCESS;
    }

private:
    std::string nom_;
};

#else

class Magasin {
public:
    Magasin()
        : nom_(std::to_string(plateforme::idProcessusCourant()) + "-" + std::to_string(++compteur)),
          registre_("VESKOR_REGISTRE", repertoire_ / "config/veskor/registre.reg")
    {
    }
    std::string cle() const { return "Software\\VeskorEssais\\" + nom_; }
    std::string cleClasses() const { return "VeskorEssai" + nom_; }
    std::string cleUtilisateurs() const { return ".DEFAULT\\Software\\VeskorEssais\\" + nom_; }
    std::string fichier() const { return repertoire_ / "config/veskor/registre.reg"; }
    const essai::RepertoireTemporaire& repertoire() const { return repertoire_; }
    // Ajoute la valeur au magasin sous sa forme .reg hex(type).
    bool ecritBrut(const std::string& r, const std::string& cle, const std::string& nom, std::uint32_t type,
                   const std::vector<std::uint8_t>& octets) const
    {
        essai::creeRepertoire(repertoire_ / "config/veskor");
        std::string texte;
        if (const auto avant = essai::lit(fichier()))
            texte.assign(avant->begin(), avant->end());
        else
            texte = "Windows Registry Editor Version 5.00\r\n";
        char t[16];
        std::snprintf(t, sizeof t, "hex(%x):", type);
        texte += "\r\n[" + r + "\\" + cle + "]\r\n\"" + nom + "\"=" + t;
        for (std::size_t i = 0; i < octets.size(); ++i) {
            char o[4];
            std::snprintf(o, sizeof o, "%02x", octets[i]);
            texte += (i ? "," : "") + std::string(o);
        }
        return essai::ecrit(fichier(), texte + "\r\n");
    }

private:
    std::string nom_;
    essai::RepertoireTemporaire repertoire_;
    essai::Variable registre_;
};

#endif

} // namespace

CAS(cleOuValeurAbsente)
{
    Magasin m;
    bool trouve = true;
    COMPARE(lit(HKCU, m.cle(), "Chemin", &trouve), std::string());
    COMPARE(trouve, false);
    COMPARE(registreContientValeur(HKCU, m.cle(), "Chemin"), false);
    COMPARE(registreSousCles(HKCU, m.cle()), Noms{});
    COMPARE(registreNomsValeurs(HKCU, m.cle()), Noms{});
    // La clé existe, pas la valeur : même résultat qu'une clé absente.
    VERIFIE(registreEcritValeur(HKCU, m.cle(), "Autre", "1"));
    COMPARE(lit(HKCU, m.cle(), "Chemin", &trouve), std::string());
    COMPARE(trouve, false);
    COMPARE(registreContientValeur(HKCU, m.cle(), "Chemin"), false);
    COMPARE(lit(HKCU, m.cle(), "Default", &trouve), std::string());
    COMPARE(trouve, false);
    // Une racine inconnue n'est rien.
    COMPARE(registreEcritValeur("HKEY_INCONNUE", m.cle(), "x", "1"), false);
    COMPARE(registreContientValeur("HKEY_INCONNUE", m.cle(), "x"), false);
    COMPARE(registreSousCles("HKEY_INCONNUE", ""), Noms{});
}

CAS(ecritPuisLit)
{
    Magasin m;
    const std::string cle = m.cle() + "\\Zerna\\Configuration";
    VERIFIE(registreEcritValeur(HKCU, cle, "Etablissement", "Hôpital Saint-Éloi, service 𝄞 €"));
    bool trouve = false;
    COMPARE(lit(HKCU, cle, "Etablissement", &trouve), std::string("Hôpital Saint-Éloi, service 𝄞 €"));
    COMPARE(trouve, true);
    COMPARE(registreContientValeur(HKCU, cle, "Etablissement"), true);
    // Réécriture : la nouvelle valeur remplace l'ancienne ; une valeur vide existe.
    VERIFIE(registreEcritValeur(HKCU, cle, "Etablissement", "Clinique"));
    COMPARE(lit(HKCU, cle, "Etablissement"), std::string("Clinique"));
    VERIFIE(registreEcritValeur(HKCU, cle, "Vide", ""));
    COMPARE(lit(HKCU, cle, "Vide", &trouve), std::string());
    COMPARE(trouve, true);
    COMPARE(registreContientValeur(HKCU, cle, "Vide"), true);
    // Les clés intermédiaires ont été créées.
    COMPARE(registreSousCles(HKCU, m.cle()), Noms{"Zerna"});
    COMPARE(registreSousCles(HKCU, m.cle() + "\\Zerna"), Noms{"Configuration"});
    COMPARE(registreNomsValeurs(HKCU, cle), (Noms{"Etablissement", "Vide"}));
}

CAS(valeurSansNomLueEtListeeCommeDefault)
{
    Magasin m;
    const std::string cle = m.cle() + "\\Classes\\.pdf\\DefaultIcon";
    VERIFIE(registreEcritValeur(HKCU, cle, "Default", "C:\\Lecteur\\lecteur.exe,1"));
    VERIFIE(registreEcritValeur(HKCU, cle, "Autre", "x"));
    COMPARE(registreNomsValeurs(HKCU, cle), (Noms{"Autre", "Default"}));
    COMPARE(lit(HKCU, cle, "Default"), std::string("C:\\Lecteur\\lecteur.exe,1"));
    COMPARE(lit(HKCU, cle, "default"), std::string("C:\\Lecteur\\lecteur.exe,1"));
    COMPARE(registreContientValeur(HKCU, cle, "DEFAULT"), true);
    // Écrite sous son vrai nom vide, elle est la même valeur.
    VERIFIE(m.ecritBrut(HKCU, m.cle() + "\\Brut", "", 1, essai::concat(essai::utf16("brut"), {0, 0})));
    COMPARE(registreNomsValeurs(HKCU, m.cle() + "\\Brut"), Noms{"Default"});
    COMPARE(lit(HKCU, m.cle() + "\\Brut", "Default"), std::string("brut"));
}

CAS(nomsSansCasse)
{
    Magasin m;
    VERIFIE(registreEcritValeur(HKCU, m.cle() + "\\Zerna", "CheminInstallation", "C:\\ombrelis"));
    std::string cleMinuscules = m.cle() + "\\ZERNA";
    for (auto& c : cleMinuscules)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    COMPARE(lit(HKCU, cleMinuscules, "cheminINSTALLATION"), std::string("C:\\ombrelis"));
    COMPARE(lit("hkey_current_user", m.cle() + "\\zerna", "CheminInstallation"), std::string("C:\\ombrelis"));
    // Écrire sous une autre casse remplace la même valeur, sans en ajouter une.
    VERIFIE(registreEcritValeur(HKCU, m.cle() + "\\zerna", "CHEMININSTALLATION", "D:\\ombrelis"));
    COMPARE(registreNomsValeurs(HKCU, m.cle() + "\\Zerna").size(), std::size_t{1});
    COMPARE(lit(HKCU, m.cle() + "\\Zerna", "CheminInstallation"), std::string("D:\\ombrelis"));
    COMPARE(registreSousCles(HKCU, m.cle()), Noms{"Zerna"});
}

CAS(cheminsNormalises)
{
    Magasin m;
    VERIFIE(registreEcritValeur(HKCU, "\\" + m.cle() + "\\\\A\\", "v", "1"));
    COMPARE(lit(HKCU, m.cle() + "\\A", "v"), std::string("1"));
    COMPARE(lit(HKCU, m.cle() + "\\\\A\\", "v"), std::string("1"));
}

CAS(sousClesEtNomsTries)
{
    Magasin m;
    for (const char* c : {"Tessaro", "Korvel", "MRQ", "Zerna"})
        VERIFIE(registreEcritValeur(HKCU, m.cle() + "\\" + c + "\\Version", "v", "1"));
    for (const char* n : {"b", "C", "a"})
        VERIFIE(registreEcritValeur(HKCU, m.cle(), n, n));
    COMPARE(registreSousCles(HKCU, m.cle()), (Noms{"Korvel", "MRQ", "Tessaro", "Zerna"}));
    COMPARE(registreNomsValeurs(HKCU, m.cle()), (Noms{"C", "a", "b"}));
}

CAS(valeursTypeesEnTexte)
{
    Magasin m;
    const std::string cle = m.cle() + "\\Types";
    for (const auto& v : essai::valeursTypees())
        VERIFIE(m.ecritBrut(HKCU, cle, v.nom, v.type, v.octets));
    for (const auto& v : essai::valeursTypees()) {
        cadre::Ligne ligne(v.nom);
        bool trouve = false;
        COMPARE(lit(HKCU, cle, v.nom, &trouve), v.texte);
        COMPARE(trouve, true);
        COMPARE(registreContientValeur(HKCU, cle, v.nom), true);
    }
    COMPARE(registreNomsValeurs(HKCU, cle).size(), essai::valeursTypees().size());
}

CAS(racines)
{
    Magasin m;
    struct L {
        std::string racine, cle;
    };
    const std::vector<L> lignes{
        {HKLM, m.cle()}, {HKCU, m.cle()}, {HKU, m.cleUtilisateurs()}, {HKCR, m.cleClasses()}};
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.racine);
        VERIFIE(registreEcritValeur(l.racine, l.cle + "\\Sous", "Racine", l.racine));
        COMPARE(lit(l.racine, l.cle + "\\Sous", "Racine"), l.racine);
        COMPARE(registreSousCles(l.racine, l.cle), Noms{"Sous"});
    }
    // HKEY_CLASSES_ROOT est la vue de HKEY_LOCAL_MACHINE\SOFTWARE\Classes (et de celle de l'utilisateur).
    COMPARE(lit(HKLM, "SOFTWARE\\Classes\\" + m.cleClasses() + "\\Sous", "Racine"), HKCR);
    // Wine 8 ne joint pas HKEY_CURRENT_USER\Software\Classes à cette vue ; Windows et le magasin .reg oui.
    if (essai::sousWine())
        return;
    VERIFIE(registreEcritValeur(HKCU, "Software\\Classes\\" + m.cleClasses() + "\\Utilisateur", "v", "u"));
#ifdef _WIN32
    struct Nettoyage {
        std::string cle;
        ~Nettoyage() { supprime(HKEY_CURRENT_USER, cle, KEY_WOW64_32KEY); }
    } nettoyage{"Software\\Classes\\" + m.cleClasses()};
#endif
    COMPARE(lit(HKCR, m.cleClasses() + "\\Utilisateur", "v"), std::string("u"));
    COMPARE(registreSousCles(HKCR, m.cleClasses()), (Noms{"Sous", "Utilisateur"}));
}

#ifdef _WIN32

CAS(registreToujoursLisible)
{
    const plateforme::EtatRegistre etat = plateforme::etatRegistre();
    COMPARE(etat.lisible, true);
    COMPARE(etat.raison, std::string());
}

CAS(vueTrenteDeuxBits)
{
    if (sizeof(void*) != 8)
        SAUTE("construction 32 bits : la vue 32 bits est la seule");
    Magasin m;
    VERIFIE(registreEcritValeur(HKLM, m.cle(), "Vue", "32"));
    // Une construction 64 bits voit la valeur sous Wow6432Node, là où le programme livré l'écrit.
    HKEY h = nullptr;
    const std::wstring chemin =
        large("SOFTWARE\\Wow6432Node\\VeskorEssais\\" + m.cle().substr(m.cle().rfind('\\') + 1));
    VERIFIE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, chemin.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &h) ==
            ERROR_SUCCESS);
    wchar_t tampon[8] = {};
    DWORD taille = sizeof tampon;
    const LONG rc = RegQueryValueExW(h, L"Vue", nullptr, nullptr, reinterpret_cast<BYTE*>(tampon), &taille);
    RegCloseKey(h);
    COMPARE(rc, static_cast<LONG>(ERROR_SUCCESS));
    COMPARE(plateforme::win::etroit(tampon, 2), std::string("32"));
    // Et non dans la vue 64 bits de la même clé.
    h = nullptr;
    COMPARE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, large(m.cle()).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                          &h) == ERROR_SUCCESS,
            false);
}

#else

CAS(magasinAbsentPuisCreeParLEcriture)
{
    Magasin m;
    VERIFIE(!essai::existe(m.fichier()));
    COMPARE(registreSousCles(HKLM, ""), Noms{});
    COMPARE(lit(HKLM, "SOFTWARE\\HALVORN", "MachineID"), std::string());
    // Les répertoires du magasin sont créés au besoin.
    VERIFIE(registreEcritValeur(HKLM, "SOFTWARE\\HALVORN", "MachineID",
                                "{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    VERIFIE(essai::existe(m.fichier()));
    COMPARE(lit(HKLM, "SOFTWARE\\HALVORN", "MachineID"),
            std::string("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
}

CAS(ecritureAtomiqueParRenommage)
{
    Magasin m;
    VERIFIE(m.ecritBrut(HKLM, "SOFTWARE\\Autre", "garde", 4, {7, 0, 0, 0}));
    VERIFIE(chmod(m.fichier().c_str(), 0640) == 0);
    struct stat avant {};
    VERIFIE(stat(m.fichier().c_str(), &avant) == 0);
    VERIFIE(registreEcritValeur(HKLM, "SOFTWARE\\HALVORN", "MachineID", "{abc}"));
    struct stat apres {};
    VERIFIE(stat(m.fichier().c_str(), &apres) == 0);
    // Un nouveau fichier a pris la place de l'ancien : jamais de fichier à moitié écrit.
    VERIFIE(avant.st_ino != apres.st_ino);
    COMPARE(static_cast<unsigned>(apres.st_mode & 0777), 0640u);
    COMPARE(essai::entrees(m.repertoire() / "config/veskor"), Noms{"registre.reg"});
    COMPARE(lit(HKLM, "SOFTWARE\\Autre", "garde"), std::string("7"));
    COMPARE(lit(HKLM, "SOFTWARE\\HALVORN", "MachineID"), std::string("{abc}"));
}

CAS(magasinUtf16ResteUtf16)
{
    Magasin m;
    std::vector<std::uint8_t> contenu{0xFF, 0xFE};
    const auto corps =
        essai::utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n"
                     "\"v\"=\"1\"\r\n");
    contenu.insert(contenu.end(), corps.begin(), corps.end());
    VERIFIE(essai::creeRepertoire(m.repertoire() / "config/veskor"));
    VERIFIE(essai::ecrit(m.fichier(), contenu));
    VERIFIE(registreEcritValeur(HKCU, "Software\\B", "w", "2"));
    const auto relu = essai::lit(m.fichier());
    VERIFIE(relu && relu->size() > 4);
    COMPARE((*relu)[0], std::uint8_t{0xFF});
    COMPARE((*relu)[1], std::uint8_t{0xFE});
    COMPARE((*relu)[2], std::uint8_t{'W'});
    COMPARE((*relu)[3], std::uint8_t{0});
    COMPARE(lit(HKCU, "Software\\A", "v"), std::string("1"));
    COMPARE(lit(HKCU, "Software\\B", "w"), std::string("2"));
}

CAS(magasinIllisibleJamaisEcrase)
{
    Magasin m;
    // UTF-16 sans BOM : illisible, donc un registre vide ; l'écrire le détruirait.
    const auto illisible =
        essai::utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n");
    VERIFIE(essai::creeRepertoire(m.repertoire() / "config/veskor"));
    VERIFIE(essai::ecrit(m.fichier(), illisible));
    COMPARE(registreSousCles(HKCU, "Software"), Noms{});
    COMPARE(registreEcritValeur(HKCU, "Software\\B", "w", "2"), false);
    COMPARE(essai::lit(m.fichier()), std::optional<std::vector<std::uint8_t>>(illisible));
    // Un fichier vide, lui, ne contient rien à perdre.
    VERIFIE(essai::ecrit(m.fichier(), std::string()));
    VERIFIE(registreEcritValeur(HKCU, "Software\\B", "w", "2"));
    COMPARE(lit(HKCU, "Software\\B", "w"), std::string("2"));
}

CAS(magasinsEndommagesDits)
{
    // Chaque magasin qui ne se lit pas est dit tel, avec sa raison, sans bloquer ni tout lire ;
    // ce qui a pu en être lu sert, et il n'est réécrit que s'il n'avait rien à perdre.
    const std::string entete = "Windows Registry Editor Version 5.00\r\n\r\n";
    std::string profond = "[HKEY_CURRENT_USER";
    for (int i = 0; i < 600; ++i)
        profond += "\\p";
    profond += "]\r\n\"x\"=\"1\"\r\n";
    struct L {
        const char* nom;
        std::function<bool(const std::string&)> prepare;
        const char* raison;
        bool ecrivable;
    };
    const std::vector<L> lignes{
        {"vide", [](const std::string& f) { return essai::ecrit(f, std::string()); }, "magasin vide", true},
        {"blancs seuls", [](const std::string& f) { return essai::ecrit(f, std::string(" \r\n\t\n")); },
         "magasin vide", true},
        {"octets quelconques",
         [](const std::string& f) { return essai::ecrit(f, std::string("\x7f\x45LF garbage\x01\x02")); },
         "ce n'est pas un fichier .reg", false},
        {"en-tête manquant",
         [](const std::string& f) { return essai::ecrit(f, std::string("[HKEY_CURRENT_USER\\A]\r\n")); },
         "ce n'est pas un fichier .reg", false},
        {"trop gros (fichier creux)",
         [](const std::string& f) {
             return essai::ecrit(f, std::string("Windows Registry Editor Version 5.00\r\n")) &&
                    truncate(f.c_str(), static_cast<off_t>(MagasinReg::TAILLE_MAX) + 1) == 0;
         },
         "plus de 8388608 octets", false},
        {"répertoire", [](const std::string& f) { return essai::creeRepertoire(f); },
         "ce n'est pas un fichier ordinaire", false},
        {"tube nommé", [](const std::string& f) { return mkfifo(f.c_str(), 0600) == 0; },
         "ce n'est pas un fichier ordinaire", false},
        {"lien vers /dev/zero", [](const std::string& f) { return symlink("/dev/zero", f.c_str()) == 0; },
         "ce n'est pas un fichier ordinaire", false},
        {"clé trop profonde",
         [&](const std::string& f) {
             return essai::ecrit(f,
                                 entete + profond + "[HKEY_CURRENT_USER\\Software\\A]\r\n\"v\"=\"lu\"\r\n");
         },
         "1 clé(s) de plus de 512 niveaux ignorée(s)", false},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        Magasin m;
        VERIFIE(essai::creeRepertoire(m.repertoire() / "config/veskor"));
        VERIFIE(l.prepare(m.fichier()));
        const plateforme::EtatRegistre etat = plateforme::etatRegistre();
        COMPARE(etat.lisible, false);
        COMPARE(etat.magasin, m.fichier());
        VERIFIE_MSG(etat.raison.find(l.raison) != std::string::npos, etat.raison);
        COMPARE(registreEcritValeur(HKCU, "Software\\B", "w", "2"), l.ecrivable);
    }
    {
        // Le reste d'un magasin aux clés trop profondes est lu.
        Magasin m;
        VERIFIE(essai::creeRepertoire(m.repertoire() / "config/veskor"));
        VERIFIE(essai::ecrit(m.fichier(),
                             entete + profond + "[HKEY_CURRENT_USER\\Software\\A]\r\n\"v\"=\"lu\"\r\n"));
        COMPARE(lit(HKCU, "Software\\A", "v"), std::string("lu"));
    }
    // Absent : un registre vide, lisible.
    Magasin m;
    const plateforme::EtatRegistre etat = plateforme::etatRegistre();
    COMPARE(etat.lisible, true);
    COMPARE(etat.raison, std::string());
    VERIFIE(m.ecritBrut(HKCU, "Software\\A", "v", 4, {1, 0, 0, 0}));
    COMPARE(plateforme::etatRegistre().lisible, true);
}

CAS(arobaseDuMagasinLueCommeDefault)
{
    Magasin m;
    VERIFIE(essai::creeRepertoire(m.repertoire() / "config/veskor"));
    VERIFIE(essai::ecrit(m.fichier(),
                         std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\"
                                     "Navigateur\\DefaultIcon]\r\n@=\"C:\\\\nav\\\\nav.exe,0\"\r\n")));
    const std::string cle = "SOFTWARE\\Clients\\StartMenuInternet\\Navigateur\\DefaultIcon";
    COMPARE(registreNomsValeurs(HKLM, cle), Noms{"Default"});
    COMPARE(lit(HKLM, cle, "Default"), std::string("C:\\nav\\nav.exe,0"));
    COMPARE(registreSousCles(HKLM, "SOFTWARE\\Clients\\StartMenuInternet"), Noms{"Navigateur"});
}

CAS(magasinReluQuandIlChange)
{
    Magasin m;
    VERIFIE(m.ecritBrut(HKCU, "Software\\A", "v", 4, {1, 0, 0, 0}));
    COMPARE(lit(HKCU, "Software\\A", "v"), std::string("1"));
    // Un autre programme remplace le magasin : la lecture suivante le voit.
    const std::string autre = m.fichier() + ".autre";
    VERIFIE(essai::ecrit(
        autre, std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]"
                           "\r\n\"v\"=dword:00000002\r\n")));
    VERIFIE(std::rename(autre.c_str(), m.fichier().c_str()) == 0);
    COMPARE(lit(HKCU, "Software\\A", "v"), std::string("2"));
    VERIFIE(std::remove(m.fichier().c_str()) == 0);
    COMPARE(lit(HKCU, "Software\\A", "v"), std::string());
}

#endif
