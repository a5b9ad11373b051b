/*
 * Checks how two binary tables are decoded, by building entries byte by byte and comparing what
 * the zerna readers return with expected strings. Helpers lay out the entries, each _data method
 * joins them into rows, and Qt Test runs the slot of the same name once per row. Results are
 * flattened to text, so one list comparison covers count, order and fields. The rows vary the
 * announced count and the table length separately, since reading must stop at whichever ends
 * first.
 */
#include "ressource.h"
#include "tableszerna.h"

#include <QtTest>

#include <memory>

// Les tables rendues par les bibliothèques du gestionnaire, lues octet par octet.
class TestZernaTables : public QObject {
    Q_OBJECT
private slots:
    void tableVersions_data();
    void tableVersions();
    void tableRessources_data();
    void tableRessources();
    void texte8BitsAllerRetour();
};

namespace {

// Builds one 8-byte entry: the type, low byte first, then exactly four version bytes with no
// terminator. 0x01020304 is laid out as 04 03 02 01, so a big-endian read would give another
// number.
QByteArray entreeVersion(quint32 type, const char version[4])
{
    QByteArray e;
    e.append(static_cast<char>(type & 0xFF));
    e.append(static_cast<char>((type >> 8) & 0xFF));
    e.append(static_cast<char>((type >> 16) & 0xFF));
    e.append(static_cast<char>((type >> 24) & 0xFF));
    e.append(version, 4);
    return e;
}

// Pads a text with NULs to a 9-byte field, or cuts it there. A text of exactly 9 bytes fills the
// field and gets no NUL.
QByteArray texte9(const QByteArray& t)
{
    QByteArray e = t.left(9);
    e.append(QByteArray(9 - e.size(), '\0'));
    return e;
}

// Lays out 26 bytes: two 9-byte texts, four single-byte numbers, then two 16-bit numbers low byte
// first. For connexion 0x1234 the bytes are 34 12.
QByteArray entreeRessource(const QByteArray& nom, const QByteArray& alias, int lad, int pad, int canal,
                           int type, int connexion, int protocole)
{
    QByteArray e = texte9(nom) + texte9(alias);
    e.append(static_cast<char>(lad));
    e.append(static_cast<char>(pad));
    e.append(static_cast<char>(canal));
    e.append(static_cast<char>(type));
    e.append(static_cast<char>(connexion & 0xFF));
    e.append(static_cast<char>(connexion >> 8));
    e.append(static_cast<char>(protocole & 0xFF));
    e.append(static_cast<char>(protocole >> 8));
    return e;
}

const uchar* octets(const QByteArray& a)
{
    return reinterpret_cast<const uchar*>(a.constData());
}

} // namespace

void TestZernaTables::tableVersions_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<uint>("nombre");
    QTest::addColumn<QStringList>("attendu"); // "type:version"

    const QByteArray deux = entreeVersion(101, "C520") + entreeVersion(0x01020304, "XYZW");
    QTest::newRow("code de type petit-boutiste") << deux << 2u << QStringList{"101:C520", "16909060:XYZW"};
    QTest::newRow("nombre nul") << deux << 0u << QStringList{};
    // The 16 bytes hold two entries of 8, so an announced 12 must not take the reader past them.
    QTest::newRow("nombre coupé à la table") << deux << 12u << QStringList{"101:C520", "16909060:XYZW"};
    // 15 bytes leave 7 for the second entry, one short, so just the first is expected.
    QTest::newRow("entrée incomplète ignorée") << deux.left(15) << 2u << QStringList{"101:C520"};
    QByteArray zeros = entreeVersion(0, "\0\0\0\0");
    QTest::newRow("version sans NUL final, NUL gardés")
        << entreeVersion(100, "ABCD") + zeros << 2u
        << QStringList{"100:ABCD", QStringLiteral("0:") + QString(4, QChar(0))};
}

void TestZernaTables::tableVersions()
{
    QFETCH(QByteArray, table);
    QFETCH(uint, nombre);
    QFETCH(QStringList, attendu);
    QStringList lues;
    for (const auto& e :
         zerna::litTableVersions(octets(table), static_cast<std::size_t>(table.size()), nombre))
        lues << QString::number(e.type) + QLatin1Char(':') + e.version;
    QCOMPARE(lues, attendu);
}

void TestZernaTables::tableRessources_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<uint>("nombre");
    QTest::addColumn<QStringList>("attendu"); // nom|alias|lad|pad|canal|type|connexion|protocole

    const QByteArray a = entreeRessource("LECT1", "LECT1", 1, 2, 3, 4, 0x1234, 0);
    const QByteArray b = entreeRessource("PCSC0", "Lecteur", 0, 255, 0, 7, 0xFFFF, 0x0102);
    QTest::newRow("deux entrées") << a + b << 2u
                                  << QStringList{"LECT1|LECT1|1|2|3|4|4660|0",
                                                 "PCSC0|Lecteur|0|255|0|7|65535|258"};
    QTest::newRow("nombre coupé à la table")
        << a + b << 40u << QStringList{"LECT1|LECT1|1|2|3|4|4660|0", "PCSC0|Lecteur|0|255|0|7|65535|258"};
    QTest::newRow("moins que la table") << a + b << 1u << QStringList{"LECT1|LECT1|1|2|3|4|4660|0"};
    // b.left(25) lacks the last byte of a 26-byte entry, though the count still announces two.
    QTest::newRow("entrée tronquée ignorée")
        << a + b.left(25) << 2u << QStringList{"LECT1|LECT1|1|2|3|4|4660|0"};
    QTest::newRow("nom et alias sans NUL : 9 octets")
        << entreeRessource("NEUFOCTET", "ALIASLONG", 5, 0, 1, 1, 0, 0) << 1u
        << QStringList{"NEUFOCTET|ALIASLONG|5|0|1|1|0|0"};
    QTest::newRow("nom vide") << entreeRessource("", "", 0, 0, 0, 0, 0, 0) << 1u
                              << QStringList{"||0|0|0|0|0|0"};
    // Byte 0xE9 must come out as é, one character per byte, and 200 as a positive number, not -56.
    QTest::newRow("octets au-delà de 127") << entreeRessource("LECT\xe9", "X", 200, 0, 0, 0, 0, 0) << 1u
                                           << QStringList{QStringLiteral("LECTé|X|200|0|0|0|0|0")};
}

void TestZernaTables::tableRessources()
{
    QFETCH(QByteArray, table);
    QFETCH(uint, nombre);
    QFETCH(QStringList, attendu);
    QStringList lues;
    const QList<Ressource*> ressources =
        zerna::litTableRessources(octets(table), static_cast<std::size_t>(table.size()), nombre);
    for (const Ressource* r : ressources) {
        lues << QStringList{r->nom(),
                            r->alias(),
                            QString::number(r->lad()),
                            QString::number(r->pad()),
                            QString::number(r->indexCanal()),
                            QString::number(r->typeCanal()),
                            QString::number(r->typeConnexion()),
                            QString::number(r->protocole())}
                    .join(QLatin1Char('|'));
        QCOMPARE(r->etatLecture(), 0);
        QCOMPARE(r->compteur(), short(0));
        QCOMPARE(r->etatPresence(), short(0));
        QCOMPARE(r->etatTension(), short(0));
    }
    // Freed before the final comparison, because a failing QCOMPARE returns from the function at
    // once; lues holds its own strings.
    qDeleteAll(ressources);
    QCOMPARE(lues, attendu);
}

// 0xE9 followed by 0x01 is not valid UTF-8, so the round trip needs each byte to map to its own
// character.
void TestZernaTables::texte8BitsAllerRetour()
{
    const QByteArray brut("A\xe9\x01Z", 4);
    const QString t = zerna::texte8Bits(reinterpret_cast<const uchar*>(brut.constData()), 4);
    QCOMPARE(t.size(), 4);
    QCOMPARE(zerna::octets8Bits(t), brut);
}

QTEST_GUILESS_MAIN(TestZernaTables)
#include "TestZernaTables.moc"
