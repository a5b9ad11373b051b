#include "vuerapport.h"

#include <QDebug>
#include <QFile>
#include <QImage>

namespace {

// Une ressource compilée dans le programme : ":/chemin" ou "qrc:/chemin".
QString cheminRessource(const QUrl& nom)
{
    if (nom.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + nom.path();
    if (nom.scheme().isEmpty() && nom.path().startsWith(QLatin1String(":/")))
        return nom.path();
    return QString();
}

void refuse(const QUrl& nom)
{
    qDebug().noquote() << ">>DialogDiagTechnique : chargement refusé<<" << nom.toString();
}

} // namespace

VueRapport::VueRapport(QWidget* parent) : QTextBrowser(parent)
{
    setOpenExternalLinks(false);
    setOpenLinks(true);
    setUndoRedoEnabled(false);
}

QVariant VueRapport::loadResource(int type, const QUrl& nom)
{
    // Une adresse data: fait partie du rapport : le document la lit lui-même.
    if (nom.scheme() == QLatin1String("data"))
        return QVariant();
    const QString ressource = cheminRessource(nom);
    if (!ressource.isEmpty()) {
        QFile f(ressource);
        if (f.open(QIODevice::ReadOnly))
            return type == QTextDocument::ImageResource ? QVariant(f.readAll())
                                                        : QVariant(QString::fromUtf8(f.readAll()));
    }
    // Une réponse vide mais non nulle : sans elle, le document puis le peintre des images iraient
    // lire le fichier eux-mêmes.
    refuse(nom);
    if (type == QTextDocument::ImageResource) {
        QImage vide(1, 1, QImage::Format_ARGB32);
        vide.fill(Qt::transparent);
        return vide;
    }
    return QVariant(QStringLiteral(""));
}

void VueRapport::setSource(const QUrl& nom)
{
    // Seule une ancre du document montré : son adresse n'a ni schéma, ni hôte, ni chemin.
    if (nom.isRelative() && nom.host().isEmpty() && nom.path().isEmpty() && nom.hasFragment()) {
        scrollToAnchor(nom.fragment());
        return;
    }
    refuse(nom);
}
