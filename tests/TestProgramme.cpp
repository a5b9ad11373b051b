// Le programme veskor lui-même, lancé pour de vrai (hors écran) : la règle de sa ligne de commande.
// Un argument, quel qu'il soit, même vide, met la trace dans le répertoire courant, vidée au
// lancement ; sans argument, elle va dans le répertoire des journaux.
#include "hotenu.h"
#include "postedetravail.h"

#include <QProcess>
#include <QtTest>

class TestProgramme : public QObject {
    Q_OBJECT
private slots:
    void ligneDeCommande_data();
    void ligneDeCommande();
};

void TestProgramme::ligneDeCommande_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("repertoireCourant");
    QTest::newRow("sans argument") << QStringList() << false;
    QTest::newRow("un argument") << QStringList{QStringLiteral("rapport")} << true;
    QTest::newRow("un argument vide") << QStringList{QString()} << true;
}

void TestProgramme::ligneDeCommande()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, repertoireCourant);
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QString courant = poste.creeRepertoire(QStringLiteral("courant"));
    const QString traceCourant = QDir(courant).filePath(QStringLiteral("traceVeskor.txt"));
    const QString traceJournaux = poste.journauxVeskor().filePath(QStringLiteral("traceVeskor.txt"));
    const QByteArray ancienne("20240101_000000: trace du lancement précédent\n");
    poste.ecrit(traceCourant, ancienne);
    poste.ecrit(traceJournaux, ancienne);

    QProcess veskor;
    veskor.setWorkingDirectory(courant);
    veskor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    veskor.start(QDir(PosteDeTravail::construction()).filePath(QStringLiteral("src/veskor")), arguments);
    QVERIFY(veskor.waitForStarted(PosteDeTravail::ATTENTE_MS));
    const QString attendue = repertoireCourant ? traceCourant : traceJournaux;
    const QString autre = repertoireCourant ? traceJournaux : traceCourant;
    // La fenêtre principale est construite quand la bannière est suivie de son entrée.
    QTRY_VERIFY_WITH_TIMEOUT(messagesDeTrace(attendue).contains(QStringLiteral(">MainDialog::MainDialog")),
                             60000);
    veskor.kill();
    veskor.waitForFinished(10000);

    const QStringList trace = messagesDeTrace(attendue);
    QCOMPARE(trace.mid(0, 3), (QStringList{QStringLiteral("----------------------------------------"),
                                           QStringLiteral("DEBUT DES TRACES VESKOR version: 1.32.02"),
                                           QStringLiteral("----------------------------------------")}));
    // L'autre emplacement n'a pas été touché.
    QFile f(autre);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), ancienne);
}

QTEST_GUILESS_MAIN(TestProgramme)
#include "TestProgramme.moc"
