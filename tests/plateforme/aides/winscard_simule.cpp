// Remplaçant du gestionnaire de ressources de cartes à puce : winscard.dll (fonctions A) sous
// Windows, une bibliothèque partagée aux types de pcsc-lite ailleurs. Sans SIMULE_SANS_ETAT, il
// exporte les quatre fonctions ; avec, il lui manque SCardGetStatusChange(A).
//
// Son script est le fichier nommé par VESKOR_WINSCARD_SCRIPT, relu à chaque appel :
//   contexte <code>                          code rendu par SCardEstablishContext (0 par défaut)
//   liste <code>                             code rendu par la lecture des noms (0 par défaut)
//   lecteur <code> <état> <atr|-> <nom...>   un lecteur : code et état (hexadécimal) rendus par
//                                            SCardGetStatusChange, ATR en hexadécimal
// Sans lecteur, la liste rend SCARD_E_NO_READERS_AVAILABLE.
//
// Comme les stand-ins de la suite, il connaît VESKOR_FAUTE (simulateurs/commun/faute.h) :
// "SCardEstablishContext:<faute>" plante, bloque, termine ou avorte le processus qui l'appelle.
#include "faute.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
// Sans winscard.h, que windows.h inclurait : ses déclarations importées gêneraient les nôtres.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#define EXPORTE extern "C" __declspec(dllexport)
#define APPEL WINAPI
using Contexte = ULONG_PTR;
using Mot = DWORD;
using Code = LONG;
struct EtatLecteur {
    LPCSTR szReader;
    LPVOID pvUserData;
    DWORD dwCurrentState;
    DWORD dwEventState;
    DWORD cbAtr;
    BYTE rgbAtr[36];
};
#else
#include <PCSC/winscard.h>
#define EXPORTE extern "C" __attribute__((visibility("default")))
#define APPEL
using Contexte = SCARDCONTEXT;
using Mot = DWORD;
using Code = LONG;
using EtatLecteur = SCARD_READERSTATE;
#endif

namespace {

constexpr std::uint32_t E_HANDLE_INVALIDE = 0x80100003u;
constexpr std::uint32_t E_PARAMETRE = 0x80100004u;
constexpr std::uint32_t E_TAMPON = 0x80100008u;
constexpr std::uint32_t E_LECTEUR_INCONNU = 0x80100009u;
constexpr std::uint32_t E_AUCUN_LECTEUR = 0x8010002Eu;
constexpr Contexte CONTEXTE = 0x5ca1ab1e;

struct Lecteur {
    std::uint32_t code = 0;
    std::uint32_t etat = 0;
    std::vector<std::uint8_t> atr;
    std::string nom;
};

struct Script {
    std::uint32_t contexte = 0;
    std::uint32_t liste = 0;
    std::vector<Lecteur> lecteurs;
};

Code code(std::uint32_t c)
{
    return static_cast<Code>(static_cast<std::int32_t>(c));
}

std::uint32_t hexa(const std::string& s)
{
    return static_cast<std::uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
}

// Contenu du script ; sous Windows la variable est lue du processus (le C d'exécution garde sa
// propre copie de l'environnement, que SetEnvironmentVariableW ne met pas à jour).
std::string contenuScript()
{
    std::FILE* f = nullptr;
#ifdef _WIN32
    wchar_t chemin[32768];
    const DWORD n = GetEnvironmentVariableW(L"VESKOR_WINSCARD_SCRIPT", chemin, 32768);
    if (n == 0 || n >= 32768)
        return std::string();
    f = _wfopen(chemin, L"rb");
#else
    const char* chemin = std::getenv("VESKOR_WINSCARD_SCRIPT");
    if (!chemin)
        return std::string();
    f = std::fopen(chemin, "rb");
#endif
    if (!f)
        return std::string();
    std::string contenu;
    char tampon[4096];
    for (std::size_t lus; (lus = std::fread(tampon, 1, sizeof tampon, f)) > 0;)
        contenu.append(tampon, lus);
    std::fclose(f);
    return contenu;
}

Script litScript()
{
    Script s;
    std::istringstream f(contenuScript());
    std::string ligne;
    while (std::getline(f, ligne)) {
        if (!ligne.empty() && ligne.back() == '\r')
            ligne.pop_back();
        std::istringstream l(ligne);
        std::string mot;
        l >> mot;
        if (mot == "contexte") {
            l >> mot;
            s.contexte = hexa(mot);
        } else if (mot == "liste") {
            l >> mot;
            s.liste = hexa(mot);
        } else if (mot == "lecteur") {
            Lecteur r;
            std::string c, e, atr;
            l >> c >> e >> atr;
            r.code = hexa(c);
            r.etat = hexa(e);
            for (std::size_t i = 0; atr != "-" && i + 1 < atr.size(); i += 2)
                r.atr.push_back(static_cast<std::uint8_t>(hexa(atr.substr(i, 2))));
            std::getline(l >> std::ws, r.nom);
            s.lecteurs.push_back(r);
        }
    }
    return s;
}

} // namespace

EXPORTE Code APPEL SCardEstablishContext(Mot, const void*, const void*, Contexte* contexte)
{
    simulateur::fauteEventuelle("SCardEstablishContext");
    if (!contexte)
        return code(E_PARAMETRE);
    const Script s = litScript();
    *contexte = s.contexte == 0 ? CONTEXTE : 0;
    return code(s.contexte);
}

EXPORTE Code APPEL SCardReleaseContext(Contexte contexte)
{
    return code(contexte == CONTEXTE ? 0 : E_HANDLE_INVALIDE);
}

#ifdef _WIN32
EXPORTE Code APPEL SCardListReadersA(Contexte contexte, const char*, char* tampon, Mot* longueur)
#else
EXPORTE Code APPEL SCardListReaders(Contexte contexte, const char*, char* tampon, Mot* longueur)
#endif
{
    if (contexte != CONTEXTE)
        return code(E_HANDLE_INVALIDE);
    if (!longueur)
        return code(E_PARAMETRE);
    const Script s = litScript();
    if (s.lecteurs.empty())
        return code(E_AUCUN_LECTEUR);
    std::string noms;
    for (const auto& l : s.lecteurs)
        noms.append(l.nom).push_back('\0');
    noms.push_back('\0');
    if (!tampon) {
        *longueur = static_cast<Mot>(noms.size());
        return 0;
    }
    if (s.liste != 0)
        return code(s.liste);
    if (*longueur < noms.size()) {
        *longueur = static_cast<Mot>(noms.size());
        return code(E_TAMPON);
    }
    std::memcpy(tampon, noms.data(), noms.size());
    *longueur = static_cast<Mot>(noms.size());
    return 0;
}

#ifndef SIMULE_SANS_ETAT
#ifdef _WIN32
EXPORTE Code APPEL SCardGetStatusChangeA(Contexte contexte, Mot, EtatLecteur* etats, Mot nombre)
#else
EXPORTE Code APPEL SCardGetStatusChange(Contexte contexte, Mot, EtatLecteur* etats, Mot nombre)
#endif
{
    if (contexte != CONTEXTE)
        return code(E_HANDLE_INVALIDE);
    if (!etats || nombre == 0)
        return code(E_PARAMETRE);
    const Script s = litScript();
    std::uint32_t resultat = 0;
    for (Mot i = 0; i < nombre; ++i) {
        EtatLecteur& e = etats[i];
        const Lecteur* trouve = nullptr;
        for (const auto& l : s.lecteurs) {
            if (e.szReader && l.nom == e.szReader)
                trouve = &l;
        }
        if (!trouve) {
            resultat = E_LECTEUR_INCONNU;
            continue;
        }
        e.dwEventState = trouve->etat;
        e.cbAtr =
            static_cast<Mot>(trouve->atr.size() <= sizeof e.rgbAtr ? trouve->atr.size() : sizeof e.rgbAtr);
        if (e.cbAtr > 0)
            std::memcpy(e.rgbAtr, trouve->atr.data(), e.cbAtr);
        if (trouve->code != 0)
            resultat = trouve->code;
    }
    return code(resultat);
}
#endif
