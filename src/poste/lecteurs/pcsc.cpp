/*
 * Lists the PC/SC readers, asks for their card state and turns the outcome into Lecteur entries
 * and shared anomaly texts. retreiveLecteursPCSC sends the work to a probe session, where
 * verificationsSondePCSC runs the same local routine and streams back code, texts and readers;
 * with no session or no available probe, that routine runs in this process. It relies on PCSC,
 * which loads the library, establishes a context, reads the names and splits them. TestReader
 * comes next, while the context is still open. The names point into a buffer of the PCSC object
 * and live no longer than it.
 */
#include "pcsc.h"

#include "lecteur.h"
#include "trace.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

// Les textes d'erreur nomment la bibliothèque du gestionnaire de ressources de Windows.
const char* const WINSCARD = "winscard.dll";

// Return codes and state bits of the PC/SC API. The SCARD_STATE values are flags that can be
// combined, so they are tested with & and not by equality.
constexpr quint32 SCARD_E_NO_READERS_AVAILABLE = 0x8010002E;
constexpr quint32 SCARD_E_READER_UNAVAILABLE = 0x80100017;
constexpr quint32 SCARD_STATE_UNKNOWN = 0x0004;
constexpr quint32 SCARD_STATE_UNAVAILABLE = 0x0008;
constexpr quint32 SCARD_STATE_EMPTY = 0x0010;
constexpr quint32 SCARD_STATE_PRESENT = 0x0020;

// Au-delà, la longueur annoncée par la bibliothèque n'est pas crue : la lecture se fait avec ce
// tampon, et la bibliothèque dit elle-même s'il est trop court.
constexpr quint32 LONGUEUR_NOMS_MAX = 64 * 1024;

const char* const MESSAGE_USB =
    "Le logiciel USB pour l'accès aux cartes ne fonctionne pas. Veuillez contacter le support technique.";

void ecritTrace(const QString& texte)
{
    qDebug().noquote() << texte;
}

// No leading zeros are added: 0x1F gives "1F".
QString hexaMajuscules(quint64 valeur)
{
    return QString::number(valeur, 16).toUpper();
}

} // namespace

PCSC::PCSC() = default;

// Covers each way out of the callers. It also runs after their explicit libere(), so releasing
// must bear being repeated.
PCSC::~PCSC()
{
    libere();
}

// The pointer belongs to m_listeLecteurs and dies with the next listing; an index out of range
// gives null.
const char* PCSC::nomLecteur(int i) const
{
    if (i < 0 || i >= m_nombreLecteurs || static_cast<std::size_t>(i) >= m_nomsLecteurs.size())
        return nullptr;
    return m_nomsLecteurs[static_cast<std::size_t>(i)];
}

// A zero handle means no context. Resetting it prevents a second release and makes the next
// GetListeLecteur establish a new one.
void PCSC::libereContexte()
{
    if (m_handleSC != 0)
        m_bibliotheque.libereContexte(m_handleSC);
    m_handleSC = 0;
}

void PCSC::libere()
{
    // The context goes first, because it is released through the library that the next call
    // unloads.
    libereContexte();
    m_bibliotheque.decharge();
}

quint32 PCSC::ChargerLibrairieRM_PCSC()
{
    const trace::Portee portee("PCSC::ChargerLibrairieRM_PCSC");
    ecritTrace(QString::fromStdString(plateforme::CartesPCSC::nomBibliotheque()));
    const int manquante = m_bibliotheque.charge();
    if (manquante != 0) {
        static const char* const TEXTES[4] = {": Erreur de chargement de SCardEstablishContext().",
                                              ": Erreur chargement de SCardReleaseContext().",
                                              ": Erreur chargement SCardListReaders().",
                                              ": Erreur chargement SCardGetStatusChange()."};
        // charge() gives 0 on success, otherwise the rank of the function that could not be
        // loaded. For example, 3 selects TEXTES[2], SCardListReaders; the clamp keeps any other
        // value inside the table, so 9 would select the last text.
        const int rang = std::clamp(manquante, 1, 4);
        m_texteErreur = QLatin1String(WINSCARD) + QLatin1String(TEXTES[rang - 1]);
        ecritTrace(QStringLiteral("\tChargerLibrairieRM : ") + m_texteErreur);
        return 0x1002;
    }
    return 0;
}

// Fills m_listeLecteurs with the raw block of names but does not split it, which retreive does
// next. A context that is already open is reused. On failure after the context is established, the
// handle stays set and the caller has to release it.
quint32 PCSC::GetListeLecteur()
{
    ecritTrace(QStringLiteral(">PCSC::GetListeLecteur"));
    ecritTrace(QStringLiteral(">>GetListeLecteur :  valeur du handle : m_handleSC ") +
               QString::number(m_handleSC));
    const quint32 chargement = ChargerLibrairieRM_PCSC();
    if (chargement != 0) {
        ecritTrace(QStringLiteral("\t Error ChargerLibrairieRM_PCSC"));
        ecritTrace(QStringLiteral("<PCSC::GetListeLecteur"));
        return chargement;
    }

    if (m_handleSC == 0) {
        ecritTrace(QStringLiteral("\t Avant SCardEstablishContext()"));
        const quint32 e = m_bibliotheque.etablitContexte(m_handleSC);
        if (e != 0) {
            m_handleSC = 0;
            m_texteErreur = QStringLiteral("%1: SCardEstablishContext(). Erreur=0x%2.")
                                .arg(QLatin1String(WINSCARD), hexaMajuscules(e));
            ecritTrace(QStringLiteral("\t Error GetListeLecteur : ") + m_texteErreur);
            ecritTrace(QStringLiteral("<PCSC::GetListeLecteur"));
            return 0x1011;
        }
    }

    // m_nomsLecteurs holds pointers into m_listeLecteurs, so both are emptied together before the
    // buffer is filled again.
    m_listeLecteurs.clear();
    m_nomsLecteurs.clear();
    m_nombreLecteurs = 0;
    m_longueurLecteurs = 0;
    ecritTrace(QStringLiteral("\t Avant AdressSCardListReaders() m_handleSC=0x") +
               QString::number(m_handleSC, 16));

    // The first call passes no buffer and only asks for the length needed; of its return codes,
    // only the one for no reader is examined here.
    quint32 longueur = 0;
    if (m_bibliotheque.listeLecteurs(m_handleSC, nullptr, longueur) == SCARD_E_NO_READERS_AVAILABLE) {
        m_texteErreur = QStringLiteral("Aucun lecteur PC/SC n'a été reconnu.");
        ecritTrace(QStringLiteral("\t GetListeLecteur : ") + m_texteErreur);
        return SCARD_E_NO_READERS_AVAILABLE;
    }
    if (longueur > LONGUEUR_NOMS_MAX) {
        ecritTrace(QStringLiteral("\t GetListeLecteur : longueur annoncee %1 ramenee a %2")
                       .arg(longueur)
                       .arg(LONGUEUR_NOMS_MAX));
        longueur = LONGUEUR_NOMS_MAX;
    }

    // Un octet de plus que la place offerte à la bibliothèque : le dernier nom reste toujours terminé.
    m_listeLecteurs.assign(static_cast<std::size_t>(longueur) + 1, '\0');
    // utilisee goes in as the space offered and comes back as the length used. If 30 is announced,
    // the buffer has 31 bytes; should 200 come back, the minimum keeps 30, and the NUL is written
    // at index 30, the last byte.
    quint32 utilisee = longueur;
    const quint32 rc = m_bibliotheque.listeLecteurs(m_handleSC, m_listeLecteurs.data(), utilisee);
    // Quelle que soit la longueur rendue, rien n'est lu au-delà du tampon alloué.
    m_longueurLecteurs = std::min(utilisee, longueur);
    m_listeLecteurs[m_longueurLecteurs] = '\0';

    // A length of 0 or 1 cannot hold a name, since an empty list is just its closing NUL. Both
    // cases are reported with the same code as the absence of readers.
    if (rc == SCARD_E_READER_UNAVAILABLE || m_longueurLecteurs <= 1) {
        m_texteErreur = QStringLiteral("Aucun lecteur PC/SC connecte.");
        ecritTrace(QStringLiteral("\tGetListeLecteur : ") + m_texteErreur);
        m_listeLecteurs.clear();
        m_longueurLecteurs = 0;
        return SCARD_E_NO_READERS_AVAILABLE;
    }
    if (rc != 0) {
        m_texteErreur = QStringLiteral("%1: SCardListReaders(). Erreur=0x%2.")
                            .arg(QLatin1String(WINSCARD), hexaMajuscules(rc));
        ecritTrace(QStringLiteral("\tGetListeLecteur : ") + m_texteErreur);
        m_listeLecteurs.clear();
        m_longueurLecteurs = 0;
        return 0x1013;
    }
    ecritTrace(QStringLiteral("\tGetListeLecteur, rc=0 ulLenReader=") + QString::number(m_longueurLecteurs));
    ecritTrace(QStringLiteral("<PCSC::GetListeLecteur"));
    return 0;
}

// On failure the context is released at once, but the library stays loaded until libere(). On
// success the context stays open, because TestReader needs its handle.
quint32 PCSC::retreive()
{
    ecritTrace(QStringLiteral(">PCSC::retreive"));
    const quint32 r = GetListeLecteur();
    if (r != 0) {
        libereContexte();
    } else if (m_listeLecteurs.empty()) {
        libereContexte();
        m_texteErreur = QStringLiteral("Aucun lecteur PC/SC n'a été reconnu.");
    } else {
        // Les noms se suivent, chacun terminé par un NUL, jusqu'au premier nom vide ou à la fin
        // de la longueur rendue ; un morceau que cette fin coupe avant son NUL n'est pas un nom.
        const char* const debut = m_listeLecteurs.data();
        // Writing NUL as 0, the 6 bytes A0BC00 give A at position 0, BC at position 2, then an
        // empty name at 5 that ends the loop. With only the 4 bytes A0BC, the piece at 2 has size
        // 2 and reaches the end, so it is dropped.
        std::size_t position = 0;
        while (position < m_longueurLecteurs) {
            const std::size_t taille = strnlen(debut + position, m_longueurLecteurs - position);
            if (taille == 0 || position + taille >= m_longueurLecteurs)
                break;
            m_nomsLecteurs.push_back(debut + position);
            position += taille + 1;
        }
        // From here on m_listeLecteurs must not be resized or refilled, or the pointers just
        // stored would dangle.
        m_nombreLecteurs = static_cast<int>(m_nomsLecteurs.size());
        if (m_nombreLecteurs > 0) {
            ecritTrace(QStringLiteral("Nombre de lecteurs PC/SC detectes : ") +
                       QString::number(m_nombreLecteurs));
            for (int i = 0; i < m_nombreLecteurs; ++i)
                ecritTrace(QStringLiteral("lecteur PC/SC [%1] detecte : ").arg(i) +
                           QString::fromLocal8Bit(m_nomsLecteurs[static_cast<std::size_t>(i)]));
        }
    }
    m_resultat = r;
    ecritTrace(QStringLiteral("<PCSC::retreive"));
    return r;
}

// To be called after a successful retreive and before libere(), with the exact name from the list.
// A zero handle is only traced: the library is still called. A null name is replaced by an empty
// one.
quint32 PCSC::TestReader(const char* nomLecteur)
{
    ecritTrace(QStringLiteral(">PCSC::TestReader"));
    if (m_handleSC == 0)
        ecritTrace(
            QStringLiteral("\t SCardEstablishContext non initialise, impossible d'effectuer tests d'etat"));
    const QString nom = QString::fromLocal8Bit(nomLecteur ? nomLecteur : "");
    quint32 etatEvenement = 0;
    std::vector<std::uint8_t> atr;
    const quint32 rc =
        m_bibliotheque.etatLecteur(m_handleSC, nomLecteur ? nomLecteur : "", etatEvenement, atr);
    quint32 resultat = 0;
    if (rc == SCARD_E_READER_UNAVAILABLE) {
        ecritTrace(QStringLiteral("\t Aucun lecteur de branche"));
        resultat = rc;
    } else if (rc != 0) {
        ecritTrace(QStringLiteral("\t Erreur SCardGetStatusChange, rc=") + QString::number(rc));
        // A failed call returns the PC/SC code itself, so the caller may receive values far
        // outside 0, 4 and 16.
        resultat = rc;
    } else if (etatEvenement & SCARD_STATE_UNKNOWN) {
        ecritTrace(QStringLiteral("\t Lecteur [") + nom + QStringLiteral("] debranche ou plus reference"));
        resultat = 4;
    } else {
        ecritTrace(QStringLiteral("\t EtatLecteur[") + nom + QStringLiteral("]=\"") +
                   QString::number(etatEvenement, 16) + QLatin1Char('"'));
        // Presence is tested before the other two bits and wins over them. A state of 0x0122
        // contains 0x0020, so it gives 0 even though further bits are set.
        if (etatEvenement & SCARD_STATE_PRESENT) {
            ecritTrace(QStringLiteral("\t Lecteur [") + nom + QStringLiteral("]\tCarte Presente"));
            resultat = 0;
        } else if (etatEvenement & SCARD_STATE_UNAVAILABLE) {
            ecritTrace(QStringLiteral("\t Lecteur [") + nom +
                       QStringLiteral("]\tEtat inconnu [SCARD_STATE_UNAVAILABLE]"));
            resultat = 4;
        } else if (etatEvenement & SCARD_STATE_EMPTY) {
            ecritTrace(QStringLiteral("\t Lecteur [") + nom + QStringLiteral("]\tLecteur vide"));
            resultat = 16;
        }
        // Each byte takes two digits, padded with a zero: 0x3B then 0x06 gives "3B06".
        QString texteAtr;
        for (std::uint8_t octet : atr)
            texteAtr += QStringLiteral("%1").arg(octet, 2, 16, QLatin1Char('0')).toUpper();
        ecritTrace(QStringLiteral("\t ATR de la carte : \"") + texteAtr + QLatin1Char('"'));
    }
    ecritTrace(QStringLiteral("<PCSC::TestReader"));
    return resultat;
}

namespace {

// The caller and the probe find each other by this key, so both sides must use the same one.
const QString VERIFICATION_PCSC = QStringLiteral("pcsc.lecteurs");

// The order of the fields is the format: litTextesLecteur must read them in the same order and
// with the same types.
void ecritTextesLecteur(QDataStream& flux)
{
    flux << Lecteur::codeAnomalie << Lecteur::messageN1 << Lecteur::messageN2 << Lecteur::messageN3;
}

// Overwrites the static fields of Lecteur in the process that reads, whichever side that is.
void litTextesLecteur(QDataStream& flux)
{
    flux >> Lecteur::codeAnomalie >> Lecteur::messageN1 >> Lecteur::messageN2 >> Lecteur::messageN3;
}

} // namespace

int retreiveLecteursPCSC(QList<Lecteur*>& lecteurs)
{
    sonde::Session* session = sonde::Session::courante();
    if (!session)
        return retreiveLecteursPCSCIci(lecteurs);
    // The current code and texts are sent along because the static fields of the probe process are
    // its own, and the local routine needs the code left by the serial listing.
    QByteArray entree;
    {
        QDataStream flux(&entree, QIODevice::WriteOnly);
        flux.setVersion(sonde::VERSION_FLUX);
        ecritTextesLecteur(flux);
    }
    const sonde::Resultat r = session->execute(VERIFICATION_PCSC, entree);
    // Only an unavailable probe leads to a second attempt in this process; any other failure is
    // reported below without a retry.
    if (r.issue == sonde::Resultat::Indisponible)
        return retreiveLecteursPCSCIci(lecteurs);
    if (!r.reussie()) {
        // Comme un gestionnaire inaccessible, avec ce qui lui est arrivé.
        const int codeSerie = Lecteur::codeAnomalie;
        const QString message = sonde::messageDefaut(QLatin1String(WINSCARD), r, session->limiteMs());
        ecritTrace(message);
        // The previous code was saved above, since this assignment erases it and the test on 31
        // still needs it.
        Lecteur::codeAnomalie = 21;
        Lecteur::messageN3 = message;
        Lecteur::messageN2 = message;
        Lecteur::messageN1 = QString::fromUtf8(MESSAGE_USB);
        if (codeSerie == 31)
            lecteurs.append(new Lecteur(Lecteur::messageN2, QStringLiteral("Erreur PC/SC"), 31, 0));
        return Lecteur::codeAnomalie;
    }
    // Reads back what the probe wrote, in the same order and stream version: code, texts, count,
    // then five fields per reader. The status test ends the loop on a truncated stream, whatever
    // count was announced.
    QDataStream flux(r.sortie);
    flux.setVersion(sonde::VERSION_FLUX);
    int code = 0;
    qint32 nombre = 0;
    flux >> code;
    litTextesLecteur(flux);
    flux >> nombre;
    for (qint32 i = 0; i < nombre && flux.status() == QDataStream::Ok; ++i) {
        QString description, nom;
        int etat = 0, numero = 0, etatCarte = 0;
        flux >> description >> nom >> etat >> numero >> etatCarte;
        lecteurs.append(Lecteur::relu(description, nom, etat, numero, etatCarte));
    }
    return code;
}

QList<sonde::Verification> verificationsSondePCSC()
{
    return {{VERIFICATION_PCSC, [](sonde::Objets&, QDataStream& entree, QDataStream& sortie) {
                 // Must come first: it restores the serial code that retreiveLecteursPCSCIci
                 // consults.
                 litTextesLecteur(entree);
                 QList<Lecteur*> lecteurs;
                 const int code = retreiveLecteursPCSCIci(lecteurs);
                 sortie << code;
                 ecritTextesLecteur(sortie);
                 sortie << static_cast<qint32>(lecteurs.size());
                 for (const Lecteur* l : qAsConst(lecteurs))
                     sortie << l->description() << l->nom() << l->etat() << l->numero() << l->etatCarte();
                 // Only values travel through the stream, and the other side builds its own
                 // objects with relu, so these are deleted here.
                 qDeleteAll(lecteurs);
             }}};
}

int retreiveLecteursPCSCIci(QList<Lecteur*>& lecteurs)
{
    PCSC pcsc;
    // Saved before the code is overwritten: an error entry is added to the list only if the serial
    // listing had already ended with 31.
    const int codeSerie = Lecteur::codeAnomalie;
    Lecteur::messageN1.clear();
    Lecteur::messageN2.clear();

    const quint32 r = pcsc.retreive();
    if (r != 0) {
        const QString texte = pcsc.texteErreur();
        Lecteur::messageN3 = texte;
        // messageN3 keeps the technical text as it came, messageN2 is the detailed message and
        // messageN1 the general one. With no reader, for example, the code is 18, N1 is the bare
        // text and N2 adds the advice to check the connections.
        switch (r) {
        case 0x1002:
            Lecteur::codeAnomalie = 2;
            Lecteur::messageN2 = texte + QStringLiteral(" Veuillez contacter le support technique.");
            Lecteur::messageN1 = QString::fromUtf8(MESSAGE_USB);
            break;
        case 0x1011:
            Lecteur::codeAnomalie = 19;
            Lecteur::messageN2 = texte + QStringLiteral(" Veuillez contacter le support technique.");
            Lecteur::messageN1 = QString::fromUtf8(MESSAGE_USB);
            break;
        case 0x1013:
            Lecteur::codeAnomalie = 20;
            Lecteur::messageN2 = QStringLiteral(
                "Impossible d'accéder au lecteur PC/SC. Veuillez contacter le support technique.");
            Lecteur::messageN1 = QString::fromUtf8(MESSAGE_USB);
            break;
        case SCARD_E_NO_READERS_AVAILABLE:
            Lecteur::codeAnomalie = 18;
            Lecteur::messageN2 = texte + QStringLiteral(" Vérifiez le branchement de vos lecteurs.");
            Lecteur::messageN1 = texte;
            break;
        default:
            Lecteur::codeAnomalie = 21;
            Lecteur::messageN2 = QStringLiteral("L'accès au lecteur PC/SC est impossible.");
            Lecteur::messageN1 = QString::fromUtf8(MESSAGE_USB);
            break;
        }
        if (codeSerie == 31)
            lecteurs.append(new Lecteur(Lecteur::messageN2, QStringLiteral("Erreur PC/SC"), 31, 0));
        pcsc.libere();
        return Lecteur::codeAnomalie;
    }

    // Without any name, the code left by the earlier listing is returned unchanged.
    if (pcsc.nombreLecteurs() == 0) {
        pcsc.libere();
        return Lecteur::codeAnomalie;
    }

    // A usable list of names erases the earlier code, even a 31 from the serial readers.
    Lecteur::codeAnomalie = 0;
    int numero = 0;
    for (int i = 0; i < pcsc.nombreLecteurs(); ++i) {
        const char* nom = pcsc.nomLecteur(i);
        const QString description =
            QStringLiteral("Lecteur \"") + QString::fromLocal8Bit(nom) + QLatin1Char('"');
        // Un lecteur série vu à travers PC/SC est déjà compté par la sonde des lecteurs série.
        if (description.contains(QLatin1String("LKP")))
            continue;
        // Counts only the readers kept, so numbers have no gaps: if the second of three is
        // skipped, the others are 1 and 2 although i is 0 and 2.
        ++numero;
        auto* lecteur =
            new Lecteur(description, QString::fromUtf8(Lecteur::PREFIXE_PCSC) + QString::number(numero), 0, numero);
        // The raw name is passed, not the description built around it. A PC/SC error such as
        // 0x80100017 ends up as a negative card state.
        lecteur->setEtatCarte(static_cast<int>(pcsc.TestReader(nom)));
        lecteurs.append(lecteur);
    }
    // Les tests d'état sont faits : le contexte est rendu et la bibliothèque déchargée.
    pcsc.libere();
    return 0;
}
