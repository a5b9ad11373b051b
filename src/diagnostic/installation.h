/*
 * Holds five strings set together at construction and read back through accessors that return
 * copies. There are no setters, so a record changes only when a whole one is assigned over it.
 */
#pragma once

#include <QString>

// Un enregistrement de Windows Installer d'un produit.
class Installation {
public:
    Installation(const QString& nom, const QString& version, const QString& productCode,
                 const QString& packageCode, const QString& dir)
        : m_nom(nom), m_version(version), m_productCode(productCode), m_packageCode(packageCode), m_dir(dir)
    {
    }
    // Copying is memberwise: the two records are then independent, and neither owns anything
    // beyond its strings.
    Installation(const Installation&) = default;
    Installation& operator=(const Installation&) = default;

    QString nom() const { return m_nom; }
    QString version() const { return m_version; }
    QString productCode() const { return m_productCode; }
    QString packageCode() const { return m_packageCode; }
    QString dir() const { return m_dir; }

private:
    QString m_nom;
    QString m_version;
    QString m_productCode;
    QString m_packageCode;
    QString m_dir;
};
