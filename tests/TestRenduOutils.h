// Outils des tests du rendu du rapport : un rapport rempli comme par un diagnostic réel, la lecture
// des fichiers écrits en ISO-8859-1.
#pragma once

#include <QByteArray>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

class PosteDeTravail;
class RapportTechnique;

namespace outilsrendu {

// Phrase du rapport d'un poste sans anomalie.
QString aucuneAnomalie();

// Remplit `rapport` comme le fait un diagnostic : quatre produits (correct, en anomalie, absent,
// avec ressources, composants, journaux et fichiers de configuration écrits dans le poste,
// processus, installations), navigateurs, système, ports, lecteurs, cartes, puis les synthèses
// données. Le journal principal compte `lignesJournal` lignes accentuées.
void remplitRapport(RapportTechnique& rapport, PosteDeTravail& poste, const QStringList& syntheses,
                    int lignesJournal = 300);

// Une phrase accentuée présente dans le rapport rempli.
QString phraseAccentuee();

// Les octets d'un fichier, fins de ligne de Windows ramenées à \n.
QByteArray litOctets(const QString& chemin);
QString litLatin1(const QString& chemin);
// Les octets ISO-8859-1 d'un texte, avec le caractère de remplacement du codec.
QByteArray enLatin1(const QString& texte);

// Lecture de la page rendue, relue comme un document XML : tous les éléments sous `racine` dans
// l'ordre du document (d'un seul nom quand il est donné), ceux d'une classe, celui d'un identifiant,
// les textes d'une liste d'éléments.
QList<QDomElement> elements(const QDomNode& racine, const QString& nom = QString());
QList<QDomElement> avecClasse(const QDomNode& racine, const QString& classe);
QDomElement parId(const QDomNode& racine, const QString& id);
QStringList textes(const QList<QDomElement>& liste);

} // namespace outilsrendu
