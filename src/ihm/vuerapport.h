#pragma once

#include <QTextBrowser>

// La vue du rapport technique (objet "RapportWebView") : le HTML du rapport, rendu par le moteur de
// texte riche de Qt, le même sous Windows et sous Linux. Elle ne charge rien d'autre que le rapport
// lui-même et les ressources compilées dans le programme (":/...") : ni réseau, ni fichier. Un lien
// vers une section du rapport (#ancre) y mène ; tout autre lien est refusé et tracé.
class VueRapport : public QTextBrowser {
    Q_OBJECT
public:
    explicit VueRapport(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& nom) override;

public slots:
    void setSource(const QUrl& nom) override;
};
