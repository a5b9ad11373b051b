/*
 * Starts a peer process, follows its output line by line, tells whether it still runs and stops
 * it, in one of two modes chosen by whether a stop list has been given. Attached, QProcess
 * supplies the state, the pipes and the exit code. Detached, the pid and the start instant
 * identify the process, and its output is read back from files. Both modes feed the same line
 * buffers through litSortie(), on which attendLigne() and sortie() rely. The mode has to be set
 * before demarre(), because the later calls branch on it.
 */
#include "processuspair.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

ProcessusPair::~ProcessusPair()
{
    if (!detache())
        arrete();
}

void ProcessusPair::detache(const QString& listeArret, const QString& base)
{
    m_listeArret = listeArret;
    m_base = base;
}

bool ProcessusPair::demarre(const QString& programme, const QStringList& arguments, QString& raison)
{
    // A detached start truncates the output file, so the read offset must return to zero along
    // with the buffers, or the first bytes of a restarted peer would be skipped.
    m_lignes.clear();
    m_reste.clear();
    m_lus = 0;
    m_pid = 0;
    QProcess& p = m_processus;
    p.setProgram(programme);
    p.setArguments(arguments);
    if (!m_environnement.isEmpty())
        p.setProcessEnvironment(m_environnement);
    if (!detache()) {
        p.start();
        if (!p.waitForStarted(10000)) {
            raison = programme + QStringLiteral(" ne démarre pas : ") + p.errorString();
            return false;
        }
        m_pid = p.processId();
        return true;
    }
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(m_base.isEmpty() ? QProcess::nullDevice() : m_base + QStringLiteral(".sortie"));
    p.setStandardErrorFile(m_base.isEmpty() ? QProcess::nullDevice() : m_base + QStringLiteral(".erreurs"));
    if (!p.startDetached(&m_pid)) {
        raison = programme + QStringLiteral(" ne démarre pas : ") + p.errorString();
        return false;
    }
    // Reference for tourne(), which compares it with the current value for the same pid. If the
    // process has already gone, it is empty and tourne() answers false.
    m_depart = instantDepart(m_pid);
    note(m_pid, m_listeArret);
    return true;
}

bool ProcessusPair::tourne()
{
    if (!detache()) {
        // Without a running event loop, QProcess notices the end only inside a waitFor call; a
        // zero wait refreshes the state without blocking.
        if (m_processus.state() != QProcess::NotRunning)
            m_processus.waitForFinished(0);
        return m_processus.state() != QProcess::NotRunning;
    }
    const QByteArray depart = instantDepart(m_pid);
    return !depart.isEmpty() && depart == m_depart;
}

QByteArray ProcessusPair::litFichier(const QString& suffixe, qint64 depuis) const
{
    if (m_base.isEmpty())
        return QByteArray();
    QFile f(m_base + suffixe);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(depuis))
        return QByteArray();
    return f.readAll();
}

void ProcessusPair::litSortie()
{
    if (detache()) {
        const QByteArray nouveau = litFichier(QStringLiteral(".sortie"), m_lus);
        m_lus += nouveau.size();
        m_reste += nouveau;
    } else {
        m_reste += m_processus.readAllStandardOutput();
    }
    int fin;
    // Only complete lines are decoded, so a UTF-8 character cut between two reads stays whole in
    // m_reste. With "PRET\nab", the list gains "PRET" while "ab" waits for its newline.
    while ((fin = m_reste.indexOf('\n')) >= 0) {
        m_lignes << QString::fromUtf8(m_reste.left(fin));
        m_reste.remove(0, fin + 1);
    }
}

QString ProcessusPair::attendLigne(const QString& debut, int attenteMs)
{
    QDeadlineTimer limite(attenteMs);
    // The scan begins at the first line since the start, so a line received before the call
    // matches at once, and repeating the call with the same prefix returns the same line.
    int vues = 0;
    for (;;) {
        // L'arrêt se constate avant la lecture : ce qui a été écrit avant lui est lu.
        const bool arrete = !tourne();
        litSortie();
        for (; vues < m_lignes.size(); ++vues) {
            if (m_lignes.at(vues).startsWith(debut))
                return m_lignes.at(vues);
        }
        if (arrete || limite.hasExpired())
            return QString();
        if (detache())
            QThread::msleep(50);
        else
            m_processus.waitForReadyRead(100);
    }
}

QString ProcessusPair::erreurs()
{
    if (detache())
        return QString::fromLocal8Bit(litFichier(QStringLiteral(".erreurs")));
    return QString::fromLocal8Bit(m_processus.readAllStandardError());
}

QString ProcessusPair::sortie()
{
    litSortie();
    QString s = m_lignes.join(QLatin1Char('\n'));
    if (!m_reste.isEmpty())
        s += QLatin1Char('\n') + QString::fromUtf8(m_reste);
    const QString e = erreurs();
    return e.isEmpty() ? s : s + QLatin1Char('\n') + e;
}

int ProcessusPair::codeSortie() const
{
    if (detache() || m_processus.state() != QProcess::NotRunning ||
        m_processus.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_processus.exitCode();
}

bool ProcessusPair::attendFin(int attenteMs)
{
    // waitForFinished() returns false for a process that has already ended, so the state is tested
    // first to count that case as success.
    if (!detache())
        return m_processus.state() == QProcess::NotRunning || m_processus.waitForFinished(attenteMs);
    QDeadlineTimer limite(attenteMs);
    while (tourne()) {
        if (limite.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

void ProcessusPair::arrete()
{
    if (!detache()) {
        if (m_processus.state() != QProcess::NotRunning) {
            m_processus.terminate();
            // The wait is 5000 ms on POSIX and 0 on Windows, where kill() therefore follows at
            // once.
            if (!m_processus.waitForFinished(attenteDemandeFin())) {
                m_processus.kill();
                m_processus.waitForFinished(5000);
            }
        }
        return;
    }
    // Because tourne() checks the start instant too, a pid since taken over by another process is
    // not signalled.
    if (!tourne())
        return;
    signaleFin(m_pid, false);
    if (!attendFin(5000))
        signaleFin(m_pid, true);
}

void ProcessusPair::note(qint64 pid, const QString& listeArret)
{
    // Appending lets several peers share one list: pid 1234 started at 56789 adds the line "1234
    // 56789".
    const QByteArray depart = instantDepart(pid);
    QFile liste(listeArret);
    if (depart.isEmpty() || !liste.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    liste.write(QByteArray::number(pid) + ' ' + depart + '\n');
}
