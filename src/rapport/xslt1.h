#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Les feuilles de style en XSLT 1.0, transformées par libxslt quand le programme l'a (le choix se fait
// à la construction). Une feuille déclarée dans une autre version reste à QtXmlPatterns.
namespace xslt1 {

// Vrai quand ce programme transforme lui-même les feuilles XSLT 1.0.
bool disponible();

// La version que déclare l'élément racine d'une feuille (xsl:stylesheet ou xsl:transform), ou "".
QString versionFeuille(const QString& feuille);

// Un document passé à la feuille : le paramètre `nom` porte une adresse que seule la transformation
// sait lire, et document() de cette adresse rend le document.
struct Document {
    QByteArray nom;
    QByteArray xml;
};

// Transforme `document` (le texte XML tel qu'écrit sur le disque, avec sa déclaration de codage) par
// `feuille` et rend la page telle que QXmlQuery::evaluateTo l'écrit (XML indenté de quatre espaces),
// sans ses instructions de traitement.
// La feuille ne lit rien d'autre que les documents donnés : ni fichier, ni réseau. Faux quand la
// feuille ou le document ne se lisent pas ou que la transformation échoue ; `sortie` garde alors ce
// qui a été produit (rien le plus souvent). Les erreurs vont dans la trace (qWarning).
bool transforme(const QString& feuille, const QByteArray& document, const QList<Document>& documents,
                QString* sortie);

} // namespace xslt1
