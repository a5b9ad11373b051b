// Installeur et signature sous Windows : msiexec.exe du système, lancé détaché par CreateProcessW
// avec une ligne de commande construite depuis les arguments ; WinVerifyTrust pour Authenticode.
#include "chaines.h"
#include "lignecommande.h"
#include "plateforme.h"

#include <cstdio>
#include <softpub.h>
#include <wintrust.h>

namespace plateforme {

namespace {

constexpr std::size_t LIGNE_MAX = 32767; // limite de CreateProcessW, NUL compris

bool finitPar(const std::wstring& s, const wchar_t* suffixe)
{
    const std::size_t n = wcslen(suffixe);
    return s.size() >= n && _wcsicmp(s.c_str() + s.size() - n, suffixe) == 0;
}

// Programme à lancer : un nom nu est cherché comme une bibliothèque (répertoire de l'application,
// système, Windows, PATH), jamais dans le répertoire courant ; un chemin est rendu absolu.
std::wstring resoudProgramme(const std::string& programme)
{
    if (programme.empty())
        return std::wstring();
    if (programme.find_first_of("\\/:") == std::string::npos) {
        const bool sansExtension = programme.find('.') == std::string::npos;
        return win::large(chercheBibliotheque(sansExtension ? programme + ".exe" : programme));
    }
    const std::wstring donne = win::large(programme);
    const DWORD n = GetFullPathNameW(donne.c_str(), 0, nullptr, nullptr);
    if (n == 0 || n > LIGNE_MAX)
        return std::wstring();
    std::wstring chemin(n, L'\0');
    const DWORD ecrits = GetFullPathNameW(donne.c_str(), n, chemin.data(), nullptr);
    if (ecrits == 0 || ecrits >= n)
        return std::wstring();
    chemin.resize(ecrits);
    return win::fichierRegulier(chemin) ? chemin : std::wstring();
}

std::string hexa(unsigned long code)
{
    char tampon[16];
    std::snprintf(tampon, sizeof tampon, "0x%08lx", code);
    return tampon;
}

const char* raisonConfiance(LONG code)
{
    switch (static_cast<unsigned long>(code)) {
    case 0x800B0100ul:
        return "le fichier n'est pas signé";
    case 0x80096010ul:
        return "le contenu ne correspond pas à la signature";
    case 0x800B0109ul:
        return "l'autorité racine n'est pas approuvée";
    case 0x800B0101ul:
        return "le certificat a expiré";
    case 0x800B0111ul:
        return "le certificat est explicitement refusé";
    case 0x800B0004ul:
        return "le signataire n'est pas approuvé";
    case 0x800B0003ul:
        return "format de fichier non reconnu";
    default:
        return "signature refusée";
    }
}

} // namespace

std::string programmeInstalleur()
{
    const std::wstring systeme = win::repertoireSysteme();
    if (systeme.empty())
        return std::string();
    const std::wstring chemin = win::joint(systeme, L"msiexec.exe");
    return win::fichierRegulier(chemin) ? win::etroit(chemin) : std::string();
}

bool lanceDetache(const std::string& programme, const std::vector<std::string>& arguments,
                  std::string& erreur)
{
    erreur.clear();
    const std::wstring chemin = resoudProgramme(programme);
    if (chemin.empty()) {
        erreur = programme + " : programme introuvable";
        return false;
    }
    // CreateProcessW confie un .bat ou un .cmd à cmd.exe, qui relirait la ligne de commande :
    // seul un exécutable est lancé.
    if (!finitPar(chemin, L".exe")) {
        erreur = programme + " : seul un programme .exe peut être lancé";
        return false;
    }
    std::string ligne;
    if (!ligneDeCommande(win::etroit(chemin), arguments, ligne)) {
        erreur = programme + " : chemin de programme invalide";
        return false;
    }
    std::wstring ligneW = win::large(ligne);
    if (ligneW.size() >= LIGNE_MAX) {
        erreur = programme + " : ligne de commande trop longue";
        return false;
    }
    STARTUPINFOW demarrage;
    ZeroMemory(&demarrage, sizeof demarrage);
    demarrage.cb = sizeof demarrage;
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof info);
    // Aucune poignée héritée, ni console ni groupe partagés avec le programme : l'installeur survit
    // à la fin de Veskor.
    const DWORD options = CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
    if (!CreateProcessW(chemin.c_str(), ligneW.data(), nullptr, nullptr, FALSE, options, nullptr, nullptr,
                        &demarrage, &info)) {
        erreur = programme + " : CreateProcessW, " + win::texteErreur(GetLastError());
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

bool verifieSignature(const std::string& fichier, const std::string& /*fichierAC*/, std::string& detail)
{
    // Sous Windows, la confiance vient des magasins de certificats du système, pas d'un fichier.
    detail.clear();
    const std::wstring chemin = win::large(fichier);
    if (chemin.empty()) {
        detail = "aucun fichier";
        return false;
    }
    // Ouvert sans partage en écriture : les octets vérifiés ne changent pas pendant la vérification.
    win::Poignee f(CreateFileW(chemin.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.valide()) {
        detail = fichier + " : ouverture impossible, " + win::texteErreur(GetLastError());
        return false;
    }
    WINTRUST_FILE_INFO infoFichier;
    ZeroMemory(&infoFichier, sizeof infoFichier);
    infoFichier.cbStruct = sizeof infoFichier;
    infoFichier.pcwszFilePath = chemin.c_str();
    infoFichier.hFile = f.get();

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_DATA donnees;
    ZeroMemory(&donnees, sizeof donnees);
    donnees.cbStruct = sizeof donnees;
    donnees.dwUIChoice = WTD_UI_NONE;
    donnees.fdwRevocationChecks = WTD_REVOKE_NONE;
    donnees.dwUnionChoice = WTD_CHOICE_FILE;
    donnees.pFile = &infoFichier;
    donnees.dwStateAction = WTD_STATEACTION_VERIFY;
    // Aucune fenêtre : la vérification se fait sans l'utilisateur.
    const HWND sansUtilisateur = static_cast<HWND>(INVALID_HANDLE_VALUE);
    const LONG resultat = WinVerifyTrust(sansUtilisateur, &action, &donnees);
    donnees.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(sansUtilisateur, &action, &donnees);
    if (resultat == ERROR_SUCCESS)
        return true;
    detail = std::string("WinVerifyTrust ") + hexa(static_cast<unsigned long>(resultat)) + " : " +
             raisonConfiance(resultat);
    return false;
}

} // namespace plateforme
