#include "application.h"
#include "maindialog.h"
#include "plateforme.h"
#include "sonde.h"
#include "trace.h"

int main(int argc, char* argv[])
{
    plateforme::fixeFuseauHoraire();
    // Le démarrage de la sonde recouvre celui du programme et de sa fenêtre.
    sonde::lanceEnAvance();
    // Un argument, quel qu'il soit, met la trace dans le répertoire courant.
    const bool traceDansRepertoireCourant = argc >= 2;
    trace::vide(traceDansRepertoireCourant);
    trace::installe(traceDansRepertoireCourant);
    trace::banniere();

    Application application(argc, argv);
    auto* fenetre = new MainDialog(application.diagnosticBuilder(), application.updateManager(),
                                   application.configuration());
    const int resultat = application.exec();
    delete fenetre;
    return resultat;
}
