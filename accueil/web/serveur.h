#pragma once

#include "configuration.h"

#include <QString>

#include <memory>

class Base;

// Le serveur HTTPS du service : ses routes, son journal, ses fils.
class ServiceAccueil {
public:
    ServiceAccueil(const ConfigurationAccueil& configuration, Base& base);
    ~ServiceAccueil();
    ServiceAccueil(const ServiceAccueil&) = delete;
    ServiceAccueil& operator=(const ServiceAccueil&) = delete;

    // Charge le certificat et la clé, puis écoute à l'adresse et au port de la configuration.
    // Rend "" ou la phrase qui dit ce qui manque.
    QString ecoute();
    // Le port d'écoute (celui que le système a choisi pour un port 0).
    int port() const { return m_port; }
    // Sert les requêtes jusqu'à arrete() ; faux quand le serveur s'est arrêté sur une erreur.
    bool sert();
    // Depuis n'importe quel fil.
    void arrete();

    // Les fils qui servent les requêtes : autant de connexions à la base au plus.
    static int nombreFils();

private:
    struct Interne;
    std::unique_ptr<Interne> m;
    int m_port = 0;
};
