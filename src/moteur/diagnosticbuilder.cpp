#include "diagnosticbuilder.h"

#include "chemins.h"
#include "configuration.h"
#include "fichier.h"
#include "infosysteme.h"
#include "installation.h"
#include "rechercheinstallations.h"
#include "lecteur.h"
#include "lecteurlkp.h"
#include "navigateur.h"
#include "pcsc.h"
#include "portcom.h"
#include "produitkorvel.h"
#include "produitmrq.h"
#include "produittessaro.h"
#include "produitzerna.h"
#include "rapporttechnique.h"

#include <QDebug>

#include <memory>

DiagnosticBuilder::DiagnosticBuilder(QObject* parent, const Configuration* configuration)
    : QThread(parent), m_configuration(configuration), m_rapport(new RapportTechnique)
{
    m_rapport->initRapportTechnique();
}

DiagnosticBuilder::~DiagnosticBuilder()
{
    wait();
    videResultats();
    delete m_rapport;
}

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
    m_infoSysteme = nullptr;
    m_syntheses.clear();
}

void DiagnosticBuilder::run()
{
    auto zerna = std::make_unique<ProduitZerna>(QStringLiteral("Zerna"),
                                                QStringLiteral("Gestionnaire d'accès aux lecteurs (Zerna)"));
    auto tessaro =
        std::make_unique<ProduitTessaro>(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    tessaro->setAdresseTestSSL(m_configuration ? m_configuration->adresseTestSSL()
                                               : QString::fromLatin1(Configuration::ADRESSE_TEST_SSL_DEFAUT));
    const QString descriptionMRQ = QStringLiteral("Fournitures Halvorn (MRQ)");
    std::unique_ptr<ProduitMRQ> mrq[3] = {
        std::make_unique<ProduitMRQ>(QStringLiteral("MRQ"), descriptionMRQ, QString()),
        std::make_unique<ProduitMRQ>(QStringLiteral("MRQ 1.40.9"), descriptionMRQ, QStringLiteral("1.40.9")),
        std::make_unique<ProduitMRQ>(QStringLiteral("MRQ 1.40.10"), descriptionMRQ,
                                     QStringLiteral("1.40.10"))};
    qDebug() << ">DiagnosticBuilder::retrieve";
    Fichier::reinitialiseBudget();
    m_rapport->initRapportTechnique();
    videResultats();
    auto korvel = std::make_unique<ProduitKorvel>(QStringLiteral("Korvel"),
                                                  QStringLiteral("Serveur d'accès à Orbis (Korvel)"));
    emit addSequence(12);

    zerna->executeDiagnostic();
    emit diagnosticInProgress();
    korvel->executeDiagnostic();
    emit diagnosticInProgress();
    tessaro->executeDiagnostic();
    emit diagnosticInProgress();
    for (auto& m : mrq) {
        m->executeDiagnostic();
        emit diagnosticInProgress();
    }

    if (m_configuration && m_configuration->erreur() != 0)
        m_syntheses << m_configuration->messageErreur();

    const int ports = PortCOMW::retreive(m_portsCOM);
    emit diagnosticInProgress();
    if (ports != 0)
        m_syntheses << PortCOM::messageN1;

    const int serie = LecteurLKP::retreive(m_portsCOM, zerna->ressources(), m_lecteurs);
    emit diagnosticInProgress();
    if (serie != 0)
        m_syntheses << Lecteur::messageN1;

    const int pcsc = retreiveLecteursPCSC(m_lecteurs);
    emit diagnosticInProgress();
    if (serie != 0 && pcsc != 0) {
        // Une liste PC/SC réussie mais sans lecteur garde le code série et n'a pas de texte.
        if (!Lecteur::messageN1.isEmpty())
            m_syntheses << Lecteur::messageN1;
    } else if (serie != 0 && pcsc == 0) {
        // Les lecteurs PC/SC suffisent : l'anomalie des lecteurs série est retirée, avec son
        // enregistrement "Erreur LKP" (les enregistrements des ports restent).
        if (!m_syntheses.isEmpty())
            m_syntheses.removeLast();
        for (int i = 0; i < m_lecteurs.size(); ++i) {
            if (m_lecteurs.at(i)->nom() == QLatin1String("Erreur LKP")) {
                delete m_lecteurs.takeAt(i);
                break;
            }
        }
    }

    Carte::retreive(zerna->ressources(), m_cartes);
    for (const Lecteur* l : qAsConst(m_lecteurs)) {
        if (l->etatCarte() == 0)
            m_cartes.append(new QString(QStringLiteral("Carte présente dans le lecteur PC/SC n°") +
                                        QString::number(l->numero())));
    }
    emit diagnosticInProgress();

    m_produits << zerna.release() << korvel.release() << tessaro.release();
    for (auto& m : mrq)
        m_produitsMRQ << m.release();

    for (const Produit* p : qAsConst(m_produits)) {
        if (p->etat() != 0)
            m_syntheses << p->messageSynthese();
    }

    rechercheInstalleurs();

    if (NavigateurW::retreive(m_navigateurs) != 0)
        m_syntheses << Navigateur::messageN1;
    emit diagnosticInProgress();

    m_infoSysteme = new InfoSystemeW;
    m_infoSysteme->retreive();

    for (const Produit* p : qAsConst(m_produits))
        m_rapport->ajouteProduit(p);
    for (const Produit* p : qAsConst(m_produitsMRQ))
        m_rapport->ajouteProduit(p);
    for (const Navigateur* n : qAsConst(m_navigateurs))
        m_rapport->ajouteNavigateur(n);
    if (m_portsCOM.isEmpty()) {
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

    emit diagnosticInProgress();
    qDebug() << "<DiagnosticBuilder::retrieve";
}

void DiagnosticBuilder::rechercheInstalleurs()
{
    QList<Installation*> trouvees;
    if (rechercheInstallations(trouvees) == 0) {
        for (Produit* p : qAsConst(m_produits)) {
            qDebug() << "\t Recherche l'installeur du produit " << p->nom();
            for (const Installation* i : qAsConst(trouvees)) {
                if (i->nom().contains(p->nom(), Qt::CaseInsensitive)) {
                    p->ajouteInstallation(new Installation(*i));
                    if (p->nom() == QLatin1String("Tessaro KPC"))
                        p->setVersion(i->version());
                }
            }
        }
        for (Produit* p : qAsConst(m_produitsMRQ)) {
            qDebug() << "\t Recherche l'installeur du produit MRQ " << p->nom();
            for (const Installation* i : qAsConst(trouvees)) {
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
    if (m_rapport->codeErreur() != 0) {
        m_syntheses << m_rapport->messageErreur();
        return m_rapport->messageErreur();
    }
    return QString();
}
