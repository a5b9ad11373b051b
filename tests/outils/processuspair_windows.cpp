// Les pairs sous Windows : instant de départ rendu par GetProcessTimes ; un programme en console ne
// reçoit aucune demande de fin (QProcess::terminate n'écrit qu'aux fenêtres), il est arrêté.
#include "processuspair.h"

#include <windows.h>

QByteArray ProcessusPair::instantDepart(qint64 pid)
{
    const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return QByteArray();
    FILETIME creation, fin, noyau, utilisateur;
    DWORD code = 0;
    const bool vivant = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    const bool lu = GetProcessTimes(h, &creation, &fin, &noyau, &utilisateur);
    CloseHandle(h);
    if (!vivant || !lu)
        return QByteArray();
    return QByteArray::number((static_cast<quint64>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime);
}

int ProcessusPair::attenteDemandeFin()
{
    return 0;
}

void ProcessusPair::signaleFin(qint64 pid, bool)
{
    const HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return;
    TerminateProcess(h, 1);
    CloseHandle(h);
}
