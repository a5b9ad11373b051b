#pragma once

#include <QJsonObject>
#include <QString>

namespace httplib {
struct Response;
}

// Les réponses JSON de l'API : un objet, ou {"erreur": "..."} pour un refus.
namespace reponses {

void json(httplib::Response& reponse, int statut, const QJsonObject& objet);
void erreur(httplib::Response& reponse, int statut, const QString& phrase);

} // namespace reponses
