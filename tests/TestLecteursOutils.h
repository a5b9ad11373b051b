// Ce que partagent les tests des lecteurs PC/SC : le texte d'anomalie du logiciel USB et une
// description compacte des enregistrements de lecteurs.
#pragma once

#include "lecteur.h"

#include <QList>
#include <QStringList>

inline const char* const MESSAGE_USB =
    "Le logiciel USB pour l'accès aux cartes ne fonctionne pas. Veuillez contacter le support technique.";

// "description|nom|etat|numero|etatCarte" pour chaque lecteur.
inline QStringList decrit(const QList<Lecteur*>& lecteurs)
{
    QStringList d;
    for (const Lecteur* l : lecteurs)
        d << QStringLiteral("%1|%2|%3|%4|%5")
                 .arg(l->description(), l->nom())
                 .arg(l->etat())
                 .arg(l->numero())
                 .arg(l->etatCarte());
    return d;
}
