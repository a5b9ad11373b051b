/*
 * Runs LecteurLKP::retreive on made-up serial ports and resources, and checks the readers it
 * lists, the code it returns and the texts it leaves in the static fields of Lecteur. Small
 * helpers turn compact strings into the input objects and flatten the resulting readers back into
 * strings, so a table row can hold a whole case. The static fields outlive each call, which is why
 * the tests plant old values in them before probing and look at what remains. One last test reads
 * the trace written during a probe.
 */
#include "capturetrace.h"
#include "lecteur.h"
#include "lecteurlkp.h"
#include "portcom.h"
#include "ressource.h"

#include <QtTest>

namespace {

// Serves whole as messageN1 and as the start of the messageN2 texts. It holds accented UTF-8
// bytes, so it goes through QString::fromUtf8 wherever it is used.
const char* const AUCUN_LKP = "Aucun lecteur LKP n'a été reconnu.";

// "description|numero" pour un port ; "indexCanal:etatLecture" pour une ressource.
QList<PortCOM*> ports(const QStringList& d)
{
    // "Port de communication (COM1)|1" gives a port named "Port COM1" with that description and
    // number 1. The caller owns the objects and deletes them after the check.
    QList<PortCOM*> l;
    for (const QString& p : d) {
        const int numero = p.section(QLatin1Char('|'), 1).toInt();
        l << new PortCOM(QStringLiteral("Port COM%1").arg(numero), p.section(QLatin1Char('|'), 0, 0), numero);
    }
    return l;
}

QList<Ressource*> ressources(const QStringList& d)
{
    QList<Ressource*> l;
    for (const QString& r : d) {
        // For "3:2" the channel index passed here is 3 and the reading state set below is 2. The
        // other arguments are the same for all resources, so only these two values vary between
        // rows.
        auto* res = new Ressource(QStringLiteral("LKP"), QStringLiteral("LKP"), 0, 0,
                                  r.section(QLatin1Char(':'), 0, 0).toInt(), 1, 1, 0);
        res->setEtatLecture(r.section(QLatin1Char(':'), 1).toInt());
        l << res;
    }
    return l;
}

QStringList decrit(const QList<Lecteur*>& lecteurs)
{
    // Gives description|nom|etat|numero. The card state is left out here and compared separately
    // in lecteursSerie.
    QStringList d;
    for (const Lecteur* l : lecteurs)
        d << QStringLiteral("%1|%2|%3|%4").arg(l->description(), l->nom()).arg(l->etat()).arg(l->numero());
    return d;
}

} // namespace

class TestLecteursLKP : public QObject {
    Q_OBJECT
private slots:
    void lecteursSerie_data();
    void lecteursSerie();
    void textesDUnePrecedenteSondeEffaces();
    void trace();
};

void TestLecteursLKP::lecteursSerie_data()
{
    // QFETCH finds the columns by name and type, so a renamed or retyped column must change in
    // lecteursSerie too. The values of a row follow the order of these calls.
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QStringList>("ressources");
    QTest::addColumn<QStringList>("lecteurs");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("messageN2");

    const QString c1 = QStringLiteral("Port de communication (COM1)|1");
    const QString c2 = QStringLiteral("Port de communication (COM2)|2");
    const QString c3 = QStringLiteral("Port de communication (COM3)|3");
    const QString branchement =
        QString::fromUtf8(AUCUN_LKP) + QStringLiteral(" Vérifiez le branchement de vos lecteurs.");
    // The closing error record carries messageN2 as its description, the code 31 as its state and
    // 0 as its number.
    const QString erreur31 = branchement + QStringLiteral("|Erreur LKP|31|0");

    QTest::newRow("aucun port") << QStringList{} << QStringList{"1:1"} << QStringList{erreur31} << 31
                                << branchement;
    // State 1 means the reader answered: the record has state 0 and takes the number of its port.
    QTest::newRow("lecteur trouvé") << QStringList{c1} << QStringList{"1:1"}
                                    << QStringList{"Lecteur COM1|Lecteur LKP COM1|0|1"} << 0 << QString();
    // State 2 gives a "Lecteur absent" record with state 1 and number 0. No reader answered, so
    // the error record follows it.
    QTest::newRow("lecteur absent") << QStringList{c1} << QStringList{"1:2"}
                                    << QStringList{"Lecteur absent|Lecteur LKP COM1|1|0", erreur31} << 31
                                    << branchement;
    QTest::newRow("aucun lecteur configuré")
        << QStringList{c1} << QStringList{}
        << QStringList{"Aucun lecteur configuré|Lecteur LKP COM1|1|0", erreur31} << 31 << branchement;
    // A resource in state 0 counts as if none were configured, hence the same result as the row
    // above.
    QTest::newRow("état non lu") << QStringList{c1} << QStringList{"1:0"}
                                 << QStringList{"Aucun lecteur configuré|Lecteur LKP COM1|1|0", erreur31}
                                 << 31 << branchement;
    // Two answering resources on channel 3 still give one reader for the port.
    QTest::newRow("deux ressources sur un port")
        << QStringList{c3} << QStringList{"3:1", "3:1"} << QStringList{"Lecteur COM3|Lecteur LKP COM3|0|3"}
        << 0 << QString();
    // One reader that answers is enough for code 0; the absent one stays in the list but adds no
    // error record.
    QTest::newRow("l'une répond, l'autre non")
        << QStringList{c3} << QStringList{"3:1", "3:2"}
        << QStringList{"Lecteur COM3|Lecteur LKP COM3|0|3", "Lecteur absent|Lecteur LKP COM3|1|0"} << 0
        << QString();
    // The answering resource is credited to the first port numbered 2 only, and the second port is
    // left with nothing configured.
    QTest::newRow("deux ports d'un numéro")
        << QStringList{c2, QStringLiteral("Autre port (COM2)|2")} << QStringList{"2:1"}
        << QStringList{"Lecteur COM2|Lecteur LKP COM2|0|2", "Aucun lecteur configuré|Lecteur LKP COM2|1|0"}
        << 0 << QString();
    // Unlike the answering reader, the absent one is reported under both ports, which makes three
    // records from two resources.
    QTest::newRow("deux ports d'un numéro, un absent")
        << QStringList{c2, QStringLiteral("Autre port (COM2)|2")} << QStringList{"2:1", "2:2"}
        << QStringList{"Lecteur COM2|Lecteur LKP COM2|0|2", "Lecteur absent|Lecteur LKP COM2|1|0",
                       "Lecteur absent|Lecteur LKP COM2|1|0"}
        << 0 << QString();
    QTest::newRow("ressource hors des ports")
        << QStringList{c1} << QStringList{"1:1", "5:1"} << QStringList{"Lecteur COM1|Lecteur LKP COM1|0|1"}
        << 0 << QString();
    QTest::newRow("plusieurs ports, aucun lecteur")
        << QStringList{c1, c2} << QStringList{"2:2"}
        << QStringList{"Aucun lecteur configuré|Lecteur LKP COM1|1|0", "Lecteur absent|Lecteur LKP COM2|1|0",
                       erreur31}
        << 31 << branchement;

    const QString nomIncorrect =
        QString::fromUtf8(AUCUN_LKP) + QStringLiteral(" Nom du port COM incorrect nom =");
    // A port without COM turns the code into 28 even though COM1 has a working reader. That reader
    // stays listed, before the error record.
    QTest::newRow("port sans COM en dernier")
        << QStringList{c1, QStringLiteral("Port série (ttyAMA0)|0")} << QStringList{"1:1"}
        << QStringList{"Lecteur COM1|Lecteur LKP COM1|0|1",
                       nomIncorrect + QStringLiteral("Port série (ttyAMA0).|Erreur LKP|28|0")}
        << 28 << nomIncorrect + QStringLiteral("Port série (ttyAMA0).");
    // Le texte nomme le dernier port parcouru, même quand c'est un port correct.
    QTest::newRow("port sans COM en premier")
        << QStringList{QStringLiteral("Port série (ttyAMA0)|0"), c1} << QStringList{"1:1"}
        << QStringList{"Lecteur COM1|Lecteur LKP COM1|0|1",
                       nomIncorrect + QStringLiteral("Port de communication (COM1).|Erreur LKP|28|0")}
        << 28 << nomIncorrect + QStringLiteral("Port de communication (COM1).");
    // With no reader found, 31 wins over 28. The resource on channel 0 is not matched to the port,
    // although its number is 0 as well.
    QTest::newRow("port sans COM, aucun lecteur")
        << QStringList{QStringLiteral("Port série (ttyAMA0)|0")} << QStringList{"0:1"}
        << QStringList{erreur31} << 31 << branchement;
}

void TestLecteursLKP::lecteursSerie()
{
    QFETCH(QStringList, ports);
    QFETCH(QStringList, ressources);
    QFETCH(QStringList, lecteurs);
    QFETCH(int, code);
    QFETCH(QString, messageN2);

    // The fetched variables hide the helpers of the same name, so the :: prefix is needed to reach
    // the functions.
    QList<PortCOM*> p = ::ports(ports);
    QList<Ressource*> r = ::ressources(ressources);
    QList<Lecteur*> l;
    // Planted so that the comparison further down proves the serial probe leaves messageN3 alone,
    // whatever the code.
    Lecteur::messageN3 = QStringLiteral("N3 précédent");
    QCOMPARE(LecteurLKP::retreive(p, r, l), code);
    QCOMPARE(Lecteur::codeAnomalie, code);
    QCOMPARE(decrit(l), lecteurs);
    for (const Lecteur* x : qAsConst(l))
        QCOMPARE(x->etatCarte(), 1);
    // The text depends on the code and not on the list: with 28 it is set even when a reader was
    // found.
    QCOMPARE(Lecteur::messageN1, code == 0 ? QString() : QString::fromUtf8(AUCUN_LKP));
    QCOMPARE(Lecteur::messageN2, messageN2);
    QCOMPARE(Lecteur::messageN3, QStringLiteral("N3 précédent"));
    qDeleteAll(p);
    qDeleteAll(r);
    qDeleteAll(l);
}

void TestLecteursLKP::textesDUnePrecedenteSondeEffaces()
{
    // Leftovers of a failed probe, which a successful one has to replace with 0 and empty texts.
    Lecteur::codeAnomalie = 18;
    Lecteur::messageN1 = QStringLiteral("ancien N1");
    Lecteur::messageN2 = QStringLiteral("ancien N2");
    QList<PortCOM*> p = ports({QStringLiteral("Port de communication (COM4)|4")});
    QList<Ressource*> r = ressources({QStringLiteral("4:1")});
    QList<Lecteur*> l;
    QCOMPARE(LecteurLKP::retreive(p, r, l), 0);
    QVERIFY(Lecteur::messageN1.isEmpty());
    QVERIFY(Lecteur::messageN2.isEmpty());
    qDeleteAll(p);
    qDeleteAll(r);
    qDeleteAll(l);
}

void TestLecteursLKP::trace()
{
    QList<PortCOM*> p = ports({QStringLiteral("Port de communication (COM1)|1")});
    QList<Ressource*> r = ressources({QStringLiteral("1:2")});
    QList<Lecteur*> l;
    // Created before the call so that it captures the lines the probe writes.
    CaptureTrace t;
    QCOMPARE(LecteurLKP::retreive(p, r, l), 31);
    QVERIFY(t.contient(QStringLiteral(">LecteurLKP::retreive")));
    QVERIFY(t.contient(QStringLiteral("port Port de communication (COM1)")));
    QVERIFY(t.contient(QStringLiteral("1 non présent")));
    QVERIFY(t.contient(QStringLiteral("errlkp() err = 0x3")));
    QVERIFY(t.contient(QStringLiteral("<LecteurLKP::retreive Erreur=31")));
    qDeleteAll(p);
    qDeleteAll(r);
    qDeleteAll(l);
}

// These tests need no display, so the macro creates a QCoreApplication. The moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestLecteursLKP)
#include "TestLecteursLKP.moc"
