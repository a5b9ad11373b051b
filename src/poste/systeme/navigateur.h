#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Un navigateur installé.
class Navigateur {
public:
    Navigateur(const QString& nom, const QString& version, bool parDefaut)
        : m_nom(nom), m_version(version), m_parDefaut(parDefaut)
    {
    }

    QString nom() const { return m_nom; }
    QString version() const { return m_version; }
    bool parDefaut() const { return m_parDefaut; }
    void setParDefaut(bool d) { m_parDefaut = d; }

    static QString messageN1;
    static QString messageN2;
    static QString messageN3;
    static int codeAnomalie;

private:
    QString m_nom;
    QString m_version;
    bool m_parDefaut;
};

class NavigateurW {
public:
    static int retreive(QList<Navigateur*>& navigateurs);
    static int parDefault(QList<Navigateur*>& navigateurs);

    // Chemin de l'exécutable tiré d'un chemin d'icône : coupé juste après le premier ".exe" et,
    // avec `reglePourcent`, tout ce qui précède le dernier "%" remplacé par "C:\Program Files".
    static QString cheminExecutable(const QString& icone, bool reglePourcent);
    // Nom de navigateur désigné par un choix de l'utilisateur (ProgId, client du menu Démarrer).
    static QString normaliseDefaut(const QString& defaut);

private:
    // Marque par défaut chaque navigateur dont le nom est exactement le défaut normalisé.
    static void marqueDefaut(QList<Navigateur*>& navigateurs, const QString& defaut);
    // Texte de l'anomalie : les navigateurs dont la version n'a pas pu être lue.
    static QString messageVersionsIllisibles(const QStringList& noms);
    // Poste sans registre Windows (hors Windows) : les navigateurs du système hôte.
    static int retreiveHote(QList<Navigateur*>& navigateurs);
};
