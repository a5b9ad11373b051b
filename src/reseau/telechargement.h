// Fichiers d'un téléchargement : un répertoire neuf et privé, un fichier créé neuf dedans.
#pragma once

#include <QString>
#include <QStringList>

class QFile;

namespace telechargement {

// Crée dans `parent` (chemin absolu d'un répertoire existant) un répertoire au nom imprévisible qui
// n'existait pas, accessible au seul utilisateur. Rend son chemin absolu, ou vide avec `erreur`.
QString creeRepertoirePrive(const QString& parent, QString& erreur);

// Ouvre en écriture un fichier qui n'existait pas : jamais à travers un fichier ou un lien déjà
// là, même posé entre-temps. Sans tampon : chaque écriture va au disque. Nul avec `erreur` quand il
// n'a pas pu être créé.
QFile* ouvreFichierNeuf(const QString& chemin, QString& erreur);

// Retire le fichier, puis son répertoire s'il est vide.
void supprimeFichierEtRepertoire(const QString& chemin);

// Retire de `parent` les répertoires des téléchargements précédents (veskor-maj-*) et les paquets
// qu'ils gardent : une fois remis à l'installeur, un paquet n'a plus d'usage. Un paquet encore ouvert
// (un installeur qui le lit) reste, avec son répertoire, jusqu'à une prochaine fois. Ni un lien ni ce
// qu'il désigne n'est suivi. Rend les chemins retirés.
QStringList retireTelechargementsPrecedents(const QString& parent);

} // namespace telechargement
