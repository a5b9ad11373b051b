#pragma once

#include <QDialog>
#include <QScopedPointer>

class DiagnosticBuilder;
class MainDialog;
class UpdateManager;

namespace Ui {
class DiagnosticDialog;
}

// La fenêtre d'attente d'un diagnostic : elle lance le moteur une fois à l'écran, lance le test du
// réseau à la première annonce d'étapes, compte les étapes annoncées et faites, et signale la fin
// quand toutes sont faites. Une fenêtre par diagnostic.
class DiagnosticDialog : public QDialog {
    Q_OBJECT
public:
    // `parent` est la fenêtre principale.
    DiagnosticDialog(UpdateManager* updateManager, QWidget* parent, DiagnosticBuilder* builder);
    ~DiagnosticDialog() override;

    // Montre la fenêtre et demande le lancement du diagnostic.
    void generateDiagnostic();

    int nombreEtapes() const { return m_nombreEtapes; }
    int etapesFaites() const { return m_etapesFaites; }

signals:
    void diagnosticFinished();

public slots:
    void diagnosticInProgress();
    void addSequence(int value);
    // Échap ne ferme pas la fenêtre : le diagnostic ne peut pas être abandonné.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void tryStart();

    QScopedPointer<Ui::DiagnosticDialog> m_ui;
    bool m_demandeLancement = false;
    bool m_affiche = false;
    bool m_lance = false;
    int m_nombreEtapes = 0;
    int m_etapesFaites = 0;
    UpdateManager* m_updateManager;
    DiagnosticBuilder* m_builder;
};
