#pragma once

#include <QList>
#include <QString>

class Lecteur;
class PortCOM;
class Ressource;

// Lecteurs série (protocole LKP) connus du gestionnaire d'accès aux lecteurs.
class LecteurLKP {
public:
    static int retreive(QList<PortCOM*>& portsCOM, QList<Ressource*>& ressources, QList<Lecteur*>& lecteurs);
};

// Cartes présentes dans les lecteurs série ; une carte est son texte.
class Carte {
public:
    static void retreive(QList<Ressource*>& ressources, QList<QString*>& cartes);
};
