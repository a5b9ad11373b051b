// Temps entre le lancement du programme et la fenêtre principale montrée avec ses résultats.
//   mesure_fenetre [capture.png]
// Le script de mesure passe l'heure de lancement (ms depuis l'époque) dans VESKOR_DEBUT_MS ; le
// programme écrit la durée en millisecondes sur sa sortie, puis se termine.
#include "application.h"
#include "maindialog.h"
#include "trace.h"

#include <QDateTime>
#include <QEvent>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

class Guetteur : public QObject {
public:
    Guetteur(qint64 debut, QString capture) : m_debut(debut), m_capture(std::move(capture)) {}

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() == QEvent::Show && !m_vu) {
            m_vu = true;
            const qint64 duree = QDateTime::currentMSecsSinceEpoch() - m_debut;
            std::printf("%lld\n", static_cast<long long>(duree));
            std::fflush(stdout);
            auto* fenetre = static_cast<QWidget*>(objet);
            QTimer::singleShot(m_capture.isEmpty() ? 0 : 500, fenetre, [fenetre, this] {
                if (!m_capture.isEmpty())
                    fenetre->grab().save(m_capture);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    qint64 m_debut;
    QString m_capture;
    bool m_vu = false;
};

} // namespace

int main(int argc, char* argv[])
{
    const qint64 debut = qEnvironmentVariableIsSet("VESKOR_DEBUT_MS")
                             ? qEnvironmentVariable("VESKOR_DEBUT_MS").toLongLong()
                             : QDateTime::currentMSecsSinceEpoch();
    trace::vide(false);
    trace::installe(false);
    trace::banniere();
    Application application(argc, argv);
    const QString capture = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Guetteur guetteur(debut, capture);
    auto* fenetre = new MainDialog(application.diagnosticBuilder(), application.updateManager(),
                                   application.configuration());
    fenetre->installEventFilter(&guetteur);
    const int r = application.exec();
    delete fenetre;
    return r;
}
