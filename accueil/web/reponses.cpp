/*
 * Fills a response with a status, a ban on caching and a compact JSON object; erreur wraps its
 * phrase in such an object and goes through json.
 */
#include "reponses.h"

#include <QJsonDocument>

#include <httplib.h>

namespace reponses {

void json(httplib::Response& reponse, int statut, const QJsonObject& objet)
{
    reponse.status = statut;
    reponse.set_header("Cache-Control", "no-store");
    reponse.set_content(QJsonDocument(objet).toJson(QJsonDocument::Compact).toStdString(),
                        "application/json; charset=utf-8");
}

void erreur(httplib::Response& reponse, int statut, const QString& phrase)
{
    json(reponse, statut, QJsonObject{{QStringLiteral("erreur"), phrase}});
}

} // namespace reponses
