#pragma once

#include <QDialog>
#include <QList>
#include <QScopedPointer>
#include <QSslError>
#include <QTimer>

class QAbstractButton;
class QFile;
class QNetworkReply;
class QShowEvent;
class UpdateManager;

namespace Ui {
class UpdateDialog;
}

// Téléchargement et lancement de l'installeur d'une nouvelle version : le paquet est écrit au fil de
// l'eau dans un répertoire neuf et privé de TEMP, sa signature vérifiée, puis Windows Installer est
// lancé détaché et le programme se termine (closeApplication). Le téléchargement s'arrête en échec
// quand rien n'arrive pendant [MAJ] delaiInactivite, quand il dure plus de [MAJ] dureeTelechargement
// ou quand le paquet dépasse [MAJ] tailleInstalleur.
class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(QWidget* parent, UpdateManager* updateManager);
    ~UpdateDialog() override;

    // Demande confirmation ; vrai quand l'utilisateur a répondu « Oui ».
    bool confirme();
    void downloadLastVersion();
    // Vrai pendant un téléchargement.
    bool telechargementEnCours() const { return m_reponse != nullptr; }

signals:
    void closeApplication();
    void downloadAbort();

public slots:
    void downloadInProgress(qint64 valeur, qint64 total);
    void httpReadyRead();
    void httpFinished();
    void cancelDownload();
    // Fermer la fenêtre pendant un téléchargement l'annule.
    void reject() override;

private slots:
    void sslErrors(QNetworkReply* reponse, const QList<QSslError>& erreurs);
    void on_annuler_clicked(QAbstractButton* bouton);

protected:
    void showEvent(QShowEvent* evenement) override;

private:
    // Assez haute pour les textes passés à la ligne de la page montrée, à la largeur de la fenêtre,
    // quelles que soient la police et la résolution.
    void ajusteHauteur();
    void abandonne();
    void lanceInstalleur(const QString& chemin);
    // Arrête le téléchargement en échec pour la raison dite (tracée).
    void arreteSurLimite(const QString& raison);
    void verifieTailleAnnoncee();

    QScopedPointer<Ui::UpdateDialog> m_ui;
    UpdateManager* m_updateManager;
    QFile* m_fichier = nullptr;
    QNetworkReply* m_reponse = nullptr;
    bool m_annule = false;
    bool m_erreurEcriture = false;
    QString m_limiteAtteinte;
    qint64 m_ecrits = 0;
    QTimer m_inactivite;
    QTimer m_duree;
};
