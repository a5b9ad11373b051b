#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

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

    // Au-delà, seule la fin du fichier est gardée, précédée d'une ligne qui dit combien d'octets
    // ont été laissés de côté.
    static constexpr qint64 TAILLE_MAX = 2 * 1024 * 1024;
    // Remplace les caractères de contrôle (sous 0x20, et 0x7F) par des blancs.
    static QString nettoie(const QString& ligne);

private:
    QString m_nom;
    QDir m_repertoire;
    QString m_commentaire;
    QStringList m_lignes;
    int m_etat = 0;
};
