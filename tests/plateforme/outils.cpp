/*
 * Gives the tests their file, environment, waiting and child-process helpers, with one behaviour
 * on Windows and POSIX. Paths and text travel as UTF-8 strings and are converted only where the
 * system is called. File helpers report errors through their results or ignore them, using the
 * non-throwing filesystem overloads. The scoped classes save a process-wide state or create a
 * resource, then undo it in their destructor, so a case that returns early still cleans up.
 */
#include "outils.h"

#include "lignecommande.h"
#include "plateforme.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace essai {

namespace {

fs::path chemin(const std::string& utf8)
{
    return fs::u8path(utf8);
}

std::string utf8(const fs::path& p)
{
    return p.u8string();
}

#ifdef _WIN32
std::wstring large(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    // The length is passed explicitly, so neither the count nor the result includes a terminating
    // NUL.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), r.data(), n);
    return r;
}

std::optional<std::string> variableBrute(const std::string& nom)
{
    const std::wstring n = large(nom);
    // With no buffer the call returns the size including the NUL; the second call returns the
    // length without it. For "abc" that is 4, then 3. An unset variable gives 0 and so no value,
    // while an empty one gives 1 and an empty string.
    const DWORD taille = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
    if (taille == 0)
        return std::nullopt;
    std::wstring v(taille, L'\0');
    const DWORD lus = GetEnvironmentVariableW(n.c_str(), v.data(), taille);
    v.resize(lus < taille ? lus : 0);
    return utf8(fs::path(v));
}
#else
std::optional<std::string> variableBrute(const std::string& nom)
{
    const char* v = std::getenv(nom.c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
}
#endif

void fixeVariable(const std::string& nom, const std::optional<std::string>& valeur)
{
#ifdef _WIN32
    const std::wstring n = large(nom);
    // A null value deletes the variable. The temporary wide string lives until the end of the full
    // expression, so its pointer is valid during the call.
    SetEnvironmentVariableW(n.c_str(), valeur ? large(*valeur).c_str() : nullptr);
#else
    if (valeur)
        setenv(nom.c_str(), valeur->c_str(), 1);
    else
        unsetenv(nom.c_str());
#endif
}

} // namespace

std::string joint(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    const char s = plateforme::separateurNatif();
    // Adds a separator only when the first part lacks one: "a/" and "b" give "a/b".
    return a + (a.back() == s || a.back() == '/' ? "" : std::string(1, s)) + b;
}

std::string donnee(const std::string& nom)
{
    return joint(joint(plateforme::repertoireApplication(), "donnees"), nom);
}

std::string extensionExecutable()
{
#ifdef _WIN32
    return ".exe";
#else
    return "";
#endif
}

std::string aide(const std::string& nom)
{
    return joint(plateforme::repertoireApplication(), nom + extensionExecutable());
}

bool existe(const std::string& c)
{
    std::error_code e;
    return fs::exists(chemin(c), e);
}

bool ecrit(const std::string& c, const std::string& contenu)
{
    std::ofstream f(chemin(c), std::ios::binary | std::ios::trunc);
    f.write(contenu.data(), static_cast<std::streamsize>(contenu.size()));
    return static_cast<bool>(f);
}

bool ecrit(const std::string& c, const std::vector<std::uint8_t>& contenu)
{
    return ecrit(c, std::string(contenu.begin(), contenu.end()));
}

std::optional<std::vector<std::uint8_t>> lit(const std::string& c)
{
    std::ifstream f(chemin(c), std::ios::binary);
    if (!f)
        return std::nullopt;
    std::vector<std::uint8_t> r((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return r;
}

bool copie(const std::string& source, const std::string& destination)
{
    std::error_code e;
    return fs::copy_file(chemin(source), chemin(destination), fs::copy_options::overwrite_existing, e);
}

bool creeRepertoire(const std::string& c)
{
    std::error_code e;
    fs::create_directories(chemin(c), e);
    // create_directories returns false when the directory already exists, so success is judged by
    // what is there afterwards.
    return fs::is_directory(chemin(c), e);
}

void supprimeArbre(const std::string& c)
{
    std::error_code e;
    fs::remove_all(chemin(c), e);
}

std::vector<std::string> entrees(const std::string& repertoire)
{
    std::vector<std::string> r;
    std::error_code e;
    // An error ends the loop, so a directory that can't be opened gives an empty list. The order
    // of entries is unspecified; sort before comparing.
    for (fs::directory_iterator it(chemin(repertoire), e), fin; !e && it != fin; it.increment(e))
        r.push_back(utf8(it->path().filename()));
    return r;
}

std::string repertoireCourant()
{
    std::error_code e;
    return utf8(fs::current_path(e));
}

bool changeRepertoire(const std::string& c)
{
    std::error_code e;
    fs::current_path(chemin(c), e);
    return !e;
}

RepertoireTemporaire::RepertoireTemporaire()
{
    std::error_code e;
    const fs::path base = fs::temp_directory_path(e);
    std::random_device alea;
    for (int essai = 0; essai < 100 && chemin_.empty(); ++essai) {
        const fs::path p = base / ("veskor-essai-" + std::to_string(plateforme::idProcessusCourant()) + "-" +
                                   std::to_string(alea() % 1000000000u));
        // True only if this call made the directory; a name already taken leads to another draw,
        // up to 100 in all. If none succeeds, chemin_ stays empty and the destructor deletes
        // nothing.
        if (fs::create_directory(p, e)) {
#ifndef _WIN32
            chmod(p.c_str(), 0700);
#endif
            chemin_ = utf8(p);
        }
    }
}

RepertoireTemporaire::~RepertoireTemporaire()
{
    if (!chemin_.empty())
        supprimeArbre(chemin_);
}

// The old value is read before the new one is set, and an absent variable is remembered as absent,
// so the destructor removes it again. Children started meanwhile inherit the change.
Variable::Variable(const std::string& nom, const std::optional<std::string>& valeur)
    : nom_(nom), avant_(variableBrute(nom))
{
    fixeVariable(nom, valeur);
}

Variable::~Variable()
{
    fixeVariable(nom_, avant_);
}

RepertoireCourant::RepertoireCourant(const std::string& c) : avant_(repertoireCourant())
{
    change_ = changeRepertoire(c);
}

RepertoireCourant::~RepertoireCourant()
{
    // Goes back only if the change succeeded. Declare this object after a RepertoireTemporaire it
    // enters, so the directory is left before being deleted.
    if (change_)
        changeRepertoire(avant_);
}

// The condition is tested before the deadline, so it runs at least once even with 0 ms, and once
// more after the last sleep.
bool attends(const std::function<bool()>& condition, int ms)
{
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= limite)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Enfant::~Enfant()
{
    // A child still running is killed here, so none outlives its object; the handle must stay open
    // until that is done.
    tue();
#ifdef _WIN32
    if (poignee_)
        CloseHandle(static_cast<HANDLE>(poignee_));
#endif
}

#ifdef _WIN32

bool Enfant::lance(const std::string& programme, const std::vector<std::string>& arguments)
{
    std::string ligne;
    if (!plateforme::ligneDeCommande(programme, arguments, ligne))
        return false;
    // Not const: CreateProcessW may write into the command-line buffer.
    std::wstring l = large(ligne);
    const std::wstring p = large(programme);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof pi);
    if (!CreateProcessW(p.c_str(), l.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // Only the process handle is kept, for waiting and for reading the exit code.
    CloseHandle(pi.hThread);
    poignee_ = pi.hProcess;
    id_ = pi.dwProcessId;
    return true;
}

Fin Enfant::attendsFin(int ms)
{
    if (fini_ || !poignee_)
        return fin_;
    // A timeout returns an unfinished Fin and stores nothing, so the caller may wait again.
    if (WaitForSingleObject(static_cast<HANDLE>(poignee_), static_cast<DWORD>(ms)) != WAIT_OBJECT_0)
        return Fin{};
    DWORD code = 0;
    GetExitCodeProcess(static_cast<HANDLE>(poignee_), &code);
    fini_ = true;
    fin_ = Fin{true, static_cast<int>(code), 0};
    return fin_;
}

void Enfant::tue()
{
    if (fini_ || !poignee_)
        return;
    TerminateProcess(static_cast<HANDLE>(poignee_), 99);
    // Termination is asynchronous; waiting records the end, and the exit code is then 99 if the
    // kill took effect first.
    attendsFin(5000);
}

bool sousWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and the Windows one does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

#else

bool Enfant::lance(const std::string& programme, const std::vector<std::string>& arguments)
{
    // All strings are stored before any pointer is taken, since growing the vector could move
    // them. The program itself becomes argv[0].
    std::vector<std::string> stockage{programme};
    stockage.insert(stockage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : stockage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, programme.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    id_ = static_cast<std::uint32_t>(pid);
    return true;
}

Fin Enfant::attendsFin(int ms)
{
    if (fini_ || id_ == 0)
        return fin_;
    int statut = 0;
    const bool ok = attends(
        [&] {
            // WNOHANG returns 0 while the child runs, which lets attends enforce the timeout.
            // Success reaps the child, so a second waitpid would fail; hence the result cached
            // behind fini_.
            const pid_t r = waitpid(static_cast<pid_t>(id_), &statut, WNOHANG);
            return r == static_cast<pid_t>(id_);
        },
        ms);
    if (!ok)
        return Fin{};
    fini_ = true;
    fin_.finie = true;
    // A normal exit gives its code and signal 0; death by signal gives code -1 and the signal
    // number.
    fin_.code = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    fin_.signal = WIFSIGNALED(statut) ? WTERMSIG(statut) : 0;
    return fin_;
}

void Enfant::tue()
{
    // Once the child is reaped its id may be reused, so a finished child must never be signalled.
    if (fini_ || id_ == 0)
        return;
    kill(static_cast<pid_t>(id_), SIGKILL);
    attendsFin(5000);
}

bool sousWine()
{
    return false;
}

#endif

} // namespace essai
