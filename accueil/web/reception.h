#pragma once

#include "configuration.h"
#include "debit.h"
#include "depot.h"

namespace httplib {
struct Request;
struct Response;
class ContentReader;
} // namespace httplib

// POST /api/v1/rapports : un rapport envoyé par un poste. Les refus, chacun avec sa phrase :
// 429 (débit de l'adresse), 401 (clé de déploiement), 413 (taille, décompressé compris), 415
// (codage), 400 (corps illisible, JSON, rapport ou résumé faux) ; 503 quand la base ne répond pas.
// Un refus ne garde rien.
class Reception {
public:
    static constexpr const char* CHEMIN = "/api/v1/rapports";

    Reception(const ConfigurationAccueil& configuration, Depot& depot);

    void traite(const httplib::Request& requete, httplib::Response& reponse,
                const httplib::ContentReader& lecteur);
    // Avant l'envoi du corps (Expect: 100-continue) : rend 100 pour le recevoir, ou le statut du
    // refus déjà écrit dans `reponse` (clé, taille).
    int attendCorps(const httplib::Request& requete, httplib::Response& reponse);

private:
    bool cleValide(const httplib::Request& requete) const;
    // Vrai quand la taille annoncée suffit à refuser ; la réponse est alors écrite.
    bool tailleAnnonceeRefusee(const httplib::Request& requete, httplib::Response& reponse) const;
    void refuseCle(httplib::Response& reponse) const;

    const ConfigurationAccueil& m_configuration;
    Depot& m_depot;
    Debit m_debit;
};
