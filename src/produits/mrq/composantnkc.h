#pragma once

#include "composantnk.h"

// La bibliothèque d'interface de la suite (nkcw32.dll) : chargement et initialisation.
class ComposantNKC : public ComposantNK {
public:
    ComposantNKC(const QString& nom, const QString& fichier, const QDir& repertoire,
                 const QString& versionProduit, const QString& cheminConfiguration);

    // Passe par veskor-sonde quand une session est ouverte ; executeDiagnosticIci le fait dans ce
    // processus.
    int executeDiagnostic();
    int executeDiagnosticIci();
};
