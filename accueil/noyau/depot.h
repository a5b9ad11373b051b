#pragma once

#include "base.h"
#include "envoi.h"

#include <QString>

// Les rapports reçus, dans la base : le dépôt d'un envoi, la conservation.
class Depot {
public:
    // Déclare ses instructions auprès de `base`.
    explicit Depot(Base& base);

    struct Depose {
        Base::Issue issue = Base::Issue::Fait;
        QString message; // l'erreur de la base, pour le journal
        QString recu;
        bool dejaRecu = false;
    };
    // Garde l'envoi (le poste, le rapport, ses anomalies et ses versions de produits) en une seule
    // transaction, ou rend le reçu de l'envoi de même identifiant déjà gardé.
    Depose depose(const Envoi& envoi);

    // Retire les rapports reçus il y a plus de `mois` mois, puis les postes qui n'en ont plus.
    Base::Resultat appliqueConservation(int mois, qint64& retires);

private:
    Base& m_base;
};
