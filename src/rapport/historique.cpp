/*
 * Keeps a bounded set of past reports as dated XML files in a subfolder of the log directory. The
 * file name alone carries the date and the order, both for finding the latest copy and for
 * dropping the oldest. As enregistre() adds to the same folder dernier() reads, a caller wanting
 * the previous report must call dernier() first.
 */
#include "historique.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

namespace {

// rapport_20240131_142502.xml, ou rapport_20240131_142502_2.xml pour deux diagnostics de la même seconde.
const QRegularExpression& nomCopie()
{
    static const QRegularExpression nom(QStringLiteral("^rapport_\\d{8}_\\d{6}(_\\d+)?\\.xml$"));
    return nom;
}

// Les copies, de la plus récente à la plus ancienne.
QStringList copies(const QDir& dossier)
{
    QStringList r;
    for (const QString& nom : dossier.entryList({QStringLiteral("rapport_*.xml")}, QDir::Files)) {
        // The wildcard also lets through names such as rapport_test.xml; the strict pattern keeps
        // them from being read or deleted as copies.
        if (nomCopie().match(nom).hasMatch())
            r << nom;
    }
    // Le suffixe d'une même seconde compte comme un nombre : _10 vient après _9.
    std::sort(r.begin(), r.end(), [](const QString& a, const QString& b) {
        // 23 characters are "rapport_" (8), the date (8), "_" and the time (6). Digits of fixed
        // width sort by text as they do by time.
        const QString ta = a.left(23), tb = b.left(23);
        if (ta != tb)
            return ta > tb;
        // With equal dates a longer name means a larger number: _10 comes before _9, and the name
        // without suffix comes last.
        return a.size() != b.size() ? a.size() > b.size() : a > b;
    });
    return r;
}

} // namespace

namespace historique {

QDir repertoire(const QDir& repertoireJournaux)
{
    return QDir(repertoireJournaux.absoluteFilePath(QStringLiteral("historique")));
}

QDomDocument dernier(const QDir& repertoireJournaux)
{
    const QDir dossier = repertoire(repertoireJournaux);
    // Goes back in time until a copy can be read, so one damaged file doesn't hide the older ones.
    // With none usable the result is a null document.
    for (const QString& nom : copies(dossier)) {
        QFile fichier(dossier.absoluteFilePath(nom));
        // Un rapport fait au plus quelques mégaoctets ; une copie démesurée n'est pas la nôtre.
        if (fichier.size() > 64 * 1024 * 1024 || !fichier.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << "\t Historique : copie illisible" << fichier.fileName();
            continue;
        }
        QDomDocument document;
        QString erreur;
        if (document.setContent(&fichier, &erreur) &&
            document.documentElement().tagName() == QLatin1String("diagnostic"))
            return document;
        qDebug().noquote() << "\t Historique : copie invalide" << fichier.fileName() << erreur;
    }
    return QDomDocument();
}

QString enregistre(const QString& xml, const QDir& repertoireJournaux, const QDateTime& date)
{
    qDebug() << ">historique::enregistre";
    QDir dossier = repertoire(repertoireJournaux);
    if (!dossier.exists() && !QDir().mkpath(dossier.absolutePath())) {
        qDebug().noquote() << "\t Historique : impossible de creer le dossier" << dossier.absolutePath();
        return QString();
    }
    // This format must keep matching nomCopie(), or new copies would be neither found nor pruned.
    const QString base = QStringLiteral("rapport_") + date.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString nom = base + QStringLiteral(".xml");
    // The second report of the same second gets _2, the next _3; an existing copy is not
    // overwritten.
    for (int i = 2; dossier.exists(nom); ++i)
        nom = base + QLatin1Char('_') + QString::number(i) + QStringLiteral(".xml");

    QFile fichier(dossier.absoluteFilePath(nom));
    const QByteArray octets = QTextCodec::codecForName("ISO-8859-1")->fromUnicode(xml + QLatin1Char('\n'));
    // flush() is part of the test so that a write error still held in the buffer, such as a full
    // disk, is caught here.
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(octets) != octets.size() || !fichier.flush()) {
        qDebug().noquote() << "\t Historique : copie impossible" << fichier.fileName()
                           << fichier.errorString();
        fichier.close();
        // A truncated copy left behind would take a place among those kept.
        fichier.remove();
        return QString();
    }
    fichier.close();

    const QStringList toutes = copies(dossier);
    // The list runs from newest to oldest and includes the file just written, so everything from
    // index NOMBRE_GARDE on is surplus. A failed removal is only logged; the file is listed again
    // at the next save.
    for (int i = NOMBRE_GARDE; i < toutes.size(); ++i) {
        if (!dossier.remove(toutes.at(i)))
            qDebug().noquote() << "\t Historique : impossible de retirer"
                               << dossier.absoluteFilePath(toutes.at(i));
    }
    qDebug() << "<historique::enregistre";
    return fichier.fileName();
}

} // namespace historique
