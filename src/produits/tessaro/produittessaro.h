#pragma once

#include "produit.h"

#include <QDir>
#include <QString>

// La bibliothèque cryptographique de la carte professionnelle (Tessaro KPC).
class ProduitTessaro : public Produit {
public:
    ProduitTessaro(const QString& nom, const QString& description);
    ~ProduitTessaro() override;
    int executeDiagnostic();
    // Adresse de la page de test SSL de l'éditeur de la carte, montrée dans le mode avancé.
    void setAdresseTestSSL(const QString& adresse);

    QDir repertoireSystemeBibliotheques() const { return m_repertoireSystemeBibliotheques; }
    QDir repertoireInstallationTessaro() const { return m_repertoireInstallationTessaro; }
    QDir repertoireSuite() const { return m_repertoireSuite; }
    QDir repertoireInstallationCopie() const { return m_repertoireInstallationCopie; }
    QString adresseTestSSL() const { return m_adresseTestSSL; }

private:
    void ajouteComposants();
    void ajouteFichiers();
    void evalueVerdict();

    QDir m_repertoireSystemeBibliotheques; // System32, ou SysWOW64
    QDir m_repertoireInstallationTessaro;  // <programmes>/Tessaro KPC
    QDir m_repertoireSuite;                // <programmes>/ombrelis/KPC
    QDir m_repertoireInstallationCopie;
    QString m_adresseTestSSL;
};
