#pragma once

#include "composantnk.h"

// La deuxième bibliothèque de la suite (nkbw32.dll) : chargement et initialisation.
class ComposantNKB : public ComposantNK {
public:
    ComposantNKB(const QString& nom, const QString& fichier, const QDir& repertoire,
                 const QString& versionProduit, const QString& cheminConfiguration);

    // Passe par veskor-sonde quand une session est ouverte ; executeDiagnosticIci le fait dans ce
    // processus.
    int executeDiagnostic();
    int executeDiagnosticIci();
};
