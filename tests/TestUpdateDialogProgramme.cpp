// Programme réduit à la mise à jour, lancé par TestUpdateDialog : test du réseau, puis téléchargement
// et lancement de l'installeur par la fenêtre de mise à jour, dont closeApplication() termine le
// programme comme dans Veskor. Premier argument : où enregistrer l'image de la fenêtre.
// Codes de sortie : 0 le programme s'est terminé par closeApplication(), 3 pas de mise à jour
// disponible, 4 la fenêtre s'est fermée sans lancer l'installeur.
#include "configuration.h"
#include "updatedialog.h"
#include "updatemanager.h"

#include <QApplication>
#include <QEvent>
#include <QPixmap>

namespace {

// Après la fermeture de la fenêtre, un échec n'émet rien : le programme le constate ici.
class FinSansInstalleur : public QObject {
public:
    FinSansInstalleur(const bool& installeurLance) : m_installeurLance(installeurLance) {}
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() == QEvent::Hide) {
            QMetaObject::invokeMethod(
                qApp,
                [this] {
                    if (!m_installeurLance)
                        QCoreApplication::exit(4);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(objet, evenement);
    }

private:
    const bool& m_installeurLance;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString image = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Configuration configuration;
    UpdateManager reseau(nullptr, &configuration);
    UpdateDialog dialogue(nullptr, &reseau);
    bool installeurLance = false;
    QObject::connect(&dialogue, &UpdateDialog::closeApplication, &application,
                     [&installeurLance] { installeurLance = true; });
    QObject::connect(&dialogue, &UpdateDialog::closeApplication, &application, &QCoreApplication::quit);
    FinSansInstalleur surveillance(installeurLance);
    QObject::connect(&reseau, &UpdateManager::httpFinish, &application, [&](int code) {
        if (code != 0 || !reseau.majDisponible()) {
            QCoreApplication::exit(3);
            return;
        }
        dialogue.downloadLastVersion();
        if (!image.isEmpty())
            dialogue.grab().save(image);
        dialogue.installEventFilter(&surveillance);
    });
    reseau.diagnosticReseau();
    return application.exec();
}
