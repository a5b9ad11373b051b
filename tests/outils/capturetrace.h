// Les messages de trace (qDebug et consorts) écrits pendant la vie de l'objet, de quelque fil
// qu'ils viennent.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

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

    QStringList lignes() const
    {
        QMutexLocker garde(&s_verrou);
        return s_lignes;
    }
    bool contient(const QString& ligne) const { return lignes().contains(ligne); }
    // Une ligne au moins commence par `debut`.
    bool commencePar(const QString& debut) const
    {
        for (const QString& l : lignes()) {
            if (l.startsWith(debut))
                return true;
        }
        return false;
    }
    // Nombre de lignes qui contiennent `morceau`.
    int compte(const QString& morceau) const
    {
        int n = 0;
        for (const QString& l : lignes())
            n += l.contains(morceau) ? 1 : 0;
        return n;
    }
    // Vrai quand `attendues` apparaissent dans cet ordre (pas forcément à la suite) ; sinon
    // `manquante` reçoit la première qui manque.
    bool contientDansLOrdre(const QStringList& attendues, QString* manquante = nullptr) const
    {
        const QStringList l = lignes();
        int i = 0;
        for (const QString& a : attendues) {
            while (i < l.size() && l.at(i) != a)
                ++i;
            if (i == l.size()) {
                if (manquante)
                    *manquante = a;
                return false;
            }
            ++i;
        }
        return true;
    }

private:
    static void recoit(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker garde(&s_verrou);
        s_lignes << message;
    }

    static inline QMutex s_verrou;
    static inline QStringList s_lignes;
    QtMessageHandler m_precedent = nullptr;
};
