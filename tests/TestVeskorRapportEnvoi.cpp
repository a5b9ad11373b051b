// veskor-rapport --envoyer et --envoyer-en-attente, lancés pour de vrai face au vrai service
// d'assistance (veskor-accueil, autorité d'essai, base PostgreSQL jetable) : la ligne du reçu, le
// code de sortie 4 quand l'envoi échoue et le rapport gardé, puis envoyé une seule fois ; le
// programme tué en plein envoi ne perd rien.
#include "boiteenvoi.h"
#include "pairaccueil.h"
#include "postedetravail.h"
#include "serveurtlsmuet.h"

#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// What one run of the program left behind. The code is -1 when the program did not end in time or
// could not start, -2 when it crashed, and otherwise its own exit code, so neither failure can
// pass for an expected code.
struct Resultat {
    int code = -1;
    QStringList lignes;
    QString erreurs;
};

// Runs the built program to its end and collects its output. No environment is passed, so the
// program inherits that of this process.
Resultat lance(const QStringList& arguments)
{
    QProcess p;
    p.start(PosteDeTravail::programmeConstruit(QStringLiteral("src/veskor-rapport")), arguments);
    Resultat r;
    // After two minutes the program is killed, then waited for, so that the QProcess is not
    // destroyed while its child still runs. The result keeps its initial -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // QProcess gives a meaningful exit code only after a normal exit, hence the separate -2.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    // Blank lines are dropped, so last() is the last line with text and size() counts only such
    // lines.
    r.lignes = PosteDeTravail::texteConsole(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.erreurs = PosteDeTravail::texteConsole(p.readAllStandardError());
    return r;
}

// Anchored at both ends: the receipt must be alone on its line. Group 1 is the bare number, such
// as R-2024-000123, which the tests look up in the database.
const QRegularExpression LIGNE_RECU(QStringLiteral("^Rapport reçu par l'assistance sous le numéro (R-\\d{4}-\\d{6})$"));

// Returns the number from the first receipt line, or a null string when no line matches.
QString recuDe(const QStringList& lignes)
{
    for (const QString& l : lignes) {
        const QRegularExpressionMatch m = LIGNE_RECU.match(l);
        if (m.hasMatch())
            return m.captured(1);
    }
    return QString();
}

} // namespace

class TestVeskorRapportEnvoi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aide();
    void mauvaiseUtilisation_data();
    void mauvaiseUtilisation();
    void envoieEtAfficheLeRecu();
    void echecGardeLeRapportPuisEnvoieEnAttente();
    void tueEnPleinEnvoiNePerdRien();

private:
    // Le poste du cabinet, dont veskor.ini envoie à `serveur`.
    std::unique_ptr<PosteDeTravail> poste(const QString& serveur);
    void ecritIni(PosteDeTravail& poste, const QString& serveur);

    // Started once in initTestCase and shared by the tests. Nothing here empties its database
    // between them, so the queries select by receipt, by report id or by a ticket that a single
    // test uses.
    PairAccueil m_pair;
};

void TestVeskorRapportEnvoi::initTestCase()
{
    QVERIFY(QFile::exists(PosteDeTravail::programmeConstruit(QStringLiteral("src/veskor-rapport"))));
    // The launched program inherits these variables; a proxy configured on the machine could
    // divert requests meant for the local service.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(v);
    // demarre() reports success with an empty string, and the text of the problem otherwise.
    const QString e = m_pair.demarre();
    QVERIFY2(e.isEmpty(), qPrintable(e));
}

// Starts from the default text on every call, so a test can call it again to change servers
// halfway. The replacement needs the default serveurEnvoi line to be spelled exactly like this,
// otherwise the default address stays. The authority is appended so that the program accepts the
// certificate of the test service.
void TestVeskorRapportEnvoi::ecritIni(PosteDeTravail& poste, const QString& serveur)
{
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut().replace(
                             QStringLiteral("serveurEnvoi=https://sav.exemple.test/rapports"),
                             QStringLiteral("serveurEnvoi=") + serveur) +
                         QStringLiteral("autoriteEnvoi=") + m_pair.autorite() + QStringLiteral("\r\n"));
}

std::unique_ptr<PosteDeTravail> TestVeskorRapportEnvoi::poste(const QString& serveur)
{
    auto p = std::make_unique<PosteDeTravail>();
    // These two names are the ones envoieEtAfficheLeRecu looks for, ignoring case, in the stored
    // XML; changing them here without changing that query would make its check meaningless.
    p->fixeVariable("USERNAME", QStringLiteral("jdupont"));
    p->fixeVariable("COMPUTERNAME", QStringLiteral("CABINET-MARTIN"));
    ecritIni(*p, serveur);
    p->installeFeuilleDeStyle();
    return p;
}

// Help is asked for without calling poste(), hence without the test settings, and must still exit
// with 0. The lines are joined again so that one fragment can be searched for in the whole text,
// exact spacing included.
void TestVeskorRapportEnvoi::aide()
{
    PosteDeTravail poste;
    const Resultat r = lance({QStringLiteral("--help")});
    QCOMPARE(r.code, 0);
    const QString aide = r.lignes.join(QLatin1Char('\n'));
    for (const char* attendu :
         {"[--envoyer [--ticket <numéro>] [--commentaire <texte>]]", "veskor-rapport --envoyer-en-attente",
          "  --envoyer-en-attente   envoie seulement les rapports de la boîte d'envoi, sans diagnostic",
          "  4  le diagnostic est fait mais le rapport n'a pas pu être envoyé (gardé pour plus tard) ;"})
        QVERIFY2(aide.contains(QString::fromUtf8(attendu)), attendu);
}

// Each row gives the arguments and the middle of the message; mauvaiseUtilisation adds the program
// name in front and the pointer to --help behind.
void TestVeskorRapportEnvoi::mauvaiseUtilisation_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("erreur");
    QTest::newRow("ticket sans envoi") << QStringList{QStringLiteral("--ticket"), QStringLiteral("INC-1")}
                                       << "les options --ticket et --commentaire ne servent qu'avec --envoyer.";
    QTest::newRow("ticket sans numéro") << QStringList{QStringLiteral("--envoyer"), QStringLiteral("--ticket")}
                                        << "il manque le numéro de l'option --ticket.";
    QTest::newRow("ticket sur deux lignes")
        << QStringList{QStringLiteral("--envoyer"), QStringLiteral("--ticket=INC\n1")}
        << "le numéro de ticket doit tenir sur une ligne de 100 caractères au plus.";
    // 501 characters is the shortest comment over the limit of 500.
    QTest::newRow("commentaire trop long")
        << QStringList{QStringLiteral("--envoyer"), QStringLiteral("--commentaire"), QString(501, QLatin1Char('x'))}
        << "le commentaire dépasse 500 caractères.";
    QTest::newRow("en attente avec autre chose")
        << QStringList{QStringLiteral("--envoyer-en-attente"), QStringLiteral("--envoyer")}
        << "l'option --envoyer-en-attente ne se combine avec aucune autre.";
}

// A refused command line exits with 3 and must leave the outbox empty, so that a later
// --envoyer-en-attente has nothing to send from it.
void TestVeskorRapportEnvoi::mauvaiseUtilisation()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, erreur);
    const auto p = poste(m_pair.url().toString());
    const Resultat r = lance(arguments);
    QCOMPARE(r.code, 3);
    QCOMPARE(r.erreurs.trimmed(), QStringLiteral("veskor-rapport : ") + erreur + QStringLiteral(" Voir veskor-rapport --help."));
    QVERIFY(BoiteEnvoi(p->journauxVeskor()).enAttente().isEmpty());
}

void TestVeskorRapportEnvoi::envoieEtAfficheLeRecu()
{
    const auto p = poste(m_pair.url().toString());
    // The two ways of giving a value are both used: a separate argument for the ticket, an equals
    // sign for the comment.
    const Resultat r = lance({QStringLiteral("--envoyer"), QStringLiteral("--ticket"), QStringLiteral("CLI-4711"),
                              QStringLiteral("--commentaire=Envoyé par le script du support")});
    // Le code dit toujours la synthèse (le poste nu a des anomalies) ; le reçu est sa dernière ligne.
    QCOMPARE(r.code, 1);
    QVERIFY2(LIGNE_RECU.match(r.lignes.last()).hasMatch(), qPrintable(r.lignes.join(QLatin1Char('\n')) + r.erreurs));
    const QString recu = recuDe(r.lignes);
    // The row comes back with its columns joined by '|'. The final f is PostgreSQL's false:
    // neither the user name nor the computer name is found in the stored report.
    QCOMPARE(m_pair.sql(QStringLiteral("SELECT ticket, commentaire, (xml ~* 'jdupont|cabinet-martin') FROM rapports "
                                       "WHERE recu = '%1'")
                            .arg(recu)),
             QStringList{QStringLiteral("CLI-4711|Envoyé par le script du support|f")});
    QVERIFY(BoiteEnvoi(p->journauxVeskor()).enAttente().isEmpty());
    QFile trace(p->journauxVeskor().filePath(QStringLiteral("traceVeskor.txt")));
    QVERIFY(trace.open(QIODevice::ReadOnly));
    // La trace est dans l'encodage 8 bits du système (ISO-8859-1 hors de Windows).
    QVERIFY(QString::fromLatin1(trace.readAll()).contains(r.lignes.last()));
}

void TestVeskorRapportEnvoi::echecGardeLeRapportPuisEnvoieEnAttente()
{
    quint16 portFerme = 0;
    {
        // Listening on a port chosen by the system and closing at the end of the block yields a
        // port number on which nobody answers. The block matters: while the server lives, a
        // connection would be accepted instead of refused.
        QTcpServer ferme;
        QVERIFY(ferme.listen(QHostAddress::LocalHost));
        portFerme = ferme.serverPort();
    }
    const auto p = poste(QStringLiteral("https://127.0.0.1:%1").arg(portFerme));
    const Resultat echec = lance({QStringLiteral("--envoyer"), QStringLiteral("--ticket=CLI-HORS-LIGNE")});
    QCOMPARE(echec.code, 4);
    QCOMPARE(echec.erreurs.trimmed(),
             QStringLiteral("Le serveur d'envoi des rapports (127.0.0.1:%1) refuse la connexion : le service d'assistance "
                            "est peut-être arrêté. Le rapport est gardé pour être renvoyé (veskor-rapport "
                            "--envoyer-en-attente).")
                 .arg(portFerme));
    // Kept until the end of the test: the id of this entry is compared below with the one stored
    // by the service.
    const QList<BoiteEnvoi::Envoi> attente = BoiteEnvoi(p->journauxVeskor()).enAttente();
    QCOMPARE(attente.size(), 1);
    // Toujours sans service : 4 encore, rien ne part, rien n'est perdu.
    const Resultat encore = lance({QStringLiteral("--envoyer-en-attente")});
    QCOMPARE(encore.code, 4);
    QCOMPARE(BoiteEnvoi(p->journauxVeskor()).enAttente().size(), 1);

    // Only the settings change. The workstation stays the same, so the next run finds the report
    // left in the outbox by the failed one.
    ecritIni(*p, m_pair.url().toString());
    const Resultat envoye = lance({QStringLiteral("--envoyer-en-attente")});
    QCOMPARE(envoye.code, 0);
    // A single line is expected, the receipt: this mode prints no diagnosis.
    QCOMPARE(envoye.lignes.size(), 1);
    QVERIFY2(LIGNE_RECU.match(envoye.lignes.first()).hasMatch(), qPrintable(envoye.lignes.first() + envoye.erreurs));
    QVERIFY(BoiteEnvoi(p->journauxVeskor()).enAttente().isEmpty());
    // Exactly one row under the id the report had while waiting shows that it was neither renamed
    // nor stored twice.
    QCOMPARE(m_pair.nombre(QStringLiteral("SELECT count(*) FROM rapports WHERE id = '%1'").arg(attente.first().id)), 1);
    QCOMPARE(m_pair.sql(QStringLiteral("SELECT recu FROM rapports WHERE ticket = 'CLI-HORS-LIGNE'")),
             QStringList{recuDe(envoye.lignes)});

    // Once the outbox is empty, another run is a success with its own message, not an error.
    const Resultat vide = lance({QStringLiteral("--envoyer-en-attente")});
    QCOMPARE(vide.code, 0);
    QCOMPARE(vide.lignes, QStringList{QStringLiteral("Aucun rapport en attente d'envoi.")});
}

namespace {

// Une requête HTTP entière : ses en-têtes et tout son corps (Content-Length).
bool requeteEntiere(const QByteArray& octets, QByteArray* corps)
{
    const int fin = octets.indexOf("\r\n\r\n");
    if (fin < 0)
        return false;
    // The text is cut at fin + 2 to keep the line end of the last header. The pattern needs a line
    // end on both sides, so Content-Length is found even when it is the last header.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\r\nContent-Length: *(\\d+)\r\n"),
                                                         QRegularExpression::CaseInsensitiveOption)
                                          .match(QString::fromLatin1(octets.left(fin + 2)));
    // The body starts at fin + 4. With fin at 100 and a Content-Length of 50, 150 bytes received
    // hold only 46 of the body, so the answer is false until 154 have come. The output is written
    // only once the request is whole.
    if (!m.hasMatch() || octets.size() - fin - 4 < m.captured(1).toInt())
        return false;
    *corps = octets.mid(fin + 4, m.captured(1).toInt());
    return true;
}

} // namespace

// Le programme tué quand tout le rapport est parti et que la réponse n'est pas venue (le service a pu
// le recevoir ou non) : le rapport reste dans la boîte d'envoi, tel qu'il est parti, et il arrive une
// seule fois au prochain envoi.
void TestVeskorRapportEnvoi::tueEnPleinEnvoiNePerdRien()
{
    ServeurTlsMuet muet;
    const QDir pair(m_pair.repertoire());
    // The silent server shows the certificate and key of the real test service, whose authority
    // ecritIni puts in the settings; otherwise the program would stop at the TLS handshake and
    // send no report.
    const QString e = muet.demarre(pair.filePath(QStringLiteral("serveur.pem")), pair.filePath(QStringLiteral("serveur.key")));
    QVERIFY2(e.isEmpty(), qPrintable(e));
    const auto p = poste(QStringLiteral("https://127.0.0.1:%1").arg(muet.serverPort()));
    // lance() waits for the end of the program, whereas this test has to act while it is still
    // running.
    QProcess programme;
    programme.start(PosteDeTravail::programmeConstruit(QStringLiteral("src/veskor-rapport")),
                    {QStringLiteral("--envoyer"), QStringLiteral("--ticket=CLI-TUE")});
    QByteArray corps;
    // The macro runs the event loop between tries, which lets the server receive bytes in the
    // meantime. The kill comes only after the whole body has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(requeteEntiere(muet.recu(), &corps), 120000);
    QVERIFY(muet.recu().startsWith("POST /api/v1/rapports HTTP/1.1\r\n"));
    programme.kill();
    QVERIFY(programme.waitForFinished(30000));
    // CrashExit shows that the kill ended the program: it was still waiting for the answer and had
    // not given up by itself.
    QCOMPARE(programme.exitStatus(), QProcess::CrashExit);

    const QList<BoiteEnvoi::Envoi> attente = BoiteEnvoi(p->journauxVeskor()).enAttente();
    QCOMPARE(attente.size(), 1);
    QString erreur;
    // The waiting report must be byte for byte the body already sent, so that a second sending
    // repeats the same report.
    QCOMPARE(BoiteEnvoi::litCorps(attente.first(), erreur), corps);

    ecritIni(*p, m_pair.url().toString());
    const Resultat envoye = lance({QStringLiteral("--envoyer-en-attente")});
    QCOMPARE(envoye.code, 0);
    // value(0) gives an empty string when there is no output, so the check fails with the
    // program's errors in its message.
    QVERIFY2(LIGNE_RECU.match(envoye.lignes.value(0)).hasMatch(), qPrintable(envoye.lignes.join(QLatin1Char('\n')) + envoye.erreurs));
    QVERIFY(BoiteEnvoi(p->journauxVeskor()).enAttente().isEmpty());
    // One receipt in the list also means one row for the ticket.
    QCOMPARE(m_pair.sql(QStringLiteral("SELECT recu FROM rapports WHERE ticket = 'CLI-TUE'")),
             QStringList{recuDe(envoye.lignes)});
}

QTEST_GUILESS_MAIN(TestVeskorRapportEnvoi)
#include "TestVeskorRapportEnvoi.moc"
