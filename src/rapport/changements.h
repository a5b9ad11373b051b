#pragma once

#include <QDomDocument>
#include <QList>
#include <QString>
#include <QStringList>

// Ce qui a changé entre deux rapports techniques (deux documents rapport.xml) : anomalies apparues
// et disparues, versions des produits et des composants, lecteurs et cartes, couleur de la synthèse.
class Changements {
public:
    struct Version {
        QString nom; // "Zerna", ou "Zerna : zerclw32.dll" pour un composant
        QString ancienne;
        QString nouvelle;
    };

    // Sans rapport précédent : rien à comparer.
    Changements() = default;
    static Changements compare(const QDomDocument& precedent, const QDomDocument& actuel);
    // Une comparaison faite ailleurs (par un poste, relue de son rapport en JSON), avec le diagnostic
    // précédent daté `datePrecedente` ; les listes sont à remplir.
    static Changements depuis(const QString& datePrecedente);

    bool premierDiagnostic() const { return m_premier; }
    // La date du diagnostic précédent, telle que son rapport l'écrit.
    QString datePrecedente() const { return m_datePrecedente; }
    bool aucun() const;

    QStringList apparues;
    QStringList disparues;
    QList<Version> versions;
    QStringList lecteursApparus;
    QStringList lecteursDisparus;
    QStringList cartesApparues;
    QStringList cartesDisparues;
    QString couleurPrecedente; // "verte" ou "rouge" ; vide sans rapport précédent
    QString couleur;

    // Le titre : "Changements depuis le diagnostic du <date>", ou le premier diagnostic.
    QString titre() const;
    // Une phrase par changement, pour la console et la fenêtre principale.
    QStringList lignes() const;
    // Le document que lit la feuille de style (paramètre "changements").
    QDomDocument document() const;

    // "verte" quand la seule phrase de la synthèse est celle d'un poste sans anomalie.
    static QString couleurDe(const QDomDocument& rapport);
    // Les anomalies d'un rapport : ses phrases de synthèse, sans celle d'un poste sans anomalie.
    static QStringList anomaliesDe(const QDomDocument& rapport);

private:
    bool m_premier = true;
    QString m_datePrecedente;
};
