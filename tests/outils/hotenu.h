// Un hôte nu pour les programmes lancés par les tests : ni poste Windows (aucune de ses variables),
// ni registre, ni données de Veskor.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// L'environnement d'un hôte nu : PATH, et HOME et les répertoires XDG sous `racine` (créés). Les
// mandataires HTTP désignent un port fermé : le test du réseau échoue tout de suite au lieu de sortir
// de la machine.
inline QProcessEnvironment environnementHoteNu(const QString& racine)
{
    QProcessEnvironment e;
    e.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    const struct {
        const char* variable;
        const char* repertoire;
    } repertoires[] = {{"HOME", "maison"},
                       {"XDG_RUNTIME_DIR", "execution"},
                       {"XDG_CONFIG_HOME", "configuration"},
                       {"XDG_DATA_HOME", "donnees"}};
    for (const auto& r : repertoires) {
        const QString chemin = QDir(racine).filePath(QLatin1String(r.repertoire));
        QDir().mkpath(chemin);
        QFile::setPermissions(chemin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        e.insert(QLatin1String(r.variable), chemin);
    }
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
        e.insert(QLatin1String(v), QStringLiteral("http://127.0.0.1:9"));
    return e;
}

// Le fichier de trace de veskor-rapport sur cet hôte : dans XDG_RUNTIME_DIR, le répertoire
// temporaire privé de l'utilisateur quand TEMP n'est pas défini.
inline QString traceHoteNu(const QString& racine)
{
    return QDir(racine).filePath(QStringLiteral("execution/traceVeskor.txt"));
}

// Les messages d'un fichier de trace, sans leur horodatage "yyyyMMdd_HHmmss: ".
inline QStringList messagesDeTrace(const QString& chemin)
{
    QFile f(chemin);
    QStringList r;
    if (!f.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray& l : f.readAll().split('\n')) {
        if (l.size() >= 17)
            r << QString::fromLatin1(l.mid(17));
    }
    return r;
}
