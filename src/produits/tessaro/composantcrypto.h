#pragma once

#include "composant.h"
#include "sonde.h"

#include <QString>

// Une bibliothèque PKCS#11 : la vérification du fichier, puis les informations Cryptoki que la
// bibliothèque donne d'elle-même (C_Initialize, C_GetInfo, C_Finalize).
class ComposantCrypto : public Composant {
public:
    ComposantCrypto(const QString& nom, const QString& fichier, const QDir& repertoire);
    ~ComposantCrypto() override;

    // Rend l'état : 0, les codes de verifieFichier, 2 (C_GetFunctionList absente), 4 (mémoire),
    // 8 (un appel PKCS#11 en erreur).
    // Passe par veskor-sonde quand une session est ouverte ; executeDiagnosticIci le fait dans ce
    // processus.
    int executeDiagnostic();
    int executeDiagnosticIci();

    void ecritEtat(QDataStream& flux) const override;
    void litEtat(QDataStream& flux) override;
    // Ce que veskor-sonde exécute pour ce composant.
    static QList<sonde::Verification> verificationsSonde();

    QString fabricant() const { return m_fabricant; }
    QString descriptionBibliotheque() const { return m_descriptionBibliotheque; }
    QString versionBibliothequeMajeure() const { return m_versionBibliothequeMajeure; }
    QString versionBibliothequeMineure() const { return m_versionBibliothequeMineure; }
    QString versionCryptokiMajeure() const { return m_versionCryptokiMajeure; }
    QString versionCryptokiMineure() const { return m_versionCryptokiMineure; }

private:
    QString m_fabricant;
    QString m_descriptionBibliotheque;
    QString m_versionBibliothequeMajeure;
    QString m_versionBibliothequeMineure;
    QString m_versionCryptokiMajeure;
    QString m_versionCryptokiMineure;
};
