// Les lecteurs PC/SC face au vrai pcscd : sans démon, démon sans lecteur, lecteurs virtuels vpcd
// avec ou sans la carte virtuelle vicc.
#include "capturetrace.h"
#include "lecteur.h"
#include "pairpcsc.h"
#include "pcsc.h"

#include "TestLecteursOutils.h"

#include <QtTest>

// Each test that needs a daemon starts it through m_pair and cleanup stops it, so no data row
// inherits a running pcscd. Lecteur::codeAnomalie and the Lecteur messages are static and outlive
// a test, hence each test sets codeAnomalie before it lists the readers.
class TestLecteursPcscd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void sansDemon();
    void demonSansLecteur();
    void lecteursVirtuelsSansCarte();
    void carteVirtuelle_data();
    void carteVirtuelle();

private:
    std::unique_ptr<PairPCSC> m_pair;
    // A null value records that the variable was not set, so cleanupTestCase removes it instead of
    // leaving an empty one behind.
    QByteArray m_anciennePCSC;
};

void TestLecteursPcscd::initTestCase()
{
    m_pair = std::make_unique<PairPCSC>();
    QString raison;
    // QtTest skips all the test functions when initTestCase skips.
    if (!m_pair->prepare(raison))
        QSKIP(qPrintable(raison));
    m_anciennePCSC = qgetenv("VESKOR_PCSC");
    qputenv("VESKOR_PCSC", "libpcsclite.so.1");
}

void TestLecteursPcscd::cleanup()
{
    // QtTest calls this after each data row, even when a check failed or skipped halfway, so the
    // tests need no stop of their own.
    m_pair->arrete();
}

void TestLecteursPcscd::cleanupTestCase()
{
    m_pair.reset();
    if (m_anciennePCSC.isNull())
        qunsetenv("VESKOR_PCSC");
    else
        qputenv("VESKOR_PCSC", m_anciennePCSC);
}

void TestLecteursPcscd::sansDemon()
{
    QVERIFY(!QFileInfo::exists(m_pair->socket()));
    // Differs from the returned 19, so the 31 expected in the description below cannot come from
    // the return code.
    Lecteur::codeAnomalie = 31;
    CaptureTrace trace;
    QList<Lecteur*> lecteurs;
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 19);
    // 0x8010001D is SCARD_E_NO_SERVICE, the PC/SC code for a resource manager that is not running.
    const QString texte = QStringLiteral("winscard.dll: SCardEstablishContext(). Erreur=0x8010001D.");
    QCOMPARE(Lecteur::messageN3, texte);
    QCOMPARE(Lecteur::messageN2, texte + QStringLiteral(" Veuillez contacter le support technique."));
    QCOMPARE(Lecteur::messageN1, QString::fromUtf8(MESSAGE_USB));
    // The failure still yields one list entry, which carries the error text in place of a reader
    // name.
    QCOMPARE(decrit(lecteurs), QStringList{Lecteur::messageN2 + QStringLiteral("|Erreur PC/SC|31|0|1")});
    QVERIFY(trace.contient(QStringLiteral("\t Error GetListeLecteur : ") + texte));
    qDeleteAll(lecteurs);
}

void TestLecteursPcscd::demonSansLecteur()
{
    QString raison;
    if (!m_pair->demarrePcscd(false, raison))
        QSKIP(qPrintable(raison));
    Lecteur::codeAnomalie = 0;
    QList<Lecteur*> lecteurs;
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 18);
    QCOMPARE(Lecteur::codeAnomalie, 18);
    QCOMPARE(Lecteur::messageN1, QStringLiteral("Aucun lecteur PC/SC n'a été reconnu."));
    QCOMPARE(Lecteur::messageN2,
             QStringLiteral("Aucun lecteur PC/SC n'a été reconnu. Vérifiez le branchement de vos lecteurs."));
    QCOMPARE(Lecteur::messageN3, QStringLiteral("Aucun lecteur PC/SC n'a été reconnu."));
    // Unlike the case without a daemon, no entry is added for the error.
    QVERIFY(lecteurs.isEmpty());
}

void TestLecteursPcscd::lecteursVirtuelsSansCarte()
{
    QString raison;
    if (!m_pair->demarrePcscd(true, raison))
        QSKIP(qPrintable(raison));
    // Leftovers of an earlier probe: a successful listing must reset the code to 0 and empty the
    // messages.
    Lecteur::codeAnomalie = 31;
    Lecteur::messageN1 = QStringLiteral("N1 de la sonde série");
    QList<Lecteur*> lecteurs;
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 0);
    QCOMPARE(decrit(lecteurs), (QStringList{"Lecteur \"Virtual PCD 00 00\"|Lecteur PC/SC n°1|0|1|16",
                                            "Lecteur \"Virtual PCD 00 01\"|Lecteur PC/SC n°2|0|2|16"}));
    QCOMPARE(Lecteur::codeAnomalie, 0);
    QVERIFY(Lecteur::messageN1.isEmpty());
    QVERIFY(Lecteur::messageN2.isEmpty());
    qDeleteAll(lecteurs);
}

void TestLecteursPcscd::carteVirtuelle_data()
{
    QTest::addColumn<int>("lecteur");
    QTest::newRow("carte dans le lecteur 00") << 0;
    QTest::newRow("carte dans le lecteur 01") << 1;
}

void TestLecteursPcscd::carteVirtuelle()
{
    QFETCH(int, lecteur);
    QString raison;
    if (!m_pair->demarrePcscd(true, raison))
        QSKIP(qPrintable(raison));
    if (!m_pair->demarreVicc(lecteur, raison))
        QSKIP(qPrintable(raison));
    const QString nom = QStringLiteral("Virtual PCD 00 0%1").arg(lecteur);
    QString sortie;
    // The card becomes visible to pcscd only some time after vicc starts; listing the readers
    // earlier could still find the slot empty.
    QVERIFY2(m_pair->attendCarte(nom, sortie), qPrintable(sortie));

    Lecteur::codeAnomalie = 0;
    CaptureTrace trace;
    QList<Lecteur*> lecteurs;
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 0);
    // The last field is 0 for the reader that holds the card and 16 for the empty one: with
    // lecteur = 1 the list ends in 16, then 0.
    QCOMPARE(decrit(lecteurs),
             (QStringList{QStringLiteral("Lecteur \"Virtual PCD 00 00\"|Lecteur PC/SC n°1|0|1|%1")
                              .arg(lecteur == 0 ? 0 : 16),
                          QStringLiteral("Lecteur \"Virtual PCD 00 01\"|Lecteur PC/SC n°2|0|2|%1")
                              .arg(lecteur == 1 ? 0 : 16)}));
    QVERIFY(trace.contient(QStringLiteral("\t Lecteur [") + nom + QStringLiteral("]\tCarte Presente")));
    QVERIFY2(
        trace.contient(QStringLiteral("\t ATR de la carte : \"%1\"").arg(QLatin1String(PairPCSC::ATR_VICC))),
        qPrintable(trace.lignes().join(QLatin1Char('\n'))));
    qDeleteAll(lecteurs);
}

QTEST_GUILESS_MAIN(TestLecteursPcscd)
#include "TestLecteursPcscd.moc"
