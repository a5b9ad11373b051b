// Des envois de rapports pour les essais du service d'accueil : le texte de rapport.xml fait par la
// bibliothèque du rapport (RapportTechnique) et le résumé de veskor-rapport --json (rapportjson), pour
// un poste, des anomalies et des produits choisis par l'essai.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace envoisessai {

struct Produit {
    QString nom;
    QString version;
    int etat = 0;
};

struct Rapport {
    QString id; // un UUID neuf quand il est vide
    QString poste = QStringLiteral("7c4e9a10-3b2f-4d61-9e8a-5f0c2b7d1a93");
    QString ticket;
    QString commentaire;
    QStringList anomalies; // vide : un rapport vert
    QDateTime date;        // le début du diagnostic ; maintenant quand elle n'est pas valide
    QList<Produit> produits{{QStringLiteral("Zerna"), QStringLiteral("5.20"), 0},
                            {QStringLiteral("MRQ 1.40.9"), QStringLiteral("1.40.9"), 0}};
};

// Le texte de rapport.xml.
QString xml(const Rapport& rapport);
// L'objet que veskor-rapport --json écrit pour ce rapport.
QJsonObject resume(const Rapport& rapport);
// Le corps de POST /api/v1/rapports, en objet (pour le modifier) ou en octets.
QJsonObject objet(const Rapport& rapport);
QByteArray corps(const Rapport& rapport);
QByteArray corps(const QJsonObject& objet);
QString nouvelId();

} // namespace envoisessai
