// Serveur d'accès local de remplacement, pour les tests et la démonstration.
//
//   serveur-acces-local --certificat cert.pem --cle cle.pem [--port 1943] [--script fichier]
//                       [--mode reponse|morceaux|muet|ferme|silencieux|goutte] [--reponse TEXTE]
//                       [--suite TEXTE]
//                       [--pause MS]
//
// Écoute en TLS sur 127.0.0.1 et, à chaque connexion, suit son script :
//   reponse   poignée de main, puis à la première ligne reçue, envoie la réponse et ferme ;
//   morceaux  envoie la réponse, attend `pause` ms, envoie la suite, puis ferme ;
//   muet      accepte la connexion TCP et ne fait jamais la poignée de main TLS ;
//   ferme     poignée de main, puis ferme à la première ligne reçue sans rien répondre ;
//   silencieux poignée de main, lit la demande et ne répond jamais, sans fermer ;
//   goutte    envoie la réponse un octet toutes les `pause` ms, puis ferme.
// Le fichier de script (lignes "cle=valeur" : mode, reponse, suite, pause ; "#" en tête de ligne
// pour un commentaire) est relu à chaque connexion, ses valeurs l'emportent sur les arguments.
// Dans les textes, \r \n \t \0 et \\ sont des échappements.
//
// Sortie standard : "PRET 127.0.0.1:<port>" une fois à l'écoute, puis une ligne par événement
// ("CONNEXION <mode>", "CHIFFRE", "REQUETE <octets en hexadécimal>", "ENVOI <n>", "FERME",
// "ERREUR ..."). Code de sortie 2 quand le port ne peut pas être ouvert, 1 pour un autre défaut.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void ecrit(const QString& ligne)
{
    std::fprintf(stdout, "%s\n", ligne.toUtf8().constData());
    // When standard output is a pipe it is buffered in blocks; without this flush a test waiting
    // for PRET or an event line could wait while the text sits in memory.
    std::fflush(stdout);
}

// Works on the UTF-8 bytes in one pass. A backslash is plain ASCII and cannot occur inside a
// multi-byte sequence, so accented text passes through unchanged.
QByteArray desechappe(const QString& texte)
{
    const QByteArray brut = texte.toUtf8();
    QByteArray r;
    r.reserve(brut.size());
    for (int i = 0; i < brut.size(); ++i) {
        const char c = brut.at(i);
        // A lone backslash at the very end has nothing to escape and is kept as it is, which also
        // keeps the read of the next byte in range.
        if (c != '\\' || i + 1 >= brut.size()) {
            r.append(c);
            continue;
        }
        // The increment consumes the escaped byte, so it is not examined again: two backslashes
        // followed by n give one backslash and the letter n, not a line feed.
        switch (brut.at(++i)) {
        case 'r':
            r.append('\r');
            break;
        case 'n':
            r.append('\n');
            break;
        case 't':
            r.append('\t');
            break;
        // Takes a single digit, not an octal number: \012 gives a zero byte followed by the
        // characters 1 and 2.
        case '0':
            r.append('\0');
            break;
        case '\\':
            r.append('\\');
            break;
        // An unknown escape keeps both of its characters, so \x stays \x.
        default:
            r.append('\\').append(brut.at(i));
            break;
        }
    }
    return r;
}

enum class Mode { Reponse, Morceaux, Muet, Ferme, Silencieux, Goutte };

// Matches the exact lower-case word. On failure `mode` is left untouched, so a script line with a
// bad mode keeps the value set before it.
bool litMode(const QString& texte, Mode& mode)
{
    if (texte == QLatin1String("reponse"))
        mode = Mode::Reponse;
    else if (texte == QLatin1String("morceaux"))
        mode = Mode::Morceaux;
    else if (texte == QLatin1String("muet"))
        mode = Mode::Muet;
    else if (texte == QLatin1String("ferme"))
        mode = Mode::Ferme;
    else if (texte == QLatin1String("silencieux"))
        mode = Mode::Silencieux;
    else if (texte == QLatin1String("goutte"))
        mode = Mode::Goutte;
    else
        return false;
    return true;
}

const char* nomMode(Mode m)
{
    switch (m) {
    case Mode::Reponse:
        return "reponse";
    case Mode::Morceaux:
        return "morceaux";
    case Mode::Muet:
        return "muet";
    case Mode::Ferme:
        return "ferme";
    case Mode::Silencieux:
        return "silencieux";
    case Mode::Goutte:
        return "goutte";
    }
    // The switch has no default, which lets a compiler warn when a new mode is missing here; this
    // return covers a value outside the enumeration.
    return "?";
}

// The behaviour of one connection. The command line fills a base copy, and each connection works
// on its own copy with the script file's values laid over it.
struct Script {
    Mode mode = Mode::Reponse;
    QByteArray reponse =
        QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
                          "<html><body>korvel V 2.0.3</body></html>");
    QByteArray suite;
    // In milliseconds, held between 0 and 60000 by the checks on both the command line and the
    // script file.
    int pause = 300;
};

// La première ligne reçue sur une connexion.
struct Demande {
    // Gathers bytes across reads, since the request line may arrive in several pieces.
    QByteArray tampon;
    bool servie = false;
};

// Une requête autre que la demande de version reçoit une page d'erreur HTTP.
QByteArray pageIntrouvable()
{
    return QByteArrayLiteral("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
                             "<html><body>Page introuvable</body></html>");
}

// Serves its connections from the single event loop: waits are timers, so a slow or silent
// connection does not hold up the others. The sockets are children of the server and go with it at
// the latest.
class Serveur : public QTcpServer {
public:
    Serveur(const Script& base, const QString& fichierScript, const QSslCertificate& certificat,
            const QSslKey& cle)
        : m_base(base), m_fichierScript(fichierScript), m_certificat(certificat), m_cle(cle)
    {
    }

protected:
    // Takes the raw descriptor instead of the base class's handling, so nothing enters the pending
    // connection queue and nextPendingConnection has nothing to return.
    void incomingConnection(qintptr descripteur) override
    {
        // Read once per connection and captured by value below: editing the script file changes
        // later connections, not one already open.
        const Script s = script();
        ecrit(QStringLiteral("CONNEXION ") + QLatin1String(nomMode(s.mode)));
        if (s.mode == Mode::Muet) {
            // A plain TCP socket is enough here: nothing is ever written back, so the client's
            // handshake hangs until the client gives up. This path logs no FERME line.
            auto* t = new QTcpSocket(this);
            if (!t->setSocketDescriptor(descripteur)) {
                ecrit(QStringLiteral("ERREUR socket : ") + t->errorString());
                delete t;
                return;
            }
            connect(t, &QAbstractSocket::disconnected, t, &QObject::deleteLater);
            // Les octets du client (sa demande de poignée de main) sont lus et laissés sans suite.
            connect(t, &QIODevice::readyRead, t, [t]() { t->readAll(); });
            return;
        }
        auto* ssl = new QSslSocket(this);
        if (!ssl->setSocketDescriptor(descripteur)) {
            ecrit(QStringLiteral("ERREUR socket : ") + ssl->errorString());
            delete ssl;
            return;
        }
        ssl->setLocalCertificate(m_certificat);
        ssl->setPrivateKey(m_cle);
        // The client is not asked for a certificate; only the server presents one.
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(ssl, &QSslSocket::encrypted, this, []() { ecrit(QStringLiteral("CHIFFRE")); });
        connect(ssl, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
                [](const QList<QSslError>& erreurs) {
                    for (const QSslError& e : erreurs)
                        ecrit(QStringLiteral("ERREUR TLS : ") + e.errorString());
                });
        // Runs whichever side closes. The deletion is deferred because the socket is still
        // emitting this signal, and deleting it here would destroy it under its own call.
        connect(ssl, &QAbstractSocket::disconnected, ssl, [ssl]() {
            ecrit(QStringLiteral("FERME"));
            ssl->deleteLater();
        });
        // The readyRead handler runs many times and needs state that outlasts each call. The
        // shared pointer lives in the handler and is released with the connection.
        auto demande = std::make_shared<Demande>();
        connect(ssl, &QIODevice::readyRead, this, [this, ssl, demande, s]() {
            // Read before the test on `servie`, so bytes that follow the first line are drained
            // and dropped instead of piling up in the socket.
            const QByteArray octets = ssl->readAll();
            if (demande->servie)
                return;
            demande->tampon.append(octets);
            const int fin = demande->tampon.indexOf('\n');
            // Waits for a line feed, but not beyond 8192 bytes: 8000 bytes without one keep
            // waiting, while 8192 are served whole as the request.
            if (fin < 0 && demande->tampon.size() < 8192)
                return;
            demande->servie = true;
            // The line feed is part of the request. For "GET /version HTTP/1.1" ended by CR LF,
            // `fin` is 22, so 23 bytes are kept and logged as 46 hexadecimal digits.
            const QByteArray requete = fin < 0 ? demande->tampon : demande->tampon.left(fin + 1);
            ecrit(QStringLiteral("REQUETE ") + QString::fromLatin1(requete.toHex()));
            sert(ssl, requete, s);
        });
        // Comes last: the certificate, the key and the handlers must be in place before the
        // handshake starts. It then proceeds in the event loop.
        ssl->startServerEncryption();
    }

private:
    Script script() const
    {
        // Starting from the command-line values means that a key absent from the file keeps them,
        // and that an unreadable file still leaves a usable script.
        Script s = m_base;
        if (m_fichierScript.isEmpty())
            return s;
        QFile f(m_fichierScript);
        if (!f.open(QIODevice::ReadOnly)) {
            ecrit(QStringLiteral("ERREUR script illisible : ") + m_fichierScript);
            return s;
        }
        while (!f.atEnd()) {
            QString ligne = QString::fromUtf8(f.readLine());
            while (ligne.endsWith(QLatin1Char('\n')) || ligne.endsWith(QLatin1Char('\r')))
                ligne.chop(1);
            if (ligne.isEmpty() || ligne.startsWith(QLatin1Char('#')))
                continue;
            // Only the first equals sign separates, so a reply may contain others: reponse=a=b
            // gives the value a=b.
            const int egal = ligne.indexOf(QLatin1Char('='));
            if (egal < 0) {
                ecrit(QStringLiteral("ERREUR ligne de script ignoree : ") + ligne);
                continue;
            }
            const QString cle = ligne.left(egal).trimmed();
            // The value is not trimmed here because spaces count in the reply texts; mode and
            // pause trim their own.
            const QString valeur = ligne.mid(egal + 1);
            // Cleared by a bad mode, an unreadable number or an unknown key, so that one test
            // below reports them all.
            bool ok = true;
            if (cle == QLatin1String("mode"))
                ok = litMode(valeur.trimmed(), s.mode);
            else if (cle == QLatin1String("reponse"))
                s.reponse = desechappe(valeur);
            else if (cle == QLatin1String("suite"))
                s.suite = desechappe(valeur);
            else if (cle == QLatin1String("pause"))
                s.pause = valeur.trimmed().toInt(&ok);
            else
                ok = false;
            if (!ok || s.pause < 0 || s.pause > 60000) {
                ecrit(QStringLiteral("ERREUR ligne de script ignoree : ") + ligne);
                s.pause = m_base.pause;
            }
        }
        return s;
    }

    void sert(QSslSocket* ssl, const QByteArray& requete, const Script& s)
    {
        // This mode and the silent one are settled before the request is looked at, so they apply
        // whatever the first line says.
        if (s.mode == Mode::Ferme) {
            ssl->disconnectFromHost();
            return;
        }
        if (s.mode == Mode::Silencieux)
            return;
        // A case-sensitive prefix test: "GET /version?x=1" also matches. Any other request gets
        // the error page in one piece, even in the Morceaux and Goutte modes.
        const bool version = requete.startsWith("GET /version");
        if (s.mode == Mode::Goutte && version) {
            goutte(QPointer<QSslSocket>(ssl), s.reponse, s.pause);
            return;
        }
        const QByteArray premier = version ? s.reponse : pageIntrouvable();
        ssl->write(premier);
        // Pushes the first piece out now, so that the client sees it apart from what follows the
        // pause.
        ssl->flush();
        ecrit(QStringLiteral("ENVOI %1").arg(premier.size()));
        if (s.mode == Mode::Morceaux && version) {
            // The client may leave during the pause and the socket is then deleted. The QPointer
            // becomes null in that case, where a bare pointer would dangle.
            const QPointer<QSslSocket> garde(ssl);
            // Copied because `s` belongs to the readyRead handler, which can be destroyed with the
            // socket before the timer fires.
            const QByteArray suite = s.suite;
            QTimer::singleShot(s.pause, this, [garde, suite]() {
                if (!garde || garde->state() != QAbstractSocket::ConnectedState)
                    return;
                garde->write(suite);
                garde->flush();
                // An empty second piece is still logged, as ENVOI 0, and the connection then
                // closes.
                ecrit(QStringLiteral("ENVOI %1").arg(suite.size()));
                garde->disconnectFromHost();
            });
            return;
        }
        // The close is orderly: bytes still waiting in the socket are written before it
        // disconnects.
        ssl->disconnectFromHost();
    }

    // Un octet de `reste` maintenant, le suivant dans `pause` ms ; ferme après le dernier.
    void goutte(const QPointer<QSslSocket>& garde, const QByteArray& reste, int pause)
    {
        if (!garde || garde->state() != QAbstractSocket::ConnectedState)
            return;
        // Reached one pause after the last byte. With the reply OK and a pause of 100, O leaves at
        // 0 ms, K at about 100 and the close comes at about 200.
        if (reste.isEmpty()) {
            garde->disconnectFromHost();
            return;
        }
        garde->write(reste.left(1));
        garde->flush();
        ecrit(QStringLiteral("ENVOI 1"));
        const QByteArray suite = reste.mid(1);
        // The next call comes from the event loop, not from this one, so the stack does not grow
        // with the length of the reply.
        QTimer::singleShot(pause, this, [this, garde, suite, pause]() { goutte(garde, suite, pause); });
    }

    Script m_base;
    // Empty when no script was given; script() then returns the base values without opening
    // anything.
    QString m_fichierScript;
    QSslCertificate m_certificat;
    QSslKey m_cle;
};

// Writes `erreur` only on failure and does not clear it otherwise, so several reads can share one
// variable and be checked once. If two fail, the later message is the one kept.
QByteArray litFichier(const QString& chemin, QString& erreur)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly)) {
        erreur = chemin + QStringLiteral(" : ") + f.errorString();
        return QByteArray();
    }
    return f.readAll();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Serveur d'accès local de remplacement (TLS sur 127.0.0.1)"));
    options.addHelpOption();
    const QCommandLineOption optCertificat(QStringLiteral("certificat"),
                                           QStringLiteral("Certificat PEM du serveur."),
                                           QStringLiteral("fichier"));
    const QCommandLineOption optCle(QStringLiteral("cle"), QStringLiteral("Clé privée PEM du serveur."),
                                    QStringLiteral("fichier"));
    const QCommandLineOption optPort(QStringLiteral("port"), QStringLiteral("Port d'écoute (1943)."),
                                     QStringLiteral("port"), QStringLiteral("1943"));
    const QCommandLineOption optScript(QStringLiteral("script"),
                                       QStringLiteral("Fichier de script relu à chaque connexion."),
                                       QStringLiteral("fichier"));
    const QCommandLineOption optMode(QStringLiteral("mode"),
                                     QStringLiteral("reponse, morceaux, muet, ferme, silencieux ou goutte."),
                                     QStringLiteral("mode"), QStringLiteral("reponse"));
    const QCommandLineOption optReponse(QStringLiteral("reponse"), QStringLiteral("Texte de la réponse."),
                                        QStringLiteral("texte"));
    const QCommandLineOption optSuite(
        QStringLiteral("suite"), QStringLiteral("Second morceau (mode morceaux)."), QStringLiteral("texte"));
    const QCommandLineOption optPause(QStringLiteral("pause"),
                                      QStringLiteral("Attente avant le second morceau, en ms (300)."),
                                      QStringLiteral("ms"), QStringLiteral("300"));
    options.addOptions({optCertificat, optCle, optPort, optScript, optMode, optReponse, optSuite, optPause});
    // Ends the program by itself on --help or an unknown option, so the code below sees only
    // options that were parsed.
    options.process(app);

    if (!options.isSet(optCertificat) || !options.isSet(optCle)) {
        std::fprintf(stderr, "ERREUR --certificat et --cle sont obligatoires\n");
        return 1;
    }
    bool ok = false;
    const uint port = options.value(optPort).toUInt(&ok);
    // Port 0 would let the system choose, but the PRET line prints the requested number, so 0 is
    // refused.
    if (!ok || port == 0 || port > 65535) {
        std::fprintf(stderr, "ERREUR port invalide\n");
        return 1;
    }
    Script base;
    if (!litMode(options.value(optMode), base.mode)) {
        std::fprintf(stderr, "ERREUR mode inconnu\n");
        return 1;
    }
    // Tested with isSet because the option has no default: leaving it out keeps the built-in
    // reply, while giving an empty text really sends an empty one.
    if (options.isSet(optReponse))
        base.reponse = desechappe(options.value(optReponse));
    if (options.isSet(optSuite))
        base.suite = desechappe(options.value(optSuite));
    base.pause = options.value(optPause).toInt(&ok);
    if (!ok || base.pause < 0 || base.pause > 60000) {
        std::fprintf(stderr, "ERREUR pause invalide\n");
        return 1;
    }

    if (!QSslSocket::supportsSsl()) {
        std::fprintf(stderr, "ERREUR TLS indisponible\n");
        return 1;
    }
    QString erreur;
    const QByteArray pemCertificat = litFichier(options.value(optCertificat), erreur);
    const QByteArray pemCle = litFichier(options.value(optCle), erreur);
    if (!erreur.isEmpty()) {
        std::fprintf(stderr, "ERREUR %s\n", erreur.toUtf8().constData());
        return 1;
    }
    const QList<QSslCertificate> certificats = QSslCertificate::fromData(pemCertificat, QSsl::Pem);
    // QSslKey must be told the algorithm, so RSA is tried first and elliptic curve next; a key
    // that neither reads stays null and is refused below.
    QSslKey cle(pemCle, QSsl::Rsa, QSsl::Pem);
    if (cle.isNull())
        cle = QSslKey(pemCle, QSsl::Ec, QSsl::Pem);
    if (certificats.isEmpty() || certificats.first().isNull() || cle.isNull()) {
        std::fprintf(stderr, "ERREUR certificat ou clé illisible\n");
        return 1;
    }

    // Only the first certificate of the PEM file is presented; any that follow it are not used.
    Serveur serveur(base, options.value(optScript), certificats.first(), cle);
    if (!serveur.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
        std::fprintf(stderr, "ERREUR ecoute impossible sur 127.0.0.1:%u : %s\n", port,
                     serveur.errorString().toUtf8().constData());
        return 2;
    }
    // Printed once listen has succeeded. A client that connects at once waits in the system's
    // queue until exec starts the event loop.
    ecrit(QStringLiteral("PRET 127.0.0.1:%1").arg(port));
    return app.exec();
}
