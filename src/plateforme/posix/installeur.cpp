// Installeur et signature sous POSIX : msiexec trouvé dans PATH, osslsigncode pour Authenticode.
#include "plateforme.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace plateforme {

namespace {

bool executable(const std::string& chemin)
{
    struct stat st {};
    return stat(chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(chemin.c_str(), X_OK) == 0;
}

std::string cherchePath(const std::string& nom)
{
    const std::string path = variable("PATH");
    std::size_t debut = 0;
    while (debut <= path.size()) {
        auto fin = path.find(':', debut);
        if (fin == std::string::npos)
            fin = path.size();
        const std::string r = path.substr(debut, fin - debut);
        debut = fin + 1;
        if (r.empty() || r[0] != '/')
            continue;
        const std::string c = r + "/" + nom;
        if (executable(c))
            return c;
    }
    return std::string();
}

std::vector<char*> argv(const std::string& programme, const std::vector<std::string>& arguments,
                        std::vector<std::string>& stockage)
{
    stockage.clear();
    stockage.push_back(programme);
    stockage.insert(stockage.end(), arguments.begin(), arguments.end());
    std::vector<char*> r;
    for (auto& s : stockage)
        r.push_back(s.data());
    r.push_back(nullptr);
    return r;
}

} // namespace

std::string programmeInstalleur()
{
    return cherchePath("msiexec");
}

bool lanceDetache(const std::string& programme, const std::vector<std::string>& arguments, std::string& erreur)
{
    erreur.clear();
    std::string chemin = programme;
    if (programme.find('/') == std::string::npos)
        chemin = cherchePath(programme);
    if (chemin.empty() || !executable(chemin)) {
        erreur = programme + " : programme introuvable";
        return false;
    }
    // Double fork : le petit-fils est rattaché à init et survit à la fin du programme.
    int tube[2];
    if (pipe2(tube, O_CLOEXEC) != 0) {
        erreur = std::strerror(errno);
        return false;
    }
    const pid_t fils = fork();
    if (fils < 0) {
        erreur = std::strerror(errno);
        close(tube[0]);
        close(tube[1]);
        return false;
    }
    if (fils == 0) {
        setsid();
        std::vector<std::string> stockage;
        auto av = argv(chemin, arguments, stockage);
        pid_t petitFils = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const int rc = posix_spawn(&petitFils, chemin.c_str(), &actions, nullptr, av.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        const int resultat = rc;
        (void)!write(tube[1], &resultat, sizeof resultat);
        _exit(0);
    }
    close(tube[1]);
    int resultat = -1;
    const ssize_t n = read(tube[0], &resultat, sizeof resultat);
    close(tube[0]);
    int statut = 0;
    while (waitpid(fils, &statut, 0) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof resultat) || resultat != 0) {
        erreur = programme + " : " + std::strerror(n == static_cast<ssize_t>(sizeof resultat) ? resultat : EIO);
        return false;
    }
    return true;
}

bool verifieSignature(const std::string& fichier, const std::string& fichierAC, std::string& detail)
{
    detail.clear();
    const std::string outil = cherchePath("osslsigncode");
    if (outil.empty()) {
        detail = "osslsigncode introuvable";
        return false;
    }
    if (fichierAC.empty()) {
        detail = "aucun fichier d'autorités de certification";
        return false;
    }
    std::vector<std::string> stockage;
    auto av = argv(outil, {"verify", "-CAfile", fichierAC, "-in", fichier}, stockage);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, outil.c_str(), &actions, nullptr, av.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        detail = std::strerror(rc);
        return false;
    }
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int statut = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &statut, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR) {
            detail = std::strerror(errno);
            return false;
        }
        if (std::chrono::steady_clock::now() > limite) {
            kill(pid, SIGKILL);
            waitpid(pid, &statut, 0);
            detail = "osslsigncode ne répond pas";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(statut) && WEXITSTATUS(statut) == 0)
        return true;
    detail = "signature refusée par osslsigncode (code " +
             std::to_string(WIFEXITED(statut) ? WEXITSTATUS(statut) : -1) + ")";
    return false;
}

} // namespace plateforme
