// Le processus de sonde vu du programme, sur une vraie sonde d'essai (aides/sonde_essai.cpp) qui se
// prépare comme veskor-sonde : aller-retour sur ses canaux sans ce qu'elle écrit sur la console,
// chaque fin (plantage, abandon, sortie) lue comme telle, une sonde muette ou qui ferme sa sortie
// arrêtée, jamais de SIGPIPE quand elle n'est plus là, et sa destruction bornée dans le temps.
#include "cadre.h"
#include "outils.h"
#include "plateforme.h"

#include <algorithm>
#include <chrono>

namespace {

using Horloge = std::chrono::steady_clock;

long long msDepuis(Horloge::time_point debut)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Horloge::now() - debut).count();
}

bool ecritLigne(plateforme::ProcessusSonde& p, const std::string& ligne)
{
    const std::string l = ligne + "\n";
    return p.ecrit(l.data(), l.size());
}

// Tout ce que la sonde écrit jusqu'à la fin de sa sortie, ou jusqu'à `attenteMs` sans rien recevoir.
// `fin` dit si la fin de la sortie a été vue.
std::string litTout(plateforme::ProcessusSonde& p, int attenteMs, bool& fin)
{
    std::string lu;
    char tampon[512];
    fin = false;
    for (;;) {
        const long n = p.lit(tampon, sizeof tampon, attenteMs);
        if (n > 0) {
            lu.append(tampon, static_cast<std::size_t>(n));
            continue;
        }
        fin = n == 0;
        return lu;
    }
}

bool present(std::uint32_t id)
{
    std::vector<plateforme::ProcessusActif> liste;
    plateforme::instantaneProcessus(liste);
    return std::any_of(liste.begin(), liste.end(), [id](const auto& p) { return p.id == id; });
}

bool lanceSonde(plateforme::ProcessusSonde& p)
{
    std::string erreur;
    const bool lance = p.lance(essai::aide("sonde_essai"), erreur);
    if (!lance)
        cadre::echec(__FILE__, __LINE__, "sonde_essai ne démarre pas : " + erreur);
    return lance;
}

} // namespace

CAS(allerRetourSansLaConsole)
{
    plateforme::ProcessusSonde p;
    VERIFIE(lanceSonde(p));
    VERIFIE(p.id() != 0);
    VERIFIE(ecritLigne(p, "console"));
    VERIFIE(ecritLigne(p, "echo bonjour"));
    VERIFIE(ecritLigne(p, "echo au revoir"));
    std::string lu;
    char tampon[64];
    VERIFIE(essai::attends(
        [&] {
            const long n = p.lit(tampon, sizeof tampon, 100);
            if (n > 0)
                lu.append(tampon, static_cast<std::size_t>(n));
            return lu.size() >= std::string("bonjour\nau revoir\n").size();
        },
        20000));
    // Ce que la sonde écrit sur sa console ne se mêle jamais à ses canaux.
    COMPARE(lu, std::string("bonjour\nau revoir\n"));
    p.fermeEntree();
    bool fin = false;
    COMPARE(litTout(p, 20000, fin), std::string());
    VERIFIE(fin);
    plateforme::ProcessusSonde::Fin f;
    VERIFIE(p.attendFin(20000, f));
    COMPARE(f.plantage, false);
    COMPARE(f.code, 0);
}

CAS(chaqueFinLueCommeTelle)
{
    struct L {
        const char* nom;
        const char* ordre;
        bool plantage;
        int code; // vérifié hors plantage
    };
    const L lignes[] = {
        {"écriture à une adresse invalide", "plante", true, 0},
        {"abort()", "abandonne", true, 0},
        {"exit(3), le code d'abort() de msvcrt", "sortie 3", false, 3},
        {"exit(0), jamais une réussite", "sortie 0", false, 0},
    };
    for (const L& l : lignes) {
        cadre::Ligne ligne(l.nom);
        plateforme::ProcessusSonde p;
        VERIFIE(lanceSonde(p));
        VERIFIE(ecritLigne(p, "echo pret"));
        VERIFIE(ecritLigne(p, l.ordre));
        bool fin = false;
        COMPARE(litTout(p, 20000, fin), std::string("pret\n"));
        VERIFIE(fin);
        plateforme::ProcessusSonde::Fin f;
        VERIFIE(p.attendFin(20000, f));
        COMPARE(f.plantage, l.plantage);
        if (!l.plantage)
            COMPARE(f.code, l.code);
        // Finie, elle n'a plus d'entrée : l'écriture échoue, sans SIGPIPE qui arrêterait ce test.
        VERIFIE(!ecritLigne(p, "echo encore"));
    }
}

CAS(sondeMuetteArretee)
{
    plateforme::ProcessusSonde p;
    VERIFIE(lanceSonde(p));
    VERIFIE(ecritLigne(p, "muet"));
    char tampon[16];
    const auto debut = Horloge::now();
    COMPARE(p.lit(tampon, sizeof tampon, 300), -1L);
    const long long attendu = msDepuis(debut);
    VERIFIE_MSG(attendu >= 250 && attendu < 10000, std::to_string(attendu) + " ms");
    plateforme::ProcessusSonde::Fin f;
    VERIFIE(!p.attendFin(0, f));
    const std::uint32_t id = p.id();
    VERIFIE(present(id));
    p.arrete();
    VERIFIE(p.attendFin(0, f));
    VERIFIE(!present(id));
}

CAS(sortieFermeeProcessusVivant)
{
    plateforme::ProcessusSonde p;
    VERIFIE(lanceSonde(p));
    VERIFIE(ecritLigne(p, "ferme"));
    bool fin = false;
    // Wine donne à l'enfant, en plus de la poignée héritée, une copie de sa sortie standard, que
    // rien ne ferme : la fin du tube ne s'y voit qu'à la fin du processus.
    litTout(p, essai::sousWine() ? 1000 : 20000, fin);
    VERIFIE(fin || essai::sousWine());
    plateforme::ProcessusSonde::Fin f;
    VERIFIE(!p.attendFin(200, f));
    p.arrete();
    VERIFIE(p.attendFin(0, f));
    VERIFIE(!present(p.id()));
    VERIFIE(litTout(p, 5000, fin).empty());
    VERIFIE(fin);
}

CAS(destructionBornee)
{
    // Une sonde qui ne lit plus son entrée : sa destruction l'attend 2 s, puis l'arrête. Seule la
    // destruction est chronométrée : le lancement d'un processus (des secondes sous qemu) n'en est pas.
    std::uint32_t id = 0;
    Horloge::time_point debut;
    {
        plateforme::ProcessusSonde p;
        VERIFIE(lanceSonde(p));
        id = p.id();
        VERIFIE(ecritLigne(p, "muet"));
        debut = Horloge::now();
    }
    const long long duree = msDepuis(debut);
    VERIFIE_MSG(duree < 10000, std::to_string(duree) + " ms");
    VERIFIE(!present(id));
}

CAS(programmeAbsent)
{
    essai::RepertoireTemporaire r;
    plateforme::ProcessusSonde p;
    std::string erreur;
    VERIFIE(!p.lance(r / ("absent" + essai::extensionExecutable()), erreur));
    VERIFIE(!erreur.empty());
    char tampon[8];
    COMPARE(p.lit(tampon, sizeof tampon, 0), -2L);
    VERIFIE(!ecritLigne(p, "echo rien"));
}
