#pragma once

#include "base.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Ce que le guichet et l'API lisent dans la base : les recherches de rapports, un rapport, l'historique
// d'un poste, les anomalies les plus fréquentes de la flotte.
struct Criteres {
    static constexpr int LIMITE_DEFAUT = 50;
    static constexpr int LIMITE_MAX = 500;

    QString ticket;  // exact, sans tenir compte de la casse
    QString poste;   // l'identifiant exact
    QString texte;   // contenu dans une phrase d'anomalie, sans tenir compte de la casse
    QString produit; // le nom exact d'un produit du rapport…
    QString version; // …et sa version
    QString couleur; // "verte" ou "rouge"
    QDate du;        // reçus à partir de ce jour…
    QDate au;        // …jusqu'à ce jour compris
    QDateTime depuis;
    QString avant; // le curseur de la page précédente ("suivant" d'une page)
    int limite = LIMITE_DEFAUT;

    bool vides() const;
};

struct LigneRapport {
    QString recu;
    QString id;
    QString poste;
    QString ticket;
    QString commentaire;
    QString versionProgramme;
    QString couleur;
    QString premiereAnomalie;
    int nombreAnomalies = 0;
    QDateTime recuLe;
    QDateTime dateDiagnostic;
    QStringList anomalies; // remplies à la demande
    QString xml;           // rempli à la demande
    QString curseur;
};

struct PageRapports {
    QList<LigneRapport> lignes;
    QString suivant; // le curseur de la page suivante ; vide à la dernière
};

struct DetailRapport {
    bool trouve = false;
    LigneRapport ligne;
    QString xml;
    QByteArray resume;
};

struct HistoriquePoste {
    bool trouve = false;
    QString poste;
    QDateTime premier;
    QDateTime dernier;
    int nombre = 0;
    QList<LigneRapport> rapports; // du plus récent au plus ancien, avec leur XML
    // Le rapport qui précède le plus ancien de la page (pour dire ce qui a changé), s'il y en a un.
    bool aPrecedent = false;
    LigneRapport precedent;
    QString suivant;
};

struct LigneFlotte {
    QString message;
    QString produit; // vides quand les anomalies ne sont groupées que par message
    QString version;
    int postes = 0;
    int rapports = 0;
    int postesAvant = 0; // dans la période précédente, de même durée
};

struct BilanFlotte {
    int rapports = 0;
    int rouges = 0;
    int postes = 0;
};

class Recherche {
public:
    explicit Recherche(Base& base);

    Base::Resultat cherche(const Criteres& criteres, PageRapports& page, bool avecAnomalies);
    // Par son reçu (R-AAAA-NNNNNN) ou son identifiant.
    Base::Resultat rapport(const QString& recuOuId, DetailRapport& detail);
    Base::Resultat historique(const QString& poste, const QString& avant, int limite,
                              HistoriquePoste& historique);
    Base::Resultat flotte(int jours, bool parVersion, int limite, QList<LigneFlotte>& lignes,
                          BilanFlotte& bilan);
    // Les noms des produits connus, pour le choix du formulaire.
    Base::Resultat produits(QStringList& noms);

    // Un curseur est-il de la forme que cette classe écrit ?
    static bool curseurValide(const QString& curseur);

private:
    Base& m_base;
};
