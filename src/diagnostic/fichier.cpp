#include "fichier.h"

#include "chemins.h"
#include "composant.h"

#include <QDebug>
#include <QFile>

Fichier::Fichier(const QString& nom, const QDir& repertoire) : m_nom(nom), m_repertoire(repertoire)
{
    qDebug().noquote() << ">>Fichier<<" << nom << "dans" << repertoire.path();
    if (!repertoire.exists(nom)) {
        m_commentaire = QStringLiteral("Le fichier ") + nom + QStringLiteral(" est absent du répertoire ") +
                        repertoire.path();
        m_etat = Composant::FICHIER_ABSENT;
        return;
    }
    QFile f(repertoire.filePath(nom));
    if (!f.open(QIODevice::ReadOnly)) {
        m_commentaire = QStringLiteral("Le fichier ") + nom + QStringLiteral(" ne s'ouvre pas (") +
                        repertoire.path() + QLatin1Char(')');
        m_etat = Composant::FICHIER_ABSENT;
        return;
    }
    const qint64 taille = f.size();
    const qint64 permis = reserve(taille);
    qint64 omis = 0;
    QByteArray octets;
    if (taille > permis) {
        f.seek(taille - permis);
        octets = f.read(permis);
        // La première ligne de la fin lue est coupée : elle est laissée de côté avec le début.
        const int saut = octets.indexOf('\n');
        const int debut = saut < 0 ? octets.size() : saut + 1;
        octets.remove(0, debut);
        omis = taille - permis + debut;
    } else {
        octets = f.readAll();
    }
    f.close();
    if (omis > 0)
        m_lignes << QStringLiteral("[... %1 octets du début du fichier non repris ...]").arg(omis);
    const QStringList lignes = lignesTexte(decodeTexte(octets));
    m_lignes.reserve(m_lignes.size() + lignes.size());
    for (const QString& l : lignes)
        m_lignes << nettoie(l);
}

std::atomic<qint64> Fichier::s_budget{Fichier::BUDGET_DIAGNOSTIC};

void Fichier::reinitialiseBudget()
{
    s_budget = BUDGET_DIAGNOSTIC;
}

qint64 Fichier::reserve(qint64 taille)
{
    qint64 reste = s_budget.load();
    qint64 part = 0;
    do {
        part = qMin(taille, qMin(TAILLE_MAX, qMax(reste, TAILLE_MIN)));
    } while (!s_budget.compare_exchange_weak(reste, qMax<qint64>(0, reste - part)));
    return part;
}

QString Fichier::cheminAcces() const
{
    return m_repertoire.absoluteFilePath(m_nom);
}

QString Fichier::cheminRepertoire() const
{
    return m_repertoire.absolutePath();
}

QString Fichier::nettoie(const QString& ligne)
{
    QString r = ligne;
    for (QChar& c : r) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return r;
}
