/*
 * Loads the end of a text file into cleaned lines at construction, within a byte budget shared
 * through a static atomic. The constructor checks presence, opens the file, reserves its share,
 * then reads, decodes and splits the tail. A failure on the way leaves a comment, the state
 * FICHIER_ABSENT and no lines.
 */
#include "fichier.h"

#include "chemins.h"
#include "composant.h"
#include "plateforme.h"

#include <QDebug>
#include <QFile>

#include <limits>
#include <vector>

Fichier::Fichier(const QString& nom, const QDir& repertoire) : m_nom(nom), m_repertoire(repertoire)
{
    qDebug().noquote() << ">>Fichier<<" << nom << "dans" << repertoire.path();
    if (!repertoire.exists(nom)) {
        m_commentaire = QStringLiteral("Le fichier ") + nom + QStringLiteral(" est absent du répertoire ") +
                        repertoire.path();
        m_etat = Composant::FICHIER_ABSENT;
        return;
    }
    // Un périphérique (/dev/zero), un tube ou un répertoire n'est jamais lu : il ne finirait pas, ou
    // bloquerait le diagnostic. Il ne s'ouvre pas, comme un fichier illisible ; la trace dit pourquoi.
    const auto nonLu = [&](const std::string& raison) {
        qDebug().noquote() << repertoire.filePath(nom) + QStringLiteral(" non lu : ") +
                                  QString::fromStdString(raison);
        m_commentaire = QStringLiteral("Le fichier ") + nom + QStringLiteral(" ne s'ouvre pas (") +
                        repertoire.path() + QLatin1Char(')');
        m_etat = Composant::FICHIER_ABSENT;
    };
    plateforme::FichierLu f;
    if (f.ouvre(QFile::encodeName(repertoire.filePath(nom)).toStdString()) !=
        plateforme::FichierLu::Ouverture::Ouvert) {
        nonLu(f.erreur());
        return;
    }
    // Capping before the cast keeps a huge unsigned size from turning negative.
    const auto taille =
        static_cast<qint64>(qMin<std::uint64_t>(f.taille(), std::numeric_limits<qint64>::max()));
    const qint64 permis = reserve(taille);
    std::vector<std::uint8_t> lus;
    if (!f.lit(static_cast<std::uint64_t>(taille - permis), static_cast<std::size_t>(permis), lus)) {
        nonLu(f.erreur());
        return;
    }
    f.ferme();
    QByteArray octets(reinterpret_cast<const char*>(lus.data()), static_cast<int>(lus.size()));
    // Assigning an empty vector frees the buffer, already copied into octets, before decoding
    // needs more memory.
    lus = std::vector<std::uint8_t>();
    qint64 omis = 0;
    if (taille > permis) {
        // La première ligne de la fin lue est coupée : elle est laissée de côté avec le début.
        const int saut = octets.indexOf('\n');
        // Without a line break, the whole block counts as one cut line and is dropped, leaving
        // only the omission notice.
        const int debut = saut < 0 ? octets.size() : saut + 1;
        octets.remove(0, debut);
        // For 600000 bytes with 524288 allowed and the first line break at index 40, debut is 41
        // and omis is 75712 + 41 = 75753.
        omis = taille - permis + debut;
    }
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
    // A failed exchange reloads reste, so the share is worked out again from what another thread
    // left.
    do {
        // From a full budget, eight files of 10 MiB take 512 KiB each and bring it to 0; a ninth
        // still gets 16 KiB.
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
        // One blank per character keeps the line's length; tabs are replaced too.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return r;
}
