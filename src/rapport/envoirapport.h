// Le rapport tel qu'il part vers le service d'assistance : la copie masquée du rapport et de son
// résumé, le ticket et le commentaire, dans le corps JSON que le service reçoit
//
//   {"id", "poste", "ticket", "commentaire", "version", "rapport", "resume"}
//
// et son aperçu, rendu comme l'assistance le lira.
#pragma once

#include "masquage.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

class RapportTechnique;

namespace envoirapport {

struct Demande {
    QString ticket;
    QString commentaire;
    bool joindreJournaux = true;
    QJsonObject reseau; // le test du réseau, comme veskor-rapport --json l'écrit (rapportjson::reseau)
};

struct Colis {
    // L'identifiant de l'envoi : un UUID tiré de tout ce qui est envoyé, si bien qu'un même rapport
    // renvoyé (une réponse perdue, un nouvel essai) porte le même et n'est jamais gardé deux fois.
    QString id;
    QString poste; // l'identifiant de la machine
    QByteArray corps; // le JSON, compact, en UTF-8
    masquage::Bilan bilan;
    // Le rapport masqué, pour son aperçu.
    std::shared_ptr<RapportTechnique> rapport;
};

// Le ticket et le commentaire tels qu'ils partent : le ticket sur une ligne, sans caractère de
// contrôle ; le commentaire sans caractère de contrôle autre que les fins de ligne.
QString ticketPropre(const QString& ticket);
QString commentairePropre(const QString& commentaire);
inline constexpr int LONGUEUR_MAX_TICKET = 100;
// Ce qu'une personne écrit en commentaire, dans la fenêtre d'envoi comme sur la ligne de commande.
inline constexpr int LONGUEUR_MAX_COMMENTAIRE = 500;

Colis prepare(const RapportTechnique& rapport, const Demande& demande, const masquage::Masque& masque);

// Le rapport masqué rendu par la feuille de style du programme, chaque marque mise en évidence ; ""
// et `erreur` quand le rendu échoue.
QString apercu(const Colis& colis, QString& erreur);

} // namespace envoirapport
