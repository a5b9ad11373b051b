// Captures d'écran des tests : chaque test qui vérifie une fenêtre en garde l'image, pour qu'une
// personne puisse voir ce que voient les utilisateurs.
#pragma once

#include "postedetravail.h"

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

// Enregistre `fenetre` dans <construction>/captures/<nom>.png (nom réduit à des lettres ASCII,
// chiffres, points et tirets) ; rend le chemin, ou vide quand l'image n'a pas pu être écrite.
inline QString enregistreCapture(QWidget* fenetre, const QString& nom)
{
    QDir repertoire(PosteDeTravail::construction());
    repertoire.mkpath(QStringLiteral("captures"));
    QString fichier;
    for (const QChar c : nom.normalized(QString::NormalizationForm_D)) {
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.'))
            fichier += c;
        else if (!c.isMark() && !fichier.endsWith(QLatin1Char('-')))
            fichier += QLatin1Char('-');
    }
    while (fichier.endsWith(QLatin1Char('-')))
        fichier.chop(1);
    const QString chemin =
        repertoire.filePath(QStringLiteral("captures/") + fichier + QStringLiteral(".png"));
    return fenetre->grab().save(chemin) ? chemin : QString();
}
