/*
 * Loads the QtXmlPatterns module on the first call to module() and keeps its interface for later
 * calls. A failed load is kept as well, so it is not tried again.
 */
#include "xslt2.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>

namespace xslt2 {

namespace {

struct Chargement {
    QString chemin;
    const Interface* interface = nullptr;

    Chargement()
    {
        chemin =
            QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QLatin1String(VESKOR_MODULE_XSLT2));
        // Destroying this local object does not unload the library, so the interface stays usable.
        QLibrary bibliotheque(chemin);
        using Fonction = const Interface* (*)();
        const auto fonction = reinterpret_cast<Fonction>(bibliotheque.resolve("veskor_xslt2_interface"));
        if (fonction)
            interface = fonction();
        else
            qDebug().noquote() << QStringLiteral("\tModule XSLT 2.0 inutilisable : ") +
                                      bibliotheque.errorString();
    }
};

} // namespace

const Interface* module(QString* chemin)
{
    // Jamais déchargé : les feuilles préparées en gardent le code.
    static const Chargement chargement;
    // Filled in whether or not the load succeeded.
    if (chemin)
        *chemin = QDir::toNativeSeparators(chargement.chemin);
    return chargement.interface;
}

} // namespace xslt2
