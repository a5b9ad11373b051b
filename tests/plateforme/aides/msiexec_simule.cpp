// Remplaçant de msiexec pour les tests : écrit les arguments reçus (sans le programme), chacun suivi
// d'un NUL, dans le fichier nommé par VESKOR_MSIEXEC_SORTIE. Sous Windows les arguments sont relus
// de la ligne de commande par CommandLineToArgvW, comme un programme Windows les verrait.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
// windows.h avant shellapi.h, qui en dépend.
#include <windows.h>

#include <shellapi.h>
#endif

int main(int argc, char** argv)
{
    std::vector<std::string> arguments;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int n = 0;
    LPWSTR* av = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!av)
        return 2;
    for (int i = 1; i < n; ++i) {
        const int t = WideCharToMultiByte(CP_UTF8, 0, av[i], -1, nullptr, 0, nullptr, nullptr);
        std::string a(static_cast<std::size_t>(t > 0 ? t : 1), '\0');
        if (t > 0)
            WideCharToMultiByte(CP_UTF8, 0, av[i], -1, a.data(), t, nullptr, nullptr);
        a.resize(a.size() - 1);
        arguments.push_back(a);
    }
    LocalFree(av);
    wchar_t sortieW[32768];
    const DWORD l = GetEnvironmentVariableW(L"VESKOR_MSIEXEC_SORTIE", sortieW, 32768);
    if (l == 0 || l >= 32768)
        return 2;
    const std::wstring sortie(sortieW, l);
    const std::wstring provisoire = sortie + L".part";
    std::FILE* f = _wfopen(provisoire.c_str(), L"wb");
#else
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    const char* s = std::getenv("VESKOR_MSIEXEC_SORTIE");
    if (!s)
        return 2;
    const std::string sortie = s;
    const std::string provisoire = sortie + ".part";
    std::FILE* f = std::fopen(provisoire.c_str(), "wb");
#endif
    if (!f)
        return 2;
    for (const auto& a : arguments)
        std::fwrite(a.c_str(), 1, a.size() + 1, f);
    if (std::fclose(f) != 0)
        return 2;
        // Écrit à côté puis renommé : le test ne lit jamais un fichier à moitié écrit.
#ifdef _WIN32
    return MoveFileExW(provisoire.c_str(), sortie.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
#else
    return std::rename(provisoire.c_str(), sortie.c_str()) == 0 ? 0 : 2;
#endif
}
