// Recherche des bibliothèques dans l'ordre de Windows sans le répertoire courant : répertoire de
// l'application, répertoire système, répertoire Windows, PATH. Le chargement se fait toujours par
// chemin absolu, avec LOAD_WITH_ALTERED_SEARCH_PATH : les dépendances de la bibliothèque sont
// cherchées à partir de son propre répertoire, pas du répertoire courant.
#include "chaines.h"
#include "plateforme.h"

#include <vector>

namespace plateforme {

namespace {

bool nomNu(const std::string& nom)
{
    return !nom.empty() && nom.find_first_of("\\/:") == std::string::npos && nom != "." && nom != "..";
}

// Entrées de PATH, guillemets retirés ; seules les entrées absolues sont gardées.
std::vector<std::wstring> entreesPath()
{
    std::vector<std::wstring> r;
    const std::wstring path = win::variableBrute(L"PATH");
    std::size_t debut = 0;
    while (debut <= path.size()) {
        auto fin = path.find(L';', debut);
        if (fin == std::wstring::npos)
            fin = path.size();
        std::wstring entree = path.substr(debut, fin - debut);
        debut = fin + 1;
        if (entree.size() >= 2 && entree.front() == L'"' && entree.back() == L'"')
            entree = entree.substr(1, entree.size() - 2);
        if (win::cheminAbsolu(entree))
            r.push_back(entree);
    }
    return r;
}

std::wstring cherche(const std::wstring& nom)
{
    std::vector<std::wstring> repertoires;
    repertoires.push_back(win::large(repertoireApplication()));
    repertoires.push_back(win::repertoireSysteme());
    repertoires.push_back(win::repertoireWindows());
    for (auto& e : entreesPath())
        repertoires.push_back(std::move(e));
    for (const auto& r : repertoires) {
        if (!win::cheminAbsolu(r))
            continue;
        const std::wstring candidat = win::joint(r, nom);
        if (win::fichierRegulier(candidat))
            return candidat;
    }
    return std::wstring();
}

// Pas de boîte de dialogue du système pendant un chargement (fichier illisible, image invalide).
class SansDialogue {
public:
    SansDialogue() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &ancien_); }
    ~SansDialogue() { SetThreadErrorMode(ancien_, nullptr); }
    SansDialogue(const SansDialogue&) = delete;
    SansDialogue& operator=(const SansDialogue&) = delete;

private:
    DWORD ancien_ = 0;
};

} // namespace

std::string chercheBibliotheque(const std::string& nom)
{
    if (!nomNu(nom))
        return std::string();
    // Comme le chargeur de Windows : un nom sans extension désigne une .dll.
    const std::string complet = nom.find('.') == std::string::npos ? nom + ".dll" : nom;
    return win::etroit(cherche(win::large(complet)));
}

Bibliotheque::~Bibliotheque()
{
    decharge();
}

bool Bibliotheque::charge(const std::string& nomOuChemin)
{
    decharge();
    erreur_.clear();
    std::wstring chemin;
    if (nomNu(nomOuChemin)) {
        chemin = win::large(chercheBibliotheque(nomOuChemin));
        if (chemin.empty()) {
            erreur_ = nomOuChemin + " : bibliothèque introuvable";
            return false;
        }
    } else {
        // Un chemin relatif est résolu une fois pour toutes, jamais laissé au chargeur.
        const std::wstring donne = win::large(nomOuChemin);
        const DWORD n = donne.empty() ? 0 : GetFullPathNameW(donne.c_str(), 0, nullptr, nullptr);
        if (n == 0 || n > 32768) {
            erreur_ = nomOuChemin + " : chemin invalide";
            return false;
        }
        chemin.assign(n, L'\0');
        const DWORD ecrits = GetFullPathNameW(donne.c_str(), n, chemin.data(), nullptr);
        if (ecrits == 0 || ecrits >= n) {
            erreur_ = nomOuChemin + " : chemin invalide";
            return false;
        }
        chemin.resize(ecrits);
        if (!win::fichierRegulier(chemin)) {
            erreur_ = nomOuChemin + " : bibliothèque introuvable";
            return false;
        }
    }
    HMODULE module = nullptr;
    {
        SansDialogue sansDialogue;
        module = LoadLibraryExW(chemin.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (!module) {
        erreur_ = win::etroit(chemin) + " : LoadLibraryExW, " + win::texteErreur(GetLastError());
        return false;
    }
    poignee_ = module;
    chemin_ = win::etroit(chemin);
    return true;
}

bool Bibliotheque::chargeSysteme(const std::string& nom)
{
    // Une bibliothèque du système passe par la même recherche : un nom nu confié au chargeur de
    // Windows pourrait être pris dans le répertoire courant.
    return charge(nom);
}

void* Bibliotheque::symbole(const char* nom) const
{
    if (!poignee_ || !nom)
        return nullptr;
    return win::adresse(static_cast<HMODULE>(poignee_), nom);
}

void Bibliotheque::decharge()
{
    if (poignee_)
        FreeLibrary(static_cast<HMODULE>(poignee_));
    poignee_ = nullptr;
    chemin_.clear();
}

} // namespace plateforme
