// veskor-sonde : les appels aux bibliothèques de la suite et au gestionnaire de cartes à puce,
// pour veskor et veskor-rapport, dans un processus à part. Le programme le lance et lui parle sur
// son entrée et sa sortie standard ; rien d'autre ne doit le lancer.
#include "composantcrypto.h"
#include "composantnk.h"
#include "composantzernaclient.h"
#include "composantzernainformation.h"
#include "pcsc.h"
#include "plateforme.h"
#include "sonde.h"

#include <cstdlib>

// Pas d'objet application : les vérifications n'en ont pas besoin, et la sonde démarre plus vite.
int main()
{
    plateforme::prepareProcessusSonde();
    const plateforme::CanauxSonde canaux = plateforme::metCanauxDeCote();
    if (canaux.entree < 0 || canaux.sortie < 0)
        return 2;
    QList<sonde::Verification> verifications;
    verifications << ComposantZernaClient::verificationsSonde()
                  << ComposantZernaInformation::verificationsSonde() << ComposantNK::verificationsSonde()
                  << ComposantCrypto::verificationsSonde() << verificationsSondePCSC();
    const int code = sonde::serveur(canaux.entree, canaux.sortie, verifications);
    // Tout est écrit sur le canal et chaque bibliothèque est déchargée : la fin du processus n'a
    // plus rien à ranger, et le programme continue pendant ce temps.
    std::_Exit(code);
}
