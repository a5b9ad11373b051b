// Périphériques de la classe Ports : énumération jusqu'à ERROR_NO_MORE_ITEMS, propriétés lues par
// la lecture à tampon croissant (éprouvée ici contre un faux SetupAPI), indices hors liste.
#include "cadre.h"
#include "outils.h"
#include "plateforme.h"
#include "tamponcroissant.h"

#include <functional>

#ifndef _WIN32
#include <unistd.h>
#endif

using plateforme::ERREUR_PLUS_D_ELEMENT;
using plateforme::ERREUR_TAMPON_INSUFFISANT;
using plateforme::PeripheriquesPorts;
using plateforme::ProprietePeripherique;

namespace {

// UTF-16LE vers ASCII, comme le fait le diagnostic des ports (octets imprimables seulement).
std::string imprimable(const std::vector<std::uint8_t>& o)
{
    std::string r;
    for (auto c : o) {
        if (c >= 0x20 && c <= 0x7E)
            r += static_cast<char>(c);
    }
    return r;
}

} // namespace

CAS(enumerationDesPortsPresents)
{
#ifndef _WIN32
    essai::RepertoireTemporaire r;
    VERIFIE(essai::creeRepertoire(r / "class/tty"));
    essai::Variable sysfs("VESKOR_SYSFS", r.chemin());
#endif
    PeripheriquesPorts ports;
    VERIFIE(ports.ouvre());
    unsigned n = 0;
    while (ports.existe(n)) {
        std::vector<std::uint8_t> service, nom;
        VERIFIE(ports.propriete(n, ProprietePeripherique::Service, service));
        COMPARE(ports.erreur(), 0ul);
        VERIFIE(!imprimable(service).empty());
        // Le nom convivial peut manquer ; quand il est lu, il n'est pas vide.
        if (ports.propriete(n, ProprietePeripherique::NomConvivial, nom))
            VERIFIE(!imprimable(nom).empty());
        VERIFIE(++n < 1000);
    }
    COMPARE(ports.erreur(), ERREUR_PLUS_D_ELEMENT);
    // Ni Wine ni une arborescence sysfs vide n'ont de port : une liste vide, fin normale.
    if (essai::sousWine() || n == 0)
        COMPARE(n, 0u);
    std::vector<std::uint8_t> o{1, 2};
    COMPARE(ports.propriete(n, ProprietePeripherique::Service, o), false);
    VERIFIE(o.empty());
    VERIFIE(ports.erreur() != 0);
}

#ifndef _WIN32
CAS(portSerieDeSysfs)
{
    // Un UART présent : service "Serial", nom convivial numéroté comme Wine (ttyS0 = COM1).
    essai::RepertoireTemporaire r;
    VERIFIE(essai::creeRepertoire(r / "devices/platform/serial8250/ttyS0"));
    VERIFIE(essai::creeRepertoire(r / "bus/platform"));
    VERIFIE(essai::creeRepertoire(r / "class/tty/ttyS0"));
    VERIFIE(symlink((r / "bus/platform").c_str(),
                    (r / "devices/platform/serial8250/ttyS0/subsystem").c_str()) == 0);
    VERIFIE(symlink((r / "devices/platform/serial8250/ttyS0").c_str(),
                    (r / "class/tty/ttyS0/device").c_str()) == 0);
    VERIFIE(essai::ecrit(r / "class/tty/ttyS0/type", std::string("4\n")));
    essai::Variable sysfs("VESKOR_SYSFS", r.chemin());
    PeripheriquesPorts ports;
    VERIFIE(ports.ouvre());
    VERIFIE(ports.existe(0));
    std::vector<std::uint8_t> service, nom;
    VERIFIE(ports.propriete(0, ProprietePeripherique::Service, service));
    VERIFIE(ports.propriete(0, ProprietePeripherique::NomConvivial, nom));
    COMPARE(imprimable(service), std::string("Serial"));
    VERIFIE(imprimable(nom).size() > 6);
    COMPARE(imprimable(nom).substr(imprimable(nom).size() - 6), std::string("(COM1)"));
    COMPARE(ports.existe(1), false);
    COMPARE(ports.erreur(), ERREUR_PLUS_D_ELEMENT);
}
#endif

CAS(ensembleNonOuvert)
{
    PeripheriquesPorts ports;
    COMPARE(ports.existe(0), false);
    VERIFIE(ports.erreur() != 0);
}

// Faux SetupDiGetDeviceRegistryPropertyW : la propriété demande `tailles[i]` octets au i-ème appel.
struct FauxSetupApi {
    std::vector<std::uint32_t> tailles;
    std::vector<unsigned long> erreurs; // erreur imposée au i-ème appel (0 : selon la taille)
    std::vector<std::uint8_t> donnees;
    std::vector<std::uint32_t> recus; // tailles de tampon reçues
    bool tamponNulAuPremierAppel = true;

    bool operator()(std::uint8_t* tampon, std::uint32_t taille, std::uint32_t& requise, unsigned long& erreur)
    {
        const std::size_t i = recus.size();
        recus.push_back(taille);
        if (i == 0 && tampon != nullptr)
            tamponNulAuPremierAppel = false;
        const std::uint32_t voulu = i < tailles.size() ? tailles[i] : tailles.back();
        requise = voulu;
        if (i < erreurs.size() && erreurs[i] != 0) {
            erreur = erreurs[i];
            return false;
        }
        if (taille < voulu) {
            erreur = ERREUR_TAMPON_INSUFFISANT;
            return false;
        }
        for (std::uint32_t k = 0; k < voulu && k < donnees.size(); ++k)
            tampon[k] = donnees[k];
        return true;
    }
};

CAS(lectureATamponCroissant)
{
    const std::vector<std::uint8_t> serial{'S', 0, 'e', 0, 'r', 0, 'i', 0, 'a', 0, 'l', 0, 0, 0};
    struct L {
        const char* nom;
        std::vector<std::uint32_t> tailles;
        std::vector<unsigned long> erreurs;
        bool lu;
        unsigned long erreur;
        std::size_t appels;
    };
    const std::vector<L> lignes{
        {"taille connue au premier appel", {14}, {}, true, 0, 2},
        {"propriété qui grandit entre deux appels", {8, 14}, {}, true, 0, 3},
        {"propriété absente", {0}, {13}, false, 13, 1},
        {"erreur au second appel", {14}, {0, 5}, false, 5, 2},
        {"taille demandée déraisonnable",
         {plateforme::PROPRIETE_TAILLE_MAX + 1},
         {},
         false,
         plateforme::ERREUR_DONNEES,
         1},
        {"tampon trop court sans taille plus grande",
         {14, 14},
         {0, ERREUR_TAMPON_INSUFFISANT},
         false,
         plateforme::ERREUR_DONNEES,
         2},
        {"taille qui grandit sans fin",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {},
         false,
         ERREUR_TAMPON_INSUFFISANT,
         8},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        FauxSetupApi faux{l.tailles, l.erreurs, serial, {}, true};
        std::vector<std::uint8_t> octets{9};
        unsigned long erreur = 77;
        COMPARE(plateforme::litTamponCroissant(std::ref(faux), octets, erreur), l.lu);
        COMPARE(erreur, l.erreur);
        COMPARE(faux.recus.size(), l.appels);
        VERIFIE(faux.tamponNulAuPremierAppel);
        COMPARE(faux.recus[0], 0u);
        if (l.lu) {
            COMPARE(octets.size(), std::size_t{14});
            COMPARE(imprimable(octets), std::string("Serial"));
        } else {
            VERIFIE(octets.empty());
        }
    }
}
