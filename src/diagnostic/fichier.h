#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <atomic>

// Un fichier texte d'un produit (configuration ou journal), lu ligne à ligne à la construction.
class Fichier {
public:
    Fichier(const QString& nom, const QDir& repertoire);

    QString nom() const { return m_nom; }
    QDir repertoire() const { return m_repertoire; }
    QString commentaire() const { return m_commentaire; }
    int etat() const { return m_etat; }
    QStringList lignes() const { return m_lignes; }
    const QStringList& lignesRef() const { return m_lignes; }
    QString cheminAcces() const;
    QString cheminRepertoire() const;

    // Un journal peut peser des gigaoctets : d'un fichier, seule sa fin est gardée, au plus
    // TAILLE_MAX octets, précédée d'une ligne qui dit combien d'octets ont été laissés de côté.
    // Tous les fichiers lus pendant un diagnostic se partagent BUDGET_DIAGNOSTIC octets, sans
    // qu'aucun n'ait moins de TAILLE_MIN octets : le rapport reste lisible et sa mémoire bornée.
    static constexpr qint64 TAILLE_MAX = 512 * 1024;
    static constexpr qint64 TAILLE_MIN = 16 * 1024;
    static constexpr qint64 BUDGET_DIAGNOSTIC = 4 * 1024 * 1024;
    // Rend tout le budget ; appelé au début de chaque diagnostic.
    static void reinitialiseBudget();
    // Remplace les caractères de contrôle (sous 0x20, et 0x7F) par des blancs.
    static QString nettoie(const QString& ligne);

private:
    // Octets que ce fichier peut garder, pris sur le budget du diagnostic.
    static qint64 reserve(qint64 taille);
    static std::atomic<qint64> s_budget;

    QString m_nom;
    QDir m_repertoire;
    QString m_commentaire;
    QStringList m_lignes;
    int m_etat = 0;
};
