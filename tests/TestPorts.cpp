/*
 * Checks how COM ports are listed: the number read from a friendly name, the list built from a
 * simulated sysfs tree, and the texts chosen from the anomaly code. PosteDeTravail supplies the
 * tree, PortCOMW::retreive fills a list of pointers that the test then deletes, and decrit turns
 * it into strings to compare. The code and the two messages are static members of PortCOM that
 * outlive a test, so tests that depend on an earlier value set it first.
 */
#include "capturetrace.h"
#include "portcom.h"
#include "postedetravail.h"

#include <QtTest>

namespace {

const char* const ECHEC_LISTE =
    "Le logiciel ne parvient pas à faire la liste des ports COM. Veuillez contacter le support.";

// Each port becomes "name|number|description", such as "Port COM3|3|Port de communication (COM3)".
// Comparing the whole list therefore checks the order and the count as well as the fields.
QStringList decrit(const QList<PortCOM*>& ports)
{
    QStringList d;
    for (const PortCOM* p : ports)
        d << QStringLiteral("%1|%2|%3").arg(p->nom()).arg(p->numero()).arg(p->description());
    return d;
}

} // namespace

class TestPorts : public QObject {
    Q_OBJECT
private slots:
    void numeroPort_data();
    void numeroPort();
    void portsDuPoste_data();
    void portsDuPoste();
    void servicesTraces();
    void listeImpossible();
    void textesSelonLeCode_data();
    void textesSelonLeCode();
};

// Three outcomes are told apart: -1 when the name has no uppercase "COM", 0 when no digit directly
// follows the first "COM", otherwise the number made of at most two digits. "COMBO USB (COM5)"
// gives 0 because the "B" after the first "COM" settles the result; the later "COM5" is not tried.
void TestPorts::numeroPort_data()
{
    QTest::addColumn<QString>("nomConvivial");
    QTest::addColumn<int>("numero");
    QTest::newRow("un chiffre") << "Port de communication (COM3)" << 3;
    QTest::newRow("deux chiffres") << "Port de communication (COM12)" << 12;
    QTest::newRow("trois chiffres : deux lus") << "Port de communication (COM123)" << 12;
    QTest::newRow("sans COM") << "Port imprimante (LPT1)" << -1;
    QTest::newRow("casse différente") << "Port com (com4)" << -1;
    QTest::newRow("premier COM retenu") << "COMBO USB (COM5)" << 0;
    QTest::newRow("COM en fin de nom") << "Adaptateur COM" << 0;
    QTest::newRow("lettres après COM") << "Port (COMx)" << 0;
    QTest::newRow("signe moins") << "Port (COM-1)" << 0;
    QTest::newRow("sans parenthèse") << "COM7" << 7;
}

void TestPorts::numeroPort()
{
    QFETCH(QString, nomConvivial);
    QFETCH(int, numero);
    QCOMPARE(PortCOMW::numeroPort(nomConvivial), numero);
}

// A ttyS device is expected one number higher than its index: ttyS2 gives COM3 and ttyS11 gives
// COM12. For ttyS122 the description keeps COM123, while the name and number carry the 12 that
// numeroPort reads.
void TestPorts::portsDuPoste_data()
{
    // "ttyUSB0=produit" : produit USB ; "ttyS1:absent" : UART déclaré sans matériel ; "lp0" : port parallèle.
    QTest::addColumn<QStringList>("peripheriques");
    QTest::addColumn<QStringList>("attendus");
    QTest::newRow("(COM3)") << QStringList{"ttyS2"}
                            << QStringList{"Port COM3|3|Port de communication (COM3)"};
    QTest::newRow("(COM12)") << QStringList{"ttyS11"}
                             << QStringList{"Port COM12|12|Port de communication (COM12)"};
    QTest::newRow("(COM123) lu 12") << QStringList{"ttyS122"}
                                    << QStringList{"Port COM12|12|Port de communication (COM123)"};
    // The USB and ACM devices take the numbers after the UART, here 2 and 3. Without a product
    // name, ttyACM0 is described as "USB Serial Device".
    QTest::newRow("UART, USB et ACM")
        << QStringList{"ttyS0", "ttyUSB0=Adaptateur USB", "ttyACM0"}
        << QStringList{"Port COM1|1|Port de communication (COM1)", "Port COM2|2|Adaptateur USB (COM2)",
                       "Port COM3|3|USB Serial Device (COM3)"};
    QTest::newRow("port parallèle non listé")
        << QStringList{"lp0", "ttyS0"} << QStringList{"Port COM1|1|Port de communication (COM1)"};
    QTest::newRow("port série sans COM non listé")
        << QStringList{"ttyAMA0", "ttyS1"} << QStringList{"Port COM2|2|Port de communication (COM2)"};
    QTest::newRow("UART sans matériel") << QStringList{"ttyS1:absent"} << QStringList{};
    QTest::newRow("aucun port") << QStringList{} << QStringList{};
}

void TestPorts::portsDuPoste()
{
    QFETCH(QStringList, peripheriques);
    QFETCH(QStringList, attendus);
    PosteDeTravail poste;
    // "ttyS1:absent" is cut at the colon and added with false as its last argument.
    // "ttyUSB0=Adaptateur USB" is split into device and product; a plain "ttyS0" has no second
    // section, so its product is empty.
    for (const QString& p : peripheriques) {
        if (p.startsWith(QLatin1String("lp")))
            poste.creeRepertoire(poste.sysfs() + QStringLiteral("/class/lp/") + p);
        else if (p.endsWith(QLatin1String(":absent")))
            poste.ajoutePortSerie(p.section(QLatin1Char(':'), 0, 0), QString(), false);
        else
            poste.ajoutePortSerie(p.section(QLatin1Char('='), 0, 0), p.section(QLatin1Char('='), 1));
    }
    // This marker value shows afterwards that a successful listing leaves messageN2 untouched.
    PortCOM::messageN2 = QStringLiteral("avant");
    QList<PortCOM*> ports;
    QCOMPARE(PortCOMW::retreive(ports), 0);
    QCOMPARE(decrit(ports), attendus);
    QCOMPARE(PortCOM::codeAnomalie, 0);
    // Le texte d'échec est écrit à chaque liste ; la synthèse ne le prend que sur un code non nul.
    QCOMPARE(PortCOM::messageN1, QString::fromUtf8(ECHEC_LISTE));
    QCOMPARE(PortCOM::messageN2, QStringLiteral("avant"));
    qDeleteAll(ports);
}

void TestPorts::servicesTraces()
{
    PosteDeTravail poste;
    poste.ajoutePortSerie(QStringLiteral("ttyS0"));
    poste.ajoutePortSerie(QStringLiteral("ttyUSB0"), QStringLiteral("Lecteur LKP"));
    poste.creeRepertoire(poste.sysfs() + QStringLiteral("/class/lp/lp0"));
    // The capture must exist before retreive is called, as the lines checked below are written
    // during that call.
    CaptureTrace trace;
    QList<PortCOM*> ports;
    QCOMPARE(PortCOMW::retreive(ports), 0);
    QCOMPARE(ports.size(), 2);
    QCOMPARE(trace.compte(QStringLiteral("port serie")), 1);
    QCOMPARE(trace.compte(QStringLiteral("port usb")), 1);
    // The parallel port lp0 is present in the tree but must be neither traced under this label nor
    // counted among the two ports.
    QCOMPARE(trace.compte(QStringLiteral("port PCIeSer")), 0);
    // One call leaves both traces: PortCOMW::retreive also goes through PortCOM::retreive, the
    // step that textesSelonLeCode tests alone.
    QVERIFY(trace.lignes().contains(QStringLiteral(">>PortCOMW::retreive<<")));
    QVERIFY(trace.lignes().contains(QStringLiteral(">>PortCOM::retreive<<")));
    qDeleteAll(ports);
}

void TestPorts::listeImpossible()
{
    PosteDeTravail poste;
    // The path names a directory that was not created under the root. The variable is changed
    // after the poste is built, so that it replaces the tree the poste prepared.
    qputenv("VESKOR_SYSFS", QFile::encodeName(poste.racine() + QStringLiteral("/absent")));
    CaptureTrace trace;
    QList<PortCOM*> ports;
    QCOMPARE(PortCOMW::retreive(ports), 3);
    QVERIFY(ports.isEmpty());
    QCOMPARE(PortCOM::codeAnomalie, 3);
    QCOMPARE(PortCOM::messageN2, QStringLiteral("Le logiciel ne parvient pas a accéder aux ports COM."));
    QCOMPARE(PortCOM::messageN1, QString::fromUtf8(ECHEC_LISTE));
    // Le texte détaillé ne survit que dans la trace.
    QCOMPARE(trace.compte(QStringLiteral("Impossible de lister les périphériques. Erreur= 2")), 1);

    // Une liste réussie remet le code à 0.
    qputenv("VESKOR_SYSFS", QFile::encodeName(poste.sysfs()));
    QCOMPARE(PortCOMW::retreive(ports), 0);
    QCOMPARE(PortCOM::codeAnomalie, 0);
}

// Codes 3, 4 and 22 share one text, 0 leaves messageN2 as it was, and another value such as 7
// falls to the general text.
void TestPorts::textesSelonLeCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("messageN2");
    QTest::newRow("aucune anomalie") << 0 << "inchangé";
    QTest::newRow("liste impossible") << 3 << "Le logiciel ne parvient pas a accéder aux ports COM.";
    QTest::newRow("allocation") << 4 << "Le logiciel ne parvient pas a accéder aux ports COM.";
    QTest::newRow("énumération") << 22 << "Le logiciel ne parvient pas a accéder aux ports COM.";
    QTest::newRow("autre") << 7 << "Autre probleme";
}

// The code is set by hand and PortCOM::retreive is called without a listing, which isolates the
// choice of text. Both messages start from the same marker: messageN1 must be replaced even for
// code 0, whereas messageN2 then keeps it.
void TestPorts::textesSelonLeCode()
{
    QFETCH(int, code);
    QFETCH(QString, messageN2);
    PortCOM::codeAnomalie = code;
    PortCOM::messageN1 = QStringLiteral("inchangé");
    PortCOM::messageN2 = QStringLiteral("inchangé");
    PortCOM::retreive();
    QCOMPARE(PortCOM::messageN2, messageN2);
    QCOMPARE(PortCOM::messageN1, QString::fromUtf8(ECHEC_LISTE));
    // The code is static, so it is put back to 0 to keep this row's value from reaching later
    // code.
    PortCOM::codeAnomalie = 0;
}

// These tests create no widget, so a main without a graphical application is enough and no display
// is needed.
QTEST_GUILESS_MAIN(TestPorts)
#include "TestPorts.moc"
