// Version de Windows lue dans le registre du poste (HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion).
#include "interne.h"
#include "magasinreg.h"
#include "plateforme.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace plateforme {

namespace {

const char* const RACINE = "HKEY_LOCAL_MACHINE";
const char* const CLE = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Accepts decimal digits only. At nine digits the largest result is 999999999, which fits in 32
// bits. On refusal `valeur` is left untouched.
bool entier(const std::string& texte, unsigned& valeur)
{
    if (texte.empty() || texte.size() > 9)
        return false;
    unsigned v = 0;
    for (char c : texte) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    valeur = v;
    return true;
}

VersionSysteme lisVersion(const MagasinReg& m)
{
    VersionSysteme v;
    std::string majeur, mineur;
    unsigned ma = 0, mi = 0;
    // The separate numbers take priority. The "CurrentVersion" text is consulted only when the
    // major number is missing or not decimal.
    if (litValeurRegistre(m, RACINE, CLE, "CurrentMajorVersionNumber", majeur) && entier(majeur, ma)) {
        v.majeur = ma;
        if (litValeurRegistre(m, RACINE, CLE, "CurrentMinorVersionNumber", mineur) && entier(mineur, mi))
            v.mineur = mi;
    } else {
        std::string courante;
        if (!litValeurRegistre(m, RACINE, CLE, "CurrentVersion", courante))
            return v;
        const auto point = courante.find('.');
        // "6.1" gives 6 and 1. Both halves must be numbers, or the version is returned with its
        // defaults.
        if (point == std::string::npos || !entier(courante.substr(0, point), ma) ||
            !entier(courante.substr(point + 1), mi))
            return v;
        v.majeur = ma;
        v.mineur = mi;
    }
    litValeurRegistre(m, RACINE, CLE, "CSDVersion", v.servicePack);
    std::string installation, produit;
    litValeurRegistre(m, RACINE, CLE, "InstallationType", installation);
    litValeurRegistre(m, RACINE, CLE, "ProductName", produit);
    // rfind from position 0 tests the prefix without searching the rest of the string.
    if (installation.rfind("Server", 0) == 0)
        v.typeProduit = 3;
    v.serveurR2 = produit.find("R2") != std::string::npos;
    return v;
}

} // namespace

VersionSysteme versionSysteme()
{
    // Lue à chaque appel (la trace la demande pour chaque message), mais calculée une seule fois
    // par état du magasin.
    static std::mutex verrou;
    // Keeping a reference holds the old store in memory, so a new one cannot get the same address
    // and be taken for it.
    static std::shared_ptr<const MagasinReg> dernier;
    static VersionSysteme valeur;
    // Fetched before this lock is taken, so the registry's lock and this one are not held
    // together.
    auto m = instantaneRegistre();
    std::lock_guard<std::mutex> l(verrou);
    if (m != dernier) {
        valeur = lisVersion(*m);
        dernier = m;
    }
    return valeur;
}

bool systemeVistaOuPlus()
{
    const unsigned majeur = versionSysteme().majeur;
    // A major number of 0 means the registry gave no version; the presence of AppData in the user
    // profile then decides.
    if (majeur != 0)
        return majeur > 5;
    const std::string profil = variable("USERPROFILE");
    struct stat st {};
    return !profil.empty() && stat((profil + "/AppData").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace plateforme
