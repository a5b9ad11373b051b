#pragma once

#include "produit.h"

// La bibliothèque cryptographique de la carte professionnelle (Tessaro KPC).
class ProduitTessaro : public Produit {
public:
    ProduitTessaro(const QString& nom, const QString& description);
    ~ProduitTessaro() override;
    int executeDiagnostic();
    // Adresse de la page de test SSL de l'éditeur de la carte, montrée dans le mode avancé.
    void setAdresseTestSSL(const QString& adresse);
};
