#pragma once

#include <QDateTime>
#include <QString>

namespace httplib {
struct Response;
}

// Les pages du guichet, écrites côté serveur : chaque valeur venue d'un poste ou d'une requête passe
// par echappe() (ou par l'écriture d'une adresse) avant d'entrer dans une page.
namespace html {

QString echappe(const QString& texte);
// Un segment d'adresse (l'identifiant d'un poste, un reçu), codé pour un chemin.
QString segment(const QString& texte);
// Une valeur de paramètre de requête, codée.
QString parametre(const QString& texte);
// "16/12/2026 08:31", à l'heure du service.
QString date(const QDateTime& moment);

struct Utilisateur {
    QString nom;
    QString csrf;
};
// Une page complète : l'en-tête du guichet (avec le bouton de déconnexion quand `utilisateur` n'est
// pas nul), le titre et le contenu (déjà écrit en HTML).
QString page(const QString& titre, const QString& contenu, const Utilisateur* utilisateur);
// L'en-tête seul, pour la page d'un rapport.
QString entete(const Utilisateur& utilisateur);

// Écrit une page HTML dans la réponse, avec les en-têtes qui la protègent (aucun script, aucun cadre,
// rien en cache).
void envoie(httplib::Response& reponse, int statut, const QString& page);
void entetesDePage(httplib::Response& reponse);

} // namespace html
