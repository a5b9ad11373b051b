// Bibliothèque cliente PC/SC de remplacement : les quatre fonctions de pcsc-lite dont Veskor se
// sert, avec les types de pcsc-lite, pilotées par un scénario texte.
//
// Le scénario est le fichier nommé par VESKOR_PCSC_SCENARIO, sinon "pcsc-simule.scenario" à côté
// de la bibliothèque ; sans l'un ni l'autre, un lecteur sans carte. Lignes "clé = valeur", '#'
// ouvre un commentaire, codes en décimal ou en hexadécimal (0x...) :
//
//   etablit = <code>           rendu de SCardEstablishContext (0 par défaut)
//   libere = <code>            rendu de SCardReleaseContext
//   demande = <code>           rendu de SCardListReaders sans tampon (0, ou 0x8010002E sans lecteur)
//   demande.longueur = <n>     longueur annoncée par cette demande, au lieu de la vraie
//   liste = <code>             rendu de SCardListReaders avec tampon (0, ou 0x80100008 s'il est court)
//   liste.longueur = <n>       longueur annoncée par cette lecture, au lieu de la vraie
//   journal = <chemin>         chaque appel y est ajouté, puis le déchargement de la bibliothèque
//   lecteur = <nom>            un lecteur ; les clés suivantes s'y rapportent :
//   etat = <bits>              état d'événement rendu (32 bits, compteur compris), 0x12 par défaut
//   atr = <hexadécimal>        ATR de la carte
//   code = <code>              rendu de SCardGetStatusChange pour ce lecteur
//
// Un lecteur inconnu rend SCARD_STATE_UNKNOWN | SCARD_STATE_CHANGED, comme pcsc-lite.
#include <winscard.h>

#include "cheminmodule.h"
#include "faute.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#define PCSC_EXPORTE extern "C" __attribute__((visibility("default")))

namespace {

struct LecteurSimule {
    std::string nom;
    unsigned long etat = SCARD_STATE_CHANGED | SCARD_STATE_EMPTY;
    std::vector<unsigned char> atr;
    long code = SCARD_S_SUCCESS;
};

struct Scenario {
    long etablit = SCARD_S_SUCCESS;
    long libere = SCARD_S_SUCCESS;
    bool demandeFixee = false;
    long demande = SCARD_S_SUCCESS;
    bool demandeLongueurFixee = false;
    unsigned long demandeLongueur = 0;
    bool listeFixee = false;
    long liste = SCARD_S_SUCCESS;
    bool listeLongueurFixee = false;
    unsigned long listeLongueur = 0;
    std::string journal;
    std::vector<LecteurSimule> lecteurs;
};

struct Etat {
    std::mutex verrou;
    Scenario scenario;
    bool charge = false;
    std::set<SCARDCONTEXT> contextes;
    SCARDCONTEXT prochain = 0x5C5C0001;

    // Le déchargement est noté au journal, pour que les tests sachent la bibliothèque libérée.
    ~Etat()
    {
        if (!scenario.journal.empty()) {
            std::ofstream j(scenario.journal, std::ios::app);
            j << "dechargement\n";
        }
    }
};

Etat etat;

std::string sansBlancs(const std::string& s)
{
    std::size_t debut = 0;
    std::size_t fin = s.size();
    while (debut < fin && std::isspace(static_cast<unsigned char>(s[debut])))
        ++debut;
    while (fin > debut && std::isspace(static_cast<unsigned char>(s[fin - 1])))
        --fin;
    return s.substr(debut, fin - debut);
}

unsigned long nombre(const std::string& texte)
{
    return std::strtoul(texte.c_str(), nullptr, 0);
}

// Un code PC/SC tel que pcsc-lite le rend : un LONG positif de 32 bits.
long codeDe(const std::string& texte)
{
    return static_cast<long>(nombre(texte) & 0xFFFFFFFFul);
}

std::vector<unsigned char> octetsHexa(const std::string& texte)
{
    std::vector<unsigned char> octets;
    std::string chiffres;
    for (char c : texte) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            chiffres += c;
    }
    for (std::size_t i = 0; i + 1 < chiffres.size(); i += 2)
        octets.push_back(
            static_cast<unsigned char>(std::strtoul(chiffres.substr(i, 2).c_str(), nullptr, 16)));
    return octets;
}

std::string cheminScenario()
{
    const char* variable = std::getenv("VESKOR_PCSC_SCENARIO");
    if (variable && *variable)
        return variable;
    std::string chemin = simulateur::cheminModule(reinterpret_cast<const void*>(&cheminScenario));
    if (!chemin.empty()) {
        const auto barre = simulateur::dernierSeparateur(chemin);
        chemin = (barre == std::string::npos ? std::string() : chemin.substr(0, barre + 1)) +
                 "pcsc-simule.scenario";
        std::ifstream essai(chemin);
        if (essai)
            return chemin;
    }
    return std::string();
}

Scenario litScenario()
{
    Scenario s;
    const std::string chemin = cheminScenario();
    if (chemin.empty()) {
        LecteurSimule l;
        l.nom = "Lecteur de test 00 00";
        s.lecteurs.push_back(l);
        return s;
    }
    std::ifstream f(chemin);
    std::string ligne;
    while (std::getline(f, ligne)) {
        const auto diese = ligne.find('#');
        if (diese != std::string::npos)
            ligne.resize(diese);
        const auto egal = ligne.find('=');
        if (egal == std::string::npos)
            continue;
        const std::string cle = sansBlancs(ligne.substr(0, egal));
        const std::string valeur = sansBlancs(ligne.substr(egal + 1));
        if (cle == "etablit") {
            s.etablit = codeDe(valeur);
        } else if (cle == "libere") {
            s.libere = codeDe(valeur);
        } else if (cle == "demande") {
            s.demandeFixee = true;
            s.demande = codeDe(valeur);
        } else if (cle == "demande.longueur") {
            s.demandeLongueurFixee = true;
            s.demandeLongueur = nombre(valeur);
        } else if (cle == "liste") {
            s.listeFixee = true;
            s.liste = codeDe(valeur);
        } else if (cle == "liste.longueur") {
            s.listeLongueurFixee = true;
            s.listeLongueur = nombre(valeur);
        } else if (cle == "journal") {
            s.journal = valeur;
        } else if (cle == "lecteur") {
            LecteurSimule l;
            l.nom = valeur;
            s.lecteurs.push_back(l);
        } else if (!s.lecteurs.empty() && cle == "etat") {
            s.lecteurs.back().etat = nombre(valeur);
        } else if (!s.lecteurs.empty() && cle == "atr") {
            s.lecteurs.back().atr = octetsHexa(valeur);
        } else if (!s.lecteurs.empty() && cle == "code") {
            s.lecteurs.back().code = codeDe(valeur);
        }
    }
    return s;
}

void note(const std::string& texte)
{
    if (etat.scenario.journal.empty())
        return;
    std::ofstream j(etat.scenario.journal, std::ios::app);
    j << texte << '\n';
}

std::string hexa(unsigned long v)
{
    char tampon[32];
    std::snprintf(tampon, sizeof tampon, "0x%lX", v);
    return tampon;
}

void chargeSiBesoin()
{
    if (!etat.charge) {
        etat.scenario = litScenario();
        etat.charge = true;
    }
}

// La multi-chaîne des noms : chaque nom terminé par un NUL, puis un NUL final.
[[maybe_unused]] std::string multiChaine()
{
    std::string noms;
    for (const auto& l : etat.scenario.lecteurs) {
        noms += l.nom;
        noms += '\0';
    }
    noms += '\0';
    return noms;
}

} // namespace

PCSC_EXPORTE LONG SCardEstablishContext(DWORD dwScope, LPCVOID pvReserved1, LPCVOID pvReserved2,
                                        LPSCARDCONTEXT phContext)
{
    simulateur::fauteEventuelle("SCardEstablishContext");
    std::lock_guard<std::mutex> garde(etat.verrou);
    // Chaque nouveau contexte relit le scénario : un test peut le changer entre deux listes.
    etat.scenario = litScenario();
    etat.charge = true;
    note("SCardEstablishContext portee=" + std::to_string(dwScope));
    if (!phContext || pvReserved1 || pvReserved2)
        return SCARD_E_INVALID_PARAMETER;
    if (etat.scenario.etablit != SCARD_S_SUCCESS) {
        *phContext = 0;
        return etat.scenario.etablit;
    }
    const SCARDCONTEXT h = etat.prochain++;
    etat.contextes.insert(h);
    *phContext = h;
    note("contexte " + hexa(static_cast<unsigned long>(h)));
    return SCARD_S_SUCCESS;
}

#ifndef SANS_SCARD_RELEASE_CONTEXT
PCSC_EXPORTE LONG SCardReleaseContext(SCARDCONTEXT hContext)
{
    std::lock_guard<std::mutex> garde(etat.verrou);
    chargeSiBesoin();
    note("SCardReleaseContext " + hexa(static_cast<unsigned long>(hContext)));
    if (etat.contextes.erase(hContext) == 0)
        return SCARD_E_INVALID_HANDLE;
    return etat.scenario.libere;
}
#endif

#ifndef SANS_SCARD_LIST_READERS
PCSC_EXPORTE LONG SCardListReaders(SCARDCONTEXT hContext, LPCSTR mszGroups, LPSTR mszReaders,
                                   LPDWORD pcchReaders)
{
    std::lock_guard<std::mutex> garde(etat.verrou);
    chargeSiBesoin();
    note(std::string("SCardListReaders ") + (mszReaders ? "tampon" : "demande"));
    (void)mszGroups;
    if (!pcchReaders)
        return SCARD_E_INVALID_PARAMETER;
    if (etat.contextes.count(hContext) == 0)
        return SCARD_E_INVALID_HANDLE;
    const Scenario& s = etat.scenario;
    const std::string noms = multiChaine();
    if (!mszReaders) {
        *pcchReaders = s.demandeLongueurFixee ? s.demandeLongueur : noms.size();
        if (s.demandeFixee)
            return s.demande;
        return s.lecteurs.empty() ? SCARD_E_NO_READERS_AVAILABLE : SCARD_S_SUCCESS;
    }
    const DWORD place = *pcchReaders;
    if (s.lecteurs.empty() && !s.listeFixee)
        return SCARD_E_NO_READERS_AVAILABLE;
    if (place < noms.size()) {
        *pcchReaders = noms.size();
        return s.listeFixee ? s.liste : SCARD_E_INSUFFICIENT_BUFFER;
    }
    std::memcpy(mszReaders, noms.data(), noms.size());
    *pcchReaders = s.listeLongueurFixee ? s.listeLongueur : noms.size();
    return s.listeFixee ? s.liste : SCARD_S_SUCCESS;
}
#endif

#ifndef SANS_SCARD_GET_STATUS_CHANGE
PCSC_EXPORTE LONG SCardGetStatusChange(SCARDCONTEXT hContext, DWORD dwTimeout,
                                       SCARD_READERSTATE* rgReaderStates, DWORD cReaders)
{
    std::lock_guard<std::mutex> garde(etat.verrou);
    chargeSiBesoin();
    note("SCardGetStatusChange delai=" + std::to_string(dwTimeout) + " lecteurs=" + std::to_string(cReaders) +
         " nom=" +
         (rgReaderStates && cReaders && rgReaderStates[0].szReader ? rgReaderStates[0].szReader : ""));
    if (etat.contextes.count(hContext) == 0)
        return SCARD_E_INVALID_HANDLE;
    if (!rgReaderStates && cReaders > 0)
        return SCARD_E_INVALID_PARAMETER;
    LONG rendu = SCARD_S_SUCCESS;
    for (DWORD i = 0; i < cReaders; ++i) {
        SCARD_READERSTATE& r = rgReaderStates[i];
        const char* nom = r.szReader ? r.szReader : "";
        const auto l = std::find_if(etat.scenario.lecteurs.begin(), etat.scenario.lecteurs.end(),
                                    [nom](const LecteurSimule& x) { return x.nom == nom; });
        r.cbAtr = 0;
        if (l == etat.scenario.lecteurs.end()) {
            r.dwEventState = SCARD_STATE_UNKNOWN | SCARD_STATE_CHANGED;
            continue;
        }
        r.dwEventState = l->etat;
        const std::size_t n = std::min<std::size_t>(l->atr.size(), sizeof r.rgbAtr);
        if (n > 0)
            std::memcpy(r.rgbAtr, l->atr.data(), n);
        r.cbAtr = n;
        if (l->code != SCARD_S_SUCCESS)
            rendu = l->code;
    }
    return rendu;
}
#endif
