// Capture des lignes de trace (qDebug) pendant un test, de quelque fil qu'elles viennent.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// A Qt message handler is a plain function with no object behind it, so the lines live in static
// members shared by all instances. A new capture empties that list, and captures must end in
// reverse order to put the right handler back.
class CaptureTrace {
public:
    CaptureTrace()
    {
        QMutexLocker garde(&s_verrou);
        s_lignes.clear();
        m_precedent = qInstallMessageHandler(&CaptureTrace::recoit);
    }
    ~CaptureTrace() { qInstallMessageHandler(m_precedent); }
    CaptureTrace(const CaptureTrace&) = delete;
    CaptureTrace& operator=(const CaptureTrace&) = delete;

    // Returns a copy, so callers can walk the lines without holding the lock.
    QStringList lignes() const
    {
        QMutexLocker garde(&s_verrou);
        return s_lignes;
    }
    bool contient(const QString& ligne) const { return lignes().contains(ligne); }
    // Nombre de lignes qui contiennent `morceau`.
    int compte(const QString& morceau) const
    {
        int n = 0;
        for (const QString& l : lignes())
            n += l.contains(morceau) ? 1 : 0;
        return n;
    }

private:
    // Runs on the thread that logs, and keeps the message without passing it to the previous
    // handler.
    static void recoit(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker garde(&s_verrou);
        s_lignes << message;
    }

    static inline QMutex s_verrou;
    static inline QStringList s_lignes;
    QtMessageHandler m_precedent = nullptr;
};
