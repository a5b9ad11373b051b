#pragma once

#include "changements.h"
#include "premiermaillon.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Fichier;
class InfoSysteme;
class Lecteur;
class Navigateur;
class PortCOM;
class Produit;

// Le rapport technique : un document XML de tout ce qu'un diagnostic a trouvé, puis son rendu HTML.
class RapportTechnique {
public:
    RapportTechnique();

    // Repart d'un document neuf : la racine, ses dix conteneurs, le titre et la date.
    void initRapportTechnique();
    // Prend un document déjà fait (une copie masquée, pour l'envoi) et la date de son diagnostic.
    void chargeDocument(const QDomDocument& document, const QDateTime& date);

    void ajouteProduit(const Produit* produit);
    void ajouteNavigateur(const Navigateur* navigateur);
    void ajoutePortCom(const PortCOM* port);
    void ajouteLecteur(const Lecteur* lecteur);
    void ajouteCarte(const QString& carte);
    void ajouteInfoSysteme(const InfoSysteme* info);
    void ajouteSyntheses(const QStringList& syntheses);
    QDomElement creeListeFichiers(const QList<Fichier*>& fichiers, const QString& nomElement);

    // Écrit rapport.xml dans le répertoire des journaux, le transforme par rapportTechnique.xsl et
    // écrit le HTML à `cheminHtml`.
    void sauvegardeRapportTechnique(const QString& cheminHtml);
    // La même chose, avec rapport.xml écrit dans `repertoireXml`.
    void sauvegardeRapportTechnique(const QString& cheminHtml, const QDir& repertoireXml);

    // Une feuille de style de secours (une copie compilée dans le programme, ":/..."), prise quand
    // rapportTechnique.xsl ne peut pas être lu ; sans elle (par défaut), c'est une erreur 6.
    void setFeuilleDeSecours(const QString& chemin) { m_feuilleDeSecours = chemin; }
    QString feuilleDeSecours() const { return m_feuilleDeSecours; }
    // Après un rendu fait avec la feuille de secours : pourquoi rapportTechnique.xsl n'a pas servi
    // ("Problème d'accès au fichier ..."). Vide sinon.
    QString feuilleDeSecoursUtilisee() const { return m_secoursUtilise; }
    // Lit et compile d'avance la feuille de style que le prochain rendu prendrait, sans rien écrire
    // dans la trace : le rendu s'en sert tant que la feuille n'a pas changé entre-temps. Compiler
    // la feuille est la plus grande part du rendu ; ainsi faite pendant le diagnostic (depuis le fil
    // qui rendra le rapport, jamais celui du moteur), elle ne l'allonge plus.
    void prepareFeuille();

    const QDomDocument& document() const { return m_document; }
    // Le document sérialisé avec une indentation de 1.
    QString texteXml() const { return m_document.toString(1); }
    // Le texte de rapport.xml : celui de texteXml, les caractères hors du plan de base en une référence.
    QString texteRapportXml() const;
    // La date et l'heure du début du diagnostic (celles de dateDiagnostic).
    QDateTime dateHeure() const { return m_dateHeure; }

    // Ce qui a changé depuis le diagnostic précédent ; le rendu le passe à la feuille de style dans
    // son paramètre "changements" (un document), rapport.xml ne le contient pas.
    const Changements& changements() const { return m_changements; }
    void setChangements(const Changements& changements) { m_changements = changements; }
    // Le test du réseau, qui finit après le diagnostic : passé à la feuille dans son paramètre
    // "reseau" (un document). `miseAJour` : la phrase de la mise à jour disponible, vide sinon.
    void setReseau(const QString& resultat, const QString& miseAJour)
    {
        m_resultatReseau = resultat;
        m_miseAJour = miseAJour;
    }
    // Le premier maillon rompu de la chaîne de la carte, établi une fois le test du réseau connu ;
    // passé à la feuille dans son paramètre "premierMaillon" (un document).
    const PremierMaillon& premierMaillon() const { return m_premierMaillon; }
    void setPremierMaillon(const PremierMaillon& premierMaillon) { m_premierMaillon = premierMaillon; }
    QString cheminRapportHtml() const { return m_cheminHtml; }
    QString rapportHtml() const { return m_html; }
    int codeErreur() const { return m_codeErreur; }
    QString messageErreur() const { return m_messageErreur; }

    // Un texte sans caractère de contrôle ni caractère interdit en XML.
    static QString texteSur(const QString& texte);

    // La page HTML d'un rapport déjà écrit (le texte d'un rapport.xml, reçu d'un poste), par la feuille
    // `feuille`, avec ces changements et ce test du réseau : le rendu du poste, sans rien lire ni
    // écrire sur le disque. Vide quand le rapport ou la feuille ne se transforment pas.
    static QString pageDe(const QString& xml, const QString& feuille, const Changements& changements,
                          const QString& resultatReseau, const QString& miseAJour);

private:
    QDomElement enfant(QDomElement& parent, const QString& nom, const QString& texte);
    bool prendFeuilleDeSecours(const QString& echec, QString& feuille);
    void erreurFichier(const QString& message);

    QDomDocument m_document;
    QDomElement m_racine;
    QDomElement m_syntheses;
    QDomElement m_produits;
    QDomElement m_navigateurs;
    QDomElement m_portcoms;
    QDomElement m_infoSysteme;
    QDomElement m_titre;
    QDomElement m_dateDiagnostic;
    QDomElement m_lecteurs;
    QDomElement m_cartes;
    QDomElement m_reseauDiagnostic;
    QFile m_fichierHtml;
    QString m_cheminHtml;
    QString m_html;
    int m_codeErreur = 0;
    QString m_messageErreur;
    QString m_feuilleDeSecours;
    QString m_secoursUtilise;
    QDateTime m_dateHeure;
    Changements m_changements;
    QString m_resultatReseau;
    QString m_miseAJour;
    PremierMaillon m_premierMaillon;
    struct FeuillePreparee;
    std::shared_ptr<FeuillePreparee> m_feuillePreparee;
};
