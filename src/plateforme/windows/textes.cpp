/*
 * Converts UTF-8 text for output on Windows and writes lines to the console or to a redirected
 * stream. A line goes out as UTF-16 when the handle is a real console, and otherwise through the
 * system's ANSI code page, where characters it can't represent become "?". The last two functions
 * return fixed answers for this platform.
 */
#include "chaines.h"
#include "plateforme.h"

#include <climits>
#include <cstdio>

namespace plateforme {

std::string versEncodageSysteme(const std::string& utf8)
{
    std::wstring large = win::large(utf8);
    // Un caractère hors du plan de base (deux unités UTF-16) ne devient qu'un seul « ? ».
    std::size_t fin = 0;
    // Compacts in place: fin never passes i, so no unit is overwritten before it is read. A, high,
    // low, B becomes A, ?, B.
    for (std::size_t i = 0; i < large.size(); ++i) {
        const bool paire = i + 1 < large.size() && large[i] >= 0xD800 && large[i] <= 0xDBFF &&
                           large[i + 1] >= 0xDC00 && large[i + 1] <= 0xDFFF;
        large[fin++] = paire ? L'?' : large[i];
        if (paire)
            ++i;
    }
    large.resize(fin);
    if (large.empty())
        return std::string();
    // The first call only measures; the second fills exactly n bytes, with no final zero since the
    // length is explicit.
    const int n = WideCharToMultiByte(CP_ACP, 0, large.data(), static_cast<int>(large.size()), nullptr, 0,
                                      "?", nullptr);
    if (n <= 0)
        return std::string();
    std::string r(static_cast<std::size_t>(n), '\0');
    const int ecrits = WideCharToMultiByte(CP_ACP, 0, large.data(), static_cast<int>(large.size()), r.data(),
                                           n, "?", nullptr);
    r.resize(ecrits > 0 && ecrits <= n ? static_cast<std::size_t>(ecrits) : 0);
    return r;
}

const char* finDeLigne()
{
    return "\r\n";
}

void ecritLigneConsole(bool erreur, const std::string& utf8)
{
    std::FILE* flux = erreur ? stderr : stdout;
    HANDLE sortie = GetStdHandle(erreur ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (sortie != nullptr && sortie != INVALID_HANDLE_VALUE && GetConsoleMode(sortie, &mode)) {
        // WriteConsoleW bypasses the stdio buffer, so pending text must go out first to keep the
        // order.
        std::fflush(flux);
        const std::wstring ligne = win::large(utf8) + L"\r\n";
        DWORD ecrits = 0;
        WriteConsoleW(sortie, ligne.data(), static_cast<DWORD>(ligne.size()), &ecrits, nullptr);
        return;
    }
    const std::string octets = versEncodageSysteme(utf8);
    std::fwrite(octets.data(), 1, octets.size(), flux);
    std::fputc('\n', flux);
    std::fflush(flux);
}

bool registreEstUnMagasin()
{
    return false;
}

NoyauHote noyauHote()
{
    return NoyauHote();
}

} // namespace plateforme
