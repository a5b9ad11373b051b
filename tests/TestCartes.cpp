/*
 * Runs Carte::retreive on hand-built Ressource objects and checks both the card sentences it
 * appends to the list and the trace lines it emits. One test feeds a single resource whose state
 * comes from a table row. The other feeds three resources and checks order, filtering and an
 * already filled list. The strings placed in the list are released here with qDeleteAll, while the
 * resources live on the stack and are lent by pointer.
 */
#include "capturetrace.h"
#include "lecteurlkp.h"
#include "ressource.h"

#include <QtTest>

class TestCartes : public QObject {
    Q_OBJECT
private slots:
    void carteDUneRessource_data();
    void carteDUneRessource();
    void ordreDesRessources();
};

void TestCartes::carteDUneRessource_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<int>("protocole");
    QTest::addColumn<int>("presence");
    QTest::addColumn<int>("tension");
    QTest::addColumn<int>("compteur");
    // An empty text means that no card is expected; the test derives the expected list size, 0 or
    // 1, from it.
    QTest::addColumn<QString>("carte");
    QTest::newRow("sous tension")
        << "LKP1"
        << "LKP1" << 0 << 1 << 1 << 3
        << "Carte présente dans le lecteur LKP COM2 \"LKP1\"  (sous tension, compteur= 3)";
    QTest::newRow("hors tension")
        << "LKP1"
        << "LKP1" << 0 << 1 << 0 << 0
        << "Carte présente dans le lecteur LKP COM2 \"LKP1\"  (hors tension, compteur= 0)";
    // 255 counts as unpowered just like 0, so a test for "not zero" would give the wrong sentence
    // here.
    QTest::newRow("tension inconnue : hors")
        << "LKP1"
        << "LKP1" << 0 << 1 << 255 << 12
        << "Carte présente dans le lecteur LKP COM2 \"LKP1\"  (hors tension, compteur= 12)";
    QTest::newRow("nom différent de l'alias") << "LKP1"
                                              << "Lecteur 1" << 0 << 1 << 1 << 3 << QString();
    QTest::newRow("autre protocole") << "LKP1"
                                     << "LKP1" << 1 << 1 << 1 << 3 << QString();
    QTest::newRow("pas de carte") << "LKP1"
                                  << "LKP1" << 0 << 0 << 1 << 3 << QString();
    // A presence of 255 must not pass for a card, so the value has to be compared with 1.
    QTest::newRow("présence non lue") << "LKP1"
                                      << "LKP1" << 0 << 255 << 0 << 0 << QString();
}

void TestCartes::carteDUneRessource()
{
    QFETCH(QString, nom);
    QFETCH(QString, alias);
    QFETCH(int, protocole);
    QFETCH(int, presence);
    QFETCH(int, tension);
    QFETCH(int, compteur);
    QFETCH(QString, carte);
    Ressource r(nom, alias, 0, 0, 2, 1, 1, protocole);
    r.setEtatLecture(1);
    r.setEtatPresence(static_cast<short>(presence));
    r.setEtatTension(static_cast<short>(tension));
    r.setCompteur(static_cast<short>(compteur));
    QList<Ressource*> ressources{&r};
    QList<QString*> cartes;
    // The capture has to exist before the call, since the checks below look for the lines traced
    // during it.
    CaptureTrace trace;
    Carte::retreive(ressources, cartes);
    QCOMPARE(cartes.size(), carte.isEmpty() ? 0 : 1);
    if (!carte.isEmpty())
        QCOMPARE(*cartes.first(), carte);
    QVERIFY(trace.contient(QStringLiteral("\t Nombre de ressource pour carte=1")));
    QVERIFY(trace.contient(QStringLiteral("\t Protocole=%1 EtatPresence=%2 Nom=%3 Alias=%4")
                               .arg(protocole)
                               .arg(presence)
                               .arg(nom, alias)));
    // The voltage line is traced just when a card is retained, so its absence shows that the
    // resource was rejected.
    QCOMPARE(trace.contient(QStringLiteral("\t Sous tension=%1").arg(tension)), !carte.isEmpty());
    qDeleteAll(cartes);
}

void TestCartes::ordreDesRessources()
{
    Ressource a(QStringLiteral("A"), QStringLiteral("A"), 0, 0, 1, 1, 1, 0);
    Ressource b(QStringLiteral("B"), QStringLiteral("B"), 0, 0, 3, 1, 1, 0);
    Ressource c(QStringLiteral("C"), QStringLiteral("autre"), 0, 0, 4, 1, 1, 0);
    for (Ressource* r : {&a, &b, &c})
        r->setEtatPresence(1);
    a.setEtatTension(1);
    // Output follows this list, not the COM numbers: B (COM3) comes before A (COM1), and C is
    // dropped because its name differs from its alias.
    QList<Ressource*> ressources{&b, &c, &a};
    QList<QString*> cartes{new QString(QStringLiteral("déjà là"))};
    Carte::retreive(ressources, cartes);
    QCOMPARE(cartes.size(), 3);
    QCOMPARE(*cartes.at(0), QStringLiteral("déjà là"));
    QCOMPARE(*cartes.at(1),
             QStringLiteral("Carte présente dans le lecteur LKP COM3 \"B\"  (hors tension, compteur= 0)"));
    QCOMPARE(*cartes.at(2),
             QStringLiteral("Carte présente dans le lecteur LKP COM1 \"A\"  (sous tension, compteur= 0)"));
    qDeleteAll(cartes);

    // The pointers are dangling after qDeleteAll, so the list is emptied before it is used again.
    cartes.clear();
    QList<Ressource*> aucune;
    Carte::retreive(aucune, cartes);
    QVERIFY(cartes.isEmpty());
}

QTEST_GUILESS_MAIN(TestCartes)
#include "TestCartes.moc"
