/*
 * Finds the XSLT version a sheet declares, parsing no further than its root element; a sheet
 * unreadable before that point gives an empty string.
 */
#include "xslt1.h"

#include <QXmlStreamReader>

namespace {
const char ESPACE_XSLT[] = "http://www.w3.org/1999/XSL/Transform";
}

QString xslt1::versionFeuille(const QString& feuille)
{
    QXmlStreamReader lecteur(feuille);
    while (!lecteur.atEnd()) {
        // The first start element is the root, and both cases below return on it.
        if (lecteur.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributs = lecteur.attributes();
        // Une feuille simplifiée (un élément du résultat pour racine) porte xsl:version.
        if (lecteur.namespaceUri() == QLatin1String(ESPACE_XSLT))
            return attributs.value(QLatin1String("version")).toString().trimmed();
        return attributs.value(QLatin1String(ESPACE_XSLT), QLatin1String("version")).toString().trimmed();
    }
    return QString();
}
