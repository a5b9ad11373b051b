/*
 * Runs library checks in a separate process, so that a crash or a hang there does not take the
 * program down. Both ends exchange length-prefixed frames: on the program side a Session starts
 * the probe, waits for its ready frame, sends a request and reads traces until a result, a refusal
 * or the deadline. On the probe side, serveur announces itself, then handles requests one after
 * the other until its input closes. After a failure the process is stopped, and the next execute
 * starts another unless the probe was found unusable.
 */
#include "sonde.h"

#include "plateforme.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>

#include <cstring>
#include <thread>
#include <vector>

namespace sonde {

namespace {

// One current session per thread; nested sessions are chained through m_precedente.
thread_local Session* t_courante = nullptr;

} // namespace

// Layout: four bytes of size, most significant first, one byte of type, then the payload. The size
// counts the payload alone: a payload of 3 bytes gives 00 00 00 03, the type and 3 bytes, 8 in
// all.
QByteArray trame(char type, const QByteArray& charge)
{
    const auto taille = static_cast<quint32>(charge.size());
    QByteArray t;
    t.reserve(charge.size() + 5);
    t.append(static_cast<char>((taille >> 24) & 0xFF));
    t.append(static_cast<char>((taille >> 16) & 0xFF));
    t.append(static_cast<char>((taille >> 8) & 0xFF));
    t.append(static_cast<char>(taille & 0xFF));
    t.append(type);
    t.append(charge);
    return t;
}

// Moves each complete frame from the buffer to the list and keeps an unfinished one for the next
// read. With 10 bytes buffered and a first size of 3, the frame takes 8 and 2 bytes stay. False
// means an oversized frame was announced; frames extracted before it are still in the list.
bool extraitTrames(QByteArray& tampon, QList<Trame>& trames)
{
    int debut = 0;
    bool valide = true;
    while (tampon.size() - debut >= 5) {
        const auto* o = reinterpret_cast<const unsigned char*>(tampon.constData() + debut);
        const quint32 taille = (quint32(o[0]) << 24) | (quint32(o[1]) << 16) | (quint32(o[2]) << 8) | o[3];
        // Tested before waiting for the payload, so an absurd size neither fills the buffer nor
        // overflows the int conversions below.
        if (taille > TAILLE_TRAME_MAX) {
            valide = false;
            break;
        }
        if (static_cast<quint32>(tampon.size() - debut - 5) < taille)
            break;
        trames.append({tampon.at(debut + 4), tampon.mid(debut + 5, static_cast<int>(taille))});
        debut += 5 + static_cast<int>(taille);
    }
    tampon.remove(0, debut);
    return valide;
}

QString messageDefaut(const QString& bibliotheque, const Resultat& resultat, int limiteMs)
{
    const QString debut = QStringLiteral("La bibliothèque ") + bibliotheque;
    switch (resultat.issue) {
    case Resultat::Plantage:
        return debut + QStringLiteral(" s'est arrêtée brutalement pendant le test.");
    case Resultat::Sortie:
        return debut + QStringLiteral(" a mis fin au programme de test (code de sortie ") +
               QString::number(resultat.code) + QStringLiteral(").");
    case Resultat::Silence: {
        // Rounds up to whole seconds: 1500 ms is shown as 2 secondes, 1000 ms as 1 seconde.
        const int secondes = (limiteMs + 999) / 1000;
        return debut + QStringLiteral(" ne répond plus après ") + QString::number(secondes) +
               (secondes > 1 ? QStringLiteral(" secondes.") : QStringLiteral(" seconde."));
    }
    case Resultat::CanalFerme:
        return debut + QStringLiteral(" a coupé la communication avec le programme de test.");
    // These outcomes do not accuse the library, so they share the neutral sentence below the
    // switch.
    case Resultat::Refusee:
    case Resultat::Indisponible:
    case Resultat::Reussie:
        break;
    }
    return QStringLiteral("Le test de la bibliothèque ") + bibliotheque +
           QStringLiteral(" n'a pas pu être mené.");
}

// ---------------------------------------------------------------- côté programme

namespace {

QString sondeDans(const QString& repertoire)
{
    if (repertoire.isEmpty())
        return QString();
    for (const char* nom : {"veskor-sonde", "veskor-sonde.exe"}) {
        const QFileInfo f(repertoire + QLatin1Char('/') + QLatin1String(nom));
        if (f.isFile() && f.isExecutable())
            return f.absoluteFilePath();
    }
    return QString();
}

// Lance le programme de sonde ; nul (et `erreur`) quand il ne démarre pas.
std::unique_ptr<plateforme::ProcessusSonde> lanceSonde(const QString& programme, std::string& erreur)
{
    auto processus = std::make_unique<plateforme::ProcessusSonde>();
    if (!processus->lance(QDir::toNativeSeparators(programme).toStdString(), erreur))
        return nullptr;
    return processus;
}

// La sonde lancée au début de main, en attendant la première session. Le lancement se fait dans le
// fil principal, avant tout autre fil : sous Wine, CreateProcessW dans un fil à part pendant que le
// fil principal démarre Qt a pu rester bloqué.
struct Avance {
    QMutex verrou;
    QString programme;
    std::unique_ptr<plateforme::ProcessusSonde> processus;
    // Les sondes des sessions fermées, attendues chacune dans son fil.
    std::vector<std::thread> fins;

    ~Avance()
    {
        // Destroying a std::thread that is still joinable ends the program, so each one is joined
        // first.
        for (std::thread& f : fins)
            f.join();
    }
};
Avance s_avance;

// L'entrée fermée, la sonde finit d'elle-même pendant que le programme continue (le rapport) ; elle
// est attendue à part, au plus 2 s, puis arrêtée.
void laisseFinir(std::unique_ptr<plateforme::ProcessusSonde> processus)
{
    // Closing the input is what makes the loop of serveur end.
    processus->fermeEntree();
    QMutexLocker verrou(&s_avance.verrou);
    // Celles des sessions précédentes ont fini depuis longtemps.
    for (std::thread& f : s_avance.fins)
        f.join();
    s_avance.fins.clear();
    // The thread becomes the owner of the process, and the wait happens in p.reset(), away from
    // the caller. The lambda does not take verrou, so joining under the lock above does not block
    // on it.
    s_avance.fins.emplace_back([p = std::move(processus)]() mutable { p.reset(); });
}

// Hands over the process launched ahead, at most once since the move empties the slot. A session
// for a different executable gets null and leaves the slot as it is.
std::unique_ptr<plateforme::ProcessusSonde> prendAvance(const QString& programme)
{
    QMutexLocker verrou(&s_avance.verrou);
    if (!s_avance.processus || QFileInfo(s_avance.programme) != QFileInfo(programme))
        return nullptr;
    return std::move(s_avance.processus);
}

} // namespace

void lanceEnAvance()
{
    // The directory comes from the platform layer because QCoreApplication::applicationDirPath
    // needs an application object, which may not exist this early.
    const QString programme =
        sondeDans(QDir::fromNativeSeparators(QString::fromStdString(plateforme::repertoireApplication())));
    if (programme.isEmpty())
        return;
    QMutexLocker verrou(&s_avance.verrou);
    if (s_avance.processus)
        return;
    std::string erreur;
    s_avance.processus = lanceSonde(programme, erreur);
    if (s_avance.processus)
        s_avance.programme = programme;
}

// A limit of zero or less becomes 1 ms. The previous session of the thread is remembered, so
// sessions must end in reverse order of creation.
Session::Session(const QString& programme, int limiteMs)
    : m_programme(programme), m_limiteMs(limiteMs > 0 ? limiteMs : 1), m_precedente(t_courante)
{
    t_courante = this;
    demarre();
}

Session::~Session()
{
    if (m_processus)
        laisseFinir(std::move(m_processus));
    t_courante = m_precedente;
}

Session* Session::courante()
{
    return t_courante;
}

QString Session::programmeAuCoteDuProgramme()
{
    return sondeDans(QCoreApplication::applicationDirPath());
}

bool Session::demarre()
{
    if (m_inutilisable)
        return false;
    // Leftover bytes and flags belong to the former process and would corrupt the dialogue with
    // the new one.
    m_tampon.clear();
    m_prete = false;
    m_canalFerme = false;
    m_processus = prendAvance(m_programme);
    if (m_processus)
        return true;
    std::string erreur;
    m_processus = lanceSonde(m_programme, erreur);
    if (!m_processus) {
        qDebug().noquote() << QStringLiteral("veskor-sonde ne démarre pas : ") +
                                  QString::fromStdString(erreur);
        // This flag is not cleared anywhere below: later calls to execute return at once instead
        // of trying a launch again.
        m_inutilisable = true;
        return false;
    }
    return true;
}

// Leaves m_inutilisable alone, so a session stopped after a crash or a silence can start a new
// process at the next execute.
void Session::arrete()
{
    if (!m_processus)
        return;
    m_processus->arrete();
    m_processus.reset();
    m_prete = false;
}

// Returns true as soon as the list holds a frame, false on an invalid frame, a closed channel or a
// passed deadline. Frames are extracted before the closed flag is tested, so a result received
// just before the probe ended is still delivered.
bool Session::attendTrames(QList<Trame>& trames, qint64 echeance)
{
    char morceau[64 * 1024];
    for (;;) {
        if (!extraitTrames(m_tampon, trames))
            return false;
        if (!trames.isEmpty())
            return true;
        if (m_canalFerme)
            return false;
        const qint64 reste = echeance - QDeadlineTimer::current().deadline();
        if (reste <= 0)
            return false;
        // The wait is capped at one hour, which keeps the conversion to int in range; the loop
        // starts another read if time remains.
        const long n =
            m_processus->lit(morceau, sizeof morceau, static_cast<int>(qMin<qint64>(reste, 60 * 60 * 1000)));
        // Both 0 and -2 end the channel. Other negative values change nothing, and the loop goes
        // round to check the deadline again.
        if (n > 0)
            m_tampon.append(morceau, static_cast<int>(n));
        else if (n == 0 || n == -2)
            m_canalFerme = true;
    }
}

// Turns a failed wait into an outcome: channel still open means silence; channel closed means
// asking how the process ended, with up to one second for it to finish. Needs a live m_processus,
// which it stops before returning.
Resultat Session::defaut(const QString& verification)
{
    Resultat r;
    if (!m_canalFerme) {
        r.issue = Resultat::Silence;
    } else {
        // Sortie fermée : le processus est sans doute en train de finir.
        plateforme::ProcessusSonde::Fin fin;
        if (!m_processus->attendFin(1000, fin)) {
            r.issue = Resultat::CanalFerme;
        } else {
            r.code = fin.code;
            r.issue = fin.plantage ? Resultat::Plantage : Resultat::Sortie;
        }
    }
    // Indexed by the value of issue, so the order must follow the enumeration.
    static const char* const ISSUES[] = {"réussie",     "plantage", "sortie",      "silence",
                                         "canal fermé", "refusée",  "indisponible"};
    qDebug().noquote() << QStringLiteral("veskor-sonde : ") + verification + QStringLiteral(" : ") +
                              QLatin1String(ISSUES[r.issue]) + QStringLiteral(", code ") +
                              QString::number(r.code);
    arrete();
    return r;
}

Resultat Session::execute(const QString& verification, const QByteArray& entree, int attentePermiseMs)
{
    if (!m_processus && !demarre())
        return Resultat();
    // A single deadline covers the ready frame and the answer, and traces do not extend it. With a
    // limit of 10000 and 30000 allowed for waiting, the whole exchange has 40 s. A negative
    // allowance counts as 0.
    const qint64 echeance = QDeadlineTimer::current().deadline() + m_limiteMs + qMax(0, attentePermiseMs);
    QList<Trame> trames;
    if (!m_prete) {
        // La sonde dit d'abord qui elle est : sans cela, elle n'est pas utilisable.
        if (!attendTrames(trames, echeance) || trames.first().type != TRAME_PRETE ||
            trames.first().charge != QByteArray(VERSION_PROTOCOLE)) {
            qDebug().noquote() << QStringLiteral("veskor-sonde inutilisable : les bibliothèques sont "
                                                 "vérifiées dans le programme lui-même");
            m_inutilisable = true;
            arrete();
            return Resultat();
        }
        m_prete = true;
        // Only the ready frame is removed; traces that arrived with it stay in the list for the
        // loop below.
        trames.removeFirst();
    }

    QByteArray demande;
    {
        QDataStream flux(&demande, QIODevice::WriteOnly);
        flux.setVersion(VERSION_FLUX);
        flux << verification << entree;
    }
    // Une sonde déjà finie n'a plus d'entrée : sa sortie, lue ensuite, dit ce qu'elle est devenue.
    const QByteArray envoi = trame(TRAME_DEMANDE, demande);
    // The result of the write is not tested, since a failure shows up in the reads that follow.
    m_processus->ecrit(envoi.constData(), static_cast<std::size_t>(envoi.size()));
    for (;;) {
        while (!trames.isEmpty()) {
            const Trame t = trames.takeFirst();
            if (t.type == TRAME_TRACE) {
                qDebug().noquote() << QString::fromUtf8(t.charge);
            } else if (t.type == TRAME_RESULTAT) {
                Resultat r;
                r.issue = Resultat::Reussie;
                r.sortie = t.charge;
                return r;
            } else if (t.type == TRAME_REFUS) {
                qDebug().noquote() << QStringLiteral("veskor-sonde refuse la vérification ") + verification;
                Resultat r;
                r.issue = Resultat::Refusee;
                return r;
            }
        }
        // The list is empty here, so this blocks for new frames rather than returning old ones.
        if (!attendTrames(trames, echeance))
            return defaut(verification);
    }
}

// ---------------------------------------------------------------- côté sonde

namespace {

int s_canalSortie = -1;
QMutex s_verrouSortie;

void envoie(char type, const QByteArray& charge)
{
    const QByteArray t = trame(type, charge);
    // The lock keeps two frames sent from different threads from mixing on the channel.
    QMutexLocker verrou(&s_verrouSortie);
    plateforme::ecritCanal(s_canalSortie, t.constData(), static_cast<std::size_t>(t.size()));
}

void relaieTrace(QtMsgType, const QMessageLogContext&, const QString& message)
{
    envoie(TRAME_TRACE, message.toUtf8());
}

} // namespace

// Answers each request with one result or one refusal, in order of arrival. Returns 0 when the
// input ends and 2 when a frame announces too large a size.
int serveur(int canalEntree, int canalSortie, const QList<Verification>& verifications)
{
    s_canalSortie = canalSortie;
    const QtMessageHandler precedent = qInstallMessageHandler(relaieTrace);
    // This has to be the first frame sent: execute gives up on the probe if anything else, even a
    // trace, comes before it.
    envoie(TRAME_PRETE, QByteArray(VERSION_PROTOCOLE));
    // Ce que la première vérification ferait de toute façon, fait pendant que le programme démarre
    // encore : les règles de la trace de Qt et la lecture du registre du poste.
    QLoggingCategory::defaultCategory()->isDebugEnabled();
    plateforme::etatRegistre();

    // Shared by all the requests of this run, so what one check leaves in it is available to the
    // next.
    Objets objets;
    QByteArray tampon;
    QList<Trame> trames;
    char morceau[64 * 1024];
    int code = 0;
    for (;;) {
        const long n = plateforme::litCanal(canalEntree, morceau, sizeof morceau);
        // End of input and read errors both finish the loop normally, with code 0.
        if (n <= 0)
            break;
        tampon.append(morceau, static_cast<int>(n));
        if (!extraitTrames(tampon, trames)) {
            code = 2;
            break;
        }
        while (!trames.isEmpty()) {
            const Trame t = trames.takeFirst();
            if (t.type != TRAME_DEMANDE)
                continue;
            QDataStream demande(t.charge);
            demande.setVersion(VERSION_FLUX);
            QString nom;
            QByteArray entree;
            demande >> nom >> entree;
            const Verification* v = nullptr;
            for (const Verification& candidate : verifications) {
                // There is no break, so with duplicate names the last entry is the one used.
                if (candidate.nom == nom)
                    v = &candidate;
            }
            // A truncated request leaves the stream in error and is refused, like an unknown name;
            // the loop then goes on with the next frame.
            if (!v || demande.status() != QDataStream::Ok) {
                envoie(TRAME_REFUS, nom.toUtf8());
                continue;
            }
            QDataStream fluxEntree(entree);
            fluxEntree.setVersion(VERSION_FLUX);
            QByteArray sortie;
            {
                QDataStream fluxSortie(&sortie, QIODevice::WriteOnly);
                fluxSortie.setVersion(VERSION_FLUX);
                v->traitement(objets, fluxEntree, fluxSortie);
            }
            envoie(TRAME_RESULTAT, sortie);
        }
    }
    // Emptied while the relay handler is still installed, so messages logged during the release
    // still reach the program as traces.
    objets.vide();
    qInstallMessageHandler(precedent);
    return code;
}

} // namespace sonde
