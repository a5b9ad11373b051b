#include "postedetravail.h"
#include "processus.h"

#include <QtTest>

#include <thread>

class TestProcessus : public QObject {
    Q_OBJECT
private slots:
    void cle_data();
    void cle();
    void compteEtArrete();
    void cleVideNArreteRien();
    void arreteCinquanteAuPlus();
    void instantaneCommunAuxComptes();
};

void TestProcessus::cle_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<int>("attendu");
    QTest::newRow("extension en majuscules") << "Tool.EXE"
                                             << "tool.exe" << 1;
    QTest::newRow("sans point") << "zersvw32"
                                << "zersvw32.exe" << 1;
    QTest::newRow("nom plus long") << "tool.exe"
                                   << "toolbox.exe" << 1;
    // "a.html" perd son point et trois caractères : la clé est "al".
    QTest::newRow("extension longue") << "a.html"
                                      << "alpha.exe" << 1;
    QTest::newRow("autre nom") << "zersvw32.exe"
                               << "korvel.exe" << 0;
}

void TestProcessus::cle()
{
    QFETCH(QString, nom);
    QFETCH(QString, executable);
    QFETCH(int, attendu);
    PosteDeTravail poste;
    // Un nom unique par cas, pour ne compter que nos propres processus.
    const QString prefixe = QStringLiteral("q%1").arg(QCoreApplication::applicationPid());
    poste.lanceProcessus(prefixe + executable);
    Processus p(prefixe + nom);
    QCOMPARE(p.compte(), attendu);
    QCOMPARE(p.nombre(), attendu);
}

void TestProcessus::compteEtArrete()
{
    PosteDeTravail poste;
    QProcess* un = poste.lanceProcessus(QStringLiteral("zersvw32.exe"));
    QProcess* deux = poste.lanceProcessus(QStringLiteral("zersvw32.exe"));
    Processus p(QStringLiteral("zersvw32.exe"));
    QVERIFY(p.compte() >= 2);
    QCOMPARE(p.arrete(), p.nombre());
    QVERIFY(un->waitForFinished(PosteDeTravail::ATTENTE_MS));
    QVERIFY(deux->waitForFinished(PosteDeTravail::ATTENTE_MS));
    QCOMPARE(p.compte(), 0);
}

void TestProcessus::cleVideNArreteRien()
{
    PosteDeTravail poste;
    QProcess* enfant = poste.lanceProcessus(QStringLiteral("temoin.exe"));
    Processus p{QString()};
    QVERIFY(p.compte() > 1); // une clé vide désigne tous les processus
    QCOMPARE(p.arrete(), 0);
    QCOMPARE(enfant->state(), QProcess::Running);
}

// Le relevé des processus s'arrête au cinquantième qui correspond : les suivants restent actifs.
void TestProcessus::arreteCinquanteAuPlus()
{
    PosteDeTravail poste;
    const QString nom = QStringLiteral("q%1serveur.exe").arg(QCoreApplication::applicationPid());
    for (int i = 0; i < 53; ++i)
        poste.lanceProcessus(nom);
    Processus p(nom);
    QCOMPARE(p.compte(), 53);
    QCOMPARE(p.arrete(), 50);
    // arrete() attend la fin de chacun : seuls trois restent.
    QCOMPARE(p.compte(), 3);
    // Un second appel arrête le reste.
    QCOMPARE(p.arrete(), 3);
    QCOMPARE(p.compte(), 0);
}

// Le temps d'un instantané, tous les comptes du fil lisent la liste prise au premier : un processus
// lancé ensuite n'y est pas, ni dans un autre fil ; après lui, chaque compte relit les processus.
void TestProcessus::instantaneCommunAuxComptes()
{
    PosteDeTravail poste;
    const QString nom = QStringLiteral("q%1tkm.exe").arg(QCoreApplication::applicationPid());
    poste.lanceProcessus(nom);
    {
        Processus::Instantane instantane;
        QCOMPARE(Processus(nom).compte(), 1);
        poste.lanceProcessus(nom);
        QCOMPARE(Processus(nom).compte(), 1);
        QCOMPARE(Processus(QStringLiteral("q%1autre.exe").arg(QCoreApplication::applicationPid())).compte(),
                 0);
        int autreFil = -1;
        std::thread fil([&] { autreFil = Processus(nom).compte(); });
        fil.join();
        QCOMPARE(autreFil, 2);
    }
    QCOMPARE(Processus(nom).compte(), 2);
}

QTEST_GUILESS_MAIN(TestProcessus)
#include "TestProcessus.moc"
