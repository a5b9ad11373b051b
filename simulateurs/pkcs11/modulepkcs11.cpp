// Module PKCS#11 de remplacement : C_GetFunctionList, C_Initialize, C_GetInfo et C_Finalize, dont
// les réponses sont lues à chaque appel dans le script "<chemin du module>.script" :
//
//   C_GetFunctionList=0x5       code rendu par l'appel (0 par défaut), de même pour
//   C_Initialize=0x191          C_Initialize, C_GetInfo et C_Finalize
//   liste=nulle                 C_GetFunctionList rend 0 mais ne donne aucune liste
//   absente=C_GetInfo           entrée nulle dans la liste (une ligne par fonction)
//   version=5.2                 version de la bibliothèque (1.0 par défaut)
//   cryptoki=2.20               version de Cryptoki (2.40 par défaut)
//   fabricant=...               identifiant du fabricant, complété de blancs à 32 octets
//   description=...             description de la bibliothèque, de même
//
// Chaque appel reçu est ajouté, une ligne par appel, à "<chemin du module>.appels".
#include "cheminmodule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "cryptoki.h"
#include "faute.h"

namespace {

// The defaults describe a module that works: the codes are CKR_OK and no entry is missing, so an
// absent script gives successful calls. litScript overwrites only the fields whose key it meets.
struct Script {
    CK_RV getFunctionList = CKR_OK;
    CK_RV initialize = CKR_OK;
    CK_RV getInfo = CKR_OK;
    CK_RV finalize = CKR_OK;
    bool listeNulle = false;
    // The names are compared exactly, and only with C_Initialize, C_Finalize and C_GetInfo;
    // another name has no effect.
    std::set<std::string> absentes;
    unsigned versionMajeure = 1, versionMineure = 0;
    unsigned cryptokiMajeure = 2, cryptokiMineure = 40;
    std::string fabricant = "Veskor simulateur";
    std::string description = "Module PKCS#11 de remplacement";
};

// Its value is never read. Only its address serves, as a point that belongs to this module and not
// to the program that loaded it.
int repere;

std::string cheminModule()
{
    return simulateur::cheminModule(&repere);
}

// Carriage returns count as blanks, so a script with CRLF line ends reads like one with LF. Text
// made only of blanks gives an empty string.
std::string sansBlancs(const std::string& s)
{
    const auto debut = s.find_first_not_of(" \t\r");
    if (debut == std::string::npos)
        return std::string();
    const auto fin = s.find_last_not_of(" \t\r");
    return s.substr(debut, fin - debut + 1);
}

void litVersion(const std::string& texte, unsigned& majeure, unsigned& mineure)
{
    unsigned a = 0, b = 0;
    // Both parts must parse and fit in a byte, because they end in CK_BYTE fields; if not, neither
    // output changes. "5.2" gives 5 and 2, while "5" or "300.1" keeps the defaults.
    if (std::sscanf(texte.c_str(), "%u.%u", &a, &b) == 2 && a < 256 && b < 256) {
        majeure = a;
        mineure = b;
    }
}

// When a key is repeated the last line wins, except for "absente", whose values add up.
Script litScript()
{
    Script s;
    std::ifstream f(cheminModule() + ".script");
    std::string ligne;
    while (std::getline(f, ligne)) {
        const auto egal = ligne.find('=');
        if (ligne.empty() || ligne[0] == '#' || egal == std::string::npos)
            continue;
        const std::string cle = sansBlancs(ligne.substr(0, egal));
        const std::string valeur = sansBlancs(ligne.substr(egal + 1));
        // Converted before the key is known, which does no harm to the text keys. Base 0 accepts
        // 0x191 as well as 401, and text that is not a number gives 0, the same value as CKR_OK.
        const CK_RV code = std::strtoul(valeur.c_str(), nullptr, 0);
        if (cle == "C_GetFunctionList")
            s.getFunctionList = code;
        else if (cle == "C_Initialize")
            s.initialize = code;
        else if (cle == "C_GetInfo")
            s.getInfo = code;
        else if (cle == "C_Finalize")
            s.finalize = code;
        else if (cle == "liste")
            s.listeNulle = valeur == "nulle";
        else if (cle == "absente")
            s.absentes.insert(valeur);
        else if (cle == "version")
            litVersion(valeur, s.versionMajeure, s.versionMineure);
        else if (cle == "cryptoki")
            litVersion(valeur, s.cryptokiMajeure, s.cryptokiMineure);
        else if (cle == "fabricant")
            s.fabricant = valeur;
        else if (cle == "description")
            s.description = valeur;
    }
    return s;
}

void noteAppel(const char* fonction)
{
    // Runs before the write, so a call that does not return from here leaves no line in the log.
    simulateur::fauteEventuelle(fonction);
    std::ofstream f(cheminModule() + ".appels", std::ios::app);
    f << fonction << '\n';
}

void copieTexte32(unsigned char (&destination)[32], const std::string& texte)
{
    // The field has a fixed width and no terminating zero: blanks first, then at most 32 bytes of
    // text. "Veskor simulateur" fills 17 bytes and leaves 15 blanks.
    std::memset(destination, ' ', sizeof destination);
    std::memcpy(destination, texte.data(),
                texte.size() < sizeof destination ? texte.size() : sizeof destination);
}

// Lasts from a successful C_Initialize to a successful C_Finalize, unlike the script values, which
// are reloaded at each call.
bool initialise = false;

} // namespace

extern "C" {

CK_RV C_Initialize(CK_VOID_PTR)
{
    noteAppel("C_Initialize");
    const Script s = litScript();
    // The scripted code comes before the state, which it leaves alone: after a scripted failure
    // the module is still uninitialised, and a later call can succeed once the script has changed.
    if (s.initialize != CKR_OK)
        return s.initialize;
    if (initialise)
        return CKR_CRYPTOKI_ALREADY_INITIALIZED;
    initialise = true;
    return CKR_OK;
}

CK_RV C_Finalize(CK_VOID_PTR)
{
    noteAppel("C_Finalize");
    const Script s = litScript();
    // Here the state is tested before the scripted code, the reverse of C_Initialize, so that code
    // is returned only while the module is initialised.
    if (!initialise)
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    // A scripted failure keeps the module initialised, and C_GetInfo goes on answering.
    if (s.finalize != CKR_OK)
        return s.finalize;
    initialise = false;
    return CKR_OK;
}

CK_RV C_GetInfo(CK_INFO_PTR info)
{
    noteAppel("C_GetInfo");
    const Script s = litScript();
    if (s.getInfo != CKR_OK)
        return s.getInfo;
    if (!initialise)
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    if (!info)
        return CKR_ARGUMENTS_BAD;
    std::memset(info, 0, sizeof *info);
    // The casts lose nothing, since litVersion lets only values below 256 through.
    info->cryptokiVersion.major = static_cast<CK_BYTE>(s.cryptokiMajeure);
    info->cryptokiVersion.minor = static_cast<CK_BYTE>(s.cryptokiMineure);
    copieTexte32(info->manufacturerID, s.fabricant);
    copieTexte32(info->libraryDescription, s.description);
    info->libraryVersion.major = static_cast<CK_BYTE>(s.versionMajeure);
    info->libraryVersion.minor = static_cast<CK_BYTE>(s.versionMineure);
    return CKR_OK;
}

#ifndef SIMULATEUR_SANS_C_GETFUNCTIONLIST
CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR resultat)
{
    // Static because the caller keeps the pointer after the return. Each successful call that
    // gives a list refills this same table, so a pointer obtained earlier sees the new entries
    // too.
    static CK_FUNCTION_LIST liste;
    noteAppel("C_GetFunctionList");
    const Script s = litScript();
    if (!resultat)
        return CKR_ARGUMENTS_BAD;
    if (s.getFunctionList != CKR_OK)
        return s.getFunctionList;
    if (s.listeNulle) {
        *resultat = nullptr;
        return CKR_OK;
    }
    // Entries that are not assigned below stay null.
    std::memset(&liste, 0, sizeof liste);
    liste.version.major = 2;
    liste.version.minor = 40;
    liste.C_Initialize = s.absentes.count("C_Initialize") ? nullptr : C_Initialize;
    liste.C_Finalize = s.absentes.count("C_Finalize") ? nullptr : C_Finalize;
    liste.C_GetInfo = s.absentes.count("C_GetInfo") ? nullptr : C_GetInfo;
    liste.C_GetFunctionList = C_GetFunctionList;
    *resultat = &liste;
    return CKR_OK;
}
#endif

} // extern "C"
