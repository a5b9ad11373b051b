#pragma once

#include "composantnk.h"
#include "configurationnka.h"

// La bibliothèque principale de la suite (nkaw32.dll) : initialisation, lecture de la configuration
// qui déclare la version de chacune des autres bibliothèques, puis terminaison.
class ComposantNKA : public ComposantNK {
public:
    ComposantNKA(const QString& nom, const QString& fichier, const QDir& repertoire,
                 const QString& versionProduit, const QString& cheminConfiguration);

    // Passe par veskor-sonde quand une session est ouverte ; executeDiagnosticIci le fait dans ce
    // processus.
    int executeDiagnostic();
    int executeDiagnosticIci();

    // Version et table déclarées pour une bibliothèque ; vides quand la configuration n'en dit rien.
    QString versionDeclaree(ModuleNK module) const { return m_versions[module]; }
    QString tableDeclaree(ModuleNK module) const { return m_tables[module]; }

    QString versionNKB() const { return m_versions[ModuleNKB]; }
    QString tableNKB() const { return m_tables[ModuleNKB]; }
    QString versionNKCInterface() const { return m_versions[ModuleNKCInterface]; }
    QString tableNKCInterface() const { return m_tables[ModuleNKCInterface]; }
    QString versionNKCBrisk() const { return m_versions[ModuleNKCBrisk]; }
    QString tableNKCBrisk() const { return m_tables[ModuleNKCBrisk]; }
    QString versionNKCOrla() const { return m_versions[ModuleNKCOrla]; }
    QString tableNKCOrla() const { return m_tables[ModuleNKCOrla]; }
    QString versionNKCTavo() const { return m_versions[ModuleNKCTavo]; }
    QString tableNKCTavo() const { return m_tables[ModuleNKCTavo]; }
    QString versionNKCK5() const { return m_versions[ModuleNKCK5]; }
    QString tableNKCK5() const { return m_tables[ModuleNKCK5]; }
    QString versionNKCPell() const { return m_versions[ModuleNKCPell]; }
    QString tableNKCPell() const { return m_tables[ModuleNKCPell]; }

    void ecritEtat(QDataStream& flux) const override;
    void litEtat(QDataStream& flux) override;

private:
    // Relève ce que la configuration déclare, puis vérifie qu'elle est complète.
    void retientConfiguration(const ConfigurationNKA& configuration);

    QString m_versions[NombreModulesNK];
    QString m_tables[NombreModulesNK];
};
