/*
 * Answers queries about the account, machine and paths, mostly from an environment variable first,
 * then from the password database or the system when that variable is unset or empty. String
 * results share one convention: an empty string means no answer was found. The lookup of a
 * variable can have a side effect, since asking for TEMP or TMP may create a private directory
 * under the home directory. The time zone setter writes to the process environment, so it belongs
 * before any thread that reads it.
 */
#include "interne.h"
#include "plateforme.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
namespace plateforme {

namespace {

std::string brute(const char* nom)
{
    const char* v = std::getenv(nom);
    return v ? std::string(v) : std::string();
}

std::string repertoireMaison()
{
    std::string h = brute("HOME");
    if (!h.empty())
        return h;
    // getpwuid returns storage that a later call may overwrite, so the field is copied into the
    // result at once.
    if (const passwd* pw = getpwuid(getuid()))
        return pw->pw_dir ? pw->pw_dir : "";
    return std::string();
}

// Crée le répertoire (et ses parents) ; le dernier niveau en mode 0700 et à nous seuls.
bool repertoirePrive(const std::string& chemin)
{
    std::string partiel;
    // Starting at 1 skips the leading slash: "/a/b" creates "/a" with mode 0755 at i = 2, then
    // "/a/b" with mode 0700 at i = 4.
    for (std::size_t i = 1; i <= chemin.size(); ++i) {
        if (i == chemin.size() || chemin[i] == '/') {
            partiel = chemin.substr(0, i);
            const bool dernier = i == chemin.size();
            if (mkdir(partiel.c_str(), dernier ? 0700 : 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st {};
    // EEXIST was accepted above, so what already stands there is checked here. lstat does not
    // follow a symbolic link, so a link at the last level is refused.
    if (lstat(chemin.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(chemin.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::string variable(const std::string& nom)
{
    std::string v = brute(nom.c_str());
    if (!v.empty())
        return v;
    if (nom == "TEMP" || nom == "TMP") {
        v = brute("XDG_RUNTIME_DIR");
        if (!v.empty())
            return v;
        const std::string maison = repertoireMaison();
        if (maison.empty())
            return std::string();
        const std::string prive = maison + "/.cache/veskor/tmp";
        return repertoirePrive(prive) ? prive : std::string();
    }
    if (nom == "USERPROFILE")
        return repertoireMaison();
    return v;
}

std::string nomCompte()
{
    std::string nom = brute("USERNAME");
    if (!nom.empty())
        return nom;
    if (const passwd* pw = getpwuid(getuid()))
        return pw->pw_name ? pw->pw_name : "";
    return std::string();
}

std::string nomOrdinateur()
{
    std::string nom = brute("COMPUTERNAME");
    if (!nom.empty())
        return nom;
    char hote[HOST_NAME_MAX + 1] = {};
    // One byte less than the buffer is offered, so the zero fill keeps the name terminated even if
    // it is truncated.
    if (gethostname(hote, sizeof hote - 1) != 0)
        return std::string();
    return hote;
}

char separateurNatif()
{
    return '/';
}

std::string repertoireApplication()
{
    char tampon[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", tampon, PATH_MAX);
    if (n <= 0)
        return std::string();
    std::string chemin(tampon, static_cast<std::size_t>(n));
    const auto p = chemin.rfind('/');
    // "/opt/x/prog" gives "/opt/x"; "/prog" has p = 0 and keeps one character, "/", rather than
    // becoming empty.
    return p == std::string::npos ? std::string() : chemin.substr(0, p == 0 ? 1 : p);
}

} // namespace plateforme

namespace plateforme {

std::vector<std::string> repertoiresPath()
{
    std::vector<std::string> r;
    const std::string path = variable("PATH");
    std::size_t debut = 0;
    while (debut <= path.size()) {
        auto fin = path.find(':', debut);
        if (fin == std::string::npos)
            fin = path.size();
        std::string entree = path.substr(debut, fin - debut);
        debut = fin + 1;
        // The size test keeps the root: "/usr/bin/:bin:/" yields "/usr/bin" and "/", while "bin"
        // is dropped below.
        while (entree.size() > 1 && entree.back() == '/')
            entree.pop_back();
        if (!entree.empty() && entree[0] == '/')
            r.push_back(entree);
    }
    return r;
}

void fixeFuseauHoraire()
{
    // Sans TZ, la glibc vérifie /etc/localtime à chaque conversion en heure locale ; avec TZ, elle
    // ne relit le fuseau que si la variable change.
    if (std::getenv("TZ") == nullptr)
        setenv("TZ", ":/etc/localtime", 0);
    tzset();
}

} // namespace plateforme
