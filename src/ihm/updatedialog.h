#pragma once

#include <QDialog>
#include <QList>
#include <QScopedPointer>
#include <QSslError>

class QAbstractButton;
class QFile;
class QNetworkReply;
class UpdateManager;

namespace Ui {
class UpdateDialog;
}

// Téléchargement et lancement de l'installeur d'une nouvelle version.
class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(QWidget* parent, UpdateManager* updateManager);
    ~UpdateDialog() override;

    // Demande confirmation ; vrai quand l'utilisateur a répondu « Oui ».
    bool confirme();
    void downloadLastVersion();

signals:
    void closeApplication();
    void downloadAbort();

public slots:
    void downloadInProgress(qint64 valeur, qint64 total);
    void httpReadyRead();
    void httpFinished();
    void cancelDownload();

private slots:
    void sslErrors(QNetworkReply* reponse, const QList<QSslError>& erreurs);
    void on_annuler_clicked(QAbstractButton* bouton);

private:
    QScopedPointer<Ui::UpdateDialog> m_ui;
    UpdateManager* m_updateManager;
    QFile* m_fichier = nullptr;
    QNetworkReply* m_reponse = nullptr;
    bool m_annule = false;
};
