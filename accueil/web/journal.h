#pragma once

#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// Le journal du service : une ligne par requête sur la sortie standard (que systemd garde), sans
// la chaîne de requête ni aucun en-tête : ni les recherches, ni les clés n'y entrent.
namespace journal {

// Au début de chaque requête (avant son traitement) : l'instant de départ.
void debut();
// Une précision sur la requête en cours, ajoutée à sa ligne (le reçu d'un rapport gardé).
void precise(const std::string& note);
// La ligne de la requête, une fois la réponse écrite.
void ligne(const httplib::Request& requete, const httplib::Response& reponse);
// Une ligne hors requête (démarrage, arrêt, erreur de la base).
void message(const std::string& texte);

} // namespace journal
