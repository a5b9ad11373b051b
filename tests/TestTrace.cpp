/*
 * Drives the trace message handler from outside: a test prepares a PosteDeTravail, installs the
 * handler, logs through qDebug and its siblings, then reads traceVeskor.txt back as raw bytes. The
 * directories have to exist or be missing before installe(), since they decide where the trace
 * goes. The Qt message handler belongs to the whole process, so the fixture keeps the previous one
 * and cleanup() puts it back. Threads, silence and capture are checked through the order and
 * number of lines in the file; entreGuillemets needs neither file nor handler.
 */
#include "postedetravail.h"
#include "trace.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <thread>

class TestTrace : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void argumentQuelconqueTraceDansLeRepertoireCourant();
    void sansRepertoireDeJournauxTraceDansTemp();
    void repertoireDeJournaux();
    void tousLesTypesDeMessage();
    void accentsEnLatin1();
    void deuxFilsNeMelangentPasLeursLignes();
    void silenceDuSeulFilCourant();
    void captureDuSeulFilPuisRejouee();
    void entreGuillemets_data();
    void entreGuillemets();

private:
    static QList<QByteArray> lignes(const QString& chemin);
    static void verifieFormat(const QByteArray& ligne);
    QtMessageHandler m_precedent = nullptr;
    bool m_installe = false;
    void installe(bool courant)
    {
        // What an earlier run left is emptied first. Two tests plant an old line in the file
        // beforehand and then count lines, so they fail if it survives.
        trace::vide(courant);
        QtMessageHandler p = trace::installe(courant);
        // Only the first installation of a test records what was there before. A second call would
        // otherwise store the trace handler itself, and cleanup() would put that back.
        if (!m_installe)
            m_precedent = p;
        m_installe = true;
    }
};

void TestTrace::cleanup()
{
    // QtTest runs cleanup() after a failed test too, so the handler does not leak into the next
    // one. The flag covers tests that installed nothing.
    if (m_installe)
        qInstallMessageHandler(m_precedent);
    m_installe = false;
}

QList<QByteArray> TestTrace::lignes(const QString& chemin)
{
    QFile f(chemin);
    // A trace that was not created reads as no lines, so callers fail on their size check before
    // they index the list.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> r = f.readAll().split('\n');
    // The final line break leaves an empty last piece: "a\nb\n" splits into "a", "b" and "". Only
    // that piece goes; an empty line in the middle still counts and upsets the expected total.
    if (!r.isEmpty() && r.last().isEmpty())
        r.removeLast();
    return r;
}

void TestTrace::verifieFormat(const QByteArray& ligne)
{
    // Eight digits, an underscore, six digits, a colon and a space make 8 + 1 + 6 + 2 = 17 bytes,
    // hence the mid(17) used elsewhere to reach the message.
    static const QRegularExpression motif(QStringLiteral("^\\d{8}_\\d{6}: "));
    // On failure QVERIFY2 returns from this helper only: the test is marked as failed but its
    // caller carries on.
    QVERIFY2(motif.match(QString::fromLatin1(ligne)).hasMatch(), ligne.constData());
}

void TestTrace::argumentQuelconqueTraceDansLeRepertoireCourant()
{
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QString courant = poste.creeRepertoire(QStringLiteral("courant"));
    const QString avant = QDir::currentPath();
    QDir::setCurrent(courant);
    poste.ecrit(QStringLiteral("courant/traceVeskor.txt"), "ancienne trace\n");
    installe(true);
    trace::banniere();
    qDebug() << "message" << QStringLiteral("valeur");
    // The current directory is shared by the whole process. It is restored before the first check
    // because a failing check leaves the function at once.
    QDir::setCurrent(avant);
    const auto l = lignes(QDir(courant).filePath(QStringLiteral("traceVeskor.txt")));
    // Three lines come from the banner and one from qDebug; the planted old line must be gone.
    QCOMPARE(l.size(), 4);
    for (const auto& ligne : l)
        verifieFormat(ligne);
    QVERIFY(l[0].endsWith(": ----------------------------------------"));
    QVERIFY(l[1].endsWith(": DEBUT DES TRACES VESKOR version: 1.32.02"));
    QVERIFY(l[2].endsWith(": ----------------------------------------"));
    // qDebug() puts a space between items and quotes a QString, but not a plain char literal.
    QVERIFY(l[3].endsWith(": message \"valeur\""));
    // The log directory exists here, so the missing file shows that the argument took precedence
    // over it.
    QVERIFY(!QFile::exists(poste.journauxVeskor().filePath(QStringLiteral("traceVeskor.txt"))));
}

void TestTrace::sansRepertoireDeJournauxTraceDansTemp()
{
    PosteDeTravail poste;
    installe(false);
    qDebug() << "dans TEMP";
    const auto l = lignes(poste.temp().filePath(QStringLiteral("traceVeskor.txt")));
    QCOMPARE(l.size(), 1);
    QVERIFY(l[0].endsWith(": dans TEMP"));
    // The fallback to TEMP must not create the directories it failed to find.
    QVERIFY(!poste.journauxVeskor().exists());
    QVERIFY(!poste.ombrelisLocal().exists());
}

void TestTrace::repertoireDeJournaux()
{
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QString fichier = poste.journauxVeskor().filePath(QStringLiteral("traceVeskor.txt"));
    poste.ecrit(fichier, "trace du lancement précédent\n");
    installe(false);
    qDebug() << "premier";
    const auto l = lignes(fichier);
    QCOMPARE(l.size(), 1);
    QVERIFY(l[0].endsWith(": premier"));
}

void TestTrace::tousLesTypesDeMessage()
{
    PosteDeTravail poste;
    installe(false);
    qDebug("debug");
    qInfo("info");
    qWarning("avertissement");
    qCritical("critique");
    const auto l = lignes(poste.temp().filePath(QStringLiteral("traceVeskor.txt")));
    QCOMPARE(l.size(), 4);
    const char* attendus[] = {"debug", "info", "avertissement", "critique"};
    for (int i = 0; i < 4; ++i) {
        verifieFormat(l[i]);
        // The severity leaves no mark in the line: after the 17-byte stamp comes the bare message.
        QCOMPARE(l[i].mid(17), QByteArray(attendus[i]));
    }
}

void TestTrace::accentsEnLatin1()
{
    PosteDeTravail poste;
    installe(false);
    qDebug() << "Problème" << QStringLiteral("Gestionnaire d'accès");
    const auto l = lignes(poste.temp().filePath(QStringLiteral("traceVeskor.txt")));
    QCOMPARE(l.size(), 1);
    // In Latin-1 è is the single byte E8, where UTF-8 would give C3 A8. The escapes end where
    // intended because neither m nor s is a hexadecimal digit.
    QCOMPARE(l[0].mid(17), QByteArray("Probl\xe8me \"Gestionnaire d'acc\xe8s\""));
}

void TestTrace::deuxFilsNeMelangentPasLeursLignes()
{
    PosteDeTravail poste;
    installe(false);
    auto ecrit = [](char c) {
        // Each message is one letter repeated, so a line mixing two threads matches neither
        // pattern, and a broken or lost line changes the total of 2 × 300 = 600.
        const QByteArray motif(200, c);
        for (int i = 0; i < 300; ++i)
            qDebug("%s", motif.constData());
    };
    auto a = QtConcurrent::run(ecrit, 'a');
    auto b = QtConcurrent::run(ecrit, 'b');
    a.waitForFinished();
    b.waitForFinished();
    const auto l = lignes(poste.temp().filePath(QStringLiteral("traceVeskor.txt")));
    QCOMPARE(l.size(), 600);
    for (const auto& ligne : l) {
        verifieFormat(ligne);
        const QByteArray texte = ligne.mid(17);
        QVERIFY(texte == QByteArray(200, 'a') || texte == QByteArray(200, 'b'));
    }
}

// Un travail fait d'avance n'écrit rien, le temps de son silence ; les autres fils tracent toujours.
void TestTrace::silenceDuSeulFilCourant()
{
    PosteDeTravail poste;
    installe(false);
    qDebug("avant");
    {
        const trace::Silence silence;
        qDebug("tu");
        std::thread autre([] { qDebug("autre fil"); });
        // Joining inside the silent block fixes the place of this line between "avant" and
        // "apres".
        autre.join();
        {
            // Silences nest: the end of the inner one must not lift the outer one, which the
            // warning after this block checks.
            const trace::Silence imbriquee;
            qDebug("tu aussi");
        }
        qWarning("toujours tu");
    }
    qDebug("apres");
    const auto l = lignes(poste.temp().filePath(QStringLiteral("traceVeskor.txt")));
    QCOMPARE(l.size(), 3);
    QCOMPARE(l[0].mid(17), QByteArray("avant"));
    QCOMPARE(l[1].mid(17), QByteArray("autre fil"));
    QCOMPARE(l[2].mid(17), QByteArray("apres"));
}

// Les lignes d'un fil qui capture sont gardées, celles des autres fils écrites aussitôt ; rejouées,
// elles prennent leur place dans la trace, dans leur ordre.
void TestTrace::captureDuSeulFilPuisRejouee()
{
    PosteDeTravail poste;
    installe(false);
    QStringList gardees;
    std::thread travail([&gardees] {
        const trace::Capture capture;
        qDebug("premiere gardee");
        std::thread autre([] { qDebug("autre fil"); });
        autre.join();
        qWarning("seconde gardee");
        // The lines are copied out while the capture is still alive, as it ends with the thread's
        // function. The main thread reads the list only after join(), so no lock is needed.
        gardees = capture.lignes();
    });
    travail.join();
    qDebug("avant de rejouer");
    trace::rejoue(gardees);
    qDebug("apres");
    const auto l = lignes(poste.temp().filePath(QStringLiteral("traceVeskor.txt")));
    QByteArrayList textes;
    for (const QByteArray& ligne : l)
        textes << ligne.mid(17);
    // "autre fil" comes first although it was logged between the two captured lines: it went
    // straight to the file, while those waited for rejoue().
    QCOMPARE(textes,
             (QByteArrayList{"autre fil", "avant de rejouer", "premiere gardee", "seconde gardee", "apres"}));
}

void TestTrace::entreGuillemets_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("trace");
    QTest::newRow("nom") << "Zerna"
                         << "\"Zerna\"";
    // Backslashes stay single, where qDebug's own quoting of a QString would double them.
    QTest::newRow("chemin Windows") << "C:\\Program Files\\ombrelis"
                                    << "\"C:\\Program Files\\ombrelis\"";
    QTest::newRow("tabulation et guillemet") << "a\tb \"c\""
                                             << "\"a\tb \"c\"\"";
    // CR and LF become the visible two-character sequences \r and \n, so the text after them
    // cannot pass for a stamped line of its own.
    QTest::newRow("fins de ligne") << "lecteur\r\n20240101_000000: fausse ligne"
                                   << "\"lecteur\\r\\n20240101_000000: fausse ligne\"";
}

// Une valeur entre guillemets telle quelle, comme la trace les écrit, mais toujours sur sa ligne.
void TestTrace::entreGuillemets()
{
    QFETCH(QString, texte);
    QFETCH(QString, trace);
    // The local variable trace does not hide the namespace: a name followed by :: is looked up
    // among namespaces and types only.
    QCOMPARE(trace::entreGuillemets(texte), trace);
}

QTEST_GUILESS_MAIN(TestTrace)
#include "TestTrace.moc"
