#pragma once

#include "produit.h"

// Le gestionnaire d'accès aux lecteurs (Zerna) : ses six composants, sa table des ressources et
// l'état des lecteurs série, son fichier de configuration et son processus serveur.
class ProduitZerna : public Produit {
public:
    ProduitZerna(const QString& nom, const QString& description);
    int executeDiagnostic();

    QDir repertoireServeur() const { return m_repertoireServeur; }

    // Textes du produit quand sa seule anomalie est le serveur arrêté.
    static QString commentaireInactif();
    QString syntheseInactif() const;

    // Total des attentes des lecteurs occupés pendant un diagnostic (voir ComposantZernaClient).
    void setAttenteOccupeTotaleMs(int millisecondes) { m_attenteOccupeTotaleMs = millisecondes; }

private:
    void enregistreFichiersConfiguration();
    void verifieProcessusServeur(Composant* serveur);
    void calculeEtat(int etatProtocoleLKP, int etatProtocolePCSC);

    QDir m_repertoireServeur;
    int m_attenteOccupeTotaleMs;
};
