#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// Les sept bibliothèques dont la configuration de NKA déclare la version, dans l'ordre des
// composants 2 à 8 du produit.
enum ModuleNK : int {
    ModuleNKB = 0,
    ModuleNKCInterface,
    ModuleNKCBrisk,
    ModuleNKCOrla,
    ModuleNKCTavo,
    ModuleNKCK5,
    ModuleNKCPell,
    NombreModulesNK
};

// Ce que le tampon de configuration de NKA déclare.
struct ConfigurationNKA {
    QString versionNKA;                // groupe 60, champ 1
    QString versions[NombreModulesNK]; // groupe 64 de code pair, champ 3
    QString tables[NombreModulesNK];   // dernier groupe de code impair qui le suit, champ 3
    // Vrai quand la lecture s'est arrêtée sur un groupe incohérent : longueur qui dépasse le tampon
    // ou le groupe, plus de vingt champs.
    bool interrompue = false;
};

// Lit le tampon rendu par NKA_LireConfig. Suite de groupes : numéro sur 2 octets gros-boutiste,
// longueur, puis des champs (longueur suivie des octets). Une longueur tient en un octet sous 0x80 ;
// 0x80 + n annonce n octets de longueur gros-boutiste. Aucun octet hors de [donnees, donnees + taille)
// n'est lu, quoi que disent les longueurs.
ConfigurationNKA lisConfigurationNKA(const std::uint8_t* donnees, std::size_t taille);

// Codes de module des groupes 64 : version (pair) et table (impair) de chaque module.
QString codeVersionModule(ModuleNK module);
QString codeTableModule(ModuleNK module);
// Libellé du module dans la trace ("NKB :", "NKC interface :"...).
QString libelleModule(ModuleNK module);
