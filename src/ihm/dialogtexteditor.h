#pragma once

#include <QByteArray>
#include <QDialog>
#include <QScopedPointer>
#include <QString>

class QCloseEvent;

namespace Ui {
class DialogTextEditor;
}

// L'éditeur des fichiers de journal et de configuration ouverts depuis le mode avancé. À la
// fermeture, un texte modifié peut être enregistré : le texte chargé est d'abord copié dans un
// répertoire de sauvegarde horodaté ; pour "zerna.ini", le serveur du gestionnaire d'accès aux
// lecteurs est ensuite arrêté pour qu'il relise sa configuration.
class DialogTextEditor : public QDialog {
    Q_OBJECT
public:
    DialogTextEditor(const QString& chemin, QWidget* parent = nullptr);
    ~DialogTextEditor() override;

    QString chemin() const { return m_chemin; }
    bool modifie() const { return m_modifie; }
    QString texteCharge() const { return m_texteCharge; }

    // Forme du fichier lu, reprise à l'enregistrement et dans la sauvegarde.
    enum class FinsDeLigne { Natives, LF, CRLF };
    FinsDeLigne finsDeLigne() const { return m_finsDeLigne; }
    QByteArray encodage() const { return m_encodage; }

public slots:
    // Échap passe par la même question que la fermeture de la fenêtre.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_m_textEdit_textChanged();

private:
    void charge();
    // Pose la question et enregistre ; faux quand la fenêtre doit rester ouverte.
    bool fermetureAcceptee();
    void sauvegarde();
    bool enregistre(const QByteArray& octets);
    // Texte du document, fins de paragraphe en '\n', espaces insécables gardées.
    QString texteDocument() const;
    // Texte encodé comme le fichier lu ; `representable` faux quand l'encodage perdrait des caractères.
    QByteArray encode(const QString& texte, bool& representable) const;

    QScopedPointer<Ui::DialogTextEditor> m_ui;
    QString m_chemin;
    bool m_modifie = false;
    QString m_texteCharge;
    QByteArray m_encodage = "UTF-8";
    bool m_marqueUtf8 = false;
    FinsDeLigne m_finsDeLigne = FinsDeLigne::Natives;
};
