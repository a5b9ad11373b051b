#pragma once

#include <QDialog>
#include <QScopedPointer>
#include <QString>

namespace Ui {
class DialogDiagTechnique;
}

// La fenêtre du rapport technique : le rapport rendu en HTML, son enregistrement avec un numéro
// d'incident et un commentaire.
class DialogDiagTechnique : public QDialog {
    Q_OBJECT
public:
    explicit DialogDiagTechnique(QWidget* parent = nullptr);
    ~DialogDiagTechnique() override;

    // Montre le texte HTML et garde le chemin de rapport.html.
    void afficheRapport(const QString& html, const QString& chemin);

private slots:
    void on_pushButtonEnvoyer_clicked();
    void on_pushButtonEnregistrer_clicked();
    void testTextEdit();

private:
    QScopedPointer<Ui::DialogDiagTechnique> m_ui;
    QString m_cheminRapport;
};
