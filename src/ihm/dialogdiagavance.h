#pragma once

#include <QDialog>
#include <QScopedPointer>

class GeneralTab;
class Produit;
class QTabWidget;

namespace Ui {
class DialogDiagAvance;
}

// Le mode avancé : un onglet par logiciel présent sur le poste.
class DialogDiagAvance : public QDialog {
    Q_OBJECT
public:
    explicit DialogDiagAvance(QWidget* parent = nullptr);
    ~DialogDiagAvance() override;

    // Retire tous les onglets (avant de les refaire après un diagnostic).
    void videOnglets();
    // Ajoute l'onglet d'un produit ; l'onglet lit le produit une fois, à sa construction.
    void ajouteProduit(Produit* produit);
    QTabWidget* onglets() const;

    // Un code produit de Windows Installer : un GUID entre accolades, {8-4-4-4-12} chiffres hexadécimaux.
    static bool estCodeProduit(const QString& code);

private slots:
    void tableCellClicked(int ligne, int colonne);
    void tableFicIniCellClicked(int ligne, int colonne);
    void tableFicLogCellClicked(int ligne, int colonne);

private:
    // L'onglet dont une table a émis le clic ; à défaut, l'onglet courant.
    GeneralTab* ongletDuClic() const;
    void ouvreFichier(const QStringList& chemins, int ligne, const char* genre);
    void repare(const QString& productCode);

    QScopedPointer<Ui::DialogDiagAvance> m_ui;
};
