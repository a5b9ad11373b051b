/*
 * Converts text between UTF-8 and UTF-16 and reads system strings whose length is not known in
 * advance. The conversions and the text readers signal failure with an empty string, so callers
 * test for emptiness and get no error code. Environment variables and system directories share one
 * retry loop, while the executable path needs its own because its API reports truncation
 * differently. The path helpers work on the text alone, except the one that asks the file system
 * for attributes.
 */
#include "chaines.h"

#include <climits>
#include <vector>

namespace plateforme::win {

namespace {

// Taille plafond des chemins et variables lus du système (en caractères UTF-16).
constexpr DWORD LONGUEUR_MAX = 32768;

} // namespace

std::wstring large(const std::string& utf8)
{
    // The API takes lengths as int, so a larger size would be mangled by the casts below.
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX))
        return std::wstring();
    // The first call only measures. Passing an explicit length means no terminator is counted and
    // embedded NULs are kept.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    const int ecrits =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), r.data(), n);
    if (ecrits <= 0 || ecrits > n)
        return std::wstring();
    r.resize(static_cast<std::size_t>(ecrits));
    return r;
}

std::string etroit(const wchar_t* utf16, std::size_t longueur)
{
    // One UTF-16 unit yields at most 3 UTF-8 bytes, so a quarter of INT_MAX keeps the output size
    // within int too.
    if (utf16 == nullptr || longueur == 0 || longueur > static_cast<std::size_t>(INT_MAX) / 4)
        return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(longueur), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string r(static_cast<std::size_t>(n), '\0');
    const int ecrits =
        WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(longueur), r.data(), n, nullptr, nullptr);
    if (ecrits <= 0 || ecrits > n)
        return std::string();
    r.resize(static_cast<std::size_t>(ecrits));
    return r;
}

std::string etroit(const std::wstring& utf16)
{
    return etroit(utf16.data(), utf16.size());
}

namespace {

// Un texte rendu par une fonction de Windows qui dit la taille voulue quand le tampon est court ;
// la valeur peut changer entre deux appels : on recommence tant que le tampon est trop court.
template <typename Lire> std::wstring litTexte(Lire lire, std::size_t taille)
{
    std::vector<wchar_t> tampon(taille);
    for (int essai = 0; essai < 8; ++essai) {
        const DWORD n = lire(tampon.data(), static_cast<DWORD>(tampon.size()));
        if (n == 0)
            return std::wstring();
        // On success the count excludes the NUL and is below the buffer size; on a short buffer it
        // includes the NUL. With 256 slots, a 300-character value returns 301, the buffer grows to
        // 302, and the next call returns 300.
        if (n < tampon.size())
            return std::wstring(tampon.data(), n);
        if (n > LONGUEUR_MAX)
            return std::wstring();
        tampon.assign(static_cast<std::size_t>(n) + 1, L'\0');
    }
    // Reached when the value outgrew the buffer on all eight tries; the bound prevents an endless
    // loop.
    return std::wstring();
}

} // namespace

std::wstring variableBrute(const wchar_t* nom)
{
    // A variable defined but empty also gives a count of 0, so it looks the same as an undefined
    // one.
    return litTexte([nom](wchar_t* t, DWORD n) { return GetEnvironmentVariableW(nom, t, n); }, 256);
}

std::wstring repertoireSysteme()
{
    return litTexte([](wchar_t* t, DWORD n) { return GetSystemDirectoryW(t, n); }, MAX_PATH + 1);
}

std::wstring repertoireWindows()
{
    return litTexte([](wchar_t* t, DWORD n) { return GetWindowsDirectoryW(t, n); }, MAX_PATH + 1);
}

std::wstring cheminExecutable()
{
    // GetModuleFileNameW tronque sans dire la taille nécessaire : on double jusqu'à ce que ça tienne.
    std::vector<wchar_t> tampon(MAX_PATH + 1);
    while (tampon.size() <= LONGUEUR_MAX) {
        // Cleared first so that an ERROR_INSUFFICIENT_BUFFER left by an earlier call is not
        // mistaken for truncation here.
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetModuleFileNameW(nullptr, tampon.data(), static_cast<DWORD>(tampon.size()));
        if (n == 0)
            return std::wstring();
        if (n < tampon.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return std::wstring(tampon.data(), n);
        tampon.assign(tampon.size() * 2, L'\0');
    }
    return std::wstring();
}

bool cheminAbsolu(const std::wstring& c)
{
    auto separateur = [](wchar_t x) {
        return x == L'\\' || x == L'/';
    };
    if (c.size() >= 3 && ((c[0] >= L'A' && c[0] <= L'Z') || (c[0] >= L'a' && c[0] <= L'z')) && c[1] == L':' &&
        separateur(c[2]))
        return true;
    // Network form: "\\srv" passes, while "\x" and "\\\x" do not.
    return c.size() >= 3 && separateur(c[0]) && separateur(c[1]) && !separateur(c[2]);
}

bool fichierRegulier(const std::wstring& chemin)
{
    const DWORD a = GetFileAttributesW(chemin.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring joint(const std::wstring& repertoire, const std::wstring& nom)
{
    if (repertoire.empty())
        return nom;
    // A drive root already ends with its separator: "C:\" and "a" give "C:\a", with no doubled
    // bar.
    const wchar_t dernier = repertoire.back();
    return repertoire + (dernier == L'\\' || dernier == L'/' ? L"" : L"\\") + nom;
}

std::string texteErreur(unsigned long code)
{
    return "erreur " + std::to_string(code);
}

} // namespace plateforme::win
