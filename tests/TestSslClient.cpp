/*
 * Runs SslClient against a scripted TLS server on the local machine and checks the reply it
 * returns as well as the trace lines it leaves. Most tests share one path: set the script, start
 * the server with a test certificate, open a CaptureTrace, run the exchange on a worker thread,
 * then compare. Ordered trace checks tolerate lines that are not listed, hence the separate checks
 * for steps that must not happen.
 */
#include "capturetrace.h"
#include "serveuracceslocal.h"
#include "sslclient.h"

#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

// Le client travaille comme dans le diagnostic : sur un fil sans boucle d'événements, contre le
// serveur de remplacement lancé sur 127.0.0.1:1943.
class TestSslClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rienALEcoute();
    void accepteSansPoigneeDeMain();
    void certificatNonValideIgnore_data();
    void certificatNonValideIgnore();
    void reponseEnDeuxMorceaux_data();
    void reponseEnDeuxMorceaux();
    void serveurMuetApresLaPoigneeDeMain_data();
    void serveurMuetApresLaPoigneeDeMain();
    void versionComplete_data();
    void versionComplete();
    void serveurFermeSansRepondre();
    void reponseArreteeAuPremierNul();
    void secondEchangeReutiliseLeSocket();

private:
    // Exécute `travail` sur un fil sans boucle d'événements et attend sa fin.
    static void surUnFil(const std::function<void()>& travail);
    static QString echange();
    // Built once by initTestCase and shared by the tests that start a server, which present either
    // the localhost certificate or the one for another host name.
    std::unique_ptr<CertificatsDeTest> m_certificats;
};

void TestSslClient::initTestCase()
{
    m_certificats = std::make_unique<CertificatsDeTest>();
}

void TestSslClient::surUnFil(const std::function<void()>& travail)
{
    // QThread::create runs the function directly and starts no event loop, so the client cannot
    // count on queued signals or timers and has to move forward with blocking waits.
    std::unique_ptr<QThread> fil(QThread::create(travail));
    fil->start();
    // The lambdas write to locals of the caller by reference; these may be read only once this
    // wait, of 30 s at most, is over.
    QVERIFY(fil->wait(30000));
}

QString TestSslClient::echange()
{
    QString reponse;
    // The client is created, used and destroyed in the worker thread, because a QSslSocket belongs
    // to the thread that made it. The destructor's trace lines are therefore already recorded when
    // echange returns.
    surUnFil([&reponse]() {
        SslClient client;
        client.secureConnect();
        reponse = client.reponse();
    });
    return reponse;
}

void TestSslClient::rienALEcoute()
{
    // A foreign program on the port could accept the connection, and the expected refusal would
    // not take place.
    if (ServeurAccesLocal::portPris())
        QSKIP("port 1943 occupé par un programme étranger au test");
    CaptureTrace trace;
    QVERIFY(echange().isEmpty());
    QString manquante;
    QVERIFY2(trace.contientDansLOrdre({">> SslClient", "<< SslClient", ">> secureConnect", "QSslSocket créé",
                                       "socketState = ConnectingState", "Connection KO", "<< secureConnect",
                                       ">> ~SslClient", "<< ~SslClient"},
                                      &manquante),
             qPrintable(manquante));
    QVERIFY(!trace.lignes().contains(QStringLiteral("Connection OK")));
    QVERIFY(!trace.lignes().contains(QStringLiteral(">> sendData")));
}

void TestSslClient::accepteSansPoigneeDeMain()
{
    ServeurAccesLocal serveur;
    serveur.script(QStringLiteral("muet"));
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());
    CaptureTrace trace;
    QVERIFY(echange().isEmpty());
    // The server saw the connection, so the empty reply comes from the missing handshake and not
    // from a server that was out of reach.
    QVERIFY(!serveur.attendLigne(QStringLiteral("CONNEXION muet")).isEmpty());
    QString manquante;
    QVERIFY2(trace.contientDansLOrdre({"Connection OK", "Encryption KO", "<< secureConnect"}, &manquante),
             qPrintable(manquante));
    QVERIFY(!trace.lignes().contains(QStringLiteral(">> sendData")));
}

void TestSslClient::certificatNonValideIgnore_data()
{
    QTest::addColumn<bool>("autreHote");
    QTest::newRow("auto-signé au nom de localhost") << false;
    QTest::newRow("auto-signé au nom d'un autre hôte") << true;
}

void TestSslClient::certificatNonValideIgnore()
{
    QFETCH(bool, autreHote);
    const QByteArray texte = "HTTP/1.1 200 OK\r\n\r\n<html>korvel V 2.0.3</html>";
    ServeurAccesLocal serveur;
    serveur.script(QStringLiteral("reponse"), texte);
    DEMARRE_SERVEUR(serveur, *m_certificats,
                    autreHote ? m_certificats->autreHote() : m_certificats->localhost());
    CaptureTrace trace;
    QCOMPARE(echange(), QString::fromLatin1(texte));

    // Les octets exacts de la demande, sans ligne vide ni NUL final.
    const QString requete = serveur.attendLigne(QStringLiteral("REQUETE "));
    // The prefix "REQUETE " is 8 characters long, so mid(8) leaves the hexadecimal dump. The
    // expected request is dumped the same way, "GET" giving 474554, and one byte too many at the
    // end would show as two more digits.
    QCOMPARE(requete.mid(8).toLatin1(), QByteArray("GET /version HTTP/1.1 Host: OrbisServer\r\n").toHex());

    QString manquante;
    // sslErrors has to show up between Connection OK and Encryption OK: the certificate raised
    // errors and the handshake went on all the same. The trace prints quoted text in escaped form,
    // hence the doubled backslashes.
    QVERIFY2(trace.contientDansLOrdre(
                 {">> SslClient",
                  "<< SslClient",
                  ">> secureConnect",
                  "QSslSocket créé",
                  ">> socketStateChanged",
                  "socketState = ConnectingState",
                  "<< socketStateChanged",
                  "socketState = ConnectedState",
                  "Connection OK",
                  ">> sslErrors",
                  "<< sslErrors",
                  "Encryption OK",
                  ">> sendData",
                  "data = \"GET /version HTTP/1.1 Host: OrbisServer\\r\\n\"",
                  "<< sendData",
                  ">> socketReadyRead",
                  "Reponse du serveur = \"HTTP/1.1 200 OK\\r\\n\\r\\n<html>korvel V 2.0.3</html>\"",
                  "<< socketReadyRead",
                  "Ready to read OK",
                  "<< secureConnect",
                  ">> ~SslClient",
                  "<< ~SslClient"},
                 &manquante),
             qPrintable(manquante));
}

void TestSslClient::reponseEnDeuxMorceaux_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("deux enregistrements TLS à 50 ms") << 50;
    QTest::newRow("à 500 ms") << 500;
}

void TestSslClient::reponseEnDeuxMorceaux()
{
    // La version n'est entière qu'avec le second morceau : il est attendu.
    QFETCH(int, pauseMs);
    ServeurAccesLocal serveur;
    // The first piece holds the name but no <, so versionComplete is still false and the client
    // must go on reading; the < of the second piece ends the wait.
    serveur.script(QStringLiteral("morceaux"), "korvel V 1.", "80<html>", pauseMs);
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());
    CaptureTrace trace;
    QCOMPARE(echange(), QStringLiteral("korvel V 1.80<html>"));
    QCOMPARE(trace.lignes().count(QStringLiteral(">> socketReadyRead")), 2);
    QVERIFY(trace.contient(QStringLiteral("Ready to read OK")));
}

void TestSslClient::serveurMuetApresLaPoigneeDeMain_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("reponse");
    QTest::newRow("silencieux : rien ne vient") << "silencieux"
                                                << "";
    // Un octet toutes les 200 ms : la version ne serait entière qu'après le délai.
    QTest::newRow("goutte à goutte") << "goutte"
                                     << "korvel V 2.0.3 et une longue suite<";
}

void TestSslClient::serveurMuetApresLaPoigneeDeMain()
{
    // Le délai couvre tout l'échange : l'échange finit, avec ce qui est arrivé à temps.
    QFETCH(QString, mode);
    QFETCH(QString, reponse);
    ServeurAccesLocal serveur;
    // The 35 characters of the goutte row, at one every 200 ms, need about 7 s, far more than the
    // client allows. In the silencieux row the text is empty.
    serveur.script(mode, reponse.toLatin1(), QByteArray(), 200);
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());
    CaptureTrace trace;
    QString recue;
    surUnFil([&recue]() {
        // echange uses the default limit, so the client is built here with 1000 ms. A limit
        // restarted at each read would not trip in the goutte row, where a byte comes every 200
        // ms.
        SslClient client(1000);
        client.secureConnect();
        recue = client.reponse();
    });
    QVERIFY(trace.contient(QStringLiteral("Délai de 1000 ms dépassé")));
    QVERIFY(trace.contient(QStringLiteral("<< secureConnect")));
    if (reponse.isEmpty()) {
        QVERIFY(recue.isEmpty());
        QVERIFY(trace.contient(QStringLiteral("Ready to read KO")));
    } else {
        QVERIFY2(!recue.isEmpty() && reponse.startsWith(recue) && recue.size() < reponse.size(),
                 qPrintable(recue));
    }
}

void TestSslClient::versionComplete_data()
{
    QTest::addColumn<QString>("reponse");
    QTest::addColumn<bool>("complete");
    // A reply is complete once a < follows the product name, since the version stands between the
    // two. A < found before the name does not count, as in <html>korvel V 2.
    QTest::newRow("nom, version et <") << "korvel V 2.0.3<" << true;
    QTest::newRow("sans <") << "korvel V 2.0.3" << false;
    QTest::newRow("< avant le nom seulement") << "<html>korvel V 2" << false;
    QTest::newRow("sans le nom") << "<html>Orbis</html>" << false;
    QTest::newRow("vide") << "" << false;
}

void TestSslClient::versionComplete()
{
    QFETCH(QString, reponse);
    QFETCH(bool, complete);
    QCOMPARE(SslClient::versionComplete(reponse), complete);
}

void TestSslClient::serveurFermeSansRepondre()
{
    ServeurAccesLocal serveur;
    serveur.script(QStringLiteral("ferme"));
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());
    CaptureTrace trace;
    QVERIFY(echange().isEmpty());
    QString manquante;
    QVERIFY2(trace.contientDansLOrdre(
                 {"Encryption OK", "<< sendData", "Ready to read KO", "<< secureConnect"}, &manquante),
             qPrintable(manquante));
}

void TestSslClient::reponseArreteeAuPremierNul()
{
    ServeurAccesLocal serveur;
    // The length is given because the NUL would otherwise end the literal: 15 characters up to <,
    // the NUL, then the 5 of reste make 21. The client keeps the 15 before the NUL.
    serveur.script(QStringLiteral("reponse"), QByteArray("korvel V 2.0.3<\0reste", 21));
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());
    QCOMPARE(echange(), QStringLiteral("korvel V 2.0.3<"));
}

void TestSslClient::secondEchangeReutiliseLeSocket()
{
    ServeurAccesLocal serveur;
    serveur.script(QStringLiteral("reponse"), "korvel V 1.80<");
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());
    CaptureTrace trace;
    QString premiere, seconde;
    surUnFil([&]() {
        SslClient client;
        client.secureConnect();
        premiere = client.reponse();
        serveur.script(QStringLiteral("reponse"), "korvel V 2.00<");
        client.secureConnect();
        seconde = client.reponse();
    });
    QCOMPARE(premiere, QStringLiteral("korvel V 1.80<"));
    // An exact match also shows that nothing of the first reply is left in the second.
    QCOMPARE(seconde, QStringLiteral("korvel V 2.00<"));
    QCOMPARE(trace.lignes().count(QStringLiteral("QSslSocket créé")), 1);
    QCOMPARE(trace.lignes().count(QStringLiteral("Ready to read OK")), 2);
}

// A QCoreApplication is enough, with no display. The moc output is included because the Q_OBJECT
// class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestSslClient)
#include "TestSslClient.moc"
