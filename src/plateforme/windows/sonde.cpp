#include "chaines.h"
#include "plateforme.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>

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

// ---------------------------------------------------------------- côté programme

struct ProcessusSonde::Etat {
    win::Poignee processus;
    win::Poignee tache;  // objet tâche KILL_ON_JOB_CLOSE : sa fermeture arrête ce qui y reste
    win::Poignee entree; // son entrée standard, côté programme (tube anonyme)
    win::Poignee sortie; // sa sortie standard, côté programme (tube nommé, lectures à délai)
    win::Poignee evenement;
    DWORD id = 0;
};

namespace {

// Poignée héritable par le processus lancé.
SECURITY_ATTRIBUTES heritable()
{
    SECURITY_ATTRIBUTES a;
    ZeroMemory(&a, sizeof a);
    a.nLength = sizeof a;
    a.bInheritHandle = TRUE;
    return a;
}

} // namespace

ProcessusSonde::ProcessusSonde() : etat_(new Etat) {}

ProcessusSonde::~ProcessusSonde()
{
    if (etat_->processus.valide()) {
        fermeEntree();
        Fin fin;
        if (!attendFin(2000, fin))
            arrete();
    }
    delete etat_;
}

bool ProcessusSonde::lance(const std::string& programme, std::string& erreur)
{
    if (etat_->processus.valide()) {
        erreur = "déjà lancé";
        return false;
    }
    const std::wstring chemin = win::large(programme);
    SECURITY_ATTRIBUTES a = heritable();

    // Sa sortie : un tube nommé, unique, dont notre côté accepte les lectures à délai (une lecture
    // sur un tube anonyme ne peut pas être interrompue).
    static LONG compteur = 0;
    const std::wstring nom = L"\\\\.\\pipe\\veskor-sonde-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(InterlockedIncrement(&compteur)) + L"-" +
                             std::to_wstring(GetTickCount());
    // Le premier et seul exemplaire du tube, fermé aux clients d'une autre machine.
    win::Poignee sortie(CreateNamedPipeW(
        nom.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64 * 1024, 64 * 1024,
        0, nullptr));
    if (!sortie.valide()) {
        erreur = "CreateNamedPipeW : " + win::texteErreur(GetLastError());
        return false;
    }
    win::Poignee sortieEnfant(
        CreateFileW(nom.c_str(), GENERIC_WRITE, 0, &a, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (sortieEnfant.valide()) {
        // L'autre bout vient de s'ouvrir : la connexion est déjà faite (ERROR_PIPE_CONNECTED).
        OVERLAPPED o;
        ZeroMemory(&o, sizeof o);
        win::Poignee evenement(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        o.hEvent = evenement.get();
        if (!ConnectNamedPipe(sortie.get(), &o) && GetLastError() == ERROR_IO_PENDING) {
            DWORD rien = 0;
            GetOverlappedResult(sortie.get(), &o, &rien, TRUE);
        }
    }
    HANDLE lectureEnfant = nullptr;
    HANDLE ecriture = nullptr;
    if (!sortieEnfant.valide() || !CreatePipe(&lectureEnfant, &ecriture, &a, 0)) {
        erreur = "tubes : " + win::texteErreur(GetLastError());
        return false;
    }
    win::Poignee entreeEnfant(lectureEnfant);
    win::Poignee entree(ecriture);
    SetHandleInformation(entree.get(), HANDLE_FLAG_INHERIT, 0);
    win::Poignee vide(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &a,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));

    win::Poignee tache(CreateJobObjectW(nullptr, nullptr));
    if (tache.valide()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites = {};
        limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(tache.get(), JobObjectExtendedLimitInformation, &limites, sizeof limites);
    }

    STARTUPINFOW demarrage;
    ZeroMemory(&demarrage, sizeof demarrage);
    demarrage.cb = sizeof demarrage;
    demarrage.dwFlags = STARTF_USESTDHANDLES;
    demarrage.hStdInput = entreeEnfant.get();
    demarrage.hStdOutput = sortieEnfant.get();
    demarrage.hStdError = vide.valide() ? vide.get() : sortieEnfant.get();
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof info);
    std::wstring ligne = L"\"" + chemin + L"\"";
    // Suspendu jusqu'à son entrée dans la tâche : rien de ce qu'il lance ne peut y échapper.
    const DWORD options = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED;
    if (!CreateProcessW(chemin.c_str(), ligne.data(), nullptr, nullptr, TRUE, options, nullptr, nullptr,
                        &demarrage, &info)) {
        erreur = programme + " : CreateProcessW, " + win::texteErreur(GetLastError());
        return false;
    }
    if (tache.valide())
        AssignProcessToJobObject(tache.get(), info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    etat_->processus = win::Poignee(info.hProcess);
    etat_->id = info.dwProcessId;
    etat_->tache = std::move(tache);
    etat_->entree = std::move(entree);
    etat_->sortie = std::move(sortie);
    etat_->evenement = win::Poignee(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return true;
}

std::uint32_t ProcessusSonde::id() const
{
    return etat_->id;
}

bool ProcessusSonde::ecrit(const void* donnees, std::size_t taille)
{
    const auto* octets = static_cast<const char*>(donnees);
    while (taille > 0 && etat_->entree.valide()) {
        const DWORD morceau = taille > (1u << 30) ? (1u << 30) : static_cast<DWORD>(taille);
        DWORD ecrits = 0;
        if (!WriteFile(etat_->entree.get(), octets, morceau, &ecrits, nullptr) || ecrits == 0)
            return false;
        octets += ecrits;
        taille -= ecrits;
    }
    return taille == 0;
}

long ProcessusSonde::lit(void* tampon, std::size_t taille, int attenteMs)
{
    if (!etat_->sortie.valide() || !etat_->evenement.valide())
        return -2;
    OVERLAPPED o;
    ZeroMemory(&o, sizeof o);
    o.hEvent = etat_->evenement.get();
    ResetEvent(o.hEvent);
    const DWORD morceau = taille > (1u << 30) ? (1u << 30) : static_cast<DWORD>(taille);
    // Sur une poignée à lectures à délai, le nombre d'octets lus vient toujours de GetOverlappedResult.
    if (!ReadFile(etat_->sortie.get(), tampon, morceau, nullptr, &o)) {
        const DWORD e = GetLastError();
        if (e == ERROR_BROKEN_PIPE)
            return 0;
        if (e != ERROR_IO_PENDING)
            return -2;
        if (WaitForSingleObject(o.hEvent, attenteMs > 0 ? static_cast<DWORD>(attenteMs) : 0) != WAIT_OBJECT_0)
            CancelIoEx(etat_->sortie.get(), &o);
    }
    // Après une annulation, la lecture a pu aboutir entre-temps : ce qu'elle a lu compte.
    DWORD lus = 0;
    if (!GetOverlappedResult(etat_->sortie.get(), &o, &lus, TRUE)) {
        const DWORD f = GetLastError();
        if (f == ERROR_BROKEN_PIPE)
            return 0;
        return f == ERROR_OPERATION_ABORTED ? -1 : -2;
    }
    return lus > 0 ? static_cast<long>(lus) : -1;
}

void ProcessusSonde::fermeEntree()
{
    etat_->entree.ferme();
}

bool ProcessusSonde::attendFin(int attenteMs, Fin& fin)
{
    if (!etat_->processus.valide())
        return false;
    if (WaitForSingleObject(etat_->processus.get(), attenteMs > 0 ? static_cast<DWORD>(attenteMs) : 0) !=
        WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(etat_->processus.get(), &code);
    // Une exception non traitée termine le processus avec son code (0xC0000005...).
    fin.plantage = code >= 0xC0000000u;
    fin.code = static_cast<int>(code);
    return true;
}

void ProcessusSonde::arrete()
{
    if (etat_->tache.valide())
        TerminateJobObject(etat_->tache.get(), 1);
    if (etat_->processus.valide()) {
        TerminateProcess(etat_->processus.get(), 1);
        WaitForSingleObject(etat_->processus.get(), 2000);
    }
}

} // namespace plateforme
