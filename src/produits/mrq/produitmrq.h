#pragma once

#include "produit.h"

// Une installation de la suite de services carte (MRQ) : par défaut ("") ou d'une version donnée.
class ProduitMRQ : public Produit {
public:
    ProduitMRQ(const QString& nom, const QString& description, const QString& version);
    int executeDiagnostic();
};
