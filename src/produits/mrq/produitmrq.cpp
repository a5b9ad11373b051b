/*
 * Works out the installation and configuration directories, then runs the diagnostic of the whole
 * suite and lists its configuration and trace files. The NKA component is run first because its
 * configuration supplies the version and table shown for all the others. NKB and the NKC interface
 * are then loaded and initialised, while the remaining modules only have their file checked. The
 * overall state is evaluated once everything has been added.
 */
#include "produitmrq.h"

#include "chemins.h"
#include "composantnka.h"
#include "composantnkb.h"
#include "composantnkc.h"
#include "fichier.h"

#include <QDebug>
#include <QFileInfo>

namespace {

const QString FICHIER_CONFIGURATION = QStringLiteral("halvorn.ini");

struct Module {
    const char* nom;
    const char* fichier;
    ModuleNK module;
};

// Composants 4 à 8 : les modules de l'interface NKC, vérifiés sans être chargés.
const Module MODULES[] = {{"nkc brisk", "nkc8w32.dll", ModuleNKCBrisk},
                          {"nkc orla", "nkc4w32.dll", ModuleNKCOrla},
                          {"nkc tavo", "nkcmw32.dll", ModuleNKCTavo},
                          {"nkc k5", "nkcrw32.dll", ModuleNKCK5},
                          {"nkc pell", "nkcuw32.dll", ModuleNKCPell}};

// Takes what NKA declared for the module; both values are empty when its configuration was not
// read or does not mention the module.
void copieDeclaration(Composant* composant, const ComposantNKA& nka, ModuleNK module)
{
    composant->setVersion(nka.versionDeclaree(module));
    composant->setTable(nka.tableDeclaree(module));
}

} // namespace

ProduitMRQ::ProduitMRQ(const QString& nom, const QString& description, const QString& version)
    : Produit(nom, description)
{
    qDebug() << ">ProduitMRQ::ProduitMRQ";
    m_version = version;
    bool ombrelis = false;
    m_repertoireInstallation = repertoireOmbrelisProgrammes(&ombrelis);
    if (ombrelis) {
        // Les séparateurs doublés sont ceux de la suite ; QDir les ramène à un seul dans les chemins absolus.
        QString base = m_repertoireInstallation.absolutePath() + QStringLiteral("//mrq");
        // With version "2" the libraries are sought in <base>//mrq//2//lib and the configuration
        // in <common>//mrq//2//conf. Without a version the path is <base>//mrq//lib and no
        // configuration directory is set here.
        if (!version.isEmpty()) {
            base += QStringLiteral("//") + version;
            m_repertoireConfiguration =
                QDir(repertoireOmbrelisCommun().absolutePath() + QStringLiteral("//mrq") +
                     QStringLiteral("//") + version + QStringLiteral("//conf"));
        }
        m_repertoireInstallation = QDir(base + QStringLiteral("//lib"));
    } else {
        cheminSysteme(m_repertoireInstallation, RepertoireWindows, false);
    }
    qDebug() << "<ProduitMRQ::ProduitMRQ";
}

int ProduitMRQ::executeDiagnostic()
{
    qDebug() << ">ProduitMRQ::executeDiagnostic";
    const QString configuration = m_repertoireConfiguration.path();

    auto* nka = new ComposantNKA(QStringLiteral("nka"), QStringLiteral("nkaw32.dll"),
                                 m_repertoireInstallation, m_version, configuration);
    nka->executeDiagnostic();
    // The pointer is still read for every later component, so ajouteComposant() must keep the
    // object alive.
    ajouteComposant(nka);

    auto* nkb = new ComposantNKB(QStringLiteral("nkb"), QStringLiteral("nkbw32.dll"),
                                 m_repertoireInstallation, m_version, configuration);
    nkb->executeDiagnostic();
    copieDeclaration(nkb, *nka, ModuleNKB);
    ajouteComposant(nkb);

    auto* nkc = new ComposantNKC(QStringLiteral("nkc interface"), QStringLiteral("nkcw32.dll"),
                                 m_repertoireInstallation, m_version, configuration);
    nkc->executeDiagnostic();
    copieDeclaration(nkc, *nka, ModuleNKCInterface);
    ajouteComposant(nkc);

    for (const Module& m : MODULES) {
        auto* module = new Composant(QString::fromLatin1(m.nom), QString::fromLatin1(m.fichier),
                                     m_repertoireInstallation);
        // This is a plain Composant, so no entry point is called and the state comes from the file
        // check alone.
        module->verifieFichier(true);
        copieDeclaration(module, *nka, m.module);
        ajouteComposant(module);
    }

    listeFichiers();

    // The dash replaces the empty version only now: the components above received the empty
    // string, which is what selects the default installation in ComposantNK.
    if (m_version.isEmpty())
        m_version = QStringLiteral("-");
    evalueEtat();
    qDebug() << "<ProduitMRQ::executeDiagnostic";
    return m_etat;
}

void ProduitMRQ::listeFichiers()
{
    ajouteFichierIni(new Fichier(FICHIER_CONFIGURATION, m_repertoireConfiguration));
    for (const char* section : {"NKA", "NKB", "NKC"}) {
        QString valeur;
        // A non-zero result means no usable value, and that section adds no trace file; the other
        // sections are still tried.
        if (litValeurFichierIni(m_repertoireConfiguration, FICHIER_CONFIGURATION,
                                QString::fromLatin1(section), QStringLiteral("fichiertrace"), valeur) != 0)
            continue;
        // The value is split into name and directory: "/traces/nka.log" gives "nka.log" in
        // "/traces".
        const QFileInfo trace(valeur);
        ajouteFichierLog(new Fichier(trace.fileName(), QDir(trace.absolutePath())));
    }
}
