// Temps d'apparition de la fenêtre du rapport technique : du moment où la fenêtre principale la
// crée jusqu'au rapport peint à l'écran (hors écran), pour le rapport du poste courant (celui que
// désignent les variables d'environnement). Le diagnostic et le rendu HTML ne sont pas comptés.
// Une mesure par processus, la première : c'est celle que voit l'utilisateur.
//   mesure_fenetre_rapport [capture.png]
// Écrit la durée en millisecondes.
#include "configuration.h"
#include "diagnosticbuilder.h"
#include "dialogdiagtechnique.h"
#include "rapporttechnique.h"
#include "trace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QThread>

#include <cstdio>

namespace {

// La synthèse du rapport est peinte en rouge (anomalies) ou en vert (aucune).
bool synthesePeinte(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* ligne = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = ligne[x] & 0xFFFFFF;
            if (c == (qRgb(235, 31, 31) & 0xFFFFFF) || c == (qRgb(122, 181, 29) & 0xFFFFFF))
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    trace::installe(false);
    QApplication application(argc, argv);
    Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    moteur.start();
    moteur.wait();
    if (!moteur.sauvegardeRapportTechnique().isEmpty())
        return 1;
    const RapportTechnique* rapport = moteur.rapport();

    QElapsedTimer chrono;
    chrono.start();
    DialogDiagTechnique dialogue(nullptr, &configuration);
    dialogue.afficheRapport(rapport->rapportHtml(), rapport->cheminRapportHtml());
    dialogue.resize(1100, 900);
    dialogue.show();
    while (!synthesePeinte(dialogue.grab().toImage())) {
        if (chrono.elapsed() > 60000)
            return 2;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    std::printf("%lld\n", static_cast<long long>(chrono.elapsed()));
    std::fflush(stdout);
    if (argc > 1)
        dialogue.grab().save(QString::fromLocal8Bit(argv[1]));
    return 0;
}
