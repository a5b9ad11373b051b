/*
 * Checks how lisConfigurationNKA turns a byte buffer into a version number, seven version and
 * table pairs and an interruption flag. The buffers are assembled from groups, a two-byte number
 * followed by a length and length-prefixed fields, either with the tamponmrq helpers or byte by
 * byte in hexadecimal when the encoding itself is under test. The data slot pairs such a buffer
 * with its expected result, and lisConfiguration decodes it and compares. Two smaller tests cover
 * a null pointer and the code and label lookups.
 */
#include "configurationnka.h"
#include "tamponmrq.h"

#include <QtTest>

namespace {

using tamponmrq::groupe;
using tamponmrq::longueur;
using tamponmrq::module;

// Seven empty strings, not an empty list: the result lists hold one entry per module, so QCOMPARE
// would already fail on the size.
QStringList aucun()
{
    return QStringList{"", "", "", "", "", "", ""};
}

// Un groupe 64 dont le contenu fait exactement 256 octets : sa longueur s'écrit 0x82 0x01 0x00.
QByteArray groupe256(const char* code, const char* valeur)
{
    QByteArray contenu = longueur(2) + code + longueur(3) + "MRQ" + longueur(int(qstrlen(valeur))) + valeur;
    // The 2 is the size of the filler's own length prefix, which takes the form 0x81 plus one byte
    // for 128 to 255. With "14005" the content so far is 13 bytes, so reste is 241 and 13 + 2 +
    // 241 = 256. A value long enough to bring reste under 128 would break this count.
    const int reste = 256 - contenu.size() - 2;
    contenu += longueur(reste) + QByteArray(reste, 'x');
    Q_ASSERT(contenu.size() == 256);
    return QByteArray::fromHex("0040820100") + contenu;
}

} // namespace

class TestMRQConfiguration : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lisConfiguration_data();
    void lisConfiguration();
    void tamponNul();
    void codesEtLibelles();
};

void TestMRQConfiguration::initTestCase()
{
    // Skips the two bytes of the group number and checks the hand-written length. Qt Test runs
    // this slot first and skips the tests if it fails.
    QVERIFY(groupe256("20", "1").mid(2, 3) == QByteArray::fromHex("820100"));
}

void TestMRQConfiguration::lisConfiguration_data()
{
    QTest::addColumn<QByteArray>("tampon");
    QTest::addColumn<QString>("versionNKA");
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<bool>("interrompue");

    const QByteArray nka = groupe(60, {"14010"});
    const QByteArray complete = nka + module("20", "14005") + module("21", "T1") + module("25", "14010") +
                                module("26", "T2") + module("30", "0312") + module("31", "T3") +
                                module("32", "0207") + module("33", "T4") + module("34", "0150") +
                                module("35", "T5") + module("36", "0101") + module("37", "T6") +
                                module("38", "0420") + module("39", "T7");
    // Even and odd codes alternate: the even one carries a version, the next odd one the table of
    // the same module.
    QTest::newRow("complète") << complete << "14010"
                              << QStringList{"14005", "14010", "0312", "0207", "0150", "0101", "0420"}
                              << QStringList{"T1", "T2", "T3", "T4", "T5", "T6", "T7"} << false;
    QTest::newRow("vide") << QByteArray() << "" << aucun() << aucun() << false;
    QTest::newRow("moins de quatre octets")
        << QByteArray::fromHex("003c01") << "" << aucun() << aucun() << false;
    // The group holds five bytes, the field length 04 and "1400". The final 00 lies outside it and
    // is too short to start another group, so reading ends normally.
    QTest::newRow("longueur longue 0x81 0x05")
        << QByteArray::fromHex("003c8105043134303000") << "1400" << aucun() << aucun() << false;
    QTest::newRow("champ de longueur 0x81 0x04")
        << QByteArray::fromHex("003c06810431343031") << "1401" << aucun() << aucun() << false;
    QTest::newRow("longueur longue 0x82 0x01 0x00")
        << nka + groupe256("20", "14005") + module("21", "T1") << "14010"
        << QStringList{"14005", "", "", "", "", "", ""} << QStringList{"T1", "", "", "", "", "", ""} << false;
    QTest::newRow("champ de 256 octets")
        << groupe(60, {QByteArray("1402") + QByteArray(252, '\0')}) << "1402" << aucun() << aucun() << false;
    // A zero-length group ends the reading without counting as an interruption, so the complete
    // buffer behind it stays unread.
    QTest::newRow("premier groupe de longueur 0")
        << QByteArray::fromHex("003c00") + complete << "" << aucun() << aucun() << false;
    QTest::newRow("longueur 0x80 : nulle")
        << QByteArray::fromHex("003c80") + complete << "" << aucun() << aucun() << false;
    QTest::newRow("groupe de longueur 0 au milieu")
        << nka + QByteArray::fromHex("004000") + module("20", "14005") + module("21", "T1") << "14010"
        << aucun() << aucun() << false;
    QTest::newRow("groupe 60 seul") << nka << "14010" << aucun() << aucun() << false;
    // A version is kept only once its odd code arrives: 14005 is dropped, while the following pair
    // is still recorded.
    QTest::newRow("code 20 sans 21") << nka + module("20", "14005") + module("25", "14010") +
                                            module("26", "T2")
                                     << "14010" << QStringList{"", "14010", "", "", "", "", ""}
                                     << QStringList{"", "T2", "", "", "", "", ""} << false;
    // The odd code is accepted outside group 64 too, and replaces the table while leaving the
    // version 14005 in place. The even code is stricter, as the row with group 65 shows.
    QTest::newRow("codes impairs suivants : le dernier gagne")
        << nka + module("20", "14005") + module("21", "T1") + groupe(99, {"21", "x", "T9"}) +
               groupe(70, {"fin"})
        << "14010" << QStringList{"14005", "", "", "", "", "", ""}
        << QStringList{"T9", "", "", "", "", "", ""} << false;
    QTest::newRow("code impair avant le pair")
        << nka + module("21", "T1") + module("20", "14005") << "14010" << aucun() << aucun() << false;
    QTest::newRow("code pair hors groupe 64 ignoré")
        << nka + groupe(65, {"20", "MRQ", "14005"}) + module("21", "T1") << "14010" << aucun() << aucun()
        << false;
    QTest::newRow("K5 et PELL seuls")
        << nka + module("36", "0101") + module("37", "T6") + module("38", "0420") + module("39", "T7")
        << "14010" << QStringList{"", "", "", "", "", "0101", "0420"}
        << QStringList{"", "", "", "", "", "T6", "T7"} << false;
    QTest::newRow("code de trois caractères")
        << nka + module("200", "14005") + module("21", "T1") << "14010" << aucun() << aucun() << false;
    // The explicit sizes 5 and 3 keep the bytes after the nul, where a plain char pointer would
    // stop. "20" followed by a nul still matches code 20, unlike "200".
    QTest::newRow("texte arrêté au premier nul")
        << groupe(60, {QByteArray("14\0"
                                  "99",
                                  5)}) +
               groupe(64, {QByteArray("20\0", 3), "MRQ", "0312"}) + module("21", "T1")
        << "14" << QStringList{"0312", "", "", "", "", "", ""} << QStringList{"T1", "", "", "", "", "", ""}
        << false;
    QTest::newRow("champs en Latin-1")
        << groupe(60, {"version\xe9"}) << QStringLiteral("versioné") << aucun() << aucun() << false;
    // The version must come out empty, not "reste": a field left by the previous group must not
    // leak into a shorter one.
    QTest::newRow("groupe 64 sans troisième champ : champs vidés")
        << nka + groupe(70, {"a", "b", "reste"}) + groupe(64, {"20", "MRQ"}) + module("21", "T1") << "14010"
        << QStringList{"", "", "", "", "", "", ""} << QStringList{"T1", "", "", "", "", "", ""} << false;

    QList<QByteArray> vingt;
    for (int i = 0; i < 20; ++i)
        vingt << QByteArray::number(i);
    // Only positions 0 and 2 matter here, the code and the value; the others are filler up to the
    // accepted maximum of twenty.
    vingt[0] = "20";
    vingt[2] = "14005";
    QTest::newRow("vingt champs") << nka + groupe(64, vingt) + module("21", "T1") << "14010"
                                  << QStringList{"14005", "", "", "", "", "", ""}
                                  << QStringList{"T1", "", "", "", "", "", ""} << false;
    QTest::newRow("plus de vingt champs : arrêt")
        << nka + groupe(64, vingt + QList<QByteArray>{"21"}) + module("25", "14010") + module("26", "T2")
        << "14010" << aucun() << aucun() << true;
    // The last group announces 0x32, that is 50 bytes, with only two left. What was read before it
    // is kept.
    QTest::newRow("groupe au-delà du tampon : arrêt")
        << nka + module("25", "14010") + module("26", "T2") + QByteArray::fromHex("0040320231") << "14010"
        << QStringList{"", "14010", "", "", "", "", ""} << QStringList{"", "T2", "", "", "", "", ""} << true;
    QTest::newRow("impair tronqué non lu")
        << nka + module("20", "14005") + module("21", "T1") + module("21", "T8").left(8) << "14010"
        << QStringList{"14005", "", "", "", "", "", ""} << QStringList{"T1", "", "", "", "", "", ""} << true;
    // The second field asks for 5 bytes when its 4-byte group is used up. The buffer does
    // continue, so the bound tested is the end of the group, not that of the buffer.
    QTest::newRow("champ au-delà de son groupe : arrêt")
        << nka + QByteArray::fromHex("004004") + QByteArray::fromHex("0232300531") + module("21", "T1")
        << "14010" << aucun() << aucun() << true;
    // Four bytes, just enough to begin a group, but 0x82 announces two length bytes and only one
    // follows.
    QTest::newRow("longueur longue tronquée")
        << QByteArray::fromHex("003c8201") << "" << aucun() << aucun() << true;
    QTest::newRow("longueur de 64 bits et plus")
        << QByteArray::fromHex("003c8affffffffffffffffff0431") << "" << aucun() << aucun() << true;
    // The field length is the largest 64-bit value, so adding it to a position would wrap around
    // and could pass a naive bounds check.
    QTest::newRow("longueur de champ énorme")
        << nka + QByteArray::fromHex("00400a88ffffffffffffffff00") << "14010" << aucun() << aucun() << true;
    QTest::newRow("groupe 60 répété : le dernier gagne")
        << nka + groupe(60, {"14011"}) << "14011" << aucun() << aucun() << false;
}

void TestMRQConfiguration::lisConfiguration()
{
    QFETCH(QByteArray, tampon);
    QFETCH(QString, versionNKA);
    QFETCH(QStringList, versions);
    QFETCH(QStringList, tables);
    QFETCH(bool, interrompue);

    // Une copie exacte sur le tas : un dépassement de lecture se voit sous ASan.
    std::vector<std::uint8_t> octets(tampon.begin(), tampon.end());
    // An empty row is passed as a null pointer with size zero, since data() of an empty vector may
    // or may not be null.
    const ConfigurationNKA c = lisConfigurationNKA(octets.empty() ? nullptr : octets.data(), octets.size());
    QCOMPARE(c.versionNKA, versionNKA);
    QStringList lues, tablesLues;
    for (int m = 0; m < NombreModulesNK; ++m) {
        lues << c.versions[m];
        tablesLues << c.tables[m];
    }
    QCOMPARE(lues, versions);
    QCOMPARE(tablesLues, tables);
    QCOMPARE(c.interrompue, interrompue);
}

void TestMRQConfiguration::tamponNul()
{
    // The null pointer must prevail over the announced size of 1000, and counts as nothing to
    // read, not as an interruption.
    const ConfigurationNKA c = lisConfigurationNKA(nullptr, 1000);
    QVERIFY(c.versionNKA.isEmpty());
    QVERIFY(!c.interrompue);
}

void TestMRQConfiguration::codesEtLibelles()
{
    QCOMPARE(codeVersionModule(ModuleNKB), QStringLiteral("20"));
    QCOMPARE(codeTableModule(ModuleNKCPell), QStringLiteral("39"));
    QCOMPARE(libelleModule(ModuleNKCInterface), QStringLiteral("NKC interface :"));
}

QTEST_GUILESS_MAIN(TestMRQConfiguration)
#include "TestMRQConfiguration.moc"
