#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Un rapport envoyé par un poste (POST /api/v1/rapports) : le corps JSON
//
//   {"id": UUID, "poste": ..., "ticket": ..., "commentaire": ..., "version": ...,
//    "rapport": le texte de rapport.xml, "resume": l'objet de veskor-rapport --json}
//
// vérifié, et ce que le dépôt en tire pour les recherches et la flotte.
struct Envoi {
    static constexpr int LONGUEUR_MAX_POSTE = 200;
    static constexpr int LONGUEUR_MAX_TICKET = 100;
    static constexpr int LONGUEUR_MAX_COMMENTAIRE = 10000;

    struct Produit {
        QString nom;
        QString version;
    };

    QString id; // en minuscules
    QString poste;
    QString ticket;
    QString commentaire;
    QString version;
    QString xml;
    QByteArray resume; // l'objet JSON, compact

    // Tirés du rapport lui-même : la couleur et les anomalies de sa synthèse, ses produits.
    QString couleur; // "verte" ou "rouge"
    QStringList anomalies;
    QList<Produit> produits;
    QString identifiantRapport; // infoSysteme/guid
    QString dateRapport;        // dateDiagnostic, telle que le rapport l'écrit
    // resume.date (ISO 8601 avec son décalage), vide sans elle.
    QString dateDiagnostic;

    // Lit le corps reçu. Rend "" quand il est bon, sinon la phrase (courte, en français) qui dit ce
    // qui ne va pas ; l'envoi n'est alors pas à garder.
    QString lit(const QByteArray& corps);
};

// Le rapport (texte de rapport.xml) lu en flux, sans arbre : bien formé, sans DTD, de la forme du
// rapport technique (la racine diagnostic et ses dix conteneurs dans leur ordre). Remplit la
// couleur, les anomalies, les produits, l'identifiant et la date de `envoi`. Rend "" ou la phrase.
QString litRapport(const QString& xml, Envoi& envoi);
