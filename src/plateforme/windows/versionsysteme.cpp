// Version de Windows telle que GetVersionExW la rend au programme (sans manifeste de compatibilité,
// un Windows 10 se présente en 6.2, comme pour le programme livré).
#include "chaines.h"
#include "plateforme.h"

namespace plateforme {

namespace {

// VER_PLATFORM_WIN32_CE, absent des en-têtes de MinGW.
constexpr DWORD PLATEFORME_CE = 3;

} // namespace

VersionSysteme versionSysteme()
{
    VersionSysteme v;
    OSVERSIONINFOEXW info;
    ZeroMemory(&info, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
        return v;
    v.majeur = info.dwMajorVersion;
    v.mineur = info.dwMinorVersion;
    v.typeProduit = info.wProductType;
    v.windowsCE = info.dwPlatformId == PLATEFORME_CE;
    std::size_t n = 0;
    const std::size_t capacite = sizeof info.szCSDVersion / sizeof info.szCSDVersion[0];
    while (n < capacite && info.szCSDVersion[n] != L'\0')
        ++n;
    v.servicePack = win::etroit(info.szCSDVersion, n);
    v.serveurR2 = GetSystemMetrics(SM_SERVERR2) != 0;
    return v;
}

bool systemeVistaOuPlus()
{
    return versionSysteme().majeur > 5;
}

} // namespace plateforme
