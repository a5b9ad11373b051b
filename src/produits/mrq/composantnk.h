#pragma once

#include "composant.h"
#include "sonde.h"

#include <QByteArray>
#include <QString>

namespace plateforme {
class Bibliotheque;
}

// Ce que les trois bibliothèques principales de la suite (NKA, NKB, NKC) ont en commun : la
// version de l'installation, son répertoire de configuration, le chemin de chargement et
// l'appel d'initialisation.
class ComposantNK : public Composant {
public:
    ComposantNK(const QString& nom, const QString& fichier, const QDir& repertoire,
                const QString& versionProduit, const QString& cheminConfiguration);

    QString versionProduit() const { return m_versionProduit; }
    QString cheminConfiguration() const { return m_cheminConfiguration; }

    // Le fichier nu pour l'installation par défaut (trouvé par la recherche des bibliothèques),
    // sinon son chemin dans le répertoire du composant.
    QString cheminBibliotheque() const;
    // Chemin de halvorn.ini passé aux points d'entrée d'initialisation 2.
    QString fichierConfiguration() const;

    void ecritEtat(QDataStream& flux) const override;
    void litEtat(QDataStream& flux) override;

    // Ce que veskor-sonde exécute pour les trois bibliothèques.
    static QList<sonde::Verification> verificationsSonde();

protected:
    // Charge la bibliothèque ; la raison d'un échec va dans la trace (les points d'entrée seront
    // alors introuvables).
    void charge(plateforme::Bibliotheque& bibliotheque, const QString& chemin) const;
    // Appelle <prefixe>_InitLIB (installation par défaut) ou <prefixe>_InitLIB2 avec le chemin de
    // configuration. Rend vrai quand l'initialisation a réussi ; sinon `etat` et `commentaire` sont
    // posés.
    bool initialise(const plateforme::Bibliotheque& bibliotheque, const char* prefixe, bool traceAvantInitLIB,
                    bool pointFinalInitLIB);

private:
    QString m_versionProduit;
    QString m_cheminConfiguration;
};
