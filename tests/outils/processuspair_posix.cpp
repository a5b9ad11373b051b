// Les pairs sous Linux : instant de départ lu dans /proc, fin demandée par SIGTERM.
#include "processuspair.h"

#include <QFile>

#include <csignal>
#include <sys/types.h>

namespace {

// État (R, S, Z...) et instant de départ d'un processus, lus dans /proc/<pid>/stat ; faux quand il
// n'existe plus. Le nom de l'exécutable, entre parenthèses, peut contenir des espaces.
bool litStat(qint64 pid, char& etat, QByteArray& depart)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const int fin = stat.lastIndexOf(')');
    if (fin < 0)
        return false;
    const QList<QByteArray> champs = stat.mid(fin + 2).trimmed().split(' ');
    // Champs 3 (état) à 22 (instant de départ) de proc(5).
    if (champs.size() < 20 || champs.at(0).isEmpty())
        return false;
    etat = champs.at(0).at(0);
    depart = champs.at(19);
    return true;
}

} // namespace

QByteArray ProcessusPair::instantDepart(qint64 pid)
{
    char etat = 0;
    QByteArray depart;
    if (!litStat(pid, etat, depart) || etat == 'Z' || etat == 'X')
        return QByteArray();
    return depart;
}

int ProcessusPair::attenteDemandeFin()
{
    return 5000;
}

void ProcessusPair::signaleFin(qint64 pid, bool forcee)
{
    ::kill(static_cast<pid_t>(pid), forcee ? SIGKILL : SIGTERM);
}
