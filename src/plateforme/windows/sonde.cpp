#include "chaines.h"
#include "plateforme.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

namespace plateforme {

namespace {

// abort() de msvcrt.dll écrit un message et sort avec le code 3, comme exit(3) : une bibliothèque
// qui abandonne doit se lire comme un arrêt brutal. Les CRT récents finissent abort() par
// __fastfail, dont le code est STATUS_STACK_BUFFER_OVERRUN ; la sonde fait de même.
constexpr UINT CODE_ABANDON = 0xC0000409u;

void abandon(int)
{
    TerminateProcess(GetCurrentProcess(), CODE_ABANDON);
}

// Une exception que rien n'a traitée finit le processus tout de suite, avec son code : ni rapport
// d'erreur, ni débogueur à la volée (la clé AeDebug d'un poste de développeur, ou winedbg sous Wine),
// qui le laisseraient suspendu jusqu'à la limite de la vérification.
LONG WINAPI exceptionNonTraitee(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception != nullptr && exception->ExceptionRecord != nullptr
                           ? exception->ExceptionRecord->ExceptionCode
                           : EXCEPTION_NONCONTINUABLE_EXCEPTION;
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void prepareProcessusSonde()
{
    // Ni boîte de dialogue d'erreur, ni rapport d'erreur : le programme principal constate.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(exceptionNonTraitee);
    std::signal(SIGABRT, abandon);
}

CanauxSonde metCanauxDeCote()
{
    CanauxSonde c;
    c.entree = _dup(0);
    c.sortie = _dup(1);
    if (c.entree >= 0)
        _setmode(c.entree, _O_BINARY);
    if (c.sortie >= 0)
        _setmode(c.sortie, _O_BINARY);
    const int vide = _open("NUL", _O_RDONLY);
    if (vide >= 0) {
        _dup2(vide, 0);
        _close(vide);
    }
    _dup2(2, 1);
    SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(0)));
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    return c;
}

long litCanal(int canal, void* tampon, std::size_t taille)
{
    const unsigned morceau = taille > 1u << 30 ? 1u << 30 : static_cast<unsigned>(taille);
    for (;;) {
        const int n = _read(canal, tampon, morceau);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

bool ecritCanal(int canal, const void* donnees, std::size_t taille)
{
    const auto* octets = static_cast<const char*>(donnees);
    while (taille > 0) {
        const unsigned morceau = taille > 1u << 30 ? 1u << 30 : static_cast<unsigned>(taille);
        const int n = _write(canal, octets, morceau);
        if (n <= 0)
            return false;
        octets += n;
        taille -= static_cast<std::size_t>(n);
    }
    return true;
}

GroupeProcessus::~GroupeProcessus()
{
    // Fermer la dernière poignée d'une tâche KILL_ON_JOB_CLOSE arrête ce qui y reste.
    if (tache_ != nullptr)
        CloseHandle(static_cast<HANDLE>(tache_));
}

bool GroupeProcessus::rattache(std::uint32_t id)
{
    id_ = id;
    if (tache_ == nullptr) {
        HANDLE tache = CreateJobObjectW(nullptr, nullptr);
        if (tache == nullptr)
            return false;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites = {};
        limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(tache, JobObjectExtendedLimitInformation, &limites, sizeof limites);
        tache_ = tache;
    }
    win::Poignee processus(OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, id));
    return processus.valide() && AssignProcessToJobObject(static_cast<HANDLE>(tache_), processus.get());
}

void GroupeProcessus::arrete()
{
    if (tache_ != nullptr)
        TerminateJobObject(static_cast<HANDLE>(tache_), 1);
    if (id_ != 0) {
        win::Poignee processus(OpenProcess(PROCESS_TERMINATE, FALSE, id_));
        if (processus.valide())
            TerminateProcess(processus.get(), 1);
    }
    id_ = 0;
}

} // namespace plateforme
