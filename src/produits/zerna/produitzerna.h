#pragma once

#include "produit.h"

// Le gestionnaire d'accès aux lecteurs (Zerna).
class ProduitZerna : public Produit {
public:
    ProduitZerna(const QString& nom, const QString& description);
    int executeDiagnostic();

private:
    QDir m_repertoireServeur;
};
