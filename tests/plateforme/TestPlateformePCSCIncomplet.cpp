// PC/SC contre un remplaçant auquel manque SCardGetStatusChange(A) : le chargement rend le rang de
// la première fonction manquante (4), que le diagnostic des lecteurs rapporte en 0x1002.
#include "cadre.h"
#include "outils.h"
#include "plateforme.h"

CAS(fonctionManquante)
{
#ifndef _WIN32
    essai::Variable bibliotheque("VESKOR_PCSC",
                                 essai::joint(plateforme::repertoireApplication(), "winscard_incomplet.so"));
#endif
    plateforme::CartesPCSC pcsc;
    COMPARE(pcsc.charge(), 4);
    std::uint32_t etat = 1;
    std::vector<std::uint8_t> atr;
    COMPARE(pcsc.etatLecteur(0, "L", etat, atr), 0x8010001Du);
    COMPARE(etat, 0u);
}

#ifndef _WIN32
CAS(bibliothequeAbsente)
{
    essai::Variable bibliotheque("VESKOR_PCSC",
                                 essai::joint(plateforme::repertoireApplication(), "absente.so"));
    plateforme::CartesPCSC pcsc;
    COMPARE(pcsc.charge(), 1);
}
#endif
