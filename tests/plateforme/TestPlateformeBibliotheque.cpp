// Recherche et chargement des bibliothèques : répertoire de l'application, répertoire système,
// répertoire Windows, PATH (entrées absolues seulement), jamais le répertoire courant ; chargement
// par chemin absolu. La bibliothèque d'essai dit elle-même d'où elle a été chargée.
#include "cadre.h"
#include "outils.h"
#include "plateforme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include "chaines.h"
#endif

namespace {

using FnChemin = const char* (*)();

const std::string ESSAI = "veskor_essai.dll";

std::string source()
{
    return essai::joint(plateforme::repertoireApplication(), ESSAI);
}

// Le chemin que la bibliothèque chargée donne d'elle-même, ou vide.
std::string charge(plateforme::Bibliotheque& b, const std::string& nom)
{
    if (!b.charge(nom))
        return std::string();
    void* s = b.symbole("veskor_essai_chemin");
    if (!s)
        return std::string("(sans symbole)");
    FnChemin f;
    std::memcpy(&f, &s, sizeof f);
    return f();
}

// Même fichier, même écriture : sous Windows les chemins se comparent sans casse et avec "\".
std::string canonique(std::string c)
{
#ifdef _WIN32
    for (auto& x : c)
        x = x == '/' ? '\\' : static_cast<char>(x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x);
#endif
    return c;
}

// Un poste pour la recherche : répertoire Windows (avec System32), un répertoire du PATH, un
// répertoire courant. Sous Windows, les répertoires système et Windows sont ceux du préfixe.
class Poste {
public:
    Poste()
        : path_("PATH",
                std::string(".") + SEP + SEP + "relatif" + SEP + (r_ / "chemin") + SEP + "/inexistant")
#ifndef _WIN32
          ,
          windir_("WINDIR", r_ / "Windows"), programmes_("ProgramFiles", r_ / "Program Files"),
          registre_("VESKOR_REGISTRE", r_ / "registre.reg")
#endif
    {
        for (const char* d : {"chemin", "courant", "courant/relatif"})
            essai::creeRepertoire(r_ / d);
#ifdef _WIN32
        systeme_ = plateforme::win::etroit(plateforme::win::repertoireSysteme());
        windows_ = plateforme::win::etroit(plateforme::win::repertoireWindows());
#else
        systeme_ = r_ / "Windows/System32";
        windows_ = r_ / "Windows";
        essai::creeRepertoire(systeme_);
#endif
    }
    ~Poste()
    {
        for (const auto& f : plantes_)
            std::remove(f.c_str());
    }
    Poste(const Poste&) = delete;
    Poste& operator=(const Poste&) = delete;

    std::string systeme() const
    {
        return systeme_;
    }
    std::string windows() const
    {
        return windows_;
    }
    std::string chemin() const
    {
        return r_ / "chemin";
    }
    std::string courant() const
    {
        return r_ / "courant";
    }
    // Copie la bibliothèque d'essai sous `nom` dans `repertoire` ; elle est retirée à la fin.
    std::string plante(const std::string& repertoire, const std::string& nom)
    {
        const std::string f = essai::joint(repertoire, nom);
        if (essai::copie(source(), f))
            plantes_.push_back(f);
        return f;
    }

private:
#ifdef _WIN32
    static constexpr char SEP = ';';
#else
    static constexpr char SEP = ':';
#endif
    essai::RepertoireTemporaire r_;
    essai::Variable path_;
#ifndef _WIN32
    essai::Variable windir_, programmes_, registre_;
#endif
    std::string systeme_, windows_;
    std::vector<std::string> plantes_;
};

std::string unique(const std::string& base)
{
    return base + "_" + std::to_string(plateforme::idProcessusCourant()) + ".dll";
}

} // namespace

CAS(ordreDeRecherche)
{
    Poste p;
    essai::RepertoireCourant ici(p.courant());
    VERIFIE(ici.change());
    struct L {
        const char* nom;
        std::string fichier;
        std::vector<std::string> repertoires; // où la bibliothèque est posée
        std::string attendu;                  // le répertoire d'où elle doit venir
    };
    const std::string app = plateforme::repertoireApplication();
    const std::vector<L> lignes{
        {"application avant tout", ESSAI, {p.systeme(), p.windows(), p.chemin(), p.courant()}, app},
        {"système avant Windows",
         unique("ordre_systeme"),
         {p.systeme(), p.windows(), p.chemin(), p.courant()},
         p.systeme()},
        {"Windows avant PATH", unique("ordre_windows"), {p.windows(), p.chemin(), p.courant()}, p.windows()},
        {"PATH absolu seulement",
         unique("ordre_path"),
         {p.chemin(), p.courant(), p.courant() + "/relatif"},
         p.chemin()},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        for (const auto& r : l.repertoires)
            VERIFIE(essai::existe(p.plante(r, l.fichier)));
        const std::string attendu = canonique(essai::joint(l.attendu, l.fichier));
        COMPARE(canonique(plateforme::chercheBibliotheque(l.fichier)), attendu);
        plateforme::Bibliotheque b;
        COMPARE(canonique(charge(b, l.fichier)), attendu);
        COMPARE(canonique(b.chemin()), attendu);
    }
}

CAS(jamaisLeRepertoireCourant)
{
    Poste p;
    essai::RepertoireCourant ici(p.courant());
    VERIFIE(ici.change());
    // Posée dans le répertoire courant et dans les entrées relatives de PATH ("." et "relatif").
    const std::string nom = unique("plantee");
    VERIFIE(essai::existe(p.plante(p.courant(), nom)));
    VERIFIE(essai::existe(p.plante(p.courant() + "/relatif", nom)));
    COMPARE(plateforme::chercheBibliotheque(nom), std::string());
    plateforme::Bibliotheque b;
    COMPARE(b.charge(nom), false);
    COMPARE(b.chargee(), false);
    VERIFIE(!b.erreur().empty());
    COMPARE(b.symbole("veskor_essai_chemin") == nullptr, true);
    plateforme::Bibliotheque s;
    COMPARE(s.chargeSysteme(nom), false);
}

CAS(cheminsDonnesChargesTelsQuels)
{
    Poste p;
    const std::string nom = unique("donnee");
    const std::string absolu = p.plante(p.courant(), nom);
    plateforme::Bibliotheque b;
    COMPARE(canonique(charge(b, absolu)), canonique(absolu));
    b.decharge();
    COMPARE(b.chargee(), false);
    COMPARE(b.chemin(), std::string());
    // Un chemin relatif est résolu une fois pour toutes en chemin absolu.
    essai::RepertoireCourant ici(p.courant());
    VERIFIE(ici.change());
    const std::string relatif = std::string(".") + plateforme::separateurNatif() + nom;
    COMPARE(canonique(charge(b, relatif)), canonique(absolu));
    COMPARE(canonique(b.chemin()), canonique(absolu));
    COMPARE(b.charge(essai::joint(p.courant(), "absente.dll")), false);
    VERIFIE(!b.erreur().empty());
}

CAS(nomsRefusesParLaRecherche)
{
    for (const char* nom : {"", ".", "..", "sous/x.dll", "sous\\x.dll", "C:x.dll"}) {
        cadre::Ligne ligne(nom);
        COMPARE(plateforme::chercheBibliotheque(nom), std::string());
    }
}

#ifdef _WIN32
CAS(nomSansExtensionDesigneUneDll)
{
    const std::string attendu = canonique(source());
    COMPARE(canonique(plateforme::chercheBibliotheque("veskor_essai")), attendu);
}
#endif

#ifndef _WIN32
CAS(sysWow64SurUnPoste64Bits)
{
    // Windows 7 64 bits : le répertoire système d'un programme 32 bits est SysWOW64, System32 n'est
    // pas cherché.
    Poste p;
    essai::RepertoireTemporaire r;
    const std::string wow = essai::joint(p.windows(), "SysWOW64");
    VERIFIE(essai::creeRepertoire(wow));
    essai::Variable programmes("ProgramFiles", std::string("/poste/Program Files (x86)"));
    essai::Variable registre("VESKOR_REGISTRE", r / "registre.reg");
    VERIFIE(essai::ecrit(r / "registre.reg",
                         std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_"
                                     "MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]"
                                     "\r\n\"CurrentVersion\"=\"6.1\"\r\n")));
    const std::string nom = unique("wow");
    VERIFIE(essai::existe(p.plante(p.systeme(), nom)));
    COMPARE(plateforme::chercheBibliotheque(nom), std::string());
    VERIFIE(essai::existe(p.plante(wow, nom)));
    COMPARE(plateforme::chercheBibliotheque(nom), essai::joint(wow, nom));
}
#endif

CAS(bibliothequeNonChargeableSignalee)
{
    Poste p;
    // Un fichier qui porte le nom mais n'est pas une bibliothèque.
    const std::string nom = unique("illisible");
    const std::string f = essai::joint(p.chemin(), nom);
    VERIFIE(essai::ecrit(f, std::string("ceci n'est pas une bibliothèque")));
    COMPARE(canonique(plateforme::chercheBibliotheque(nom)), canonique(f));
    plateforme::Bibliotheque b;
    COMPARE(b.charge(nom), false);
    VERIFIE(!b.erreur().empty());
    std::remove(f.c_str());
}
