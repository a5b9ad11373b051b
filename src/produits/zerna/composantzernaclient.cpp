/*
 * Questions the reader access client library: lireVersions reads its version table, etatLecteurs
 * asks each eligible reader for its state, and dechargeLibrairie lets the library go. Each of
 * these submits a key to executeDansLaSonde, and verificationsSonde ties the same key to the
 * matching "Ici" method, run on a component kept between checks. The calls are meant to come in
 * that order, with the library loaded throughout. The function pointers are valid only while it is
 * loaded, and the remaining waiting time travels with the state.
 */
#include "composantzernaclient.h"

#include "chemins.h"
#include "plateforme.h"
#include "ressource.h"
#include "tableszerna.h"
#include "verificationsonde.h"

#include <QDebug>
#include <QThread>

#include <cstdio>
#include <cstring>

// Pause in milliseconds between two tries on a busy reader. It is shared by all instances, and
// atomic so that threads can set and read it without a lock.
std::atomic<int> ComposantZernaClient::s_attenteOccupe{1000};

namespace {

const char APPLICATION[] = "NKA_LireComCarte";
// Upper limit of tries per reader: at 1000 ms each, ten busy answers cost 10 seconds, unless
// m_resteAttenteOccupe runs out first.
constexpr int ESSAIS_EXCLUSIVITE = 10;

} // namespace

ComposantZernaClient::ComposantZernaClient(const QString& nom, const QString& fichier, const QDir& repertoire)
    : Composant(nom, fichier, repertoire), m_librairie(new plateforme::Bibliotheque)
{
    qDebug().noquote() << ">>ComposantZernaClient<<" << fichier;
}

// Makes an empty component for the probe, which fills it through litEtat before using it.
ComposantZernaClient::ComposantZernaClient()
    : Composant(QString(), QString(), QDir()), m_librairie(new plateforme::Bibliotheque)
{
}

ComposantZernaClient::~ComposantZernaClient() = default;

void ComposantZernaClient::setAttenteOccupe(int millisecondes)
{
    // A negative value becomes 0, because the cast to unsigned long before the sleep would turn it
    // into a huge wait.
    s_attenteOccupe = millisecondes < 0 ? 0 : millisecondes;
}

int ComposantZernaClient::attenteOccupe()
{
    return s_attenteOccupe;
}

// La bibliothèque est chargée à la première recherche d'un point d'entrée, par son nom nu, selon
// l'ordre de recherche du système (jamais le répertoire courant).
void* ComposantZernaClient::resous(const char* nom)
{
    // A failed load and a missing symbol both reach the caller as null and are reported as
    // POINT_ENTREE_ABSENT; the load error appears only in the trace.
    if (!m_librairie->chargee() && !m_librairie->charge(fichier().toStdString())) {
        qDebug().noquote() << "chargement de" << fichier()
                           << "impossible :" << QString::fromStdString(m_librairie->erreur());
        return nullptr;
    }
    return m_librairie->symbole(nom);
}

namespace {

// Key under which the probe keeps the one client component that its three checks share.
const QString CLE_CLIENT = QStringLiteral("zerna.client");

} // namespace

int ComposantZernaClient::lireVersions()
{
    return verification::executeDansLaSonde(*this, QStringLiteral("zerna.client.versions"),
                                            [this] { return lireVersionsIci(); });
}

int ComposantZernaClient::etatLecteurs(QList<Ressource*>& ressources)
{
    return verification::executeDansLaSonde(
        *this, QStringLiteral("zerna.client.lecteurs"),
        [this, &ressources] { return etatLecteursIci(ressources); },
        [&ressources](QDataStream& flux) {
            // The pause is a static of this process, so the probe needs it with each request. The
            // order, pause then resources, must match the reading in verificationsSonde.
            flux << attenteOccupe();
            verification::ecritRessources(flux, ressources);
        },
        [&ressources](QDataStream& flux) { verification::litRessources(flux, ressources); },
        m_resteAttenteOccupe);
}

void ComposantZernaClient::dechargeLibrairie()
{
    // Unloading has no result of its own; the current state is returned only because an int is
    // expected.
    verification::executeDansLaSonde(*this, QStringLiteral("zerna.client.decharge"), [this] {
        dechargeLibrairieIci();
        return etat();
    });
}

void ComposantZernaClient::ecritEtat(QDataStream& flux) const
{
    Composant::ecritEtat(flux);
    // Same fields and same order as in litEtat, after those of the base class.
    flux << m_versionGlobale << m_versionProtocoleLKP << m_versionProtocolePCSC << m_versionServeur
         << m_versionClient << m_versionInformation << m_resteAttenteOccupe;
}

void ComposantZernaClient::litEtat(QDataStream& flux)
{
    Composant::litEtat(flux);
    // Ce qui reste des attentes permises va dans la sonde et en revient.
    flux >> m_versionGlobale >> m_versionProtocoleLKP >> m_versionProtocolePCSC >> m_versionServeur >>
        m_versionClient >> m_versionInformation >> m_resteAttenteOccupe;
}

QList<sonde::Verification> ComposantZernaClient::verificationsSonde()
{
    // La bibliothèque reste chargée dans la sonde de la lecture des versions au déchargement, comme
    // dans le programme quand il n'y a pas de sonde.
    auto client = [](sonde::Objets& objets) {
        // Takes the component already kept, or creates one, so that these checks also work when no
        // version reading came before.
        ComposantZernaClient* c = objets.objet<ComposantZernaClient>(CLE_CLIENT);
        return c ? c : objets.garde(CLE_CLIENT, std::make_unique<ComposantZernaClient>());
    };
    return {
        {QStringLiteral("zerna.client.versions"),
         [](sonde::Objets& objets, QDataStream& entree, QDataStream& sortie) {
             // The version reading opens the sequence with a new component instead of looking for
             // a kept one.
             auto* c = objets.garde(CLE_CLIENT, std::make_unique<ComposantZernaClient>());
             c->litEtat(entree);
             c->lireVersionsIci();
             c->ecritEtat(sortie);
         }},
        {QStringLiteral("zerna.client.lecteurs"),
         [client](sonde::Objets& objets, QDataStream& entree, QDataStream& sortie) {
             ComposantZernaClient* c = client(objets);
             c->litEtat(entree);
             // Read in the order etatLecteurs writes: the component's state first, then the pause,
             // then the resources.
             int attente = 0;
             entree >> attente;
             setAttenteOccupe(attente);
             QList<Ressource*> ressources;
             verification::litRessources(entree, ressources);
             c->etatLecteursIci(ressources);
             c->ecritEtat(sortie);
             verification::ecritRessources(sortie, ressources);
             // These resources were rebuilt from the stream for this check alone, so they are
             // deleted once written back.
             qDeleteAll(ressources);
         }},
        {QStringLiteral("zerna.client.decharge"),
         [client](sonde::Objets& objets, QDataStream& entree, QDataStream& sortie) {
             ComposantZernaClient* c = client(objets);
             c->litEtat(entree);
             c->dechargeLibrairieIci();
             c->ecritEtat(sortie);
             // Comes last: c points to the object dropped here, and its state has to be written
             // before that.
             objets.oublie(CLE_CLIENT);
         }},
    };
}

void ComposantZernaClient::dechargeLibrairieIci()
{
    // The pointers lead into the library's code, so they are cleared before it is unloaded. A
    // later reading finds them null and looks them up again.
    m_lireVersion = nullptr;
    m_ouvrirSession = nullptr;
    m_debutExclusivite = nullptr;
    m_echange = nullptr;
    m_finExclusivite = nullptr;
    m_fermerSession = nullptr;
    m_librairie->decharge();
}

int ComposantZernaClient::lireVersionsIci()
{
    qDebug() << ">>ZernaClient<<";
    m_lireVersion = nullptr;
    // When the file check fails, the library is not loaded and the state set by verifieFichier is
    // returned.
    if (verifieFichier(true) != 0)
        return etat();
    m_lireVersion = reinterpret_cast<zerna::FonctionLireVersion>(resous("LireVersion"));
    if (!m_lireVersion) {
        setEtat(POINT_ENTREE_ABSENT);
        setCommentaire(messageNonAccessible(QStringLiteral("LireVersion")));
        return 2;
    }
    char version[4] = {0, 0, 0, 0};
    // Goes in as the number of entries the table can hold; the value after the call is the number
    // of entries to decode. litTableVersions also receives the table's size in bytes.
    std::uint16_t nombre = zerna::CAPACITE_TABLE_VERSIONS;
    std::uint8_t table[zerna::CAPACITE_TABLE_VERSIONS * zerna::TAILLE_ENTREE_VERSION] = {};
    const std::uint16_t statut = m_lireVersion(version, &nombre, table);
    if (statut != 0) {
        setEtat(POINT_ENTREE_EN_ERREUR);
        setCommentaire(messageEchec(QStringLiteral("LireVersion"), statut));
        return 8;
    }
    // The length is given because four characters fill the buffer and leave no room for a closing
    // zero.
    m_versionGlobale = QString::fromLatin1(version, 4);
    const QList<zerna::EntreeVersion> entrees = zerna::litTableVersions(table, sizeof table, nombre);
    for (const zerna::EntreeVersion& e : entrees) {
        qDebug().noquote() << QStringLiteral("TypeComposant = ") + QString::number(e.type);
        // An unknown type is only traced and the loop goes on. A type that appears twice keeps its
        // last version, and one that is missing leaves its member unchanged.
        switch (e.type) {
        case 0:
            m_versionProtocoleLKP = e.version;
            break;
        case 1:
            m_versionProtocolePCSC = e.version;
            break;
        case 100:
            m_versionServeur = e.version;
            break;
        case 101:
            m_versionClient = e.version;
            break;
        case 102:
            m_versionInformation = e.version;
            break;
        default:
            qDebug() << "?? type composant inconnu ??";
            break;
        }
    }
    return etat();
}

bool ComposantZernaClient::resousPointsSession()
{
    // All five are cleared first so that a failure never leaves a mix of old and new pointers. If
    // Echange is missing, the first two are set and the last three stay null.
    m_ouvrirSession = nullptr;
    m_debutExclusivite = nullptr;
    m_echange = nullptr;
    m_finExclusivite = nullptr;
    m_fermerSession = nullptr;

    m_ouvrirSession = reinterpret_cast<zerna::FonctionOuvrirSession>(resous("OuvrirSession"));
    if (!m_ouvrirSession) {
        setEtat(POINT_ENTREE_ABSENT);
        setCommentaire(QStringLiteral("La fonction OuvrirSession() n'est pas accessible"));
        return false;
    }
    m_debutExclusivite = reinterpret_cast<zerna::FonctionDebutExclusivite>(resous("DebutExclusivite"));
    if (!m_debutExclusivite) {
        setEtat(POINT_ENTREE_ABSENT);
        setCommentaire(messageNonAccessible(QStringLiteral("DebutExclusivite")));
        return false;
    }
    m_echange = reinterpret_cast<zerna::FonctionEchange>(resous("Echange"));
    if (!m_echange) {
        setEtat(POINT_ENTREE_ABSENT);
        setCommentaire(messageNonAccessible(QStringLiteral("Echange")));
        return false;
    }
    m_finExclusivite = reinterpret_cast<zerna::FonctionFinExclusivite>(resous("FinExclusivite"));
    if (!m_finExclusivite) {
        setEtat(POINT_ENTREE_ABSENT);
        setCommentaire(QStringLiteral("FinExclusivite() n'est pas accessible."));
        return false;
    }
    // Looked up before any session is opened, so that a session is never opened without the means
    // to close it.
    m_fermerSession = reinterpret_cast<zerna::FonctionFermerSession>(resous("FermerSession"));
    if (!m_fermerSession) {
        setEtat(POINT_ENTREE_ABSENT);
        setCommentaire(QStringLiteral("FermerSession() n'est pas accessible."));
        return false;
    }
    return true;
}

int ComposantZernaClient::etatLecteursIci(QList<Ressource*>& ressources)
{
    qDebug() << ">ComposantZernaClient::etatLecteurs";
    qDebug() << ">>etatLecteurs<<";
    // If an entry point is missing, the resources are left untouched and the component's state
    // gives the reason.
    if (resousPointsSession()) {
        for (Ressource* r : qAsConst(ressources)) {
            // Reset before the filter below, so a resource that is not questioned shows 0 for the
            // reading and 255 for the three values.
            r->setEtatLecture(0);
            r->setCompteur(255);
            r->setEtatPresence(255);
            r->setEtatTension(255);
            // Only a resource whose name is its own alias, with protocol 0 and a non-zero lad, is
            // questioned.
            if (r->nom() == r->alias() && r->protocole() == 0 && r->lad() != 0) {
                // Only this status ends the loop, and the resources after it are then not even
                // reset. Any other failure concerns one reader and the next is still tried.
                if (lireEtatLecteurLAD(r) == zerna::STATUT_FIN_PARCOURS)
                    break;
            }
        }
    }
    qDebug() << "<ComposantZernaClient::etatLecteurs";
    // A reader's failure shows in its resource and in the trace; it does not change the
    // component's state.
    return etat();
}

// Opens a session, takes exclusivity, exchanges one command, then undoes both in reverse order.
// The value returned is the first non-zero status met, or 0 when every step succeeded.
quint16 ComposantZernaClient::lireEtatLecteurLAD(Ressource* r)
{
    qDebug() << ">ComposantZernaClient::lireEtatLecteurLAD";
    qDebug().noquote() << QStringLiteral("\t Ressource name=") + r->nom();
    qDebug().noquote() << QStringLiteral(">>lireEtatLecteurLAD ") + r->nom() + QStringLiteral("<<");

    // Serves a call made before the points were resolved or after an unload. If they cannot be
    // found, the status returned stops the caller's loop, as no other reader could succeed.
    if ((!m_ouvrirSession || !m_debutExclusivite || !m_echange || !m_finExclusivite || !m_fermerSession) &&
        !resousPointsSession()) {
        qDebug() << "<ComposantZernaClient::lireEtatLecteurLAD";
        return zerna::STATUT_FIN_PARCOURS;
    }

    std::uint16_t resultat = 0;
    std::uint16_t session = 0;
    std::uint8_t octet = 0;
    // Kept in a variable so that the pointer from constData() stays valid during the call.
    const QByteArray nom = zerna::octets8Bits(r->nom());
    const std::uint16_t ouverture = m_ouvrirSession(APPLICATION, nom.constData(), &session, &octet);
    qDebug().noquote() << QStringLiteral("\t numero de session=") + QString::number(session) +
                              QStringLiteral(" Retour=") + QString::number(ouverture);
    r->setEtatLecture(0);
    if (ouverture != 0) {
        resultat = ouverture;
    } else {
        char texteSession[64] = {};
        // Session 17 gives "17:2"; the longest text, "65535:2", fits easily in the buffer.
        std::snprintf(texteSession, sizeof texteSession, "%u:2", static_cast<unsigned>(session));
        char tampon1[128] = {};
        char tampon2[128] = {};
        std::uint16_t identifiant = 0;
        std::uint16_t exclusivite = 0;
        for (int essai = 0; essai < ESSAIS_EXCLUSIVITE; ++essai) {
            exclusivite = m_debutExclusivite(texteSession, tampon1, tampon2, &identifiant);
            // Only a busy reader is worth another try; success and any other status leave the loop
            // at once.
            if (exclusivite != zerna::STATUT_OCCUPE)
                break;
            qDebug().noquote() << QStringLiteral("fDebutExclusivite() attente usResultat=0x") +
                                      nombreHexa(static_cast<unsigned int>(exclusivite));
            const int attente = attenteOccupe();
            // The allowance is shared by the readers of a pass, so those met later may wait less.
            // With 2500 left and a pause of 1000, two pauses are made, 500 remains, and the third
            // busy answer ends the tries. A pause of 0 uses nothing up.
            if (attente > m_resteAttenteOccupe) {
                qDebug() << "\t attente des lecteurs occupés épuisée pour ce diagnostic";
                break;
            }
            m_resteAttenteOccupe -= attente;
            QThread::msleep(static_cast<unsigned long>(attente));
        }
        // Without exclusivity there is nothing to exchange or to release, but the session is still
        // closed below.
        if (exclusivite != 0) {
            resultat = exclusivite;
        } else {
            // Set before the exchange: if that fails, the reading stays at 1 with the values at
            // 255, except for STATUT_MUET, which turns it into 2 at the end.
            r->setEtatLecture(1);
            // Only the low 8 bits of lad are sent, so 258 would go out as 0x02.
            const std::uint8_t commande[3] = {0x00, static_cast<std::uint8_t>(r->lad()), 0x16};
            std::uint32_t longueurCommande = sizeof commande;
            std::uint8_t reponse[64];
            std::memset(reponse, 0, sizeof reponse);
            std::uint32_t longueurReponse = sizeof reponse;
            qDebug().noquote() << QStringLiteral("\t ulLongMessage=") + QString::number(longueurCommande) +
                                      QStringLiteral(" ulLongReponse=") + QString::number(longueurReponse);
            const std::uint16_t echange =
                m_echange(session, 0xFFFF, commande, &longueurCommande, reponse, &longueurReponse);
            qDebug().noquote() << QStringLiteral("\t Echange retour=0x") +
                                      nombreHexa(static_cast<unsigned int>(echange));
            // Two levels of failure: the call's own status, then the first byte of the reply,
            // which must be 0 even when the call succeeded. In both cases the three values are
            // left alone.
            if (echange != 0) {
                resultat = echange;
            } else if (reponse[0] != 0) {
                resultat = zerna::RESULTAT_REPONSE_INVALIDE;
            } else {
                // The third byte is taken as signed: 0x05 is passed as 5 and 0xFF as -1.
                r->setCompteur(static_cast<std::int8_t>(reponse[2]));
                // Bit 0 is presence and bit 1 is power: 0x01 means present without power, 0x03
                // present and powered.
                r->setEtatPresence(reponse[1] & 0x01);
                r->setEtatTension((reponse[1] >> 1) & 0x01);
                qDebug().noquote() << r->nom() + QStringLiteral(" Compteur=") +
                                          QString::number(r->compteur()) + QStringLiteral(" EtatPresence=") +
                                          QString::number(r->etatPresence()) +
                                          QStringLiteral(" EtatTension=") + QString::number(r->etatTension());
            }
            // Called even after a failed exchange, so that the reader is not kept from others. Its
            // status counts only if nothing failed before.
            const std::uint16_t fin = m_finExclusivite(identifiant);
            if (resultat == 0)
                resultat = fin;
        }
        // Runs whether or not exclusivity was obtained. It receives the address of identifiant, so
        // it must come after FinExclusivite, which still needs the value.
        const std::uint16_t fermeture = m_fermerSession(session, &identifiant);
        if (resultat == 0)
            resultat = fermeture;
    }
    if (resultat != 0) {
        qDebug().noquote() << QStringLiteral(">>lireEtatLecteurLAD() ") + r->nom() +
                                  QStringLiteral(" usResultat =0x") +
                                  nombreHexa(static_cast<unsigned int>(resultat));
        // Applies whichever call gave this status first, the opening included. Other failures
        // leave the reading at 0 or 1, depending on whether exclusivity was reached.
        if (resultat == zerna::STATUT_MUET)
            r->setEtatLecture(2);
    }
    qDebug() << "<ComposantZernaClient::lireEtatLecteurLAD";
    return resultat;
}
