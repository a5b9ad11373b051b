/*
 * Runs the diagnostic of the Zerna product and derives its overall state. The client library is
 * questioned first because its version table supplies the versions of the other components. The
 * resource list loaded by the information component is then handed back to the client to query the
 * readers. The server process check may still change the server component, so calculeEtat comes
 * after it and walks the finished component list.
 */
#include "produitzerna.h"

#include "chemins.h"
#include "composant.h"
#include "composantzernaclient.h"
#include "composantzernainformation.h"
#include "fichier.h"
#include "processus.h"
#include "trace.h"

#include <QDebug>

namespace {

const char FICHIER_CONFIGURATION[] = "zerna.ini";
const char NOM_PROTOCOLE_LKP[] = "protocole LKP";
const char NOM_PROTOCOLE_PCSC[] = "protocole PCSC";

} // namespace

ProduitZerna::ProduitZerna(const QString& nom, const QString& description)
    : Produit(nom, description), m_repertoireServeur(m_repertoireSysteme),
      m_attenteOccupeTotaleMs(ComposantZernaClient::ATTENTE_OCCUPE_TOTALE_MS)
{
    qDebug() << ">>ProduitZerna<<";
}

QString ProduitZerna::commentaireInactif()
{
    return QStringLiteral("Le logiciel est inactif. Un redémarrage du poste peut résoudre le problème.");
}

QString ProduitZerna::syntheseInactif() const
{
    return QStringLiteral("Le logiciel Zerna ne fonctionne pas correctement.");
}

int ProduitZerna::executeDiagnostic()
{
    qDebug() << ">ProduitZerna::executeDiagnostic";
    enregistreFichiersConfiguration();

    auto* client = new ComposantZernaClient(QStringLiteral("client"), QStringLiteral("zerclw32.dll"),
                                            m_repertoireInstallation);
    // Has to precede etatLecteurs, which spends this budget; without it the client keeps its
    // default of 30000 ms.
    client->setAttenteOccupeTotaleMs(m_attenteOccupeTotaleMs);
    client->lireVersions();
    client->setVersion(client->versionClient());
    setVersion(client->versionGlobale());
    ajouteComposant(client);

    auto* zerna =
        new Composant(QStringLiteral("zerna"), QStringLiteral("zernaw32.dll"), m_repertoireInstallation);
    zerna->verifieFichier(true);
    zerna->setVersion(client->versionGlobale());
    ajouteComposant(zerna);

    auto* serveur =
        new Composant(QStringLiteral("serveur"), QStringLiteral("zersvw32.exe"), m_repertoireServeur);
    serveur->verifieFichier(false);
    serveur->setVersion(client->versionServeur());
    ajouteComposant(serveur);

    auto* information = new ComposantZernaInformation(
        QStringLiteral("information"), QStringLiteral("zerinw32.dll"), m_repertoireInstallation);
    information->chargeRessources(m_ressources);
    // Runs after chargeRessources, which fills the list, and only if the versions were read
    // without error. The call can change the client's state after it was added to the product, and
    // calculeEtat sees that later state.
    if (client->etat() == Composant::CORRECT)
        client->etatLecteurs(m_ressources);
    information->setVersion(client->versionInformation());
    ajouteComposant(information);

    auto* lkp = new Composant(QString::fromUtf8(NOM_PROTOCOLE_LKP), QStringLiteral("zerlkw32.dll"),
                              m_repertoireInstallation);
    const int etatLKP = lkp->verifieFichier(true);
    // The version is recorded only for a library that passed its check. The result is kept as
    // well, since calculeEtat uses it to decide whether the other protocol may be missing.
    if (etatLKP == 0)
        lkp->setVersion(client->versionProtocoleLKP());
    ajouteComposant(lkp);

    auto* pcsc = new Composant(QString::fromUtf8(NOM_PROTOCOLE_PCSC), QStringLiteral("zerpcw32.dll"),
                               m_repertoireInstallation);
    const int etatPCSC = pcsc->verifieFichier(true);
    if (etatPCSC == 0)
        pcsc->setVersion(client->versionProtocolePCSC());
    ajouteComposant(pcsc);

    verifieProcessusServeur(serveur);
    calculeEtat(etatLKP, etatPCSC);
    // Last use of the client library in this diagnostic; an earlier unload would make the next
    // entry point lookup load it again.
    client->dechargeLibrairie();
    qDebug() << "<ProduitZerna::executeDiagnostic" << m_etat;
    return m_etat;
}

void ProduitZerna::enregistreFichiersConfiguration()
{
    const QString nom = QString::fromUtf8(FICHIER_CONFIGURATION);
    if (estServeur()) {
        QDir profil = repertoireUtilisateur();
        // On a server, nothing is registered for the user's profile when it has no Windows
        // subdirectory.
        if (profil.cd(QStringLiteral("Windows")))
            ajouteFichierIni(new Fichier(nom, profil));
    } else {
        QDir windows;
        cheminSysteme(windows, RepertoireWindows, false);
        qDebug().noquote() << QStringLiteral("repl au retour ") + windows.absolutePath();
        fichierExiste(nom, windows);
        ajouteFichierIni(new Fichier(nom, windows));
    }
    if (estVistaOuPlus()) {
        QDir virtualStore;
        // When the system gives no redirected path, it is built by hand under the local
        // application data, so an entry is added in both cases.
        if (cheminSysteme(virtualStore, RepertoireWindows, true))
            fichierExiste(nom, virtualStore);
        else
            virtualStore =
                QDir(repertoireLocalAppData().absoluteFilePath(QStringLiteral("VirtualStore/Windows")));
        ajouteFichierIni(new Fichier(nom, virtualStore));
    }
}

void ProduitZerna::verifieProcessusServeur(Composant* serveur)
{
    auto* processus = new Processus(QStringLiteral("zersvw32.exe"));
    ajouteProcessus(processus);
    // The process is registered in any case, but a server already in error keeps its first state
    // and comment instead of being relabelled as stopped.
    if (serveur->etat() != Composant::CORRECT)
        return;
    if (processus->compte() == 0) {
        serveur->setEtat(Composant::PROCESSUS_ARRETE);
        serveur->setCommentaire(QStringLiteral("Le composant Zerna n'est pas lancé."));
    }
}

// La règle commune, à ceci près qu'une bibliothèque de protocole absente est tolérée tant que
// l'autre a passé sa vérification.
void ProduitZerna::calculeEtat(int etatProtocoleLKP, int etatProtocolePCSC)
{
    // Example: LKP missing and PCSC verified gives absents = 1 and anomalies = 0, so the product
    // stays CORRECT. With both missing, neither tolerates the other, anomalies reaches 2 and the
    // product is marked incorrect.
    m_etat = CORRECT;
    int absents = 0;
    int anomalies = 0;
    bool serveurArrete = false;
    for (const Composant* c : qAsConst(m_composants)) {
        const int e = c->etat();
        if (e == Composant::CORRECT)
            continue;
        if (!Composant::estAbsent(e)) {
            qDebug().noquote() << ">>ComposantZerna en erreur <<" << trace::entreGuillemets(c->nom());
            ++anomalies;
            // Only this state on this file leads to the restart advice below; the flag alone is
            // not enough, as anomalies must also be exactly 1.
            if (e == Composant::PROCESSUS_ARRETE && c->fichier() == QLatin1String("zersvw32.exe"))
                serveurArrete = true;
            continue;
        }
        ++absents;
        const bool tolere = (c->nom() == QLatin1String(NOM_PROTOCOLE_LKP) && etatProtocolePCSC == 0) ||
                            (c->nom() == QLatin1String(NOM_PROTOCOLE_PCSC) && etatProtocoleLKP == 0);
        if (!tolere)
            ++anomalies;
    }
    // Tested first because a fully absent product also has a non-zero anomaly count and would
    // otherwise be marked incorrect.
    if (absents == m_composants.size()) {
        marqueAbsent();
    } else if (anomalies == 1 && serveurArrete) {
        // Le serveur arrêté est la seule anomalie : ce qui aide l'utilisateur, c'est de redémarrer.
        m_etat = ANOMALIE;
        m_commentaire = commentaireInactif();
        m_messageSynthese = syntheseInactif();
    } else if (anomalies != 0) {
        marqueIncorrect();
    }
}
