// Temps du rendu HTML du rapport du poste courant (celui que désignent les variables
// d'environnement) : un diagnostic, puis `fois` rendus ; écrit la médiane en millisecondes.
//   mesure_rendu [fois]
#include "chemins.h"
#include "configuration.h"
#include "diagnosticbuilder.h"
#include "rapporttechnique.h"
#include "trace.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    trace::installe(false);
    QCoreApplication application(argc, argv);
    const int fois = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    moteur.start();
    moteur.wait();
    RapportTechnique* rapport = moteur.rapport();
    const QString html = repertoireTemp().absoluteFilePath(QStringLiteral("mesure-rendu.html"));
    std::vector<double> durees;
    for (int i = 0; i < fois; ++i) {
        QElapsedTimer chrono;
        chrono.start();
        rapport->sauvegardeRapportTechnique(html, repertoireTemp());
        durees.push_back(static_cast<double>(chrono.nsecsElapsed()) / 1e6);
        if (rapport->codeErreur() != 0) {
            std::fprintf(stderr, "%s\n", rapport->messageErreur().toUtf8().constData());
            return 1;
        }
    }
    std::sort(durees.begin(), durees.end());
    std::printf("%.1f %d\n", durees[durees.size() / 2], static_cast<int>(rapport->texteXml().size()));
    return 0;
}
