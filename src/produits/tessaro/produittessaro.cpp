/*
 * Diagnoses the KPC card software: the constructor works out the folders, then executeDiagnostic
 * counts the TKM.exe processes, checks the components, collects the settings and log files and
 * draws a verdict. The verdict is computed from the states in m_composants, so the components must
 * be added first. The test address goes into a link at the end of the run, so it has to be set
 * before executeDiagnostic.
 */
#include "produittessaro.h"

#include "chemins.h"
#include "composant.h"
#include "composantcrypto.h"
#include "configuration.h"
#include "fichier.h"
#include "processus.h"
#include "trace.h"

#include <QDebug>
#include <QUrl>

#include <memory>

namespace {

// Un composant à vérifier : sa classe, son nom, son fichier et son répertoire.
struct Choix {
    // True for a library that is also questioned through PKCS#11, false when the file check is
    // enough.
    bool crypto;
    QString nom;
    QString fichier;
    QDir repertoire;
};

// The component is returned already checked, so the caller can read etat() at once and decide on a
// fallback.
std::unique_ptr<Composant> creeVerifie(const Choix& choix)
{
    if (choix.crypto) {
        auto c = std::make_unique<ComposantCrypto>(choix.nom, choix.fichier, choix.repertoire);
        c->executeDiagnostic();
        return c;
    }
    auto c = std::make_unique<Composant>(choix.nom, choix.fichier, choix.repertoire);
    c->verifieFichier(true);
    return c;
}

// Matches on the displayed name: these two texts must stay identical to those in ajouteComposants,
// otherwise an absent KPC3 library would count as an error.
bool estKPC3(const QString& nom)
{
    return nom == QStringLiteral("Bibliothèque PKCS#11 KPC3") ||
           nom == QStringLiteral("Bibliothèque CSP KPC3");
}

} // namespace

ProduitTessaro::ProduitTessaro(const QString& nom, const QString& description)
    : Produit(nom, description), m_adresseTestSSL(QString::fromLatin1(Configuration::ADRESSE_TEST_SSL_DEFAUT))
{
    qDebug() << ">ProduitTessaro::ProduitTessaro";
    QDir programmes;
    // Without a programs folder, both product folders below are built under the Windows folder
    // instead.
    if (!cheminSysteme(programmes, RepertoireProgrammes, false))
        cheminSysteme(programmes, RepertoireWindows, false);
    m_repertoireInstallationTessaro = QDir(programmes.filePath(QStringLiteral("Tessaro KPC")));
    m_repertoireSuite = QDir(programmes.filePath(QStringLiteral("ombrelis/KPC")));
    m_repertoireSystemeBibliotheques = repertoireSystem32();
    // Copied by value at construction: a later change to m_repertoireInstallation does not reach
    // this copy, which serves only the PKCS#11 fallback.
    m_repertoireInstallationCopie = m_repertoireInstallation;
    qDebug() << "<ProduitTessaro::ProduitTessaro";
}

ProduitTessaro::~ProduitTessaro() = default;

void ProduitTessaro::setAdresseTestSSL(const QString& adresse)
{
    // Le lien est ouvert d'un clic par le mode avancé : seule une page web est acceptée, jamais
    // un fichier ni un autre protocole venu de veskor.ini.
    const QUrl url(adresse, QUrl::StrictMode);
    const QString schema = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() &&
        (schema == QLatin1String("https") || schema == QLatin1String("http")))
        m_adresseTestSSL = adresse;
    else
        qDebug().noquote() << ">>Adresse de test SSL refusee<<" << adresse;
}

int ProduitTessaro::executeDiagnostic()
{
    qDebug() << ">ProduitTessaro::executeDiagnostic";
    auto tkm = new Processus(QStringLiteral("TKM.exe"));
    ajouteProcessus(tkm);
    tkm->compte();

    ajouteComposants();
    ajouteFichiers();
    // Must follow ajouteComposants: with an empty list, zero absent out of zero would mark the
    // product absent.
    evalueVerdict();

    // La recherche des installeurs, plus tard dans le diagnostic, la remplace quand elle trouve
    // l'enregistrement Windows Installer du produit.
    setVersion(QStringLiteral("-"));
    m_libelleLien1 = QStringLiteral("Test SSL-KPC : ");
    m_lien1 = fragmentLien(m_adresseTestSSL);
    m_libelleLien2.clear();
    m_lien2.clear();
    qDebug() << "<ProduitTessaro::executeDiagnostic" << m_etat;
    return m_etat;
}

void ProduitTessaro::ajouteComposants()
{
    const QDir& sys = m_repertoireSystemeBibliotheques;
    const QDir& inst = m_repertoireInstallation;
    // repli is read only when avecRepli is true; the other rows leave it empty.
    struct Ligne {
        Choix premier;
        bool avecRepli;
        Choix repli;
    };
    // Each row yields exactly one component, so eight in all. A fallback may change the name and
    // file as well as the folder, and the name listed then shows which one was kept.
    const Ligne lignes[] = {
        {{false, QStringLiteral("API KPC"), QStringLiteral("kpcw32.dll"), sys},
         true,
         {false, QStringLiteral("API KPC"), QStringLiteral("kpcw32.dll"), inst}},
        {{true, QStringLiteral("Bibliothèque PKCS#11 PC/SC"), QStringLiteral("kpc_pkcs11_pcsc_w32.dll"), sys},
         true,
         {true, QStringLiteral("Bibliothèque PKCS#11"), QStringLiteral("kpc_pkcs11_w32.dll"),
          m_repertoireInstallationCopie}},
        {{true, QStringLiteral("Bibliothèque PKCS#11 KPC3"), QStringLiteral("kpc3_pkcs11_w32.dll"), sys},
         false,
         {}},
        {{false, QStringLiteral("Dictionnaire KPC"), QStringLiteral("kptabw32.dll"), sys},
         true,
         {false, QStringLiteral("Dictionnaire KPC"), QStringLiteral("kptabw32.dll"), inst}},
        {{false, QStringLiteral("Abstraction OS"), QStringLiteral("kposw32.dll"), inst}, false, {}},
        {{false, QStringLiteral("Bibliothèque CSP PC/SC"), QStringLiteral("kpc_csp_pcsc_w32.dll"), sys},
         true,
         {false, QStringLiteral("Bibliothèque CSP"), QStringLiteral("kpc_csp_w32.dll"), sys}},
        {{false, QStringLiteral("Bibliothèque CSP KPC3"), QStringLiteral("kpc3_csp_w32.dll"), sys},
         false,
         {}},
        {{false, QStringLiteral("Utilitaire TKM"), QStringLiteral("TKM.exe"), m_repertoireSuite},
         true,
         {false, QStringLiteral("Utilitaire TKM"), QStringLiteral("TKM.exe"),
          m_repertoireInstallationTessaro}},
    };
    for (const Ligne& l : lignes) {
        std::unique_ptr<Composant> c = creeVerifie(l.premier);
        // Any state other than CORRECT triggers the fallback, not only absence. The fallback then
        // replaces the first component whatever its own result, and the first is destroyed.
        if (c->etat() != Composant::CORRECT && l.avecRepli)
            c = creeVerifie(l.repli);
        // release() gives up ownership to the product's list.
        ajouteComposant(c.release());
    }
}

void ProduitTessaro::ajouteFichiers()
{
    ajouteFichierIni(new Fichier(QStringLiteral("kpc_pkcs11_safe.ini"), m_repertoireConfiguration));
    ajouteFichierIni(new Fichier(QStringLiteral("kpc_pkcs11_pcsc.ini"),
                                 QDir(repertoireApplicationData().absolutePath() +
                                      QStringLiteral("/ombrelis") + QStringLiteral("/kpc/coffre"))));

    ajouteFichierLog(new Fichier(QStringLiteral("KPC-TRAC.TXT"), m_repertoireSysteme));
    QDir journaux = repertoireOmbrelisCommun();
    // QDir::cd returns false and stays where it is when the folder does not exist, so no log is
    // added unless both levels are there.
    if (journaux.cd(QStringLiteral("KPC")) && journaux.cd(QStringLiteral("log"))) {
        // Le listage par défaut donne aussi "." et "..", écartés par la longueur du nom.
        const QStringList entrees = journaux.entryList();
        for (const QString& e : entrees) {
            if (e.size() > 2)
                ajouteFichierLog(new Fichier(e, journaux));
        }
    }
}

// Two absent KPC3 libraries out of eight give absents = 2 and erreurs = 0, and the product stays
// CORRECT. A KPC3 library that is present but faulty does count as an error.
void ProduitTessaro::evalueVerdict()
{
    m_etat = CORRECT;
    int absents = 0, erreurs = 0;
    for (const Composant* c : qAsConst(m_composants)) {
        const int e = c->etat();
        if (Composant::estAbsent(e)) {
            ++absents;
            if (!estKPC3(c->nom()))
                ++erreurs;
        } else if (e != Composant::CORRECT) {
            ++erreurs;
            qDebug().noquote() << ">>ComposantZerna en erreur <<" << trace::entreGuillemets(c->nom());
        }
    }
    // Tested before the errors: with all eight absent, erreurs is already 6, yet the product is
    // absent and not incorrect.
    if (absents == m_composants.size())
        marqueAbsent();
    else if (erreurs > 0)
        marqueIncorrect();
}
