// Ce que les parties communes et propres à chaque système du poste de travail partagent.
#pragma once

#include "postedetravail.h"

#include <QByteArray>

namespace postedetravail {

inline bool estXP(PosteDeTravail::Windows w)
{
    return w == PosteDeTravail::Windows::XP || w == PosteDeTravail::Windows::Serveur2003 ||
           w == PosteDeTravail::Windows::Inconnu;
}

// Une valeur entre apostrophes pour le shell.
inline QByteArray guillemetsShell(QByteArray valeur)
{
    return '\'' + valeur.replace('\'', "'\\''") + '\'';
}

} // namespace postedetravail
