/*
 * Provides the two sides of an update test: a local HTTP or HTTPS server with scripted answers,
 * and a workshop that builds and signs packages. On the server, a connection's bytes accumulate
 * until the request headers are complete, then the path selects an answer that is sent whole, cut
 * short, byte by byte, in held parts, or not at all. Held answers wait in a shared list until the
 * test releases them. The package side runs outside tools in one directory, each step using files
 * left by earlier ones, and an empty string means success.
 */
#include "miseajour.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace essaimaj {

// ------------------------------------------------------------------ ServeurMaj

ServeurMaj::ServeurMaj(const QSslCertificate& certificat, const QSslKey& cle)
    : m_certificat(certificat), m_cle(cle)
{
    // Port 0 lets the system choose a free port, which url() reads back. Answers can be registered
    // after this, since they are looked up when a request arrives.
    listen(QHostAddress::LocalHost, 0);
}

ServeurMaj::~ServeurMaj()
{
    // abort() closes at once without sending what is pending. The socket pointer is null when the
    // client has already left.
    for (const Retenue& r : m_retenues) {
        if (r.socket)
            r.socket->abort();
    }
}

QString ServeurMaj::url() const
{
    // The scheme follows the same test as incomingConnection: a null certificate means plain HTTP.
    // Since /veskor is part of the address, the paths registered for clients of this address must
    // start with it.
    return (m_certificat.isNull() ? QStringLiteral("http://127.0.0.1:")
                                  : QStringLiteral("https://127.0.0.1:")) +
           QString::number(serverPort()) + QStringLiteral("/veskor");
}

void ServeurMaj::sert(const QString& chemin, const Reponse& reponse)
{
    // Replaces an earlier answer for the same path, so a test can change what is served between
    // two requests.
    m_reponses.insert(chemin, reponse);
}

void ServeurMaj::sert(const QString& chemin, const QByteArray& corps, int statut)
{
    Reponse r;
    r.statut = statut;
    r.corps = corps;
    sert(chemin, r);
}

void ServeurMaj::sertRepertoire(const QString& repertoire)
{
    const QDir racine(repertoire);
    QDirIterator it(repertoire, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // The leading slash makes the key match a request path: veskor/a.msi under the directory
        // is served as /veskor/a.msi. The content is read now, so later changes on disk are not
        // seen.
        if (f.open(QIODevice::ReadOnly))
            sert(QLatin1Char('/') + racine.relativeFilePath(f.fileName()), f.readAll());
    }
}

void ServeurMaj::retire(const QString& chemin)
{
    // Later requests for this path get the 404 answer.
    m_reponses.remove(chemin);
}

int ServeurMaj::retenues() const
{
    // Entries whose client has left stay in the list with a null socket, so they are skipped here.
    int n = 0;
    for (const Retenue& r : m_retenues)
        n += r.socket ? 1 : 0;
    return n;
}

void ServeurMaj::envoiePartiel()
{
    for (Retenue& r : m_retenues) {
        if (r.socket && !r.partiel.isEmpty())
            r.socket->write(r.partiel);
        // Cleared once sent so that neither a second call nor libere() repeats it. With a 10-byte
        // body and envoiPartiel at 4, this sends 4 bytes and libere() the other 6; libere() alone
        // sends all 10.
        r.partiel.clear();
    }
}

void ServeurMaj::libere()
{
    // The list is emptied before any socket is touched, so code that runs in reaction to a write
    // or a disconnection does not find these answers again.
    const QList<Retenue> retenues = m_retenues;
    m_retenues.clear();
    for (const Retenue& r : retenues) {
        if (!r.socket)
            continue;
        r.socket->write(r.partiel + r.reste);
        // Closes after the pending bytes have been written, unlike abort().
        r.socket->disconnectFromHost();
    }
}

void ServeurMaj::incomingConnection(qintptr descripteur)
{
    QTcpSocket* socket = nullptr;
    if (m_certificat.isNull()) {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descripteur);
    } else {
        auto* ssl = new QSslSocket(this);
        ssl->setSocketDescriptor(descripteur);
        ssl->setLocalCertificate(m_certificat);
        ssl->setPrivateKey(m_cle);
        // No certificate is asked of the client.
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Le client qui refuse le certificat coupe la poignée de main : rien d'autre à faire.
        connect(ssl, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), ssl,
                [](const QList<QSslError>&) {});
        // The certificate and key must be set by now, since the handshake uses them.
        ssl->startServerEncryption();
        socket = ssl;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { lit(socket); });
    // A socket frees itself once disconnected, which is what turns the QPointers in m_retenues
    // null.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The pointer serves just as a key here and is not dereferenced. Without the removal, a new
    // socket allocated at the same address would inherit the old one's bytes.
    connect(socket, &QObject::destroyed, this, [this, socket] { m_tampons.remove(socket); });
}

void ServeurMaj::lit(QTcpSocket* socket)
{
    // Creates an empty buffer on the first read. A request may arrive in several pieces, so
    // nothing is answered until the blank line that ends the headers is there.
    QByteArray& tampon = m_tampons[socket];
    tampon += socket->readAll();
    const int fin = tampon.indexOf("\r\n\r\n");
    if (fin < 0)
        return;
    // "GET /veskor/a.txt HTTP/1.1" splits into three parts and the second is the target. A
    // malformed line gives an empty target, which is recorded like the others.
    const QList<QByteArray> ligne = tampon.left(tampon.indexOf("\r\n")).split(' ');
    // Whatever came after the headers is dropped too; request bodies are not used.
    tampon.clear();
    const QString cible = ligne.size() >= 2 ? QUrl::fromPercentEncoding(ligne.at(1)) : QString();
    m_requetes << cible;
    // Emitted before the answer is looked up, so a slot connected directly can still change it
    // with sert() or retire().
    emit requeteRecue(cible);
    repond(socket, cible);
}

void ServeurMaj::repond(QTcpSocket* socket, const QString& cible)
{
    // Un client passant par un mandataire donne l'adresse complète.
    QString chemin = cible;
    // Reduced to the path for the lookup, while m_requetes keeps the complete target. A target
    // that is already a path is used as it stands, query string included.
    if (cible.startsWith(QLatin1String("http://")) || cible.startsWith(QLatin1String("https://")))
        chemin = QUrl(cible).path();
    Reponse r;
    if (m_reponses.contains(chemin)) {
        r = m_reponses.value(chemin);
    } else {
        r.statut = 404;
        r.corps = "absent";
    }
    // The request has been recorded but nothing is written and the connection stays open, so the
    // client waits until it gives up.
    if (r.muet)
        return;
    const QByteArray raison = r.statut == 200 ? "OK" : r.statut == 404 ? "Not Found" : "Autre";
    QByteArray entete = "HTTP/1.1 " + QByteArray::number(r.statut) + ' ' + raison + "\r\n";
    if (!r.redirection.isEmpty())
        entete += "Location: " + r.redirection + "\r\n";
    entete += "Content-Type: application/octet-stream\r\n";
    // -2 omits the header, zero or more is announced as given, and another negative value
    // announces the real size. Announcing 50 for a 10-byte body makes the client see a truncated
    // download when the connection closes.
    if (r.longueurAnnoncee != -2)
        entete += "Content-Length: " +
                  QByteArray::number(r.longueurAnnoncee >= 0 ? r.longueurAnnoncee : r.corps.size()) + "\r\n";
    entete += "Connection: close\r\n\r\n";
    // Tested first, so a drip takes precedence over envoiPartiel and coupe.
    if (r.goutteMs > 0) {
        socket->write(entete);
        goutte(QPointer<QTcpSocket>(socket), r.corps, r.goutteMs);
        return;
    }
    // A negative envoiPartiel means the body is sent in one go; 0 is a real value that holds back
    // the entire body.
    if (r.envoiPartiel < 0) {
        socket->write(entete + r.corps);
        socket->disconnectFromHost();
        return;
    }
    const QByteArray partiel = r.corps.left(static_cast<int>(r.envoiPartiel));
    // With a 10-byte body and envoiPartiel at 4, the client gets 4 bytes, then the end of the
    // connection.
    if (r.coupe) {
        socket->write(entete + partiel);
        socket->disconnectFromHost();
        return;
    }
    // The headers leave now but no byte of the body does: the first part waits for envoiePartiel()
    // and the rest for libere().
    socket->write(entete);
    m_retenues.append({QPointer<QTcpSocket>(socket), partiel, r.corps.mid(static_cast<int>(r.envoiPartiel))});
}

void ServeurMaj::goutte(const QPointer<QTcpSocket>& socket, const QByteArray& reste, int ms)
{
    // Checked on each tick because the client may leave between two bytes, which ends the chain of
    // timers.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (reste.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    // One byte per tick: "ab" sends a at once, b after ms, and closes after 2 × ms. A 20-byte body
    // at 50 ms therefore takes about a second.
    socket->write(reste.left(1));
    const QByteArray suite = reste.mid(1);
    QTimer::singleShot(ms, this, [this, socket, suite, ms]() { goutte(socket, suite, ms); });
}

quint16 portFerme()
{
    // Listening briefly makes the system hand out a free port number. Once closed, nothing listens
    // there, so a connection to it is refused.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

bool fabriqueCertificatServeur(const QString& repertoire, QSslCertificate& certificat, QSslKey& cle,
                               QString& erreur)
{
    // Looked up first so that a missing tool gives a clear message instead of a failed launch.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        erreur = QStringLiteral("openssl absent");
        return false;
    }
    const QString pem = QDir(repertoire).filePath(QStringLiteral("serveur.pem"));
    const QString clePem = QDir(repertoire).filePath(QStringLiteral("serveur.key"));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(openssl,
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-keyout"), clePem, QStringLiteral("-out"), pem});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        erreur = QStringLiteral("openssl : ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    QFile c(pem);
    QFile k(clePem);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
        erreur = QStringLiteral("certificat illisible");
        return false;
    }
    certificat = QSslCertificate(c.readAll());
    // The algorithm must match the key made above; read as another type, the key would be null.
    cle = QSslKey(k.readAll(), QSsl::Ec);
    if (certificat.isNull() || cle.isNull()) {
        erreur = QStringLiteral("certificat ou clé invalide");
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ Paquets

Paquets::Paquets() : m_chemin(m_temporaire.path()) {}

Paquets::Paquets(const QString& repertoire) : m_chemin(repertoire)
{
    // The packages go to the given directory, so the temporary one that the member created is
    // removed at once.
    m_temporaire.remove();
    QDir().mkpath(repertoire);
}

QByteArray Paquets::lit(const QString& nom) const
{
    QFile f(chemin(nom));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Paquets::lance(const QString& programme, const QStringList& arguments)
{
    const QString executable = QStandardPaths::findExecutable(programme);
    if (executable.isEmpty())
        return programme + QStringLiteral(" absent");
    QProcess p;
    // Lets the commands name their files relative to the package directory, as the methods below
    // do.
    p.setWorkingDirectory(m_chemin);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(executable, arguments);
    // The wait also fails when the tool does not start or exceeds two minutes. The merged output
    // then explains the failure along with the full command.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return programme + QStringLiteral(" ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(" : ") +
               QString::fromLocal8Bit(p.readAll());
    return QString();
}

QString Paquets::fabriqueAutorite(const QString& nom, const QString& sujetAutorite,
                                  const QString& sujetSignataire)
{
    // For "essai" the files are essai-ac.pem and .key for the authority, essai-signataire.pem and
    // .key for the signer. signePar relies on these names.
    const QString ac = nom + QStringLiteral("-ac");
    const QString signataire = nom + QStringLiteral("-signataire");
    QString e =
        lance(QStringLiteral("openssl"),
              {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
               QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
               QStringLiteral("-nodes"), QStringLiteral("-subj"),
               sujetAutorite.isEmpty() ? QStringLiteral("/CN=Autorite ") + nom : sujetAutorite,
               QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-addext"),
               QStringLiteral("basicConstraints=critical,CA:true"), QStringLiteral("-addext"),
               QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-keyout"),
               ac + QStringLiteral(".key"), QStringLiteral("-out"), ac + QStringLiteral(".pem")});
    // Each step runs if the previous one left e empty, so the first error is the one returned.
    if (e.isEmpty())
        e = lance(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                   QStringLiteral("-nodes"), QStringLiteral("-subj"),
                   sujetSignataire.isEmpty() ? QStringLiteral("/CN=Editeur ") + nom : sujetSignataire,
                   QStringLiteral("-keyout"), signataire + QStringLiteral(".key"), QStringLiteral("-out"),
                   signataire + QStringLiteral(".csr")});
    if (e.isEmpty()) {
        QFile extensions(chemin(nom + QStringLiteral("-ext.cnf")));
        // These make the signer a code-signing certificate that cannot issue others. They are
        // written to a file because the signing command does not take them from the request by
        // default.
        if (!extensions.open(QIODevice::WriteOnly) ||
            extensions.write("basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n"
                             "extendedKeyUsage=codeSigning\n") < 0)
            return QStringLiteral("extensions du signataire non écrites");
        // The text must be on disk before openssl opens the file.
        extensions.close();
        e = lance(QStringLiteral("openssl"),
                  {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                   signataire + QStringLiteral(".csr"), QStringLiteral("-CA"), ac + QStringLiteral(".pem"),
                   QStringLiteral("-CAkey"), ac + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                   nom + QStringLiteral("-ext.cnf"), QStringLiteral("-out"),
                   signataire + QStringLiteral(".pem")});
    }
    return e;
}

QString Paquets::fabriqueMsi(const QString& wxs, const QString& msi, const QString& architecture)
{
    return lance(QStringLiteral("wixl"),
                 {QStringLiteral("-a"), architecture, QStringLiteral("-o"), msi, wxs});
}

QString Paquets::signePar(const QString& nom, const QString& paquet, const QString& sortie)
{
    // Needs fabriqueAutorite to have run for the same nom. The signature carries the signer's
    // certificate, not the authority's, so a verifier must be given the -ac.pem file.
    return lance(QStringLiteral("osslsigncode"),
                 {QStringLiteral("sign"), QStringLiteral("-certs"), nom + QStringLiteral("-signataire.pem"),
                  QStringLiteral("-key"), nom + QStringLiteral("-signataire.key"), QStringLiteral("-h"),
                  QStringLiteral("sha256"), QStringLiteral("-in"), paquet, QStringLiteral("-out"), sortie});
}

QString Paquets::fabrique()
{
    if (m_chemin.isEmpty() || !QDir(m_chemin).exists())
        return QStringLiteral("répertoire temporaire impossible");
    const QDir donnees(qEnvironmentVariable("VESKOR_SOURCES") + QStringLiteral("/tests/donnees/maj"));
    for (const char* nom : {"paquet.wxs", "lisezmoi.txt"}) {
        // QFile::copy does not overwrite, so this also fails when the file already exists, for
        // instance on a second call in the same directory.
        if (!QFile::copy(donnees.filePath(QLatin1String(nom)), chemin(QLatin1String(nom))))
            return QStringLiteral("fichier d'essai absent : ") + donnees.filePath(QLatin1String(nom));
    }
    QString e =
        fabriqueMsi(QStringLiteral("paquet.wxs"), QStringLiteral("paquet.msi"), QStringLiteral("x64"));
    if (e.isEmpty())
        e = fabriqueAutorite(QStringLiteral("essai"));
    if (e.isEmpty())
        e = fabriqueAutorite(QStringLiteral("autre"));
    if (e.isEmpty())
        e = signePar(QStringLiteral("essai"), QStringLiteral("paquet.msi"), QStringLiteral("signe.msi"));
    if (e.isEmpty())
        e = signePar(QStringLiteral("autre"), QStringLiteral("paquet.msi"), QStringLiteral("autre.msi"));
    if (!e.isEmpty())
        return e;
    // Altéré après signature : une lettre du nom du produit, dans la table des chaînes signée.
    QByteArray altere = signe();
    const int i = altere.indexOf("Veskor paquet essai");
    if (i < 0)
        return QStringLiteral("nom du produit introuvable dans le paquet signé");
    // Replacing V by W keeps the length, so the file's layout is intact and just the signed
    // content differs: the digest no longer matches the signature.
    altere[i] = 'W';
    QFile f(chemin(QStringLiteral("altere.msi")));
    // Comparing the sizes also catches a partial write, which would leave a damaged package
    // instead of an altered one.
    if (!f.open(QIODevice::WriteOnly) || f.write(altere) != altere.size())
        return QStringLiteral("paquet altéré non écrit");
    return QString();
}

} // namespace essaimaj
