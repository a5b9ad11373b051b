#pragma once

#include "boiteenvoi.h"
#include "envoirapport.h"
#include "expediteur.h"

#include <QDialog>
#include <QJsonObject>
#include <QScopedPointer>
#include <QString>

class Configuration;
class RapportTechnique;

namespace Ui {
class DialogEnvoi;
}

// L'envoi du rapport au service d'assistance : le ticket et le commentaire, l'aperçu de ce qui part
// du poste (le rapport rendu après masquage, les endroits masqués mis en évidence), les extraits des
// journaux joints ou non, les rapports restés en attente, la progression, puis le reçu ou la raison
// de l'échec (le rapport reste alors dans la boîte d'envoi).
class DialogEnvoi : public QDialog {
    Q_OBJECT
public:
    DialogEnvoi(const Configuration* configuration, const RapportTechnique* rapport, const QJsonObject& reseau,
                const QString& ticket, const QString& commentaire, QWidget* parent = nullptr);
    ~DialogEnvoi() override;

    QString ticket() const;
    QString commentaire() const;
    // Le dernier résultat de l'envoi de ce rapport (vide avant l'envoi).
    const ResultatEnvoi& resultatEnvoi() const { return m_resultat; }
    bool envoiEnCours() const;

signals:
    // Tous les envois lancés par "Envoyer" sont finis.
    void envoisFinis();

protected:
    void reject() override;

private slots:
    void on_pushButtonEnvoyer_clicked();
    void on_pushButtonFermer_clicked();

private:
    void prepareApercu();
    void afficheEnAttente();
    void resultat(const BoiteEnvoi::Envoi& envoi, const ResultatEnvoi& r);
    void fini();
    void saisieActive(bool active);

    QScopedPointer<Ui::DialogEnvoi> m_ui;
    const Configuration* m_configuration;
    const RapportTechnique* m_rapport;
    QJsonObject m_reseau;
    masquage::Masque m_masque;
    BoiteEnvoi m_boite;
    Expediteur m_expediteur;
    QString m_idCourant;
    ResultatEnvoi m_resultat;
    QStringList m_autres; // les résultats des rapports en attente envoyés avec lui
    bool m_enCours = false;
};
