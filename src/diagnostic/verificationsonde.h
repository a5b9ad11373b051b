#pragma once

#include "composant.h"
#include "sonde.h"

#include <QDataStream>
#include <QList>
#include <QString>

#include <functional>

class Ressource;

// Les vérifications de composants qui appellent une bibliothèque de la suite passent par
// veskor-sonde quand une session est ouverte (sonde::Session), et se font ici sinon.
namespace verification {

using Flux = std::function<void(QDataStream&)>;

// Côté programme : exécute `ici` dans la sonde de la session ouverte (l'état du composant et
// `entree` y partent, l'état et `sortie` en reviennent), ou ici quand il n'y a pas de session ou
// que la sonde n'a pas pu démarrer. Un défaut de la sonde met le composant en défaillance, au nom
// de sa bibliothèque. Rend l'état du composant. `attentePermiseMs` : ce que la vérification peut
// attendre d'elle-même en plus de la limite de la sonde.
int executeDansLaSonde(Composant& composant, const QString& nom, const std::function<int()>& ici,
                       const Flux& entree = nullptr, const Flux& sortie = nullptr, int attentePermiseMs = 0);

// Les ressources du gestionnaire d'accès aux lecteurs, telles qu'elles passent dans la sonde.
void ecritRessources(QDataStream& flux, const QList<Ressource*>& ressources);
// Remplace le contenu de la liste (ses éléments sont détruits).
void litRessources(QDataStream& flux, QList<Ressource*>& ressources);

} // namespace verification
