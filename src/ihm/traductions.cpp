/*
 * Looks for Qt's French catalogue in an ordered list of directories and installs the first one
 * that loads; the default locale is set whatever the search gives.
 */
#include "traductions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace traductions {

namespace {

const char CATALOGUE[] = "qtbase_fr";

} // namespace

QStringList repertoires()
{
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
}

QString installe(const QStringList& repertoires)
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    for (const QString& repertoire : repertoires) {
        // The application owns the translator, so an installed one outlives this call; the
        // application object must exist before installe() runs.
        auto* traduction = new QTranslator(QCoreApplication::instance());
        if (traduction->load(QLatin1String(CATALOGUE), repertoire) &&
            QCoreApplication::installTranslator(traduction)) {
            const QString fichier =
                QDir(repertoire).filePath(QLatin1String(CATALOGUE) + QStringLiteral(".qm"));
            qDebug().noquote() << "Traduction de Qt :" << fichier;
            return fichier;
        }
        // A translator that failed to load or install is dropped before the next directory is
        // tried.
        delete traduction;
    }
    qDebug().noquote() << "Traduction de Qt introuvable :" << QLatin1String(CATALOGUE) << "dans"
                       << repertoires.join(QStringLiteral(", "));
    return QString();
}

} // namespace traductions
