/*
 * Fetches version.txt, copies a bounded part of the reply into the log directory and works out
 * from it whether a newer installer is published. diagnosticReseau() drops a test still running,
 * resets the state and the copy, then envoieRequete() starts the GET and its timer. A reply that
 * is late or too big is ended with abort(), which still emits finished, so httpFinished() alone
 * judges a test and emits httpFinish. The installer name it reads then feeds urlInstalleur() and,
 * once filtered and joined to the download directory, cheminInstalleur().
 */
#include "updatemanager.h"

#include "chemins.h"
#include "configuration.h"
#include "constantes.h"
#include "telechargement.h"
#include "versions.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// This text goes with code 1 and TEXTE_INTERNET with code 2. TEXTE_RESEAU is added just when the
// request itself failed, not when a reply is refused for its size.
const char TEXTE_SERVEUR_INDISPONIBLE[] = "Le serveur de mise à jour veskor n'est pas disponible.";
const char TEXTE_INTERNET[] = "L'accès à internet ne fonctionne pas.";
const char TEXTE_RESEAU[] = "Le réseau ne fonctionne pas.";

// Au-delà, la réponse n'est plus reçue : elle est de toute façon refusée (plus de 100 octets), et ce
// qui est gardé dans version.txt suffit à voir ce que le serveur a répondu.
constexpr qint64 COPIE_VERSION_MAX = 64 * 1024;
// Ce que la réponse peut garder en mémoire avant que sa lecture ne s'arrête.
constexpr qint64 TAMPON_REPONSE = 16 * 1024;
const char TEXTE_SERVEUR_REPOND[] = "Le serveur de mise à jour veskor a répondu.";

// Compteur des requêtes du processus : 1, puis 0, -1...
int numeroRequete = 1;

// Caractères refusés dans un nom de fichier Windows (en plus des contrôles).
const char CARACTERES_INTERDITS[] = "<>:\"/\\|?*";

// Compares the part before the first dot, trimmed and in upper case: "com1.setup.msi" gives COM1
// and is reserved, while "COM10.msi" has a five-character base and "COM0.msi" a digit out of
// range, so both pass.
bool nomPeripheriqueReserve(const QString& nom)
{
    // CON, PRN, AUX, NUL, COM1-9, LPT1-9 désignent un périphérique sous Windows, quelle que soit
    // l'extension.
    const QString base = nom.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList reserves = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                         QStringLiteral("NUL")};
    if (reserves.contains(base))
        return true;
    return base.size() == 4 &&
           (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))) &&
           base.at(3) >= QLatin1Char('1') && base.at(3) <= QLatin1Char('9');
}

} // namespace

UpdateManager::UpdateManager(QObject* parent, const Configuration* configuration)
    : QObject(parent), m_configuration(configuration)
{
    // Must come first: it builds m_urlServeur, from which urlVersion() makes the address used for
    // the proxy query below.
    init();
    qDebug().noquote() << QStringLiteral(">UpdateManager::UpdateManager npq : ") + urlVersion().toString();
    const QList<QNetworkProxy> proxys = QNetworkProxyFactory::systemProxyForQuery(
        QNetworkProxyQuery(urlVersion(), QNetworkProxyQuery::UrlRequest));
    if (!proxys.isEmpty()) {
        qDebug().noquote() << QStringLiteral("setProxy : ") + proxys.first().hostName();
        // Qt lists the proxies in order of preference, so the first is kept. It is stored here
        // because the HTTP client does not exist yet; accesReseau() applies it on creation.
        m_mandataire = proxys.first();
    }
    m_delai.setSingleShot(true);
    connect(&m_delai, &QTimer::timeout, this, &UpdateManager::delaiDepasse);
    // Les paquets des mises à jour précédentes, remis à l'installeur avant que le programme ne se
    // termine, sont retirés au lancement suivant.
    for (const QString& r : telechargement::retireTelechargementsPrecedents(repertoireTemp().path()))
        qDebug().noquote() << QStringLiteral("\t téléchargement précédent retiré : ") + QDir::toNativeSeparators(r);
}

UpdateManager::~UpdateManager()
{
    if (m_reponse) {
        // abort() emits finished at once; without the disconnect, httpFinished() would run and
        // signal a result from an object being destroyed.
        m_reponse->disconnect(this);
        m_reponse->abort();
    }
    delete m_fichierVersion;
}

void UpdateManager::init()
{
    qDebug() << ">UpdateManager::init";
    // The slash is added here, so version.txt and the installer name can be appended directly.
    // Without a configuration the base is just "/", which has no host to query.
    m_urlServeur = (m_configuration ? m_configuration->url() : QString()) + QLatin1Char('/');
    qDebug().noquote() << QStringLiteral("\t url serveur=") + m_urlServeur;
    m_majDisponible = false;
    m_etat = 0;
    m_message.clear();
    m_messageReseau.clear();
    m_nomInstalleur.clear();
    qDebug() << "<UpdateManager::init";
}

QNetworkAccessManager* UpdateManager::accesReseau()
{
    if (!m_accesReseau) {
        m_accesReseau = std::make_unique<QNetworkAccessManager>();
        if (m_mandataire)
            m_accesReseau->setProxy(*m_mandataire);
        // Connected on the client rather than on each reply, so one connection made at creation
        // covers every later test.
        connect(m_accesReseau.get(), &QNetworkAccessManager::sslErrors, this, &UpdateManager::sslErrors);
    }
    return m_accesReseau.get();
}

Configuration::Limites UpdateManager::limites() const
{
    return m_configuration ? m_configuration->limites() : Configuration::Limites();
}

QString UpdateManager::texteResultat() const
{
    // 0 is also the value before and during a test, so this sentence means something only once
    // httpFinish has been emitted.
    return m_etat == 0 ? QString::fromUtf8(TEXTE_SERVEUR_REPOND) : m_message;
}

QUrl UpdateManager::urlVersion() const
{
    return QUrl(m_urlServeur + QStringLiteral("version.txt"));
}

QUrl UpdateManager::urlInstalleur() const
{
    // The name is used as received, directory part included: "v2/veskor.msi" stays whole in the
    // address, whereas the local path goes through nomFichier().
    return QUrl(m_urlServeur + m_nomInstalleur);
}

QString UpdateManager::nomFichier(const QString& nomRecu)
{
    QString nom = nomRecu;
    nom.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Keeps what follows the last separator of either kind: "paquets\v2\veskor.msi" gives
    // "veskor.msi". With no separator lastIndexOf() is -1 and the whole name is kept; a name
    // ending in a separator gives an empty string, refused below.
    const QString fichier = nom.mid(nom.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
    if (fichier.isEmpty() || fichier == QLatin1String(".") || fichier == QLatin1String(".."))
        return QString();
    for (const QChar c : fichier) {
        // The Other_Format category covers invisible characters such as direction overrides, which
        // can make a name display with another extension than its real one.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format ||
            QLatin1String(CARACTERES_INTERDITS).contains(c))
            return QString();
    }
    // Windows drops a final dot, so the file on disk would not have the name computed here.
    if (fichier.endsWith(QLatin1Char('.')) || nomPeripheriqueReserve(fichier))
        return QString();
    return fichier;
}

QString UpdateManager::nomFichierInstalleur() const
{
    return nomFichier(m_nomInstalleur);
}

QString UpdateManager::cheminInstalleur() const
{
    const QString fichier = nomFichierInstalleur();
    if (fichier.isEmpty() || m_repertoireTelechargement.isEmpty())
        return QString();
    return QDir::toNativeSeparators(m_repertoireTelechargement + QLatin1Char('/') + fichier);
}

QString UpdateManager::fichierAutorites() const
{
    if (!m_configuration)
        return QString();
    const QString fichier = m_configuration->fichierAutorites();
    // Un chemin relatif serait lu dans le répertoire courant : jamais.
    if (fichier.isEmpty() || QFileInfo(fichier).isRelative())
        return QString();
    return QDir::toNativeSeparators(fichier);
}

void UpdateManager::diagnosticReseau()
{
    qDebug() << ">>UpdateManager::diagnosticReseau<<";
    emit addSequence(1);
    // Stopped before the restart so that the old test's timer cannot abort the new request.
    m_delai.stop();
    if (m_reponse) {
        // Un test précédent est encore en cours : il ne compte plus.
        m_reponse->disconnect(this);
        // The disconnect has to precede this call: abort() emits finished synchronously, and
        // httpFinished() would otherwise announce a code for the abandoned test.
        m_reponse->abort();
        m_reponse->deleteLater();
        m_reponse = nullptr;
    }
    delete m_fichierVersion;
    m_fichierVersion =
        new QFile(repertoireLog().absolutePath() + QStringLiteral("//") + QStringLiteral("version.txt"));
    // A failed open does not stop the test: the request still leaves, but httpFinished() then
    // counts the copy as 0 bytes and ends with code 2.
    if (!m_fichierVersion->open(QIODevice::WriteOnly | QIODevice::Truncate))
        qDebug().noquote() << QStringLiteral("\t version.txt : ") + m_fichierVersion->errorString();
    m_etat = 0;
    m_message.clear();
    m_messageReseau.clear();
    envoieRequete();
}

void UpdateManager::envoieRequete()
{
    qDebug().noquote() << QStringLiteral("lanceTestreseau no") + QString::number(numeroRequete--) +
                              QStringLiteral(" url=") + urlVersion().toString();
    QNetworkRequest requete(urlVersion());
    // Une redirection est suivie, jamais de https vers http.
    requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Both belong to a single reply; left over from a previous one, they would get a short, valid
    // answer refused as too long.
    m_tropLongue = false;
    m_recus = 0;
    m_reponse = accesReseau()->get(requete);
    m_reponse->setReadBufferSize(TAMPON_REPONSE);
    connect(m_reponse, &QNetworkReply::finished, this, &UpdateManager::httpFinished);
    connect(m_reponse, &QNetworkReply::readyRead, this, &UpdateManager::httpReadyRead);
    connect(m_reponse, &QNetworkReply::metaDataChanged, this, &UpdateManager::verifieTailleAnnoncee);
    // Runs once for the whole exchange and is not restarted when data arrives, so a server that
    // sends slowly is cut off too.
    m_delai.start(limites().verificationMajMs);
}

void UpdateManager::verifieTailleAnnoncee()
{
    if (!m_reponse || sender() != m_reponse)
        return;
    const QVariant annoncee = m_reponse->header(QNetworkRequest::ContentLengthHeader);
    // Stops an oversized body from its header, before it is received. A reply without a length, or
    // with a false one, is caught by the count in httpReadyRead().
    if (annoncee.isValid() && annoncee.toLongLong() > COPIE_VERSION_MAX) {
        qDebug().noquote() << QStringLiteral("\t réponse annoncée de ") + annoncee.toString() +
                                  QStringLiteral(" octets : arrêtée");
        // Set before abort(), which runs httpFinished() before returning; that method reads the
        // flag to tell this stop from a network error. m_reponse is null afterwards.
        m_tropLongue = true;
        m_reponse->abort();
    }
}

void UpdateManager::delaiDepasse()
{
    if (!m_reponse)
        return;
    qDebug().noquote() << QStringLiteral("\t pas de réponse complète en ") +
                              QString::number(limites().verificationMajMs) + QStringLiteral(" ms : arrêt");
    // m_tropLongue stays false here, so httpFinished() treats the cancelled reply as a failed
    // request and gives code 2.
    m_reponse->abort();
}

void UpdateManager::httpReadyRead()
{
    if (!m_fichierVersion || !m_reponse)
        return;
    const QByteArray octets = m_reponse->readAll();
    // Counted apart from the file, whose size is capped and which may not be open. With 60000
    // bytes stored and 10000 arriving, 5536 are written to reach 65536, the count becomes 70000
    // and the reply is stopped.
    m_recus += octets.size();
    if (m_fichierVersion->isOpen()) {
        const qint64 place = COPIE_VERSION_MAX - m_fichierVersion->size();
        if (place > 0)
            m_fichierVersion->write(octets.constData(), qMin<qint64>(place, octets.size()));
    }
    if (m_recus > COPIE_VERSION_MAX) {
        qDebug().noquote() << QStringLiteral("\t réponse de plus de ") + QString::number(COPIE_VERSION_MAX) +
                                  QStringLiteral(" octets : arrêtée");
        m_tropLongue = true;
        m_reponse->abort();
    }
}

void UpdateManager::httpFinished()
{
    qDebug() << ">>UpdateManager::httpFinished<<";
    auto* reponse = qobject_cast<QNetworkReply*>(sender());
    // A direct call has no sender, so the current reply is taken. A reply that is no longer the
    // current one is ignored by the next test.
    if (!reponse)
        reponse = m_reponse;
    if (!reponse || reponse != m_reponse || !m_fichierVersion)
        return;
    // Cleared before the signals below, each of which is the last action on its path, so a slot
    // connected to httpFinish can start a new test at once.
    m_reponse = nullptr;
    m_delai.stop();
    // Un journal où version.txt n'a pas pu être écrit vaut une copie vide.
    const bool copieEcrite = m_fichierVersion->isOpen();
    m_fichierVersion->flush();
    m_fichierVersion->close();
    // Une réponse arrêtée parce que trop longue n'est pas une erreur de la requête : elle est refusée
    // pour sa taille, et sa copie reste dans le journal.
    if (reponse->error() != QNetworkReply::NoError && !m_tropLongue) {
        // Once removed, the copy measures 0 bytes, so the size test below emits code 2.
        if (copieEcrite)
            m_fichierVersion->remove();
        m_message = QString::fromUtf8(TEXTE_INTERNET);
        m_messageReseau = QString::fromUtf8(TEXTE_RESEAU);
        m_etat = 2;
        qDebug().noquote() << m_messageReseau;
        qDebug().noquote() << QStringLiteral("\t") + reponse->errorString();
    }
    // Deferred because this slot may be running inside a signal emitted by the reply itself.
    reponse->deleteLater();

    const QFileInfo info(m_fichierVersion->fileName());
    const qint64 taille = copieEcrite && info.isFile() ? info.size() : 0;
    // From 10 to 100 bytes are accepted. "2.1", a line feed and "v.msi" make 9 bytes and are
    // refused, as is a web page returned in place of the file. This path leaves the copy in the
    // log directory, unlike an accepted size.
    if (taille < 10 || taille > 100 || m_tropLongue) {
        m_message = QString::fromUtf8(TEXTE_INTERNET);
        m_etat = 2;
        emit httpFinish(2);
        return;
    }
    // With a failed request, this is reached only if the copy could not be removed; its content
    // must not be parsed, as that could replace code 2.
    if (m_etat != 0) {
        emit httpFinish(m_etat);
        return;
    }
    QStringList lignes;
    if (m_fichierVersion->open(QIODevice::ReadOnly)) {
        lignes = lignesTexte(decodeTexte(m_fichierVersion->read(100)));
        m_fichierVersion->close();
    }
    m_fichierVersion->remove();
    // The first line is the version, the second the installer name; further lines are ignored.
    if (lignes.size() >= 2) {
        const QString versionPubliee = lignes.at(0);
        m_nomInstalleur = lignes.at(1);
        // The name is stored before this check, so it stays set even with code 1: callers must
        // look at the code first.
        if (!m_nomInstalleur.endsWith(QLatin1String(".msi"), Qt::CaseInsensitive)) {
            m_message = QString::fromUtf8(TEXTE_SERVEUR_INDISPONIBLE);
            m_etat = 1;
        } else if (const auto ordre =
                       compareVersions(versionPubliee, QLatin1String(veskor::VERSION_PROGRAMME))) {
            // The condition above tests that a comparison was possible, not its value: equal
            // versions give 0, enter here and leave no update available, with code 0.
            m_majDisponible = *ordre > 0;
        } else {
            // Une première ligne qui n'est pas un numéro de version : le fichier n'est pas valide.
            qDebug().noquote() << QStringLiteral("\t version publiée illisible : ") + versionPubliee;
            m_message = QString::fromUtf8(TEXTE_SERVEUR_INDISPONIBLE);
            m_etat = 1;
        }
    } else {
        m_message = QString::fromUtf8(TEXTE_SERVEUR_INDISPONIBLE);
        m_etat = 1;
    }
    qDebug().noquote() << QStringLiteral("\t etat=") + QString::number(m_etat) +
                              QStringLiteral(" majDisponible=") + QString::number(m_majDisponible ? 1 : 0) +
                              QStringLiteral(" installeur=") + m_nomInstalleur;
    emit httpFinish(m_etat);
}

// Only logs. As ignoreSslErrors() is not called, Qt fails the reply itself. accesReseau() is
// public, so the client may also report replies that do not belong to this test.
void UpdateManager::sslErrors(QNetworkReply* reponse, const QList<QSslError>& erreurs)
{
    // Aucune erreur TLS n'est acceptée : la réponse échoue et le test finit avec le code 2.
    if (reponse != m_reponse)
        return;
    QStringList textes;
    for (const QSslError& e : erreurs)
        textes << e.errorString();
    qDebug().noquote() << QStringLiteral("UpdateManager::sslErrors ") + textes.join(QStringLiteral(", "));
}
