// Le vrai pcscd, avec le lecteur virtuel vpcd et la carte virtuelle vicc : démarrés et arrêtés par
// un test, ou détachés pour la démonstration.
//
// pcscd 1.9.9 écoute toujours sur /run/pcscd/pcscd.comm (seul le client lit PCSCLITE_CSOCK_NAME) :
// quand le poste le permet, chaque pcscd tourne dans un espace de montage privé où /run/pcscd est
// un répertoire du pair, si bien que ni un pcscd du poste ni un autre test ne le gênent ; sinon il
// prend /run/pcscd, à condition qu'aucun autre pcscd ne s'y trouve. Les tests qui s'en servent
// partagent le verrou CTest "pcscd" (pid de pcscd, ports de vpcd).
#pragma once

#include "processuspair.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class PairPCSC {
public:
    static constexpr const char* ATR_VICC = "3B951381018073FF01000B";

    // Pour un test : dans un répertoire temporaire, arrêtés avec l'objet.
    PairPCSC();
    // Pour la démonstration : dans `repertoire`, détachés et notés dans la liste d'arrêt `listeArret`.
    PairPCSC(const QString& repertoire, const QString& listeArret);
    ~PairPCSC();
    PairPCSC(const PairPCSC&) = delete;
    PairPCSC& operator=(const PairPCSC&) = delete;

    // Trouve pcscd, choisit l'espace de montage privé ou /run/pcscd, choisit les ports de vpcd et
    // fixe PCSCLITE_CSOCK_NAME (le client ne le lit qu'une fois par chargement : à faire avant le
    // premier appel). Faux avec la raison quand le pair ne peut pas tourner sur ce poste.
    bool prepare(QString& raison);
    QString socket() const;

    // Démarre pcscd, avec les deux lecteurs vpcd "Virtual PCD 00 00" et "Virtual PCD 00 01" ou sans
    // aucun lecteur, et attend sa socket.
    bool demarrePcscd(bool lecteursVirtuels, QString& raison);
    // Démarre vicc, la carte virtuelle, dans le lecteur vpcd 0 ou 1.
    bool demarreVicc(int lecteur, QString& raison);
    // Attend que pcscd voie la carte dans le lecteur nommé ; faux (avec la sortie de vicc) sinon.
    bool attendCarte(const QString& lecteur, QString& sortie);
    void arrete();

private:
    QString chemin(const QString& nom) const;
    // Deux ports TCP consécutifs libres : vpcd écoute sur le premier pour son lecteur 00 et sur
    // le suivant pour son lecteur 01.
    static quint16 portsLibres();

    QTemporaryDir m_temporaire;
    QString m_repertoire;
    QString m_listeArret;
    QString m_pcscd;
    bool m_prepare = false;
    bool m_espacePrive = false;
    quint16 m_port = 0;
    ProcessusPair m_demon;
    ProcessusPair m_vicc;
    QByteArray m_ancienSocket;
};
