// Lecture (et écriture d'une valeur) du registre de Windows, par la couche plateforme.
#pragma once

#include <QString>
#include <QStringList>

QString racineHKLM();
QString racineHKCU();
QString racineHKCR();
QString racineHKU();

QString litValeurRegistre(const QString& racine, const QString& chemin, const QString& nom);
bool contientValeurRegistre(const QString& racine, const QString& chemin, const QString& nom);
QStringList sousClesRegistre(const QString& racine, const QString& chemin);
QStringList valeursRegistre(const QString& racine, const QString& chemin);
QStringList sousClesChemin(const QString& cheminComplet);
bool ecritValeurRegistre(const QString& racine, const QString& chemin, const QString& nom,
                         const QString& valeur);

// Vide quand le registre a pu être lu ; sinon ce qui l'en a empêché (magasin et raison).
QString registreIllisible();
