// Les textes de Qt lui-même (boutons standard, sélecteur de répertoire, menus contextuels) en
// français, comme le reste du programme.
#pragma once

#include <QString>
#include <QStringList>

namespace traductions {

// Les répertoires où chercher la traduction française de Qt, dans l'ordre :
//  1. le dossier "translations" à côté de l'exécutable : le paquet Windows y livre qtbase_fr.qm,
//     de la même version que les bibliothèques Qt qu'il livre à côté ;
//  2. le répertoire des traductions de la bibliothèque Qt (QLibraryInfo::TranslationsPath) : sous
//     Debian, /usr/share/qt5/translations du paquet qttranslations5-l10n.
QStringList repertoires();

// Installe dans l'application la première traduction "qtbase_fr" trouvée dans `repertoires` et
// prend le français pour la locale par défaut ; rend le fichier chargé, vide quand aucun ne l'a été
// (les textes de Qt restent alors en anglais, et la trace le dit).
QString installe(const QStringList& repertoires = traductions::repertoires());

} // namespace traductions
