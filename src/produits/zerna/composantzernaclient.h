#pragma once

#include "appelszerna.h"
#include "composant.h"
#include "sonde.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>

class Ressource;

namespace plateforme {
class Bibliotheque;
}

// La bibliothèque cliente du gestionnaire d'accès aux lecteurs (zerclw32.dll) : versions des
// parties du gestionnaire, état des lecteurs série.
class ComposantZernaClient : public Composant {
public:
    ComposantZernaClient(const QString& nom, const QString& fichier, const QDir& repertoire);
    // Dans veskor-sonde : l'état vient du programme, qui a déjà tracé la construction.
    ComposantZernaClient();
    ~ComposantZernaClient() override;
    ComposantZernaClient(const ComposantZernaClient&) = delete;
    ComposantZernaClient& operator=(const ComposantZernaClient&) = delete;

    // Vérifie le fichier puis lit la table des versions ; rend l'état du composant. Les trois
    // vérifications qui appellent la bibliothèque passent par veskor-sonde quand une session est
    // ouverte ; les variantes « Ici » les font dans ce processus (c'est ce que la sonde exécute).
    int lireVersions();
    int lireVersionsIci();

    QString versionGlobale() const { return m_versionGlobale; }
    QString versionProtocoleLKP() const { return m_versionProtocoleLKP; }
    QString versionProtocolePCSC() const { return m_versionProtocolePCSC; }
    QString versionServeur() const { return m_versionServeur; }
    QString versionClient() const { return m_versionClient; }
    QString versionInformation() const { return m_versionInformation; }

    // Demande son état au lecteur de chaque ressource éligible ; rend l'état du composant.
    int etatLecteurs(QList<Ressource*>& ressources);
    int etatLecteursIci(QList<Ressource*>& ressources);
    // Une session complète avec le lecteur de la ressource : 0, un statut de la bibliothèque, ou
    // RESULTAT_REPONSE_INVALIDE. Sans les points d'entrée de session, le composant passe à l'état 2
    // et le résultat est STATUT_FIN_PARCOURS : aucune autre ressource ne pourrait être interrogée.
    quint16 lireEtatLecteurLAD(Ressource* ressource);
    // Décharge la bibliothèque ; la prochaine recherche d'un point d'entrée la recharge.
    void dechargeLibrairie();
    void dechargeLibrairieIci();

    void ecritEtat(QDataStream& flux) const override;
    void litEtat(QDataStream& flux) override;

    // Ce que veskor-sonde exécute pour ce composant.
    static QList<sonde::Verification> verificationsSonde();

    // Attente entre deux réponses « occupé » de DebutExclusivite (1000 ms) ; les tests la raccourcissent.
    static void setAttenteOccupe(int millisecondes);
    static int attenteOccupe();
    // Toutes les attentes des lecteurs occupés, sur toutes les ressources du composant (un
    // diagnostic), ne dépassent pas ce total : une fois épuisé, une réponse « occupé » n'est plus
    // attendue et la session est abandonnée avec le statut occupé.
    void setAttenteOccupeTotaleMs(int millisecondes) { m_resteAttenteOccupe = qMax(0, millisecondes); }
    static constexpr int ATTENTE_OCCUPE_TOTALE_MS = 30000;

private:
    void* resous(const char* nom);
    // Résout les cinq points d'entrée de session ; au premier absent, état 2 et son commentaire.
    bool resousPointsSession();

    std::unique_ptr<plateforme::Bibliotheque> m_librairie;
    QString m_versionGlobale;
    QString m_versionProtocoleLKP;
    QString m_versionProtocolePCSC;
    QString m_versionServeur;
    QString m_versionClient;
    QString m_versionInformation;
    zerna::FonctionLireVersion m_lireVersion = nullptr;
    zerna::FonctionOuvrirSession m_ouvrirSession = nullptr;
    zerna::FonctionDebutExclusivite m_debutExclusivite = nullptr;
    zerna::FonctionEchange m_echange = nullptr;
    zerna::FonctionFinExclusivite m_finExclusivite = nullptr;
    zerna::FonctionFermerSession m_fermerSession = nullptr;

    int m_resteAttenteOccupe = ATTENTE_OCCUPE_TOTALE_MS;

    static std::atomic<int> s_attenteOccupe;
};
