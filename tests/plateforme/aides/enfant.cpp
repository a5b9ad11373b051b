// Processus enfant des tests d'arrêt, copié sous le nom zersvw32.exe.
//   enfant poli <fichier prêt> <fichier de sortie> : quitte quand on le lui demande (WM_QUIT reçu
//       par sa boucle de messages, ou SIGTERM), écrit "quitte" dans le fichier de sortie, code 3 ;
//   enfant tetu <fichier prêt> : sans boucle de messages et sourd à SIGTERM, il faut le terminer.
// Le fichier prêt est créé quand l'enfant est en place. Il finit seul au bout de deux minutes.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

bool ecrit(const char* chemin, const char* texte)
{
    std::FILE* f = std::fopen(chemin, "wb");
    if (!f)
        return false;
    std::fputs(texte, f);
    return std::fclose(f) == 0;
}

#ifndef _WIN32
volatile std::sig_atomic_t demandeFin = 0;

void surTerm(int)
{
    demandeFin = 1;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const bool poli = std::strcmp(argv[1], "poli") == 0;
    if (poli && argc < 4)
        return 2;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(2);
#ifdef _WIN32
    if (poli) {
        // La file de messages du fil n'existe qu'après un premier appel : on la crée avant d'être prêt.
        MSG m;
        PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        SetTimer(nullptr, 0, 120000, nullptr);
        if (!ecrit(argv[2], "pret"))
            return 2;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            if (m.message == WM_TIMER)
                return 4;
        }
        ecrit(argv[3], "quitte");
        return 3;
    }
#else
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = poli ? surTerm : SIG_IGN;
    sigaction(SIGTERM, &action, nullptr);
    if (!ecrit(argv[2], "pret"))
        return 2;
    while (!demandeFin && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (demandeFin) {
        ecrit(argv[3], "quitte");
        return 3;
    }
    return 4;
#endif
    if (!ecrit(argv[2], "pret"))
        return 2;
    while (std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 4;
}
