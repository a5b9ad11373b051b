#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QScopedPointer>
#include <QString>

class Configuration;
class DialogEnvoi;
class RapportTechnique;
class VueRapport;

namespace Ui {
class DialogDiagTechnique;
}

// La fenêtre du rapport technique : le rapport rendu en HTML, son enregistrement avec un numéro
// d'incident et un commentaire.
class DialogDiagTechnique : public QDialog {
    Q_OBJECT
public:
    // Sans configuration, l'adresse du support est lue dans veskor.ini au moment de l'envoi.
    explicit DialogDiagTechnique(QWidget* parent = nullptr, const Configuration* configuration = nullptr);
    ~DialogDiagTechnique() override;

    // Montre le texte HTML et garde le chemin de rapport.html.
    void afficheRapport(const QString& html, const QString& chemin);
    // Le rapport qu'"Envoyer" envoie au service d'assistance, et le résultat du test du réseau
    // (rapportjson::reseau) ; sans lui, "Envoyer" ne fait que donner l'adresse du support.
    void setRapportAEnvoyer(const RapportTechnique* rapport, const QJsonObject& reseau);
    // La fenêtre d'envoi ouverte, nulle sinon.
    DialogEnvoi* dialogEnvoi() const;

    // La vue du rapport (objet "RapportWebView").
    VueRapport* vueRapport() const;

    // Copie le rapport `source` dans `cible` en y insérant, après la première ligne qui contient
    // "<h1>", le numéro d'incident et le commentaire. Rend vide quand la copie est faite, sinon le
    // texte de l'erreur pour l'utilisateur.
    static QString copieRapport(const QString& source, const QString& cible, const QString& numeroIncident,
                                const QString& commentaire);

    static constexpr int LONGUEUR_MAX_COMMENTAIRE = 500;

private slots:
    void on_pushButtonEnvoyer_clicked();
    void on_pushButtonEnregistrer_clicked();
    void testTextEdit();

private:
    QScopedPointer<Ui::DialogDiagTechnique> m_ui;
    QString m_cheminRapport;
    const Configuration* m_configuration;
    QMetaObject::Connection m_connexionCommentaire;
    const RapportTechnique* m_rapport = nullptr;
    QJsonObject m_reseau;
    QPointer<DialogEnvoi> m_dialogEnvoi;
};
