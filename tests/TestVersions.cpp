// Comparaison des numéros de version, champ par champ en nombres.
#include "versions.h"

#include <QtTest>

class TestVersions : public QObject {
    Q_OBJECT
private slots:
    void compare_data();
    void compare();
};

void TestVersions::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("attendu"); // -1, 0, 1 ; 2 : l'un n'est pas un numéro de version
    QTest::newRow("égales") << "1.32.02"
                            << "1.32.02" << 0;
    QTest::newRow("champ suivant plus grand") << "1.33.00"
                                              << "1.32.02" << 1;
    QTest::newRow("dernier champ plus petit") << "1.32.01"
                                              << "1.32.02" << -1;
    QTest::newRow("1.4.00 plus ancienne que 1.32.02") << "1.4.00"
                                                      << "1.32.02" << -1;
    QTest::newRow("1.100.00 plus récente que 1.32.02") << "1.100.00"
                                                       << "1.32.02" << 1;
    QTest::newRow("zéros de tête sans effet") << "01.032.2"
                                              << "1.32.02" << 0;
    QTest::newRow("champ absent vaut 0") << "1.32"
                                         << "1.32.0" << 0;
    QTest::newRow("champ en plus non nul") << "1.32.02.1"
                                           << "1.32.02" << 1;
    QTest::newRow("premier champ") << "2"
                                   << "1.99.99" << 1;
    QTest::newRow("blancs autour ignorés") << " 1.33.00\t"
                                           << "1.32.02" << 1;
    QTest::newRow("nombres plus grands qu'un entier") << "1.99999999999999999999"
                                                      << "1.99999999999999999998" << 1;
    QTest::newRow("lettres") << "1.33b"
                             << "1.32.02" << 2;
    QTest::newRow("v devant") << "v1.33"
                              << "1.32.02" << 2;
    QTest::newRow("champ vide") << "1..3"
                                << "1.32.02" << 2;
    QTest::newRow("point final") << "1.33."
                                 << "1.32.02" << 2;
    QTest::newRow("vide") << ""
                          << "1.32.02" << 2;
    QTest::newRow("signe") << "-1.33"
                           << "1.32.02" << 2;
    QTest::newRow("chiffres d'une autre écriture") << QStringLiteral("1.٣٣") << "1.32.02" << 2;
}

void TestVersions::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, attendu);
    const std::optional<int> r = compareVersions(a, b);
    QCOMPARE(r.has_value() ? *r : 2, attendu);
    // Symétrique.
    const std::optional<int> inverse = compareVersions(b, a);
    QCOMPARE(inverse.has_value() ? *inverse : 2, attendu == 2 ? 2 : -attendu);
}

QTEST_GUILESS_MAIN(TestVersions)
#include "TestVersions.moc"
