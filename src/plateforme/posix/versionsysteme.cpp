// Version de Windows lue dans le registre du poste (HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion).
#include "plateforme.h"

#include <cstdlib>

namespace plateforme {

namespace {

const char* const RACINE = "HKEY_LOCAL_MACHINE";
const char* const CLE = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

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

} // namespace

VersionSysteme versionSysteme()
{
    VersionSysteme v;
    std::string majeur, mineur;
    unsigned ma = 0, mi = 0;
    if (registreLitValeur(RACINE, CLE, "CurrentMajorVersionNumber", majeur) && entier(majeur, ma)) {
        v.majeur = ma;
        if (registreLitValeur(RACINE, CLE, "CurrentMinorVersionNumber", mineur) && entier(mineur, mi))
            v.mineur = mi;
    } else {
        std::string courante;
        if (!registreLitValeur(RACINE, CLE, "CurrentVersion", courante))
            return v;
        const auto point = courante.find('.');
        if (point == std::string::npos || !entier(courante.substr(0, point), ma) ||
            !entier(courante.substr(point + 1), mi))
            return v;
        v.majeur = ma;
        v.mineur = mi;
    }
    registreLitValeur(RACINE, CLE, "CSDVersion", v.servicePack);
    std::string installation, produit;
    registreLitValeur(RACINE, CLE, "InstallationType", installation);
    registreLitValeur(RACINE, CLE, "ProductName", produit);
    if (installation.rfind("Server", 0) == 0)
        v.typeProduit = 3;
    v.serveurR2 = produit.find("R2") != std::string::npos;
    return v;
}

} // namespace plateforme
