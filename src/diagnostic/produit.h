#pragma once

#include <QDir>
#include <QList>
#include <QString>

class Composant;
class Fichier;
class Installation;
class Processus;
class Ressource;

// Un logiciel diagnostiqué : ses composants, fichiers, processus, installeurs et ressources, son
// état et ses deux textes.
class Produit {
public:
    // Codes d'état, tels que le rapport les écrit.
    static constexpr int CORRECT = 0;
    static constexpr int ANOMALIE = 1;
    static constexpr int ABSENT = 2;

    // La bibliothèque cryptographique : le moteur prend sa version dans son installeur, et les
    // fenêtres la résument en un produit détecté ou non.
    static constexpr char NOM_TESSARO[] = "Tessaro KPC";

    Produit(const QString& nom, const QString& description);
    virtual ~Produit();
    Produit(const Produit&) = delete;
    Produit& operator=(const Produit&) = delete;

    QString nom() const { return m_nom; }
    QString description() const { return m_description; }
    QString version() const { return m_version; }
    QString libelleLien1() const { return m_libelleLien1; }
    QString lien1() const { return m_lien1; }
    QString libelleLien2() const { return m_libelleLien2; }
    QString lien2() const { return m_lien2; }
    QString commentaire() const { return m_commentaire; }
    QString messageSynthese() const { return m_messageSynthese; }
    int etat() const { return m_etat; }

    QList<Composant*>& composants() { return m_composants; }
    QList<Fichier*>& fichiersInis() { return m_fichiersInis; }
    QList<Fichier*>& fichiersLogs() { return m_fichiersLogs; }
    QList<Processus*>& processus() { return m_processus; }
    QList<Installation*>& installations() { return m_installations; }
    QList<Ressource*>& ressources() { return m_ressources; }
    const QList<Composant*>& composants() const { return m_composants; }
    const QList<Fichier*>& fichiersInis() const { return m_fichiersInis; }
    const QList<Fichier*>& fichiersLogs() const { return m_fichiersLogs; }
    const QList<Processus*>& processus() const { return m_processus; }
    const QList<Installation*>& installations() const { return m_installations; }
    const QList<Ressource*>& ressources() const { return m_ressources; }

    QDir repertoireSysteme() const { return m_repertoireSysteme; }
    QDir repertoireInstallation() const { return m_repertoireInstallation; }
    QDir repertoireConfiguration() const { return m_repertoireConfiguration; }

    void setVersion(const QString& version) { m_version = version; }
    void ajouteComposant(Composant* c) { m_composants.append(c); }
    void ajouteFichierIni(Fichier* f) { m_fichiersInis.append(f); }
    void ajouteFichierLog(Fichier* f) { m_fichiersLogs.append(f); }
    void ajouteProcessus(Processus* p) { m_processus.append(p); }
    void ajouteInstallation(Installation* i) { m_installations.append(i); }

    // Vide les six listes en détruisant leurs éléments.
    void vide();
    // État déduit des composants : absent quand tous manquent, incorrect dès qu'un est en défaut.
    int evalueEtat();

    // Textes communs des verdicts.
    static QString commentaireAbsent();
    static QString commentaireIncorrect();
    QString syntheseAbsent() const;
    QString syntheseIncorrect() const;

protected:
    void marqueAbsent();
    void marqueIncorrect();

    QString m_nom;
    QString m_description;
    QList<Composant*> m_composants;
    QList<Fichier*> m_fichiersInis;
    QList<Fichier*> m_fichiersLogs;
    QList<Processus*> m_processus;
    QList<Installation*> m_installations;
    QDir m_repertoireSysteme;
    QDir m_repertoireInstallation;
    QDir m_repertoireConfiguration;
    QString m_version;
    QString m_libelleLien1;
    QString m_lien1;
    QString m_libelleLien2;
    QString m_lien2;
    QList<Ressource*> m_ressources;
    QString m_commentaire;
    QString m_messageSynthese;
    int m_etat = 0;
};

// Fragment HTML d'un paragraphe portant un seul lien dont la cible et le texte sont la même adresse,
// tel que l'éditeur de texte riche de Qt l'écrit.
QString fragmentLien(const QString& adresse);
