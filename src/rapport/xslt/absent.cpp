// Sans libxslt : toute feuille reste à QtXmlPatterns.
#include "xslt1.h"

bool xslt1::disponible()
{
    return false;
}

bool xslt1::transforme(const QString&, const QByteArray&, const QList<Document>&, QString*)
{
    return false;
}
