#pragma once

#include <QDialog>
#include <QList>
#include <QScopedPointer>
#include <QString>
#include <QUrl>

class Configuration;
class DiagnosticBuilder;
class DiagnosticDialog;
class DialogDiagAvance;
class DialogDiagTechnique;
class QCustomTreeView;
class QKeyEvent;
class QLabel;
class QStandardItem;
class QStandardItemModel;
class UpdateDialog;
class UpdateManager;

namespace Ui {
class MainDialog;
}

// La fenêtre principale : synthèse verte ou rouge, arbre des détails, boutons du mode avancé et du
// rapport technique, menu "Veskor". Elle lance un diagnostic dès sa construction et reste cachée
// tant qu'un diagnostic est en cours.
class MainDialog : public QDialog {
    Q_OBJECT
public:
    // Le moteur, le gestionnaire de mise à jour et la configuration de l'application.
    MainDialog(DiagnosticBuilder* builder, UpdateManager* updateManager, const Configuration* configuration,
               QWidget* parent = nullptr);
    ~MainDialog() override;

    // La fenêtre d'attente du diagnostic en cours, nulle au repos.
    DiagnosticDialog* diagnosticDialog() const { return m_diagnosticDialog; }
    QStandardItemModel* modele() const { return m_model; }

signals:
    void diagnosticInProgress();

public slots:
    void generateDiagnostic();
    void openUrl(const QUrl& url);
    void updateSoftware();
    void generateArbre();
    void afficheRapportTechnique();
    void afficheModeAvance();
    void ajouteSyntheseReseau(int code);
    void about();
    QList<QStandardItem*> prepareRowProduit(const QString& first, const QString& second, int third,
                                            const QString& fourth);
    QList<QStandardItem*> prepareRow(const QString& first, const QString& second, const QString& third,
                                     const QString& fourth);
    QList<QStandardItem*> prepareRowInfo(const QString& first, const QString& second);
    void endDiagnostic();

protected:
    void keyPressEvent(QKeyEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    // La chaîne de Tab suit l'écran, lignes de la synthèse comprises.
    void ordreDeTabulation();
    // Les colonnes de l'arbre gardent leur largeur de départ tant qu'elle suffit, et s'élargissent
    // quand un nom (logiciel, lecteur, port) ou un en-tête le demande, quelles que soient la police
    // et la résolution.
    void ajusteColonnes();
    // "Description" prend la place qui reste, sans jamais descendre sous la largeur de ses textes :
    // un texte plus long fait défiler l'arbre au lieu d'être coupé.
    void etireDescription();
    QList<QList<QStandardItem*>> lignesLogiciels();
    QList<QList<QStandardItem*>> lignesMateriel();
    QList<QList<QStandardItem*>> lignesInformations();
    void razSyntheseDiagnostic();
    void ajouteMessageSynthese(const QString& message);
    // Ajoute une ligne de synthèse dont le texte est déjà du HTML (lien du programme lui-même).
    void ajouteLigneSynthese(const QString& html, const QString& trace, bool horsLimite = false);
    void ajouteLigneChangements();
    void afficheChangements();
    // Sous la boîte de synthèse : par où commencer (le premier maillon rompu de la chaîne de la
    // carte et son action), et combien d'anomalies la boîte ne montre pas.
    void construitParOuCommencer();
    void afficheParOuCommencer();

    DiagnosticBuilder* m_builder;
    UpdateManager* m_updateManager;
    QScopedPointer<Ui::MainDialog> m_ui;
    DiagnosticDialog* m_diagnosticDialog = nullptr;
    UpdateDialog* m_updateDialog = nullptr;
    DialogDiagAvance* m_dialogDiagAvance = nullptr;
    DialogDiagTechnique* m_dialogDiagTechnique = nullptr;
    QCustomTreeView* m_treeView = nullptr;
    QStandardItemModel* m_model = nullptr;
    int m_nombreLignesMax = 0;
    int m_nombreLignes = 0;
    int m_defautLogiciel = 0;
    int m_defautMateriel = 0;
    int m_resultatReseauPris = 0;
    // Le code du test du réseau de ce diagnostic, -1 tant qu'il n'est pas connu.
    int m_codeReseau = -1;
    // Les messages que la boîte de synthèse n'a pas pu montrer.
    int m_messagesMasques = 0;
    QWidget* m_parOuCommencer = nullptr;
    QLabel* m_lignePremierMaillon = nullptr;
    QLabel* m_ligneAutresAnomalies = nullptr;
    int m_largeurDescription = 0;
};
