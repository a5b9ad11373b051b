/*
 * Runs the whole workstation diagnostic on a worker thread and keeps its results until the next
 * run or destruction. run() checks the software first, then ports, readers and cards, then
 * installers, browsers and the system, and finally fills the report and compares it with the
 * history. The products begin in a local owner and pass into raw pointer lists that videResultats
 * frees. Zerna is checked before the readers and cards because those steps use its resources.
 * Problems collect as phrases in m_syntheses, while m_resultatsSondes keeps the code and phrase of
 * each probe.
 */
#include "diagnosticbuilder.h"

#include "chemins.h"
#include "configuration.h"
#include "fichier.h"
#include "historique.h"
#include "infosysteme.h"
#include "installation.h"
#include "lecteur.h"
#include "lecteurlkp.h"
#include "navigateur.h"
#include "pcsc.h"
#include "portcom.h"
#include "processus.h"
#include "produitkorvel.h"
#include "produitmrq.h"
#include "produittessaro.h"
#include "produitzerna.h"
#include "rapporttechnique.h"
#include "rechercheinstallations.h"
#include "registre.h"
#include "sonde.h"
#include "trace.h"

#include <QDebug>

#include <memory>

const char DiagnosticBuilder::TEXTE_REGISTRE_ILLISIBLE[] = "Le registre du poste n'a pas pu être lu.";

// The configuration is not owned and may be null, so each use tests it first. The report, in
// contrast, belongs to this object.
DiagnosticBuilder::DiagnosticBuilder(QObject* parent, const Configuration* configuration)
    : QThread(parent), m_configuration(configuration), m_rapport(new RapportTechnique)
{
    m_rapport->initRapportTechnique();
}

DiagnosticBuilder::~DiagnosticBuilder()
{
    // Must come first: run() still works on the lists and the report until the thread ends.
    wait();
    videResultats();
    delete m_rapport;
}

// Used at the start of a run and by the destructor. Pointers taken earlier from the lists become
// invalid here, and each list is cleared because qDeleteAll leaves the dead pointers in it. The
// report is not touched.
void DiagnosticBuilder::videResultats()
{
    qDeleteAll(m_produits);
    m_produits.clear();
    qDeleteAll(m_produitsMRQ);
    m_produitsMRQ.clear();
    qDeleteAll(m_portsCOM);
    m_portsCOM.clear();
    qDeleteAll(m_navigateurs);
    m_navigateurs.clear();
    qDeleteAll(m_lecteurs);
    m_lecteurs.clear();
    qDeleteAll(m_cartes);
    m_cartes.clear();
    delete m_infoSysteme;
    // Reset at once, so that a second call before a new object is created deletes a null pointer,
    // which does nothing.
    m_infoSysteme = nullptr;
    m_syntheses.clear();
    m_resultatsSondes = ResultatsSondes();
}

// Les logiciels d'un diagnostic, tant que le moteur ne les a pas pris dans ses listes.
struct DiagnosticBuilder::Logiciels {
    std::unique_ptr<ProduitZerna> zerna;
    std::unique_ptr<ProduitKorvel> korvel;
    std::unique_ptr<ProduitTessaro> tessaro;
    std::unique_ptr<ProduitMRQ> mrq[3];
};

void DiagnosticBuilder::run()
{
    // Démarrée tout de suite : son lancement recouvre les premières vérifications de fichiers.
    std::unique_ptr<sonde::Session> sonde = ouvreSonde();
    // Zerna, Korvel et Tessaro comptent leurs processus sur une même lecture de la liste.
    Processus::Instantane instantane;
    Logiciels logiciels;
    // Korvel is still null after this call; run() creates it below, and diagnostiqueLogiciels
    // needs it.
    creeLogiciels(logiciels);
    qDebug() << ">DiagnosticBuilder::retrieve";
    // Un registre illisible est dit tel quel : les chemins qui n'en dépendent pas restent justes.
    const QString registre = registreIllisible();
    if (!registre.isEmpty())
        qDebug().noquote() << QStringLiteral("Registre illisible : ") + registre;
    Fichier::reinitialiseBudget();
    m_rapport->initRapportTechnique();
    videResultats();
    logiciels.korvel = std::make_unique<ProduitKorvel>(QStringLiteral("Korvel"),
                                                       QStringLiteral("Serveur d'accès à Orbis (Korvel)"));
    if (m_configuration)
        logiciels.korvel->setDelaiMs(m_configuration->limites().serveurLocalMs);
    logiciels.korvel->lanceEchange();
    // The number of progress signals that follow: six for the software, three for ports and
    // readers, and three emitted directly by this method. A step added or removed must change this
    // count.
    emit addSequence(12);

    diagnostiqueLogiciels(logiciels);
    if (m_configuration && m_configuration->erreur() != 0)
        m_syntheses << m_configuration->messageErreur();
    if (!registre.isEmpty())
        m_syntheses << QString::fromUtf8(TEXTE_REGISTRE_ILLISIBLE);
    // The resources belong to Zerna, so both calls must come after its diagnostic and before
    // prendLogiciels, which empties the local owner.
    diagnostiqueLecteurs(logiciels.zerna->ressources());
    diagnostiqueCartes(logiciels.zerna->ressources());
    emit diagnosticInProgress();

    prendLogiciels(logiciels);
    // Needs the lists filled by prendLogiciels just before, as it attaches the installers to the
    // products held there.
    rechercheInstalleurs();
    m_resultatsSondes.navigateurs.code = NavigateurW::retreive(m_navigateurs);
    if (m_resultatsSondes.navigateurs.code != 0)
        m_syntheses << (m_resultatsSondes.navigateurs.synthese = Navigateur::messageN1);
    emit diagnosticInProgress();
    m_infoSysteme = new InfoSystemeW;
    m_infoSysteme->retreive();

    remplitRapport();
    compareAuPrecedent();
    emit diagnosticInProgress();
    qDebug() << "<DiagnosticBuilder::retrieve";
}

std::unique_ptr<sonde::Session> DiagnosticBuilder::ouvreSonde() const
{
    const QString programme =
        m_programmeSonde.isEmpty() ? sonde::Session::programmeAuCoteDuProgramme() : m_programmeSonde;
    if (programme.isEmpty()) {
        qDebug() << "veskor-sonde absent : les bibliotheques sont verifiees dans le programme lui-meme";
        return nullptr;
    }
    // A positive limit set on this object wins, then the one from the configuration, then the
    // default.
    int limite = m_limiteSondeMs;
    if (limite <= 0)
        limite = m_configuration ? m_configuration->limites().bibliothequeMs : LIMITE_SONDE_DEFAUT_MS;
    return std::make_unique<sonde::Session>(programme, limite);
}

void DiagnosticBuilder::creeLogiciels(Logiciels& l) const
{
    l.zerna = std::make_unique<ProduitZerna>(QStringLiteral("Zerna"),
                                             QStringLiteral("Gestionnaire d'accès aux lecteurs (Zerna)"));
    if (m_configuration)
        l.zerna->setAttenteOccupeTotaleMs(m_configuration->limites().lecteursOccupesMs);
    l.tessaro = std::make_unique<ProduitTessaro>(QLatin1String(Produit::NOM_TESSARO),
                                                 QLatin1String(Produit::NOM_TESSARO));
    l.tessaro->setAdresseTestSSL(m_configuration
                                     ? m_configuration->adresseTestSSL()
                                     : QString::fromLatin1(Configuration::ADRESSE_TEST_SSL_DEFAUT));
    const QString descriptionMRQ = QStringLiteral("Fournitures Halvorn (MRQ)");
    l.mrq[0] = std::make_unique<ProduitMRQ>(QStringLiteral("MRQ"), descriptionMRQ, QString());
    // The full name matters: rechercheInstalleurs compares it as a whole with the installation
    // names to tell the versions apart.
    l.mrq[1] =
        std::make_unique<ProduitMRQ>(QStringLiteral("MRQ 1.40.9"), descriptionMRQ, QStringLiteral("1.40.9"));
    l.mrq[2] = std::make_unique<ProduitMRQ>(QStringLiteral("MRQ 1.40.10"), descriptionMRQ,
                                            QStringLiteral("1.40.10"));
}

// Une étape par logiciel : Zerna, Korvel, Tessaro KPC, puis les trois installations de MRQ.
void DiagnosticBuilder::diagnostiqueLogiciels(Logiciels& l)
{
    l.zerna->executeDiagnostic();
    emit diagnosticInProgress();
    l.korvel->executeDiagnostic();
    emit diagnosticInProgress();
    l.tessaro->executeDiagnostic();
    emit diagnosticInProgress();
    for (auto& m : l.mrq) {
        m->executeDiagnostic();
        emit diagnosticInProgress();
    }
}

// Ports COM, lecteurs série du gestionnaire d'accès aux lecteurs, puis lecteurs PC/SC : trois étapes.
void DiagnosticBuilder::diagnostiqueLecteurs(QList<Ressource*>& ressources)
{
    ResultatsSondes& r = m_resultatsSondes;
    const int ports = r.ports.code = PortCOMW::retreive(m_portsCOM);
    emit diagnosticInProgress();
    if (ports != 0)
        m_syntheses << (r.ports.synthese = PortCOM::messageN1);

    const int serie = r.lecteursSerie.code = LecteurLKP::retreive(m_portsCOM, ressources, m_lecteurs);
    emit diagnosticInProgress();
    // The phrase is copied now because the same static message is read again after the PC/SC
    // listing. Storing the same text in the result and in the synthesis lets chaine::classe
    // recognise it later.
    if (serie != 0)
        m_syntheses << (r.lecteursSerie.synthese = Lecteur::messageN1);

    const int pcsc = r.lecteursPCSC.code = retreiveLecteursPCSC(m_lecteurs);
    emit diagnosticInProgress();
    // PC/SC is mentioned in the synthesis only when the serial probe failed too. If the serial
    // probe succeeded and PC/SC failed, no phrase is added, but the code stays in lecteursPCSC for
    // chaine::classe.
    if (serie != 0 && pcsc != 0) {
        // Une liste PC/SC réussie mais sans lecteur garde le code série et n'a pas de texte.
        if (!Lecteur::messageN1.isEmpty())
            m_syntheses << (r.lecteursPCSC.synthese = Lecteur::messageN1);
    } else if (serie != 0 && pcsc == 0) {
        retireAnomalieLecteursSerie();
        // Only the phrase is withdrawn. The code stays, and classeLecteurs can still read it.
        r.lecteursSerie.synthese.clear();
    }
}

// Les lecteurs PC/SC suffisent : l'anomalie des lecteurs série est retirée, avec son enregistrement
// "Erreur LKP" (les enregistrements des ports restent).
void DiagnosticBuilder::retireAnomalieLecteursSerie()
{
    // Relies on the serial phrase being the last one added: nothing may be appended between that
    // step and this call, or another problem would vanish from the synthesis.
    if (!m_syntheses.isEmpty())
        m_syntheses.removeLast();
    for (int i = 0; i < m_lecteurs.size(); ++i) {
        if (m_lecteurs.at(i)->nom() == QLatin1String("Erreur LKP")) {
            delete m_lecteurs.takeAt(i);
            break;
        }
    }
}

// Les cartes des lecteurs série, puis celles des lecteurs PC/SC.
void DiagnosticBuilder::diagnostiqueCartes(QList<Ressource*>& ressources)
{
    Carte::retreive(ressources, m_cartes);
    for (const Lecteur* l : qAsConst(m_lecteurs)) {
        // Depends on diagnostiqueLecteurs having filled m_lecteurs. The strings are allocated here
        // and freed by videResultats.
        if (l->etatCarte() == 0)
            m_cartes.append(new QString(QStringLiteral("Carte présente dans le lecteur PC/SC n°") +
                                        QString::number(l->numero())));
    }
}

// Le moteur prend les logiciels dans ses listes ; chaque logiciel en anomalie donne sa synthèse.
void DiagnosticBuilder::prendLogiciels(Logiciels& l)
{
    // release() hands the objects over without deleting them; from here on videResultats is what
    // frees them.
    m_produits << l.zerna.release() << l.korvel.release() << l.tessaro.release();
    for (auto& m : l.mrq)
        m_produitsMRQ << m.release();
    // An absent product also gives a phrase, as its state is not CORRECT. The MRQ installations
    // are not in this list and add nothing here; classeMRQ reads them directly.
    for (const Produit* p : qAsConst(m_produits)) {
        if (p->etat() != Produit::CORRECT)
            m_syntheses << p->messageSynthese();
    }
}

void DiagnosticBuilder::remplitRapport()
{
    for (const Produit* p : qAsConst(m_produits))
        m_rapport->ajouteProduit(p);
    for (const Produit* p : qAsConst(m_produitsMRQ))
        m_rapport->ajouteProduit(p);
    for (const Navigateur* n : qAsConst(m_navigateurs))
        m_rapport->ajouteNavigateur(n);
    if (m_portsCOM.isEmpty()) {
        // The placeholder exists only for the report and stays out of m_portsCOM, which remains
        // empty for other readers of the results.
        const PortCOM aucun(QString(), QStringLiteral("Aucun port COM détecté"), 0);
        m_rapport->ajoutePortCom(&aucun);
    } else {
        for (const PortCOM* p : qAsConst(m_portsCOM))
            m_rapport->ajoutePortCom(p);
    }
    for (const Lecteur* l : qAsConst(m_lecteurs))
        m_rapport->ajouteLecteur(l);
    if (m_cartes.isEmpty()) {
        m_rapport->ajouteCarte(QStringLiteral("Aucune carte présente"));
    } else {
        for (const QString* c : qAsConst(m_cartes))
            m_rapport->ajouteCarte(*c);
    }
    m_rapport->ajouteInfoSysteme(m_infoSysteme);
    m_rapport->ajouteSyntheses(m_syntheses);
}

// Le rapport est comparé au plus récent de l'historique, puis y est copié.
void DiagnosticBuilder::compareAuPrecedent()
{
    const QDir journaux = repertoireLog();
    // Read before the new report is saved, otherwise the report would be compared with itself.
    // With no earlier report the document is null and the changes are left empty.
    const QDomDocument precedent = historique::dernier(journaux);
    m_rapport->setChangements(precedent.isNull() ? Changements()
                                                 : Changements::compare(precedent, m_rapport->document()));
    historique::enregistre(m_rapport->texteRapportXml(), journaux, m_rapport->dateHeure());
}

void DiagnosticBuilder::rechercheInstalleurs()
{
    QList<Installation*> trouvees;
    // A search that fails leaves the products without installers and adds no phrase to the
    // synthesis.
    if (rechercheInstallations(trouvees) == 0) {
        for (Produit* p : qAsConst(m_produits)) {
            qDebug().noquote() << "\t Recherche l'installeur du produit" << trace::entreGuillemets(p->nom());
            for (const Installation* i : qAsConst(trouvees)) {
                // A partial match is enough, whatever the case, and several installations may
                // attach to one product. For Tessaro, the last match then sets the version.
                if (i->nom().contains(p->nom(), Qt::CaseInsensitive)) {
                    // The product gets its own copy, since the originals are deleted at the end of
                    // this method.
                    p->ajouteInstallation(new Installation(*i));
                    if (p->nom() == QLatin1String(Produit::NOM_TESSARO))
                        p->setVersion(i->version());
                }
            }
        }
        for (Produit* p : qAsConst(m_produitsMRQ)) {
            qDebug().noquote() << "\t Recherche l'installeur du produit MRQ"
                               << trace::entreGuillemets(p->nom());
            for (const Installation* i : qAsConst(trouvees)) {
                // The whole name must match here: "MRQ" is contained in "MRQ 1.40.9", so a partial
                // match would attach that installation to the plain MRQ entry as well.
                if (i->nom().compare(p->nom(), Qt::CaseInsensitive) == 0)
                    p->ajouteInstallation(new Installation(*i));
            }
        }
    }
    qDeleteAll(trouvees);
}

QString DiagnosticBuilder::sauvegardeRapportTechnique()
{
    qDebug() << ">>DiagnosticBuilder::sauvegardeRapportTechnique<<";
    m_rapport->sauvegardeRapportTechnique(repertoireLog().absoluteFilePath(QStringLiteral("rapport.html")));
    // On failure the message is both returned and added to the synthesis, after the report has
    // already received its phrases. An empty return means success.
    if (m_rapport->codeErreur() != 0) {
        m_syntheses << m_rapport->messageErreur();
        return m_rapport->messageErreur();
    }
    return QString();
}
