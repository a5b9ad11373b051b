#pragma once

#include <QStringList>
#include <QWidget>

class Fichier;
class Produit;
class QGridLayout;
class QGroupBox;
class QLabel;
class QTableWidget;

// Un onglet du mode avancé : ce que le diagnostic a trouvé d'un logiciel (verdict, version,
// processus, composants, fichiers de journal et de configuration, installeurs). L'onglet lit le
// produit une seule fois, à sa construction, et n'en garde aucun pointeur.
class GeneralTab : public QWidget {
    Q_OBJECT
public:
    GeneralTab(const Produit& produit, QWidget* parent = nullptr);

    QTableWidget* tableInstalleurs() const { return m_tableInstalleurs; }
    QTableWidget* tableFicIni() const { return m_tableFicIni; }
    QTableWidget* tableFicLog() const { return m_tableFicLog; }

    // Code produit de chaque ligne des installeurs, vide quand l'installeur n'en a pas.
    const QStringList& productCodes() const { return m_productCodes; }
    // Chemin de chaque ligne des tables de fichiers, ou "FICHIER ABSENT".
    const QStringList& cheminsInis() const { return m_cheminsInis; }
    const QStringList& cheminsLogs() const { return m_cheminsLogs; }

    // Colonnes qui agissent au clic.
    static constexpr int COLONNE_REPARER = 2;
    static constexpr int COLONNE_FICHIER = 0;

    // "nom (actif n fois), nom (inactif)" ; "-" sans processus.
    static QString resumeProcessus(const Produit& produit);

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    QGridLayout* construitEntete(const Produit& produit);
    QGroupBox* construitComposants(const Produit& produit);
    QGroupBox* construitFichiers(const Produit& produit);
    QGroupBox* construitInstalleurs(const Produit& produit);
    QTableWidget* construitTableFichiers(const QList<Fichier*>& fichiers, bool inis, QStringList& chemins,
                                         const QString& nomObjet);

    QTableWidget* m_tableInstalleurs = nullptr;
    QTableWidget* m_tableFicIni = nullptr;
    QTableWidget* m_tableFicLog = nullptr;
    QStringList m_productCodes;
    QStringList m_cheminsInis;
    QStringList m_cheminsLogs;
};
