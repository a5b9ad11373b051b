// Processus sous Windows : instantané Toolhelp ; l'arrêt poste WM_QUIT à chaque fil du processus,
// attend, puis termine le processus s'il est toujours actif.
#include "chaines.h"
#include "plateforme.h"

#include <cstddef>
#include <tlhelp32.h>

namespace plateforme {

namespace {

// "C:\Outils\app.exe" gives "app.exe"; a path without a separator is kept whole.
std::string dernierComposant(const std::wstring& chemin)
{
    const auto p = chemin.find_last_of(L"\\/");
    return win::etroit(p == std::wstring::npos ? chemin : chemin.substr(p + 1));
}

// The scan stops at the array's capacity, so a name lacking its final zero is not read past the
// end.
std::string nomEntree(const PROCESSENTRY32W& e)
{
    std::size_t n = 0;
    const std::size_t capacite = sizeof e.szExeFile / sizeof e.szExeFile[0];
    while (n < capacite && e.szExeFile[n] != L'\0')
        ++n;
    return win::etroit(e.szExeFile, n);
}

// Nom de l'exécutable du processus ouvert. La poignée retient le processus : son identifiant ne
// peut pas être réattribué tant qu'elle est ouverte, le nom lu est donc bien le sien.
std::string executableDe(HANDLE processus, std::uint32_t id)
{
    std::wstring chemin(MAX_PATH + 1, L'\0');
    for (int essai = 0; essai < 4; ++essai) {
        // n is both capacity and result, so it is set again on each try. The buffer grows fourfold
        // when too small: 261, 1044, 4176, then 16704 characters on the last try.
        DWORD n = static_cast<DWORD>(chemin.size());
        if (QueryFullProcessImageNameW(processus, 0, chemin.data(), &n) && n < chemin.size()) {
            chemin.resize(n);
            return dernierComposant(chemin);
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
        chemin.assign(chemin.size() * 4, L'\0');
    }
    // Repli : l'entrée de l'instantané, quand le système refuse le chemin complet.
    std::vector<ProcessusActif> liste;
    if (instantaneProcessus(liste)) {
        for (const auto& p : liste) {
            if (p.id == id)
                return p.executable;
        }
    }
    return std::string();
}

// A thread snapshot covers the whole system whatever process id is given, hence the filter on the
// owner. A thread without a message queue refuses the message, and that failure is ignored.
void posteQuitter(std::uint32_t id)
{
    win::Poignee instantane(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!instantane.valide())
        return;
    THREADENTRY32 fil;
    fil.dwSize = sizeof fil;
    // The system writes into dwSize how much it filled. The owner field ends at byte 12 + 4 = 16,
    // so a shorter entry is skipped; dwSize is then restored before the next call.
    const DWORD tailleUtile = offsetof(THREADENTRY32, th32OwnerProcessID) + sizeof fil.th32OwnerProcessID;
    for (BOOL ok = Thread32First(instantane.get(), &fil); ok; ok = Thread32Next(instantane.get(), &fil)) {
        if (fil.dwSize >= tailleUtile && fil.th32OwnerProcessID == id)
            PostThreadMessageW(fil.th32ThreadID, WM_QUIT, 0, 0);
        fil.dwSize = sizeof fil;
    }
}

// A zero wait is a simple poll. A failed wait counts as not finished, like a timeout.
bool fini(HANDLE processus, DWORD attenteMs)
{
    return WaitForSingleObject(processus, attenteMs) == WAIT_OBJECT_0;
}

} // namespace

bool instantaneProcessus(std::vector<ProcessusActif>& liste)
{
    liste.clear();
    win::Poignee instantane(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!instantane.valide())
        return false;
    PROCESSENTRY32W e;
    e.dwSize = sizeof e;
    // An empty snapshot is a success with an empty list; any other failure returns false.
    if (!Process32FirstW(instantane.get(), &e))
        return GetLastError() == ERROR_NO_MORE_FILES;
    do {
        liste.push_back({static_cast<std::uint32_t>(e.th32ProcessID), nomEntree(e)});
        e.dwSize = sizeof e;
    } while (Process32NextW(instantane.get(), &e));
    return true;
}

std::uint32_t idProcessusCourant()
{
    return static_cast<std::uint32_t>(GetCurrentProcessId());
}

// Returns true only once the process has been seen to end. One handle stays open throughout, so
// the name checks, the wait and the termination all concern the same process even though
// posteQuitter works from the id.
bool arreteProcessus(std::uint32_t id, const std::string& cle, int attenteMs)
{
    // Refuses id 0, the calling process itself and an empty key before anything is opened.
    if (id == 0 || id == idProcessusCourant() || cle.empty())
        return false;
    // Les seuls droits utiles, plutôt que PROCESS_ALL_ACCESS.
    win::Poignee processus(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                                       FALSE, static_cast<DWORD>(id)));
    if (!processus.valide())
        return false;
    if (fini(processus.get(), 0))
        return true;
    if (!executableCorrespond(executableDe(processus.get(), id), cle))
        return false;
    posteQuitter(id);
    // A negative delay counts as zero, because converted directly to DWORD it would become a very
    // long wait.
    if (fini(processus.get(), attenteMs > 0 ? static_cast<DWORD>(attenteMs) : 0))
        return true;
    DWORD code = 0;
    if (!GetExitCodeProcess(processus.get(), &code) || code != STILL_ACTIVE)
        return fini(processus.get(), 0);
    // The name is checked again after the wait, just before the forced stop.
    if (!executableCorrespond(executableDe(processus.get(), id), cle))
        return false;
    // Termination can fail because the process has just ended by itself, so a last poll decides
    // the result.
    if (!TerminateProcess(processus.get(), 0))
        return fini(processus.get(), 0);
    // TerminateProcess returns before the process is really gone, hence up to one second of
    // waiting.
    return fini(processus.get(), 1000);
}

} // namespace plateforme
