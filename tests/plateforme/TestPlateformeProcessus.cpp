// Processus : instantané, correspondance des noms, arrêt d'enfants réels nommés zersvw32.exe (l'un
// quitte quand on le lui demande, l'autre doit être terminé), jamais le processus courant, jamais
// sans clé, jamais un processus dont le nom ne correspond pas.
#include "cadre.h"
#include "outils.h"
#include "plateforme.h"

#include <algorithm>

namespace {

const std::string NOM = "zersvw32.exe";
const std::string CLE = "zersvw32";

std::vector<std::uint32_t> ids(const std::string& cle)
{
    std::vector<plateforme::ProcessusActif> liste;
    std::vector<std::uint32_t> r;
    if (!plateforme::instantaneProcessus(liste))
        return r;
    for (const auto& p : liste) {
        if (plateforme::executableCorrespond(p.executable, cle))
            r.push_back(p.id);
    }
    return r;
}

bool present(std::uint32_t id)
{
    const auto l = ids("");
    return std::find(l.begin(), l.end(), id) != l.end();
}

// Un enfant copié sous le nom `nom` dans `r`, prêt (il a créé son fichier prêt).
bool lanceEnfant(essai::Enfant& enfant, const essai::RepertoireTemporaire& r, const std::string& nom,
                 const std::string& mode)
{
    const std::string exe = r / nom;
    if (!essai::existe(exe) && !essai::copie(essai::aide("enfant"), exe))
        return false;
    const std::string pret = r / (mode + "-" + std::to_string(plateforme::idProcessusCourant()) + ".pret");
    if (!enfant.lance(exe, {mode, pret, r / (mode + ".sortie")}))
        return false;
    return essai::attends([&] { return essai::existe(pret); }, 30000);
}

} // namespace

CAS(correspondanceDesNoms)
{
    struct L {
        const char* executable;
        const char* cle;
        bool attendu;
    };
    const std::vector<L> lignes{
        {"ZERSVW32.EXE", "zersvw32", true},
        {"zersvw32.exe", "ZERSVW32", true},
        {"TKM.exe", "tkm", true},
        {"TOOLBOX.EXE", "tool", true},
        {"tkm.exe", "tkm.exe", true},
        {"zersvw.exe", "zersvw32", false},
        {"", "tkm", false},
        {"tkm.exe", "", true},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(std::string(l.executable) + " / " + l.cle);
        COMPARE(plateforme::executableCorrespond(l.executable, l.cle), l.attendu);
    }
}

CAS(instantaneContientLeProcessusCourant)
{
    std::vector<plateforme::ProcessusActif> liste;
    VERIFIE(plateforme::instantaneProcessus(liste));
    VERIFIE(liste.size() > 1);
    const auto moi = std::find_if(liste.begin(), liste.end(),
                                  [](const auto& p) { return p.id == plateforme::idProcessusCourant(); });
    VERIFIE(moi != liste.end());
    COMPARE(moi->executable, "TestPlateformeProcessus" + essai::extensionExecutable());
}

CAS(enfantPoliQuitteALaDemande)
{
    essai::RepertoireTemporaire r;
    essai::Enfant enfant;
    VERIFIE(lanceEnfant(enfant, r, NOM, "poli"));
    const auto trouves = ids(CLE);
    VERIFIE(std::find(trouves.begin(), trouves.end(), enfant.id()) != trouves.end());
    COMPARE(plateforme::arreteProcessus(enfant.id(), CLE), true);
    const essai::Fin fin = enfant.attendsFin(10000);
    VERIFIE(fin.finie);
    // Il a fini par sa propre sortie (WM_QUIT ou SIGTERM reçu), pas par une fin forcée.
    COMPARE(fin.code, 3);
    VERIFIE(essai::existe(r / "poli.sortie"));
    VERIFIE(!present(enfant.id()));
}

CAS(enfantTetuTermineApresLAttente)
{
    essai::RepertoireTemporaire r;
    essai::Enfant enfant;
    VERIFIE(lanceEnfant(enfant, r, NOM, "tetu"));
    COMPARE(plateforme::arreteProcessus(enfant.id(), CLE), true);
    const essai::Fin fin = enfant.attendsFin(10000);
    VERIFIE(fin.finie);
#ifdef _WIN32
    // TerminateProcess avec le code 0.
    COMPARE(fin.code, 0);
#else
    COMPARE(fin.signal, 9);
#endif
    VERIFIE(!essai::existe(r / "tetu.sortie"));
}

CAS(jamaisSansCleNiSurUnAutreNom)
{
    essai::RepertoireTemporaire r;
    essai::Enfant enfant;
    VERIFIE(lanceEnfant(enfant, r, NOM, "poli"));
    struct L {
        const char* nom;
        std::string cle;
    };
    // Une clé vide désignerait tous les processus ; une clé qui ne correspond plus au nom de ce
    // processus désigne un autre programme (identifiant réattribué).
    const std::vector<L> lignes{{"clé vide", ""}, {"autre nom", "tkm"}, {"nom plus long", "zersvw32x"}};
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        COMPARE(plateforme::arreteProcessus(enfant.id(), l.cle, 100), false);
        VERIFIE(!enfant.attendsFin(0).finie);
        VERIFIE(present(enfant.id()));
    }
    VERIFIE(!essai::existe(r / "poli.sortie"));
}

CAS(jamaisLeProcessusCourantNiUnIdentifiantInvalide)
{
    const std::string moi = "TestPlateformeProcessus";
    COMPARE(plateforme::arreteProcessus(plateforme::idProcessusCourant(), moi, 100), false);
    COMPARE(plateforme::arreteProcessus(0, moi, 100), false);
    // Un identifiant libre : rien à arrêter.
    std::uint32_t libre = 0xFFFFFFF0u;
    while (present(libre))
        --libre;
    COMPARE(plateforme::arreteProcessus(libre, moi, 100), false);
}

CAS(plusieursEnfantsComptesPuisArretes)
{
    essai::RepertoireTemporaire r;
    essai::Enfant a, b;
    VERIFIE(lanceEnfant(a, r, NOM, "poli"));
    essai::RepertoireTemporaire r2;
    VERIFIE(lanceEnfant(b, r2, "ZERSVW32.EXE", "poli"));
    auto trouves = ids(CLE);
    VERIFIE(std::find(trouves.begin(), trouves.end(), a.id()) != trouves.end());
    VERIFIE(std::find(trouves.begin(), trouves.end(), b.id()) != trouves.end());
    COMPARE(plateforme::arreteProcessus(a.id(), CLE), true);
    COMPARE(plateforme::arreteProcessus(b.id(), CLE), true);
    VERIFIE(a.attendsFin(10000).finie);
    VERIFIE(b.attendsFin(10000).finie);
    trouves = ids(CLE);
    VERIFIE(std::find(trouves.begin(), trouves.end(), a.id()) == trouves.end());
    VERIFIE(std::find(trouves.begin(), trouves.end(), b.id()) == trouves.end());
}
