/*
 * Runs a local TLS server that completes the handshake, gathers the decrypted bytes and writes no
 * reply, and issues server certificates through the openssl command. The certificate and key are
 * loaded before listening starts, because each incoming connection is configured from them. The
 * certificate helper returns two file paths that can be passed straight to demarre.
 */
#include "serveurtlsmuet.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslSocket>

namespace {

// An unreadable file gives empty bytes, which become a null certificate or key that demarre
// reports.
QByteArray lit(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool openssl(const QStringList& arguments, QString& raison)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    // The wait also fails when openssl cannot be started. The kill matters for a run that exceeded
    // the minute; the merged output read just before goes into the reason.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        raison = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(" : ") +
                 QString::fromUtf8(p.readAll());
        p.kill();
        p.waitForFinished();
        return false;
    }
    return true;
}

} // namespace

ServeurTlsMuet::ServeurTlsMuet(QObject* parent) : QTcpServer(parent) {}

ServeurTlsMuet::~ServeurTlsMuet()
{
    // Listening stops first, so no socket is added during the deletion. Deleting the sockets here,
    // before QObject would delete them as children, keeps m_recu alive for their handlers.
    close();
    qDeleteAll(m_sockets);
}

QString ServeurTlsMuet::demarre(const QString& certificat, const QString& cle)
{
    m_certificat = QSslCertificate(lit(certificat), QSsl::Pem);
    // The key must be elliptic-curve, as certificatPour makes it; an RSA key would load as null
    // and be refused.
    m_cle = QSslKey(lit(cle), QSsl::Ec, QSsl::Pem);
    if (m_certificat.isNull() || m_cle.isNull())
        return QStringLiteral("certificat ou clé illisible : ") + certificat + QStringLiteral(", ") + cle;
    // No port is given, so the system picks a free one, to be read with serverPort().
    if (!listen(QHostAddress::LocalHost))
        return errorString();
    return QString();
}

void ServeurTlsMuet::incomingConnection(qintptr descripteur)
{
    auto* s = new QSslSocket(this);
    if (!s->setSocketDescriptor(descripteur)) {
        delete s;
        return;
    }
    // Counted before the handshake, so a client that then refuses the certificate is included.
    ++m_connexions;
    m_sockets << s;
    s->setLocalCertificate(m_certificat);
    s->setPrivateKey(m_cle);
    s->setPeerVerifyMode(QSslSocket::VerifyNone);
    // readyRead carries decrypted data. Bytes from all connections join one buffer in order of
    // arrival.
    connect(s, &QSslSocket::readyRead, this, [this, s] { m_recu += s->readAll(); });
    s->startServerEncryption();
}

QString ServeurTlsMuet::certificatPour(const QString& nom, const QString& autorite,
                                       const QString& cleAutorite, const QString& repertoire,
                                       QString& certificat, QString& cle)
{
    const QDir d(repertoire);
    cle = d.filePath(nom + QStringLiteral(".key"));
    certificat = d.filePath(nom + QStringLiteral(".pem"));
    const QString demande = d.filePath(nom + QStringLiteral(".csr"));
    const QString extensions = d.filePath(nom + QStringLiteral(".ext"));
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly))
        return QStringLiteral("écriture impossible : ") + extensions;
    // By default "openssl x509 -req" does not take extensions from the request, so they come from
    // this file.
    ext.write(QStringLiteral("subjectAltName=DNS:%1\nbasicConstraints=critical,CA:false\n"
                             "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
                  .arg(nom)
                  .toUtf8());
    // Flushes the text to disk before openssl reads it.
    ext.close();
    QString raison;
    // The || stops at the first failure: signing is not tried without a request, and raison keeps
    // the message of the step that failed.
    if (!openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                  QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                  QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=") + nom,
                  QStringLiteral("-keyout"), cle, QStringLiteral("-out"), demande},
                 raison) ||
        !openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), demande,
                  QStringLiteral("-CA"), autorite, QStringLiteral("-CAkey"), cleAutorite,
                  QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                  QStringLiteral("-extfile"), extensions, QStringLiteral("-out"), certificat},
                 raison))
        return raison;
    return QString();
}
