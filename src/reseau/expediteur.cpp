/*
 * Sends waiting reports one at a time by HTTP POST and turns each outcome into a result with a
 * sentence for the user. suivant() takes a report from the queue and either ends it at once or
 * starts a request, whose end passes through reponseFinie() and classe() to termine(). That
 * updates the outbox, emits the result and schedules suivant() again, until an empty queue emits
 * fini. Timeouts and oversized answers only set a flag and abort the request; classe() reads the
 * flag afterwards. All of this needs a running event loop.
 */
#include "expediteur.h"

#include "configuration.h"
#include "constantes.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

// Ce que le service répond tient en quelques dizaines d'octets ; au-delà, ce n'est pas lui.
constexpr qint64 REPONSE_MAX = 64 * 1024;
// Limits the authorities file both in the size test and in the read itself.
constexpr qint64 AUTORITES_MAX = 1024 * 1024;

const char SERVEUR[] = "Le serveur d'envoi des rapports";

// Le texte d'erreur du service, sur une ligne et borné : il est montré à l'utilisateur.
QString erreurDuService(const QByteArray& corps)
{
    // A body that is not a JSON object gives an empty string, and cite() then falls back on the
    // status code.
    const QJsonDocument d = QJsonDocument::fromJson(corps);
    QString erreur = d.object().value(QLatin1String("erreur")).toString();
    // Control characters become spaces and simplified() merges the runs, so "a\r\nb" ends up as "a
    // b".
    for (QChar& c : erreur) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    erreur = erreur.simplified();
    // 299 characters plus the ellipsis keep the total at 300.
    if (erreur.size() > 300)
        erreur = erreur.left(299) + QChar(0x2026);
    return erreur;
}

// Ends the caller's sentence: with no text from the service, status 500 gives " (code HTTP 500).",
// otherwise the text follows in quotation marks.
QString cite(const QString& erreur, int statut)
{
    return erreur.isEmpty() ? QStringLiteral(" (code HTTP %1).").arg(statut)
                            : QStringLiteral(" : « ") + erreur + QStringLiteral(" »");
}

// Sets neither recu nor gardeEnAttente, which keep their defaults; classe() changes them where the
// outcome requires it.
ResultatEnvoi issue(ResultatEnvoi::Issue quoi, const QString& phrase, int statut = 0)
{
    ResultatEnvoi r;
    r.issue = quoi;
    r.phrase = phrase;
    r.statut = statut;
    return r;
}

} // namespace

QString ResultatEnvoi::phraseRecu(const QString& recu)
{
    return QStringLiteral("Rapport reçu par l'assistance sous le numéro ") + recu;
}

Expediteur::Expediteur(const Configuration* configuration, const BoiteEnvoi& boite, QObject* parent)
    : QObject(parent), m_configuration(configuration), m_boite(boite)
{
    // Two separate limits: m_inactivite restarts at each exchange, while m_duree runs once over
    // the whole request.
    m_inactivite.setSingleShot(true);
    m_duree.setSingleShot(true);
    connect(&m_inactivite, &QTimer::timeout, this,
            [this] { delaiDepasse(QStringLiteral("aucun échange pendant %1 s").arg(m_inactivite.interval() / 1000)); });
    connect(&m_duree, &QTimer::timeout, this,
            [this] { delaiDepasse(QStringLiteral("envoi non fini en %1 s").arg(m_duree.interval() / 1000)); });
}

Expediteur::~Expediteur()
{
    if (m_reponse) {
        // Disconnecting comes first because abort() emits finished, which would otherwise run
        // reponseFinie() and termine() on an object being destroyed.
        m_reponse->disconnect(this);
        m_reponse->abort();
        m_reponse->deleteLater();
    }
}

QUrl Expediteur::adresse() const
{
    QString base = m_configuration ? m_configuration->serveur().trimmed() : QString();
    // Removes all trailing slashes, so a base ending in "//" still gives a single slash before
    // "api".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/api/v1/rapports"));
}

// Reports added during a send need no new start: termine() schedules suivant(), which goes on
// until the queue is empty. A new call also lifts an earlier cancellation.
void Expediteur::envoie(const QList<BoiteEnvoi::Envoi>& envois)
{
    m_annule = false;
    const bool libre = !enCours();
    m_file << envois;
    // Starting from the event loop means no signal is emitted before envoie() has returned to its
    // caller.
    if (libre)
        QTimer::singleShot(0, this, &Expediteur::suivant);
}

// Blocks the caller in a local event loop until fini. It collects each result emitted meanwhile,
// including those of reports queued earlier by someone else.
QList<ResultatEnvoi> Expediteur::envoieEtAttend(const QList<BoiteEnvoi::Envoi>& envois)
{
    QList<ResultatEnvoi> resultats;
    if (envois.isEmpty())
        return resultats;
    QEventLoop boucle;
    const auto a = connect(this, &Expediteur::resultat, &boucle,
                           [&resultats](const BoiteEnvoi::Envoi&, const ResultatEnvoi& r) { resultats << r; });
    const auto b = connect(this, &Expediteur::fini, &boucle, &QEventLoop::quit);
    // The deferred start in envoie() matters here: a fini emitted before exec() would find no loop
    // to quit and the wait would not end.
    envoie(envois);
    boucle.exec();
    disconnect(a);
    disconnect(b);
    return resultats;
}

void Expediteur::annule()
{
    m_annule = true;
    // With a request under way, the abort ends it through reponseFinie() as cancelled, and the
    // next suivant() empties the queue and emits fini. Otherwise the queue is emptied here
    // directly.
    if (m_reponse) {
        m_reponse->abort();
    } else if (!m_file.isEmpty()) {
        m_file.clear();
        emit fini();
    }
}

void Expediteur::suivant()
{
    // One request at a time: the end of the current one schedules this method again.
    if (m_reponse)
        return;
    if (m_file.isEmpty() || m_annule) {
        m_file.clear();
        emit fini();
        return;
    }
    // Stays set until the next report is taken, because classe() checks the receipt against its id
    // and termine() needs its file.
    m_courant = m_file.takeFirst();
    qDebug().noquote() << ">Expediteur::envoie" << m_courant.id << "vers" << adresse().toString();
    // Tested before the file is read or a connection opened.
    if (!m_configuration || !m_configuration->envoiParLeService()) {
        termine(issue(ResultatEnvoi::Issue::AdresseInvalide,
                         QStringLiteral("L'adresse d'envoi des rapports de veskor.ini ([SAV] serveurEnvoi) n'est "
                                        "pas une adresse https : le rapport n'a pas été envoyé.")));
        return;
    }
    QString erreur;
    const QByteArray corps = BoiteEnvoi::litCorps(m_courant, erreur);
    // litCorps() returns an empty body only on failure, and erreur then holds the sentence for the
    // user.
    if (corps.isEmpty()) {
        termine(issue(ResultatEnvoi::Issue::EnvoiIllisible, erreur));
        return;
    }

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The server must present a certificate that validates against the authorities chosen below,
    // over TLS 1.2 or later.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    const QString autorite = m_configuration->autoriteEnvoi();
    if (!autorite.isEmpty()) {
        // Seules les autorités de ce fichier : jamais en plus de celles du système.
        QFile fichier(autorite);
        QList<QSslCertificate> certificats;
        if (fichier.open(QIODevice::ReadOnly) && fichier.size() <= AUTORITES_MAX)
            certificats = QSslCertificate::fromData(fichier.read(AUTORITES_MAX), QSsl::Pem);
        // A file that cannot be opened, one over AUTORITES_MAX and one without a PEM certificate
        // all end here: the send stops and does not fall back on the system's authorities.
        if (certificats.isEmpty()) {
            termine(issue(ResultatEnvoi::Issue::AutoriteIllisible,
                             QStringLiteral("Le fichier des autorités de l'envoi (") +
                                 QDir::toNativeSeparators(autorite) +
                                 QStringLiteral(", [SAV] autoriteEnvoi de veskor.ini) ne donne aucun "
                                                "certificat : le rapport n'a pas été envoyé.")));
            return;
        }
        tls.setCaCertificates(certificats);
        qDebug().noquote() << "\t autorités :" << autorite << certificats.size() << "certificat(s)";
    } else {
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates());
        qDebug() << "\t autorités : magasin du système";
    }

    QNetworkRequest requete(adresse());
    requete.setSslConfiguration(tls);
    requete.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The body is posted exactly as stored in the outbox, already compressed, so the header has to
    // announce gzip around the JSON.
    requete.setRawHeader("Content-Encoding", "gzip");
    requete.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("veskor/") + QByteArray(veskor::VERSION_PROGRAMME));
    // Un envoi ne suit aucune redirection : le rapport ne part qu'à l'adresse de veskor.ini.
    requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QString cle = m_configuration->cleEnvoi();
    if (!cle.isEmpty())
        requete.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + cle.toUtf8());
    // The trace says whether a key is set, not its value.
    qDebug().noquote() << "\t clé de déploiement :" << (cle.isEmpty() ? "aucune" : "oui") << "; corps :"
                       << corps.size() << "octets (gzip)";

    // The manager and the system proxy are settled at the first request and kept for the following
    // ones, so a later change of proxy is not picked up by this object.
    if (!m_acces) {
        m_acces = std::make_unique<QNetworkAccessManager>();
        const QList<QNetworkProxy> mandataires = QNetworkProxyFactory::systemProxyForQuery(
            QNetworkProxyQuery(adresse(), QNetworkProxyQuery::UrlRequest));
        if (!mandataires.isEmpty())
            m_acces->setProxy(mandataires.first());
    }
    // These describe one request and are read by classe(), so what the previous report left must
    // be cleared before posting. m_annule is not among them: it covers the whole queue and
    // envoie() resets it.
    m_corpsReponse.clear();
    m_reponseTropLongue = false;
    m_erreursTls.clear();
    m_delaiDepasse = false;
    m_reponse = m_acces->post(requete, corps);
    // Bounds what Qt holds before lecture() takes it, as REPONSE_MAX bounds what is accumulated
    // afterwards.
    m_reponse->setReadBufferSize(REPONSE_MAX);
    connect(m_reponse, &QNetworkReply::finished, this, &Expediteur::reponseFinie);
    connect(m_reponse, &QNetworkReply::readyRead, this, &Expediteur::lecture);
    // Upload progress counts as activity, so a slow transfer is not cut off while it still
    // advances.
    connect(m_reponse, &QNetworkReply::uploadProgress, this, [this](qint64 envoyes, qint64 total) {
        activite();
        emit progression(envoyes, total);
    });
    connect(m_reponse, &QNetworkReply::downloadProgress, this, &Expediteur::activite);
    connect(m_reponse, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& erreurs) {
        // Aucune n'est ignorée : la connexion échoue ; elles sont gardées pour dire pourquoi.
        m_erreursTls = erreurs;
        QStringList textes;
        for (const QSslError& e : erreurs)
            textes << e.errorString();
        qDebug().noquote() << "\t certificat refusé :" << textes.join(QStringLiteral(", "));
    });
    const Configuration::Limites& limites = m_configuration->limites();
    // m_duree is not restarted by activity, so a transfer that keeps trickling still ends. Both
    // values are in milliseconds.
    m_inactivite.start(limites.inactiviteEnvoiMs);
    m_duree.start(limites.dureeEnvoiMs);
}

void Expediteur::activite()
{
    // start() without an argument restarts the interval given in suivant(). The test keeps a late
    // signal from arming the timer once the request is over.
    if (m_reponse)
        m_inactivite.start();
}

void Expediteur::lecture()
{
    if (!m_reponse)
        return;
    activite();
    const QByteArray octets = m_reponse->readAll();
    // Tested before appending, so m_corpsReponse stays within 65536 bytes: with 60000 held, 6000
    // more would make 66000 and the request is aborted.
    if (m_corpsReponse.size() + octets.size() > REPONSE_MAX) {
        // The flag must be set before abort(), which emits finished: reponseFinie() runs and
        // classe() reads the flag. Nothing after the call may rely on m_reponse.
        m_reponseTropLongue = true;
        m_reponse->abort();
        return;
    }
    m_corpsReponse += octets;
}

// quoi goes only to the trace; the sentence shown to the user is built by classe() from the flag
// set here.
void Expediteur::delaiDepasse(const QString& quoi)
{
    if (!m_reponse)
        return;
    qDebug().noquote() << "\t délai dépassé :" << quoi;
    m_delaiDepasse = true;
    m_reponse->abort();
}

void Expediteur::reponseFinie()
{
    auto* reponse = qobject_cast<QNetworkReply*>(sender());
    // Only the current reply is handled; a signal from another one must not end the current
    // report.
    if (!reponse || reponse != m_reponse)
        return;
    m_inactivite.stop();
    m_duree.stop();
    // Takes the bytes that were still unread when the reply finished. This may set
    // m_reponseTropLongue, so it has to come before classe().
    if (!m_reponseTropLongue && reponse->bytesAvailable() > 0)
        lecture();
    const ResultatEnvoi r = classe(reponse);
    // Must be null before termine(), since the suivant() it schedules returns at once while a
    // reply is set. The reply is emitting the signal being handled, hence deleteLater() and not
    // delete.
    m_reponse = nullptr;
    reponse->deleteLater();
    termine(r);
}

// The order of the tests matters. Causes known locally come first, because an aborted request also
// reports a network error that would hide the real reason; then the absence of any HTTP answer,
// then the status codes.
ResultatEnvoi Expediteur::classe(QNetworkReply* reponse) const
{
    using Issue = ResultatEnvoi::Issue;
    const QString serveur = QLatin1String(SERVEUR);
    const QUrl url = adresse();
    // Without an HTTP answer the attribute is missing and toInt() gives 0, the value tested below
    // for network failures.
    const int statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qDebug().noquote() << "\t réponse : HTTP" << statut << "," << reponse->error() << reponse->errorString();
    if (m_annule)
        return issue(Issue::Annule, QStringLiteral("L'envoi a été arrêté : le rapport est gardé."));
    if (m_delaiDepasse)
        return issue(Issue::DelaiDepasse,
                        serveur + QStringLiteral(" n'a pas répondu dans le délai de veskor.ini ([SAV] delaiEnvoi : "
                                                 "%1 s, dureeEnvoi : %2 s).")
                                      .arg(m_inactivite.interval() / 1000)
                                      .arg(m_duree.interval() / 1000));
    // Tested before the network error so that the sentence names the certificate rather than a
    // general connection failure.
    if (!m_erreursTls.isEmpty())
        return issue(Issue::CertificatRefuse,
                        QStringLiteral("Le certificat du serveur d'envoi des rapports (%1) n'est pas reconnu : "
                                       "la connexion est refusée.")
                            .arg(url.host()));
    if (m_reponseTropLongue)
        return issue(Issue::ReponseIllisible,
                        QStringLiteral("La réponse du serveur d'envoi des rapports est illisible."), statut);
    if (statut == 0) {
        switch (reponse->error()) {
        case QNetworkReply::HostNotFoundError:
            return issue(Issue::NomInconnu, QStringLiteral("Le nom du serveur d'envoi des rapports (%1) est "
                                                              "introuvable : vérifiez l'accès au réseau.")
                                                   .arg(url.host()));
        case QNetworkReply::ConnectionRefusedError:
            return issue(Issue::ServiceArrete,
                            QStringLiteral("Le serveur d'envoi des rapports (%1) refuse la connexion : le service "
                                           "d'assistance est peut-être arrêté.")
                                .arg(url.authority()));
        case QNetworkReply::SslHandshakeFailedError:
            return issue(Issue::ConnexionChiffree,
                            QStringLiteral("La connexion chiffrée avec le serveur d'envoi des rapports a échoué."));
        default:
            return issue(Issue::PasDeReseau,
                            QStringLiteral("Le réseau ne permet pas de joindre le serveur d'envoi des rapports."));
        }
    }
    const QString erreur = erreurDuService(m_corpsReponse);
    if (statut == 200 || statut == 201) {
        const QJsonObject o = QJsonDocument::fromJson(m_corpsReponse).object();
        const QString recu = o.value(QLatin1String("recu")).toString();
        static const QRegularExpression formeRecu(QStringLiteral("^R-[0-9]{4}-[0-9]{6}$"));
        // A success status is not enough: the number must have the expected form, such as
        // R-2026-000123, and the answer must repeat the id of the report sent. Otherwise the
        // report is not counted as received and its file stays.
        if (!formeRecu.match(recu).hasMatch() ||
            o.value(QLatin1String("id")).toString().compare(m_courant.id, Qt::CaseInsensitive) != 0)
            return issue(Issue::ReponseIllisible,
                            QStringLiteral("La réponse du serveur d'envoi des rapports est illisible."), statut);
        ResultatEnvoi r = issue(Issue::Recu, ResultatEnvoi::phraseRecu(recu), statut);
        r.recu = recu;
        r.gardeEnAttente = false;
        return r;
    }
    if (statut == 413)
        return issue(Issue::TropGros,
                        QStringLiteral("Le rapport est trop volumineux pour le serveur d'envoi des rapports") +
                            cite(erreur, statut),
                        statut);
    // Temporary refusals: gardeEnAttente is left alone, so this answer does not mark the report
    // for removal.
    if (statut == 503 || statut == 429)
        return issue(Issue::Indisponible,
                        QStringLiteral("Le service d'assistance ne peut pas recevoir le rapport pour le moment") +
                            cite(erreur, statut),
                        statut);
    // Redirects reach this point because the request was set not to follow them.
    if (statut >= 300 && statut < 400)
        return issue(Issue::Refuse,
                        serveur + QStringLiteral(" renvoie vers une autre adresse (code HTTP %1) : vérifiez "
                                                 "[SAV] serveurEnvoi de veskor.ini.")
                                      .arg(statut),
                        statut);
    if (statut == 400) {
        // Un corps que le service juge invalide ne le sera pas moins au prochain essai.
        ResultatEnvoi r =
            issue(Issue::Refuse, serveur + QStringLiteral(" a refusé définitivement le rapport") + cite(erreur, statut),
                     statut);
        // Makes termine() delete the file although the report was not received.
        r.gardeEnAttente = false;
        return r;
    }
    // Remaining codes, such as 401 or 500, do not mark the report for removal.
    return issue(Issue::Refuse, serveur + QStringLiteral(" a refusé le rapport") + cite(erreur, statut), statut);
}

// Single exit for each report taken from the queue. A received report leaves the outbox and is
// noted in the history, one refused for good leaves it without a note, and the others keep their
// file.
void Expediteur::termine(const ResultatEnvoi& r)
{
    qDebug().noquote() << "\t envoi" << m_courant.id << ":" << r.phrase;
    if (r.reussi()) {
        // La phrase du reçu sur sa propre ligne : l'assistance et l'utilisateur citent le même numéro.
        qDebug().noquote() << r.phrase;
        m_boite.retire(m_courant);
        m_boite.noteRecu(m_courant, r.phrase);
    } else if (!r.gardeEnAttente) {
        m_boite.retire(m_courant);
    }
    qDebug() << "<Expediteur::envoie";
    // Slots get a copy: one that runs its own event loop could let suivant() replace m_courant
    // while they still use the report.
    const BoiteEnvoi::Envoi envoi = m_courant;
    emit resultat(envoi, r);
    // Going through the event loop lets the slots finish first, and keeps a series of immediate
    // failures from nesting suivant() and termine() ever deeper.
    QTimer::singleShot(0, this, &Expediteur::suivant);
}
