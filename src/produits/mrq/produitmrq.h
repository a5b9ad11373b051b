#pragma once

#include "produit.h"

// Une installation de la suite de services carte (MRQ) : par défaut ("") ou d'une version donnée.
// Huit composants : NKA, NKB, l'interface NKC et ses cinq modules, tous dans le répertoire des
// bibliothèques de l'installation.
class ProduitMRQ : public Produit {
public:
    ProduitMRQ(const QString& nom, const QString& description, const QString& version);
    int executeDiagnostic();

private:
    // halvorn.ini et les fichiers de trace que ses sections NKA, NKB et NKC désignent.
    void listeFichiers();
};
