// Recherche des bibliothèques dans l'ordre de Windows, sans jamais le répertoire courant, puis
// chargement par chemin absolu.
#include "interne.h"
#include "plateforme.h"

#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

namespace plateforme {

namespace {

// Resolves a library name to a path, opens it with dlopen and keeps the handle for symbol lookups.
// charge() sends a name without '/' through chercheBibliotheque() and makes a relative path
// absolute, whereas chargeSysteme() leaves a bare name to the native loader's own search. Both
// unload the previous library first, so pointers obtained from symbole() must not be used after
// the next load, decharge() or the object's destruction.
bool fichierRegulier(const std::string& chemin)
{
    // stat() follows symbolic links, so a link to a regular file counts, while a directory or a
    // dangling link does not.
    struct stat st {};
    return stat(chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string repertoireSysteme()
{
    const std::string windir = variable("WINDIR");
    if (windir.empty())
        return std::string();
    // With WINDIR=/w, Vista or later and "(x86)" in ProgramFiles, the result is /w/SysWOW64;
    // otherwise it is /w/System32.
    const bool wow64 = systemeVistaOuPlus() && variable("ProgramFiles").find("(x86)") != std::string::npos;
    return windir + (wow64 ? "/SysWOW64" : "/System32");
}

} // namespace

std::string chercheBibliotheque(const std::string& nom)
{
    if (nom.empty() || nom.find('/') != std::string::npos || nom.find('\\') != std::string::npos ||
        nom == "." || nom == "..")
        return std::string();
    std::vector<std::string> repertoires;
    // Order is priority: the first directory holding the file wins. An undefined WINDIR leaves
    // empty entries, which the loop skips.
    repertoires.push_back(repertoireApplication());
    repertoires.push_back(repertoireSysteme());
    repertoires.push_back(variable("WINDIR"));
    for (const auto& r : repertoiresPath())
        repertoires.push_back(r);
    for (const auto& r : repertoires) {
        // Une entrée relative (vide, ".", "bin") désignerait le répertoire courant : ignorée.
        if (r.empty() || r[0] != '/')
            continue;
        const std::string candidat = r + (r.back() == '/' ? "" : "/") + nom;
        if (fichierRegulier(candidat))
            return candidat;
    }
    return std::string();
}

Bibliotheque::~Bibliotheque()
{
    decharge();
}

bool Bibliotheque::charge(const std::string& nomOuChemin)
{
    decharge();
    erreur_.clear();
    std::string chemin = nomOuChemin;
    if (nomOuChemin.find('/') == std::string::npos) {
        chemin = chercheBibliotheque(nomOuChemin);
        if (chemin.empty()) {
            erreur_ = nomOuChemin + " : bibliothèque introuvable";
            return false;
        }
    } else if (chemin[0] != '/') {
        // Un chemin relatif est résolu une fois pour toutes, jamais laissé au chargeur.
        char* absolu = realpath(chemin.c_str(), nullptr);
        if (!absolu) {
            erreur_ = nomOuChemin + " : bibliothèque introuvable";
            return false;
        }
        chemin = absolu;
        free(absolu);
    }
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the library's symbols from resolving references in libraries loaded later.
    poignee_ = dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!poignee_) {
        const char* e = dlerror();
        erreur_ = e ? e : "dlopen";
        return false;
    }
    chemin_ = chemin;
    return true;
}

bool Bibliotheque::chargeSysteme(const std::string& nom)
{
    decharge();
    erreur_.clear();
    if (nom.find('/') != std::string::npos)
        return charge(nom);
    poignee_ = dlopen(nom.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!poignee_) {
        const char* e = dlerror();
        erreur_ = e ? e : "dlopen";
        return false;
    }
    chemin_ = nom;
    return true;
}

void* Bibliotheque::symbole(const char* nom) const
{
    if (!poignee_)
        return nullptr;
    return dlsym(poignee_, nom);
}

void Bibliotheque::decharge()
{
    if (poignee_)
        dlclose(poignee_);
    // Resetting the handle lets the destructor run after an explicit decharge() without closing it
    // twice.
    poignee_ = nullptr;
    chemin_.clear();
}

} // namespace plateforme
