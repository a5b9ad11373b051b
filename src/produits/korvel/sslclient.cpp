/*
 * Fetches the Korvel server's version text over one TLS connection to the local machine, blocking
 * the caller for no longer than a shared delay. secureConnect drives the exchange with Qt's
 * waiting calls, which need no running event loop; during those waits the socket's signals call
 * the slots here, and socketReadyRead fills the buffers that the reading loop tests. A failure is
 * only traced: the caller recognises it by an empty or partial response.
 */
#include "sslclient.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QSslSocket>

SslClient::SslClient(int delaiMs) : m_delaiMs(delaiMs)
{
    qDebug() << ">> SslClient";
    qDebug() << "<< SslClient";
}

SslClient::~SslClient()
{
    qDebug() << ">> ~SslClient";
    if (m_socket) {
        // La fermeture forcée du socket émet encore des signaux : plus aucun ne doit arriver ici.
        QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
        m_socket.reset();
    }
    qDebug() << "<< ~SslClient";
}

QByteArray SslClient::requete()
{
    return QByteArrayLiteral("GET /version HTTP/1.1 Host: OrbisServer\r\n");
}

void SslClient::secureConnect()
{
    qDebug() << ">> secureConnect";
    // The socket is kept for later calls, so the signals are connected only once; connecting them
    // again would run each slot twice per signal.
    if (!m_socket) {
        m_socket = std::make_unique<QSslSocket>();
        qDebug() << "QSslSocket créé";
        connect(m_socket.get(), &QAbstractSocket::stateChanged, this, &SslClient::socketStateChanged);
        connect(m_socket.get(), QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
                &SslClient::sslErrors);
        connect(m_socket.get(), &QIODevice::readyRead, this, &SslClient::socketReadyRead);
    } else if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        // L'échange précédent peut avoir laissé le socket en fermeture : repartir d'un socket libre.
        m_socket->abort();
    }

    // The reading loop tests these three members: an end flag left over from an earlier exchange
    // would make it stop before reading anything.
    m_reponse.clear();
    m_recu.clear();
    m_finRecue = false;
    // Un seul délai pour tout l'échange : chaque attente prend ce qui en reste.
    const QDeadlineTimer delai(m_delaiMs);
    // With a delay of 3000 ms and a connection that took 400, the handshake may use the remaining
    // 2600. The lower bound of 0 matters because Qt's waiting calls take -1 as no limit at all.
    const auto reste = [&delai]() {
        return static_cast<int>(qMax<qint64>(0, delai.remainingTime()));
    };
    m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), PORT, QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(reste())) {
        qDebug() << "Connection KO";
    } else {
        qDebug() << "Connection OK";
        if (!m_socket->waitForEncrypted(reste())) {
            qDebug() << "Encryption KO";
        } else {
            qDebug() << "Encryption OK";
            sendData(QString::fromLatin1(requete()));
            // La réponse peut arriver en plusieurs morceaux : lue jusqu'à la version entière, la
            // fermeture par le serveur, la taille maximale ou la fin du délai.
            while (!m_finRecue && !versionComplete(m_reponse) && m_recu.size() < REPONSE_MAX &&
                   m_socket->state() == QAbstractSocket::ConnectedState && !delai.hasExpired()) {
                // The wait itself triggers socketReadyRead, which changes the conditions tested on
                // the next turn. On a timeout or a closed connection the loop ends, and whatever
                // has already arrived stays in m_reponse.
                if (!m_socket->waitForReadyRead(reste()))
                    break;
            }
            if (!m_reponse.isEmpty())
                qDebug() << "Ready to read OK";
            else
                qDebug() << "Ready to read KO";
            if (!m_finRecue && !versionComplete(m_reponse) && delai.hasExpired())
                qDebug().noquote() << QStringLiteral("Délai de %1 ms dépassé").arg(m_delaiMs);
        }
    }
    m_socket->disconnectFromHost();
    qDebug() << "<< secureConnect";
}

// Uses the same markers as ProduitKorvel::extraitVersion, so the two must change together. The '<'
// is sought after the six letters of the name: "<p>korvel V 2.0" is still incomplete, "<p>korvel V
// 2.030.10<" is complete. Without this test a version cut between two chunks would be taken as
// whole.
bool SslClient::versionComplete(const QString& reponse)
{
    const int i = reponse.indexOf(QLatin1String("korvel"));
    return i >= 0 && reponse.indexOf(QLatin1Char('<'), i + 6) >= 0;
}

void SslClient::sendData(const QString& data)
{
    qDebug() << ">> sendData";
    qDebug().nospace() << "data = " << data;
    const QByteArray octets = data.toLatin1();
    qint64 ecrits = 0;
    // write may accept fewer bytes than offered, so the loop resumes where it stopped. A result of
    // 0 or less ends it, as retrying could loop forever; the caller is not told and simply goes on
    // to wait for a reply.
    while (ecrits < octets.size()) {
        const qint64 n = m_socket->write(octets.constData() + ecrits, octets.size() - ecrits);
        if (n <= 0) {
            qDebug().noquote() << "Ecriture impossible :" << m_socket->errorString();
            break;
        }
        ecrits += n;
    }
    qDebug() << "<< sendData";
}

void SslClient::socketReadyRead()
{
    qDebug() << ">> socketReadyRead";
    const QByteArray octets = m_socket->readAll();
    // Au-delà d'un NUL ou de la taille maximale, ce qui arrive est lu et laissé.
    if (!m_finRecue && m_recu.size() < REPONSE_MAX) {
        const int nul = octets.indexOf('\0');
        // Keeps the smallest of the chunk, the part before a NUL and the room left: with 10 bytes
        // of room, a 50-byte chunk contributes 10, or 4 if a NUL sits at index 4.
        const int garde = qMin(nul < 0 ? octets.size() : nul, REPONSE_MAX - m_recu.size());
        const QString morceau = QString::fromLatin1(octets.constData(), garde);
        m_recu.append(octets.constData(), garde);
        m_finRecue = nul >= 0;
        // Rebuilt from all the bytes kept so far; Latin-1 maps one byte to one character, so a
        // chunk boundary cannot split a character.
        m_reponse = QString::fromLatin1(m_recu);
        qDebug().nospace() << "Reponse du serveur = " << morceau;
    }
    qDebug() << "<< socketReadyRead";
}

// Only writes trace lines; the exchange reads the state from the socket itself and does not depend
// on this slot.
void SslClient::socketStateChanged(QAbstractSocket::SocketState state)
{
    qDebug() << ">> socketStateChanged";
    switch (state) {
    case QAbstractSocket::UnconnectedState:
        qDebug() << "socketState = UnconnectedState";
        break;
    case QAbstractSocket::HostLookupState:
        qDebug() << "socketState = HostLookupState";
        break;
    case QAbstractSocket::ConnectingState:
        qDebug() << "socketState = ConnectingState";
        break;
    case QAbstractSocket::ConnectedState:
        qDebug() << "socketState = ConnectedState";
        break;
    case QAbstractSocket::BoundState:
        qDebug() << "socketState = BoundState";
        break;
    case QAbstractSocket::ListeningState:
        qDebug() << "socketState = ListeningState";
        break;
    case QAbstractSocket::ClosingState:
        qDebug() << "socketState = ClosingState";
        break;
    }
    qDebug() << "<< socketStateChanged";
}

void SslClient::sslErrors(const QList<QSslError>& errors)
{
    qDebug() << ">> sslErrors";
    for (const QSslError& e : errors)
        qDebug().noquote() << "Erreur SSL ignoree :" << e.errorString();
    // Le certificat du serveur local ne peut pas être validé, et seule une version est lue.
    m_socket->ignoreSslErrors();
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        socketStateChanged(m_socket->state());
    qDebug() << "<< sslErrors";
}
