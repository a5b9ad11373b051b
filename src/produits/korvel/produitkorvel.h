#pragma once

#include "produit.h"

#include <QString>
#include <QStringList>

#include <memory>

class QThread;

// Le serveur d'accès local (Korvel), interrogé en TLS sur 127.0.0.1:1943.
class ProduitKorvel : public Produit {
public:
    ProduitKorvel(const QString& nom, const QString& description);
    ~ProduitKorvel() override;
    int executeDiagnostic();
    // Commence tout de suite, sur un fil à part, l'échange avec le serveur : il ne dépend de rien
    // d'autre et recouvre ainsi les premières étapes du diagnostic. testVersion en prend la réponse
    // et écrit ses lignes de trace à leur place.
    void lanceEchange();

    // Demande de version au serveur. Rend le composant portant la version, avec code 0 et message
    // vide ; sinon rend nul, avec le code (10 pas de version, 11 pas de réponse) et son texte.
    Composant* testVersion(QString& message, int& code);
    // Version lue dans la réponse du serveur : 0 et `version` renseignée, ou 10.
    static int extraitVersion(const QString& reponse, QString& version);
    // Disposition de l'installation d'après la version : 170, 175, 180, 200 ou 203.
    static int versionInt(const QString& version);
    // Exécutable et processus quand le serveur a répondu.
    void verifieProcessus(int versionEntiere, Composant* c);
    // Recherche de l'exécutable quand le serveur n'a pas répondu.
    void chercheExecutable(Composant* c);
    // Journaux du serveur selon la disposition (999 : serveur muet, tous les emplacements).
    void fichiersLogs(int versionEntiere);
    using Produit::fichiersLogs;

    static constexpr int SANS_REPONSE = 999;

    // Délai de tout l'échange avec le serveur (par défaut celui du client TLS).
    void setDelaiMs(int delaiMs) { m_delaiMs = delaiMs; }
    // Le code de la demande de version du dernier diagnostic : 0 (version donnée), 10 ou 11.
    int codeVersion() const { return m_codeVersion; }

private:
    // Taille de l'exécutable et décompte de ses processus ; anomalie quand aucun ne tourne.
    void verifieExecutable(Composant* c, const QString& executable, const QDir& repertoire);

    int m_delaiMs;
    int m_codeVersion = 0;
    struct Echange {
        QString reponse;
        QStringList trace;
    };
    // Rempli par le fil de l'échange, lu une fois ce fil fini.
    Echange m_echange;
    std::unique_ptr<QThread> m_filEchange;
};
