// Environnement du processus sous Windows. TEMP reste privé à l'utilisateur : non définie, elle
// retombe sur TMP, puis sur le Temp des données locales du profil (créé au besoin), jamais sur le
// répertoire Windows que GetTempPathW donnerait en dernier recours.
#include "chaines.h"
#include "plateforme.h"

#include <cwchar>

namespace plateforme {

namespace {

std::wstring tempProfil()
{
    std::wstring local = win::variableBrute(L"LOCALAPPDATA");
    if (local.empty()) {
        const std::wstring profil = win::variableBrute(L"USERPROFILE");
        if (profil.empty())
            return std::wstring();
        local = win::joint(profil, L"AppData\\Local");
    }
    if (!win::cheminAbsolu(local))
        return std::wstring();
    const std::wstring temp = win::joint(local, L"Temp");
    const DWORD a = GetFileAttributesW(temp.c_str());
    if (a != INVALID_FILE_ATTRIBUTES)
        return (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? temp : std::wstring();
    // Créé sans descripteur explicite : il hérite des droits du profil, réservés à l'utilisateur.
    CreateDirectoryW(local.c_str(), nullptr);
    return CreateDirectoryW(temp.c_str(), nullptr) ? temp : std::wstring();
}

} // namespace

std::string variable(const std::string& nom)
{
    const std::wstring n = win::large(nom);
    if (n.empty())
        return std::string();
    std::wstring v = win::variableBrute(n.c_str());
    if (!v.empty())
        return win::etroit(v);
    if (_wcsicmp(n.c_str(), L"TEMP") == 0 || _wcsicmp(n.c_str(), L"TMP") == 0) {
        v = win::variableBrute(_wcsicmp(n.c_str(), L"TEMP") == 0 ? L"TMP" : L"TEMP");
        if (v.empty())
            v = tempProfil();
    } else if (_wcsicmp(n.c_str(), L"USERPROFILE") == 0) {
        const std::wstring lecteur = win::variableBrute(L"HOMEDRIVE");
        const std::wstring chemin = win::variableBrute(L"HOMEPATH");
        if (!chemin.empty())
            v = lecteur + chemin;
    }
    return win::etroit(v);
}

std::string nomCompte()
{
    wchar_t nom[257] = {};
    DWORD taille = 257;
    if (GetUserNameW(nom, &taille) && taille > 0)
        return win::etroit(nom, std::wcslen(nom));
    return win::etroit(win::variableBrute(L"USERNAME"));
}

std::string nomOrdinateur()
{
    wchar_t nom[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD taille = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(nom, &taille))
        return win::etroit(nom, taille);
    return win::etroit(win::variableBrute(L"COMPUTERNAME"));
}

char separateurNatif()
{
    return '\\';
}

std::string repertoireApplication()
{
    const std::wstring exe = win::cheminExecutable();
    const auto p = exe.find_last_of(L"\\/");
    if (p == std::wstring::npos)
        return std::string();
    // "C:\app.exe" : le répertoire garde sa barre, "C:" seul désignerait le répertoire courant du lecteur.
    return win::etroit(exe.substr(0, p == 2 && exe[1] == L':' ? 3 : p));
}

void fixeFuseauHoraire()
{
    // L'heure locale de Windows ne relit pas de fichier : rien à fixer.
}

} // namespace plateforme
