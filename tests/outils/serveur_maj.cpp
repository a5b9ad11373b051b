// Le serveur de mise à jour de remplacement, lancé seul (l'essai du paquet sous Wine) : sert chaque
// fichier d'un répertoire à son chemin relatif, sur 127.0.0.1 et un port libre, écrit son adresse de
// base dans un fichier (la valeur de [MAJ] url) et tourne jusqu'à être arrêté. Chaque requête reçue
// est écrite sur la sortie standard.
//   serveur-maj <répertoire servi> <fichier de l'adresse>
#include "miseajour.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage : serveur-maj <répertoire servi> <fichier de l'adresse>\n");
        return 3;
    }
    essaimaj::ServeurMaj serveur;
    if (!serveur.isListening()) {
        std::fprintf(stderr, "serveur-maj : écoute impossible : %s\n", qPrintable(serveur.errorString()));
        return 1;
    }
    serveur.sertRepertoire(arguments.at(1));
    QObject::connect(&serveur, &essaimaj::ServeurMaj::requeteRecue, [](const QString& cible) {
        std::printf("%s\n", cible.toUtf8().constData());
        std::fflush(stdout);
    });
    // L'adresse n'apparaît qu'une fois le serveur prêt : qui l'attend peut s'y connecter aussitôt.
    QSaveFile adresse(arguments.at(2));
    if (!adresse.open(QIODevice::WriteOnly) || adresse.write(serveur.url().toUtf8() + '\n') < 0 ||
        !adresse.commit()) {
        std::fprintf(stderr, "serveur-maj : %s ne peut pas être écrit\n", qPrintable(arguments.at(2)));
        return 1;
    }
    return app.exec();
}
