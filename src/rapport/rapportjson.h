#pragma once

#include "changements.h"

#include <QByteArray>
#include <QJsonObject>

class RapportTechnique;

// Le rapport technique en JSON : les faits de rapport.xml, la couleur, la date ISO 8601, les
// changements depuis le diagnostic précédent et le premier maillon rompu de la chaîne de la carte. Les clés
// sont décrites par docs/rapport.schema.json.
namespace rapportjson {

// `reseau` : le résultat du test du réseau, que le rapport XML ne porte pas.
QJsonObject construit(const RapportTechnique& rapport, const QJsonObject& reseau);
QByteArray texte(const RapportTechnique& rapport, const QJsonObject& reseau);
// Le résultat du test du réseau : {"code", "resultat", "miseAJourDisponible"}.
QJsonObject reseau(int code, const QString& resultat, bool miseAJourDisponible);
// Les changements d'un rapport en JSON (son objet "changements" et sa couleur), l'inverse de ce
// qu'écrit construit() ; sans date précédente, ceux d'un premier diagnostic.
Changements changementsDe(const QJsonObject& rapport);

} // namespace rapportjson
