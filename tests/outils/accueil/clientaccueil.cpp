/*
 * Sends HTTP requests and blocks until the reply is complete, handing back a plain value. Requests
 * are built by requete, which sets TLS and redirect handling, then go through attend, which waits
 * in a local event loop and copies the reply out. The network manager is shared, so cookies last
 * between calls until they are dropped. A separate function compresses data to gzip.
 */
#include "clientaccueil.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

#include <zlib.h>

// Returns the first match, ignoring case; an empty result means the header is absent or has no
// value.
QByteArray ReponseHttp::entete(const QByteArray& nom) const
{
    for (const auto& e : entetes) {
        if (e.first.compare(nom, Qt::CaseInsensitive) == 0)
            return e.second;
    }
    return QByteArray();
}

QJsonObject ReponseHttp::json() const
{
    return QJsonDocument::fromJson(corps).object();
}

ClientAccueil::ClientAccueil(const QString& autorite) : m_autorites(QSslCertificate::fromPath(autorite))
{
    m_gestionnaire.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void ClientAccueil::oublieCookies()
{
    m_gestionnaire.setCookieJar(new QNetworkCookieJar(&m_gestionnaire));
}

QNetworkRequest ClientAccueil::requete(const QUrl& url, const Entetes& entetes) const
{
    QNetworkRequest r(url);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Replaces the default authorities, so a server certificate must chain to one loaded from the
    // constructor's path.
    ssl.setCaCertificates(m_autorites);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    r.setSslConfiguration(ssl);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& e : entetes)
        r.setRawHeader(e.first, e.second);
    return r;
}

// After 60 seconds the timer aborts the reply, which makes it emit finished and so ends the loop
// the same way as a normal end.
ReponseHttp ClientAccueil::attend(QNetworkReply* reponse)
{
    QEventLoop boucle;
    QTimer delai;
    delai.setSingleShot(true);
    QObject::connect(reponse, &QNetworkReply::finished, &boucle, &QEventLoop::quit);
    QObject::connect(&delai, &QTimer::timeout, reponse, &QNetworkReply::abort);
    delai.start(60000);
    // Had finished already been emitted, nothing but the timer could act on the loop.
    if (!reponse->isFinished())
        boucle.exec();
    ReponseHttp r;
    r.statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.corps = reponse->readAll();
    r.entetes = reponse->rawHeaderPairs();
    // Qt also reports an error for statuses such as 404; those leave erreur unset.
    if (reponse->error() != QNetworkReply::NoError && r.statut == 0)
        r.erreur = reponse->errorString();
    reponse->deleteLater();
    return r;
}

ReponseHttp ClientAccueil::get(const QUrl& url, const Entetes& entetes)
{
    return attend(m_gestionnaire.get(requete(url, entetes)));
}

ReponseHttp ClientAccueil::post(const QUrl& url, const QByteArray& corps, const Entetes& entetes)
{
    QNetworkRequest r = requete(url, entetes);
    if (r.header(QNetworkRequest::ContentTypeHeader).isNull())
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return attend(m_gestionnaire.post(r, corps));
}

ReponseHttp ClientAccueil::formulaire(const QUrl& url, const QList<QPair<QString, QString>>& champs,
                                      const Entetes& entetes)
{
    QByteArrayList paires;
    // Encoded before joining, so that & or = inside a value stays data: 1&2 becomes 1%262.
    for (const auto& c : champs)
        paires << QUrl::toPercentEncoding(c.first) + '=' + QUrl::toPercentEncoding(c.second);
    QNetworkRequest r = requete(url, entetes);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return attend(m_gestionnaire.post(r, paires.join('&')));
}

QByteArray enGzip(const QByteArray& donnees)
{
    z_stream z{};
    // Adding 16 to the window bits selects a gzip header and trailer instead of zlib's.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // Sized for the worst case, so a single deflate call with Z_FINISH can take all the input.
    QByteArray sortie(static_cast<int>(deflateBound(&z, static_cast<uLong>(donnees.size()))),
                      Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(donnees.constData()));
    z.avail_in = static_cast<uInt>(donnees.size());
    z.next_out = reinterpret_cast<Bytef*>(sortie.data());
    z.avail_out = static_cast<uInt>(sortie.size());
    deflate(&z, Z_FINISH);
    sortie.resize(static_cast<int>(z.total_out));
    deflateEnd(&z);
    return sortie;
}
