#include "telechargement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace telechargement {

QString creeRepertoirePrive(const QString& parent, QString& erreur)
{
    erreur.clear();
    const QFileInfo info(parent);
    if (parent.isEmpty() || info.isRelative() || !info.isDir()) {
        erreur = QStringLiteral("répertoire temporaire inutilisable : ") + parent;
        return QString();
    }
    // QTemporaryDir crée un répertoire neuf au nom imprévisible, en mode 0700.
    QTemporaryDir repertoire(QDir(info.absoluteFilePath()).filePath(QStringLiteral("veskor-maj-XXXXXX")));
    if (!repertoire.isValid()) {
        erreur = repertoire.errorString();
        return QString();
    }
    repertoire.setAutoRemove(false);
    return repertoire.path();
}

QFile* ouvreFichierNeuf(const QString& chemin, QString& erreur)
{
    erreur.clear();
    auto* fichier = new QFile(chemin);
    // NewOnly : O_CREAT | O_EXCL, ou CREATE_NEW sous Windows ; un lien, même pendant, fait échouer.
    // Sans tampon : ce qui est reçu est sur le disque, et une écriture impossible se voit tout de suite.
    if (!fichier->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        erreur = fichier->errorString();
        delete fichier;
        return nullptr;
    }
    return fichier;
}

void supprimeFichierEtRepertoire(const QString& chemin)
{
    if (chemin.isEmpty())
        return;
    QFile::remove(chemin);
    QDir().rmdir(QFileInfo(chemin).absolutePath());
}

QStringList retireTelechargementsPrecedents(const QString& parent)
{
    QStringList retires;
    if (parent.isEmpty() || QFileInfo(parent).isRelative())
        return retires;
    const QDir dossier(parent);
    const QFileInfoList repertoires = dossier.entryInfoList(
        {QStringLiteral("veskor-maj-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& repertoire : repertoires) {
        if (repertoire.isSymLink())
            continue;
        const QDir d(repertoire.absoluteFilePath());
        // Ce que le téléchargement y a mis : des fichiers, jamais de sous-répertoire ni de lien.
        const QFileInfoList contenu =
            d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& f : contenu) {
            if (f.isFile() || f.isSymLink())
                QFile::remove(f.absoluteFilePath());
        }
        if (QDir().rmdir(repertoire.absoluteFilePath()))
            retires.append(repertoire.absoluteFilePath());
    }
    return retires;
}

} // namespace telechargement
