#pragma once

#include "acces.h"
#include "configuration.h"
#include "recherche.h"

#include <QString>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace html {
struct Utilisateur;
}

// Le guichet du support : la connexion, les pages (derniers rapports et recherche, un rapport rendu
// par la feuille du programme, l'historique d'un poste, la flotte et son export CSV) et l'API de
// recherche en JSON. Toute page demande une session ; sans elle, la page de connexion.
class Guichet {
public:
    Guichet(const ConfigurationAccueil& configuration, Base& base);
    void installe(httplib::Server& serveur);

    static constexpr int RAPPORTS_PAR_PAGE = 50;
    static constexpr int RAPPORTS_PAR_HISTORIQUE = 20;

private:
    // La session de la requête. Sans elle (ou la base injoignable), la réponse est écrite : la page
    // de connexion pour une page, 401 pour l'API.
    bool session(const httplib::Request& requete, httplib::Response& reponse, Acces::Session& s);
    bool csrfValide(const httplib::Request& requete, const QString& attendu) const;
    // La session et le rapport demandé (son reçu ou son identifiant dans l'adresse). Sans eux, la
    // réponse est écrite (connexion, base injoignable, rapport introuvable).
    bool rapportDemande(const httplib::Request& requete, httplib::Response& reponse, Acces::Session& s,
                        DetailRapport& d);
    void baseInjoignable(httplib::Response& reponse, const QString& message, bool api);

    void pageConnexion(const httplib::Request& requete, httplib::Response& reponse, int statut,
                       const QString& message);
    void connexion(const httplib::Request& requete, httplib::Response& reponse);
    void deconnexion(const httplib::Request& requete, httplib::Response& reponse);
    void accueil(const httplib::Request& requete, httplib::Response& reponse);
    void rapport(const httplib::Request& requete, httplib::Response& reponse);
    void telechargement(const httplib::Request& requete, httplib::Response& reponse, bool xml);
    void poste(const httplib::Request& requete, httplib::Response& reponse);
    void flotte(const httplib::Request& requete, httplib::Response& reponse);
    void flotteCsv(const httplib::Request& requete, httplib::Response& reponse);
    void api(const httplib::Request& requete, httplib::Response& reponse);

    const ConfigurationAccueil& m_configuration;
    Acces m_acces;
    Recherche m_recherche;
};
