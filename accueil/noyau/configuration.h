#pragma once

#include <QString>
#include <QtGlobal>

// Le fichier de configuration du service (accueil.ini) :
//
//   [BASE]          connexion=      chaîne de connexion libpq
//   [HTTPS]         adresse=, port= (0 : un port libre, dit au démarrage), certificat=, cle= (PEM)
//   [LIMITES]       tailleMax= (octets), debitParMinute= (rapports par minute et par adresse)
//   [ENVOI]         cle=            clé de déploiement ; vide : aucune
//   [CONSERVATION]  mois=           durée de conservation des rapports ; 0 : sans limite
//
// Les chemins relatifs le sont au répertoire du fichier.
struct ConfigurationAccueil {
    static constexpr qint64 TAILLE_MAX_DEFAUT = 8 * 1024 * 1024;
    static constexpr int DEBIT_DEFAUT = 60;
    static constexpr int MOIS_DEFAUT = 24;
    static constexpr int LONGUEUR_MIN_CLE_ENVOI = 16;

    QString fichier;
    QString connexion;
    QString adresse;
    int port = -1;
    QString certificat;
    QString cle;
    qint64 tailleMax = TAILLE_MAX_DEFAUT;
    int debitParMinute = DEBIT_DEFAUT;
    QString cleEnvoi;
    int moisConservation = MOIS_DEFAUT;

    // Lit `chemin`. Rend "" quand tout est bon, sinon la phrase qui nomme la valeur manquante ou
    // fausse (la première trouvée).
    QString lit(const QString& chemin);
};
