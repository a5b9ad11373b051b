// PC/SC contre un remplaçant scripté du gestionnaire de ressources : winscard.dll (fonctions A)
// posée à côté du test sous Windows, une bibliothèque partagée nommée par VESKOR_PCSC ailleurs.
#include "cadre.h"
#include "outils.h"
#include "plateforme.h"

using plateforme::CartesPCSC;

namespace {

constexpr std::uint32_t AUCUN_LECTEUR = 0x8010002Eu;
constexpr std::uint32_t SERVICE_ARRETE = 0x8010001Du;
constexpr std::uint32_t LECTEUR_INDISPONIBLE = 0x80100017u;
constexpr std::uint32_t LECTEUR_INCONNU = 0x80100009u;

// Le script du remplaçant et la bibliothèque à charger, pour la durée d'un cas.
class Remplacant {
public:
    explicit Remplacant(const std::string& script)
        : script_("VESKOR_WINSCARD_SCRIPT", r_ / "winscard.txt")
#ifndef _WIN32
          ,
          bibliotheque_("VESKOR_PCSC",
                        essai::joint(plateforme::repertoireApplication(), "winscard_simule.so"))
#endif
    {
        essai::ecrit(r_ / "winscard.txt", script);
    }
    void reecrit(const std::string& script) const
    {
        essai::ecrit(r_ / "winscard.txt", script);
    }

private:
    essai::RepertoireTemporaire r_;
    essai::Variable script_;
#ifndef _WIN32
    essai::Variable bibliotheque_;
#endif
};

const std::string DEUX_LECTEURS = "lecteur 0 00050022 3B951381018073FF01000B Lecteur KPC 00 00\n"
                                  "lecteur 0 12 - Lecteur vide 01\n";

std::vector<std::string> noms(const std::vector<char>& tampon, std::uint32_t longueur)
{
    std::vector<std::string> r;
    std::size_t i = 0;
    while (i < longueur && i < tampon.size() && tampon[i] != '\0') {
        const std::string n(tampon.data() + i);
        r.push_back(n);
        i += n.size() + 1;
    }
    return r;
}

} // namespace

CAS(bibliothequeChargeeParSonNom)
{
#ifdef _WIN32
    COMPARE(CartesPCSC::nomBibliotheque(), std::string("winscard.dll"));
#endif
    Remplacant r(DEUX_LECTEURS);
    CartesPCSC pcsc;
    COMPARE(pcsc.charge(), 0);
    pcsc.decharge();
    // Déchargée, chaque fonction répond « service arrêté » sans rien appeler.
    std::uint64_t contexte = 7;
    COMPARE(pcsc.etablitContexte(contexte), SERVICE_ARRETE);
    std::uint32_t longueur = 0;
    COMPARE(pcsc.listeLecteurs(0, nullptr, longueur), SERVICE_ARRETE);
}

CAS(listeDesLecteursEtEtatDesCartes)
{
    Remplacant r(DEUX_LECTEURS);
    CartesPCSC pcsc;
    VERIFIE(pcsc.charge() == 0);
    std::uint64_t contexte = 0;
    COMPARE(pcsc.etablitContexte(contexte), 0u);
    VERIFIE(contexte != 0);
    std::uint32_t longueur = 0;
    COMPARE(pcsc.listeLecteurs(contexte, nullptr, longueur), 0u);
    const std::uint32_t attendue = sizeof "Lecteur KPC 00 00" + sizeof "Lecteur vide 01" + 1;
    COMPARE(longueur, attendue);
    std::vector<char> tampon(longueur + 1, 'x');
    COMPARE(pcsc.listeLecteurs(contexte, tampon.data(), longueur), 0u);
    COMPARE(longueur, attendue);
    COMPARE(noms(tampon, longueur), (std::vector<std::string>{"Lecteur KPC 00 00", "Lecteur vide 01"}));

    // Carte présente : 0x22 (changé, présente) ; le compteur d'événements des 16 bits hauts est ôté.
    std::uint32_t etat = 0;
    std::vector<std::uint8_t> atr;
    COMPARE(pcsc.etatLecteur(contexte, "Lecteur KPC 00 00", etat, atr), 0u);
    COMPARE(etat, 0x22u);
    COMPARE(atr,
            (std::vector<std::uint8_t>{0x3B, 0x95, 0x13, 0x81, 0x01, 0x80, 0x73, 0xFF, 0x01, 0x00, 0x0B}));
    COMPARE(pcsc.etatLecteur(contexte, "Lecteur vide 01", etat, atr), 0u);
    COMPARE(etat, 0x12u);
    VERIFIE(atr.empty());
    COMPARE(pcsc.etatLecteur(contexte, "Lecteur absent", etat, atr), LECTEUR_INCONNU);
    COMPARE(etat, 0u);
    COMPARE(pcsc.libereContexte(contexte), 0u);
}

CAS(tamponTropCourtJamaisDepasse)
{
    Remplacant r(DEUX_LECTEURS);
    CartesPCSC pcsc;
    VERIFIE(pcsc.charge() == 0);
    std::uint64_t contexte = 0;
    VERIFIE(pcsc.etablitContexte(contexte) == 0);
    std::vector<char> tampon(8, 'x');
    std::uint32_t longueur = 8;
    // SCARD_E_INSUFFICIENT_BUFFER, et la longueur rendue ne dépasse pas celle du tampon donné.
    COMPARE(pcsc.listeLecteurs(contexte, tampon.data(), longueur), 0x80100008u);
    VERIFIE(longueur <= 8);
}

CAS(echecsDuGestionnaire)
{
    struct L {
        const char* nom;
        std::string script;
        std::uint32_t contexte, taille, lecture;
    };
    const std::vector<L> lignes{
        {"service arrêté", "contexte 8010001D\n" + DEUX_LECTEURS, SERVICE_ARRETE, 0, 0},
        {"aucun lecteur", "", 0, AUCUN_LECTEUR, 0},
        {"lecteur débranché pendant la lecture", "liste 80100017\n" + DEUX_LECTEURS, 0, 0,
         LECTEUR_INDISPONIBLE},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        Remplacant r(l.script);
        CartesPCSC pcsc;
        VERIFIE(pcsc.charge() == 0);
        std::uint64_t contexte = 0;
        COMPARE(pcsc.etablitContexte(contexte), l.contexte);
        if (l.contexte != 0) {
            COMPARE(contexte, std::uint64_t{0});
            continue;
        }
        std::uint32_t longueur = 0;
        COMPARE(pcsc.listeLecteurs(contexte, nullptr, longueur), l.taille);
        if (l.taille != 0)
            continue;
        std::vector<char> tampon(longueur + 1, 0);
        COMPARE(pcsc.listeLecteurs(contexte, tampon.data(), longueur), l.lecture);
    }
}

CAS(etatsRendusParLeLecteur)
{
    struct L {
        const char* nom;
        std::string lecteur;
        std::uint32_t code, etat;
    };
    const std::vector<L> lignes{
        {"inconnu du gestionnaire", "lecteur 0 4 - L\n", 0, 0x4},
        {"indisponible", "lecteur 0 8 - L\n", 0, 0x8},
        {"vide", "lecteur 0 10 - L\n", 0, 0x10},
        {"débranché", "lecteur 80100017 0 - L\n", LECTEUR_INDISPONIBLE, 0},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        Remplacant r(l.lecteur);
        CartesPCSC pcsc;
        VERIFIE(pcsc.charge() == 0);
        std::uint64_t contexte = 0;
        VERIFIE(pcsc.etablitContexte(contexte) == 0);
        std::uint32_t etat = 99;
        std::vector<std::uint8_t> atr{1};
        COMPARE(pcsc.etatLecteur(contexte, "L", etat, atr), l.code);
        COMPARE(etat, l.etat);
        VERIFIE(atr.empty());
    }
}
