/*
 * Keeps reports waiting to be sent as gzip files in one folder, with no index beside them: the
 * file name carries the deposit date and the id, so listing the folder rebuilds the queue, even
 * after a restart. A deposit writes its file first, then drops older copies of the same id and
 * trims the folder to its limit. A separate text history of receipts is rewritten at each receipt,
 * within a fixed number of lines.
 */
#include "boiteenvoi.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <zlib.h>

#include <algorithm>

namespace {

// envoi_20261216_142502_123_<uuid>.json.gz : la date du dépôt, puis l'identifiant de l'envoi.
const QRegularExpression& nomEnvoi()
{
    // Group 1 is the date and group 2 the id. Only lower-case hexadecimal matches, and the anchors
    // leave no room for a path separator.
    static const QRegularExpression nom(QStringLiteral(
        "^envoi_(\\d{8}_\\d{6}_\\d{3})_([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\\.json\\.gz$"));
    return nom;
}

constexpr int LIGNES_HISTORIQUE = 200;

} // namespace

BoiteEnvoi::BoiteEnvoi(const QDir& repertoireJournaux)
    : m_journaux(repertoireJournaux),
      m_repertoire(repertoireJournaux.absoluteFilePath(QStringLiteral("envoi")))
{
}

// An empty result always means failure, since even empty input compresses to a gzip header and
// trailer.
QByteArray BoiteEnvoi::gzip(const QByteArray& donnees)
{
    z_stream flux{};
    // 15 + 16 : l'en-tête et la fin de gzip autour du flux deflate.
    if (deflateInit2(&flux, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray sortie;
    // deflateBound() gives the worst-case size, so a single deflate() call with Z_FINISH can take
    // the whole input; a return other than Z_STREAM_END is treated as failure.
    sortie.resize(static_cast<int>(deflateBound(&flux, static_cast<uLong>(donnees.size()))));
    flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(donnees.constData()));
    flux.avail_in = static_cast<uInt>(donnees.size());
    flux.next_out = reinterpret_cast<Bytef*>(sortie.data());
    flux.avail_out = static_cast<uInt>(sortie.size());
    const int r = deflate(&flux, Z_FINISH);
    const uLong ecrits = flux.total_out;
    deflateEnd(&flux);
    if (r != Z_STREAM_END)
        return QByteArray();
    // The worst-case size is normally larger than what was written, so the unused end is cut off.
    sortie.truncate(static_cast<int>(ecrits));
    return sortie;
}

BoiteEnvoi::Envoi BoiteEnvoi::depose(const QString& id, const QByteArray& corps, QString& erreur)
{
    qDebug().noquote() << ">BoiteEnvoi::depose" << id;
    erreur.clear();
    Envoi envoi;
    // Lower case is needed to match nomEnvoi(), and it makes the same id in another case replace
    // the earlier deposit.
    envoi.id = id.toLower();
    envoi.date = QDateTime::currentDateTime();
    const QString nom = QStringLiteral("envoi_") + envoi.date.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) +
                        QLatin1Char('_') + envoi.id + QStringLiteral(".json.gz");
    // Checking the finished name validates the id before the folder is touched, and ensures
    // enAttente() will recognise the file.
    if (!nomEnvoi().match(nom).hasMatch()) {
        erreur = QStringLiteral("L'identifiant de l'envoi n'est pas un UUID.");
        return Envoi();
    }
    if (!m_repertoire.exists() && !QDir().mkpath(m_repertoire.absolutePath())) {
        erreur = QStringLiteral("Problème d'accès au répertoire ") +
                 QDir::toNativeSeparators(m_repertoire.absolutePath()) + QLatin1Char('.');
        qDebug().noquote() << QLatin1Char('\t') + erreur;
        return Envoi();
    }
    const QByteArray compresse = gzip(corps);
    // QSaveFile writes to a temporary file and renames it on commit(), so a partial report does
    // not appear under the final name. If a step fails, the temporary file is dropped and an
    // earlier deposit of the same id is still there.
    QSaveFile fichier(m_repertoire.absoluteFilePath(nom));
    if (compresse.isEmpty() || !fichier.open(QIODevice::WriteOnly) ||
        fichier.write(compresse) != compresse.size() || !fichier.commit()) {
        erreur = QStringLiteral("Problème d'accès au fichier ") + QDir::toNativeSeparators(fichier.fileName()) +
                 QLatin1Char('.');
        qDebug().noquote() << QLatin1Char('\t') + erreur << fichier.errorString();
        return Envoi();
    }
    envoi.chemin = fichier.fileName();
    // Le même envoi déposé plus tôt : celui-ci le remplace.
    const QList<Envoi> attente = enAttente();
    // The path test spares the file just written, which has the same id.
    for (const Envoi& e : attente) {
        if (e.id == envoi.id && e.chemin != envoi.chemin)
            retire(e);
    }
    // The folder is listed again because the loop above may have removed files.
    QList<Envoi> restants = enAttente();
    // The list starts with the oldest: with 12 files waiting and a limit of 10, the first two go.
    while (restants.size() > NOMBRE_GARDE) {
        const Envoi ancien = restants.takeFirst();
        qDebug().noquote() << "\t Boîte d'envoi : plus de" << NOMBRE_GARDE
                           << "envois en attente, le plus ancien est retiré :"
                           << QFileInfo(ancien.chemin).fileName();
        retire(ancien);
    }
    qDebug().noquote() << "<BoiteEnvoi::depose" << QFileInfo(envoi.chemin).fileName() << compresse.size()
                       << "octets";
    return envoi;
}

QList<BoiteEnvoi::Envoi> BoiteEnvoi::enAttente(const QString& sauf) const
{
    QList<Envoi> r;
    QStringList noms = m_repertoire.entryList({QStringLiteral("envoi_*.json.gz")}, QDir::Files);
    // The date has a fixed width and comes first, so alphabetical order is chronological:
    // envoi_20261216_142502_123 sorts before envoi_20261216_142502_124.
    std::sort(noms.begin(), noms.end());
    for (const QString& nom : qAsConst(noms)) {
        const QRegularExpressionMatch m = nomEnvoi().match(nom);
        // The wildcard above is loose, so other names are dropped here. sauf must be in lower case
        // to exclude anything; the default empty value excludes nothing.
        if (!m.hasMatch() || m.captured(2) == sauf)
            continue;
        Envoi e;
        e.id = m.captured(2);
        e.chemin = m_repertoire.absoluteFilePath(nom);
        // The date comes from the name, so copying or touching the file does not change it.
        e.date = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd_HHmmss_zzz"));
        r << e;
    }
    return r;
}

QByteArray BoiteEnvoi::litCorps(const Envoi& envoi, QString& erreur)
{
    erreur.clear();
    QFile fichier(envoi.chemin);
    // The size is tested before reading, so an oversized file is not loaded. Refusing an empty
    // file lets callers take an empty result as failure.
    if (!fichier.open(QIODevice::ReadOnly) || fichier.size() > TAILLE_MAX || fichier.size() == 0) {
        erreur = QStringLiteral("Le rapport en attente ") + QDir::toNativeSeparators(envoi.chemin) +
                 QStringLiteral(" ne se lit pas.");
        return QByteArray();
    }
    QByteArray octets = fichier.readAll();
    // Catches a read that stopped early, which would otherwise send a truncated gzip body.
    if (octets.size() != fichier.size()) {
        erreur = QStringLiteral("Le rapport en attente ") + QDir::toNativeSeparators(envoi.chemin) +
                 QStringLiteral(" ne se lit pas.");
        return QByteArray();
    }
    return octets;
}

// A file already gone counts as removed. A failed removal is only traced, and the file will be
// listed as waiting again.
void BoiteEnvoi::retire(const Envoi& envoi) const
{
    if (!envoi.chemin.isEmpty() && QFile::exists(envoi.chemin) && !QFile::remove(envoi.chemin))
        qDebug().noquote() << "\t Boîte d'envoi : impossible de retirer" << envoi.chemin;
}

QString BoiteEnvoi::fichierHistorique() const
{
    return QDir(m_journaux.absoluteFilePath(QStringLiteral("historique")))
        .absoluteFilePath(QStringLiteral("envois.txt"));
}

void BoiteEnvoi::noteRecu(const Envoi& envoi, const QString& phrase) const
{
    const QString chemin = fichierHistorique();
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QStringList lignes;
    QFile ancien(chemin);
    // A history of 1 MiB or more is not read, so the new file starts again with just the line
    // added below. A missing file likewise gives an empty list.
    if (ancien.size() < 1024 * 1024 && ancien.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream flux(&ancien);
        flux.setCodec("UTF-8");
        while (!flux.atEnd())
            lignes << flux.readLine();
        ancien.close();
    }
    lignes << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                  QStringLiteral(" : ") + phrase + QStringLiteral(" (envoi ") + envoi.id + QLatin1Char(')');
    // With 200 lines read, the new one makes 201 and the oldest is dropped.
    while (lignes.size() > LIGNES_HISTORIQUE)
        lignes.removeFirst();
    QSaveFile fichier(chemin);
    if (fichier.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream flux(&fichier);
        flux.setCodec("UTF-8");
        for (const QString& l : qAsConst(lignes))
            flux << l << '\n';
        // The text must leave the stream's buffer before commit() puts the file in place.
        flux.flush();
    }
    // commit() also returns false when the file could not be opened, so both failures are traced
    // here.
    if (!fichier.commit())
        qDebug().noquote() << "\t Historique des envois : écriture impossible" << chemin;
}
