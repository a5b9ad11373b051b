/*
 * Describes an installed browser by name, version and default flag, keeps anomaly texts and a code
 * shared by the whole program in static members, and declares the two calls that fill a list of
 * browsers and mark the default one.
 */
#pragma once

#include <QList>
#include <QString>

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
};
