#pragma once

#include "produit.h"

// Le serveur d'accès local (Korvel), interrogé en TLS sur 127.0.0.1:1943.
class ProduitKorvel : public Produit {
public:
    ProduitKorvel(const QString& nom, const QString& description);
    int executeDiagnostic();
};
