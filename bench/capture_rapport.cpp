// Capture de la fenêtre du rapport technique montrant un rapport déjà rendu (rapport.html), sans
// diagnostic ni réseau : elle sert à regarder la vue du rapport du programme Windows sous Wine.
//   capture_rapport <rapport.html> <capture.png> [largeur hauteur]
#include "dialogdiagtechnique.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTextCodec>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage : capture_rapport <rapport.html> <capture.png> [largeur hauteur]\n");
        return 2;
    }
    QFile rapport(arguments.at(1));
    if (!rapport.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s illisible\n", qPrintable(arguments.at(1)));
        return 1;
    }
    // Le rendu écrit rapport.html en ISO-8859-1.
    const QString html = QTextCodec::codecForName("ISO-8859-1")->toUnicode(rapport.readAll());
    DialogDiagTechnique dialogue;
    dialogue.afficheRapport(html, arguments.at(1));
    dialogue.resize(arguments.size() > 4 ? arguments.at(3).toInt() : 1100,
                    arguments.size() > 4 ? arguments.at(4).toInt() : 900);
    dialogue.show();
    QCoreApplication::processEvents();
    return dialogue.grab().save(arguments.at(2)) ? 0 : 1;
}
