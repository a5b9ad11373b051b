#pragma once

#include "plateforme.h"

#include "sonde.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

class Lecteur;

// Une liste des lecteurs PC/SC : bibliothèque, contexte, noms des lecteurs.
class PCSC {
public:
    PCSC();
    ~PCSC();
    PCSC(const PCSC&) = delete;
    PCSC& operator=(const PCSC&) = delete;

    // 0, 0x1002 (fonction introuvable), 0x1011 (contexte), 0x1013 (liste), 0x8010002E (aucun lecteur).
    quint32 retreive();
    quint32 GetListeLecteur();
    quint32 ChargerLibrairieRM_PCSC();
    // État de la carte : 0 présente, 16 lecteur vide, 4 lecteur inconnu ou débranché, sinon le code.
    quint32 TestReader(const char* nomLecteur);

    int nombreLecteurs() const { return m_nombreLecteurs; }
    const char* nomLecteur(int i) const;
    QString texteErreur() const { return m_texteErreur; }
    quint32 resultat() const { return m_resultat; }

    // Libère le contexte et décharge la bibliothèque.
    void libere();

private:
    void libereContexte();

    std::uint64_t m_handleSC = 0;
    quint32 m_longueurLecteurs = 0;
    int m_nombreLecteurs = 0;
    std::vector<char> m_listeLecteurs;
    std::vector<const char*> m_nomsLecteurs;
    plateforme::CartesPCSC m_bibliotheque;
    quint32 m_resultat = 0;
    QString m_texteErreur;
};

// Ajoute un Lecteur par lecteur PC/SC, règle les textes d'anomalie de Lecteur et rend son code.
// Passe par veskor-sonde quand une session est ouverte ; retreiveLecteursPCSCIci le fait dans ce
// processus.
int retreiveLecteursPCSC(QList<Lecteur*>& lecteurs);
int retreiveLecteursPCSCIci(QList<Lecteur*>& lecteurs);

// Ce que veskor-sonde exécute pour les lecteurs PC/SC.
QList<sonde::Verification> verificationsSondePCSC();
