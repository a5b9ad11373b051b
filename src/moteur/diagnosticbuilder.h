#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace sonde {
class Session;
}

class Configuration;
class InfoSysteme;
class Lecteur;
class Navigateur;
class PortCOM;
class Produit;
class RapportTechnique;
class Ressource;

// Le moteur du diagnostic : un fil qui, à chaque lancement, diagnostique les logiciels et le poste,
// réunit la synthèse et remplit le rapport technique, en annonçant ses douze étapes.
class DiagnosticBuilder : public QThread {
    Q_OBJECT
public:
    explicit DiagnosticBuilder(QObject* parent = nullptr, const Configuration* configuration = nullptr);
    ~DiagnosticBuilder() override;

    // À lire seulement quand le diagnostic est terminé.
    QList<Produit*>& produits() { return m_produits; }
    QList<Produit*>& produitsMRQ() { return m_produitsMRQ; }
    QList<Navigateur*>& navigateurs() { return m_navigateurs; }
    QList<PortCOM*>& portsCOM() { return m_portsCOM; }
    QList<Lecteur*>& lecteurs() { return m_lecteurs; }
    QList<QString*>& cartes() { return m_cartes; }
    InfoSysteme* infoSysteme() const { return m_infoSysteme; }
    RapportTechnique* rapport() const { return m_rapport; }
    QStringList syntheses() const { return m_syntheses; }

    // Ce qu'une sonde du poste a rendu, et la phrase qu'elle a laissée dans la synthèse (vide sans).
    struct ResultatSonde {
        int code = 0;
        QString synthese;
    };
    struct ResultatsSondes {
        ResultatSonde ports;
        ResultatSonde lecteursSerie;
        ResultatSonde lecteursPCSC;
        ResultatSonde navigateurs;
    };
    const ResultatsSondes& resultatsSondes() const { return m_resultatsSondes; }

    // Rend le rapport en HTML dans le répertoire des journaux : "" ou le message d'erreur.
    QString sauvegardeRapportTechnique();
    // Distribue aux produits les enregistrements de Windows Installer trouvés.
    void rechercheInstalleurs();

    // Les bibliothèques de la suite sont appelées dans veskor-sonde, celui d'à côté du programme
    // sauf s'il est donné ici ; sans lui, dans le processus même.
    void setProgrammeSonde(const QString& programme) { m_programmeSonde = programme; }
    // Attente maximale d'une vérification dans la sonde.
    void setLimiteSonde(int millisecondes) { m_limiteSondeMs = millisecondes; }
    static constexpr int LIMITE_SONDE_DEFAUT_MS = 10 * 1000;
    // Ligne de synthèse d'un registre qui n'a pas pu être lu.
    static const char TEXTE_REGISTRE_ILLISIBLE[];

signals:
    void diagnosticInProgress();
    void addSequence(int nombre);
    void diagnosticDone();

protected:
    void run() override;

private:
    struct Logiciels;

    std::unique_ptr<sonde::Session> ouvreSonde() const;
    void videResultats();
    void creeLogiciels(Logiciels& logiciels) const;
    void diagnostiqueLogiciels(Logiciels& logiciels);
    void diagnostiqueLecteurs(QList<Ressource*>& ressources);
    void retireAnomalieLecteursSerie();
    void diagnostiqueCartes(QList<Ressource*>& ressources);
    void prendLogiciels(Logiciels& logiciels);
    void remplitRapport();
    void compareAuPrecedent();

    const Configuration* m_configuration;
    QList<Produit*> m_produits;
    QList<Produit*> m_produitsMRQ;
    QList<Navigateur*> m_navigateurs;
    InfoSysteme* m_infoSysteme = nullptr;
    QList<PortCOM*> m_portsCOM;
    QList<Lecteur*> m_lecteurs;
    QStringList m_syntheses;
    QList<QString*> m_cartes;
    ResultatsSondes m_resultatsSondes;
    RapportTechnique* m_rapport;
    QString m_programmeSonde;
    // 0 : la limite de veskor.ini, ou LIMITE_SONDE_DEFAUT_MS sans configuration.
    int m_limiteSondeMs = 0;
};
