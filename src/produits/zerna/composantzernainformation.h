#pragma once

#include "composant.h"
#include "sonde.h"

#include <QList>

class Ressource;

// La bibliothèque d'information du gestionnaire d'accès aux lecteurs (zerinw32.dll) : sa table des
// ressources.
class ComposantZernaInformation : public Composant {
public:
    using Composant::Composant;

    // Vérifie le fichier puis remplace le contenu de la liste par la table des ressources du
    // gestionnaire ; la liste n'est touchée que quand la table a été lue. Rend l'état du composant.
    // La lecture passe par veskor-sonde quand une session est ouverte ; chargeRessourcesIci la fait
    // dans ce processus.
    int chargeRessources(QList<Ressource*>& ressources);
    int chargeRessourcesIci(QList<Ressource*>& ressources);

    // Ce que veskor-sonde exécute pour ce composant.
    static QList<sonde::Verification> verificationsSonde();
};
