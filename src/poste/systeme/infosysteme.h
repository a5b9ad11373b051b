#pragma once

#include <QString>

namespace plateforme {
struct VersionSysteme;
}

// Ce que le support doit savoir du poste : processeur, système, architecture, identifiant.
class InfoSysteme {
public:
    InfoSysteme() = default;
    virtual ~InfoSysteme() = default;
    virtual int retreive() = 0;

    QString processeur() const { return m_processeur; }
    QString nom() const { return m_nom; }
    QString version() const { return m_version; }
    QString type() const { return m_type; }
    QString csd() const { return m_csd; }
    QString guid() const { return m_guid; }
    QString windowsInstalleur() const { return m_windowsInstalleur; }

protected:
    QString m_processeur;
    QString m_nom;
    QString m_version;
    QString m_type;
    QString m_csd;
    QString m_guid;
    QString m_windowsInstalleur;
    int m_codeRetour = 0;
};

class InfoSystemeW : public InfoSysteme {
public:
    InfoSystemeW() = default;
    int retreive() override;
    bool estSysteme64Bits();

    // Nom de la version de Windows décrite par `v` ; vide pour une version absente de la table.
    static QString nomVersion(const plateforme::VersionSysteme& v);

private:
    static QString texteType(bool bits64);
    QString versionWindows() const;
    void retreiveGUID();
    // Poste dont le registre ne décrit aucun Windows : le système hôte lui-même (hors Windows).
    int retreiveHote();
};
