// Le masquage de ce qui quitte le poste : chaque règle sur des lignes comme en écrivent les logiciels
// de la suite, ce qui doit rester tel quel (versions, dates, codes d'erreur, statuts hexadécimaux),
// le rapport masqué (noms partout, données seulement dans les extraits des journaux et des ini,
// identifiant de la machine gardé, journaux joints ou non) et l'aperçu surligné.
#include "masquage.h"
#include "postedetravail.h"

#include <QtTest>

namespace {

// Shared by the tests that need a mask. The second account begins with the first, so the expected
// values below also check that the longer name wins where both match. Changing a name here changes
// the expected text of the rows that contain it.
masquage::Masque masqueDuCabinet()
{
    masquage::Identite i;
    i.comptes = QStringList{QStringLiteral("jdupont"), QStringLiteral("jdupont.CABINET")};
    i.postes = QStringList{QStringLiteral("CABINET-MARTIN")};
    return masquage::Masque(i);
}

// Un rapport comme un diagnostic l'écrit, réduit à ce qui montre chaque règle : le compte jdupont
// (dossier de profil jdupont.CABINET), l'ordinateur CABINET-MARTIN, un journal et un ini.
QDomDocument rapportDuCabinet()
{
    // Without VESKOR_SOURCES in the environment, the path is resolved against the current
    // directory.
    QFile f(QDir(qEnvironmentVariable("VESKOR_SOURCES")).filePath(QStringLiteral("tests/donnees/envoi/rapport-cabinet.xml")));
    // Le fichier est en UTF-8 ; sa déclaration est celle de rapport.xml (ISO-8859-1), que le rendu suit.
    QDomDocument d;
    // Passing an already decoded string makes QDomDocument ignore the encoding declared in the
    // XML. Given the raw bytes, it would follow the ISO-8859-1 declaration and misread the UTF-8
    // accents. A failure only warns here, so the callers test isNull() before going further.
    if (!f.open(QIODevice::ReadOnly) || !d.setContent(QString::fromUtf8(f.readAll())))
        qWarning("rapport-cabinet.xml illisible");
    return d;
}

// Texts come back in document order, nested text included, and the list is empty when no element
// has that name. The expected lists below therefore depend on the order of elements in the
// fixture.
QStringList textes(const QDomDocument& d, const QString& element)
{
    QStringList r;
    const QDomNodeList l = d.elementsByTagName(element);
    for (int i = 0; i < l.size(); ++i)
        r << l.at(i).toElement().text();
    return r;
}

} // namespace

// Qt Test runs the private slots in declaration order. A slot ending in _data is not a test: it is
// called first to fill the table, and its partner then runs once per row.
class TestMasquage : public QObject {
    Q_OBJECT
private slots:
    void regles_data();
    void regles();
    void intactes_data();
    void intactes();
    void nomsSeulementHorsDesJournaux();
    void nomDUnSeulCaractere();
    void rapport();
    void rapportSansJournaux();
    void identiteDuPoste();
    void surligne();
};

// Each row holds exactly one item to mask, because regles() requires a total of 1. A line with two
// maskable items needs its own test. The kind is stored as an int, which QFETCH reads back without
// registering the enum as a metatype.
void TestMasquage::regles_data()
{
    QTest::addColumn<QString>("ligne");
    QTest::addColumn<QString>("attendu");
    QTest::addColumn<int>("genre");
    QTest::newRow("courriel") << "2024-01-31 14:25:02 INFO FSE envoyée à secretariat.martin@cabinet-martin.fr OK"
                              << "2024-01-31 14:25:02 INFO FSE envoyée à <courriel> OK"
                              << int(masquage::Courriel);
    // The match must take in the "+" and the capitals yet stop before the semicolon, which stays
    // in the output.
    QTest::newRow("courriel en capitales, avec +, suivi d'un ;")
        << "Destinataire : Jean.Dupont+FSE@Orange.FR;" << "Destinataire : <courriel>;" << int(masquage::Courriel);
    QTest::newRow("NIR espacé") << "Bénéficiaire NIR=1 84 12 75 123 456 78 lu sur la carte"
                                << "Bénéficiaire NIR=<nir> lu sur la carte" << int(masquage::Nir);
    // Fifteen digits in a row, 13 for the number and 2 for its key, with no spaces to guide the
    // match. The lone digit of "rang=1" must survive.
    QTest::newRow("NIR collé") << "nir:284127512345621;rang=1" << "nir:<nir>;rang=1" << int(masquage::Nir);
    // The department is 2A here, so a pattern made of digits alone would miss this number.
    QTest::newRow("NIR de Corse, clé séparée") << "Assuré 2 84 12 2A 123 456 78" << "Assuré <nir>"
                                               << int(masquage::Nir);
    QTest::newRow("RPPS (11 chiffres)") << "Carte CPS lue : RPPS 10001234567, situation 01"
                                        << "Carte CPS lue : RPPS <identifiant>, situation 01"
                                        << int(masquage::Identifiant);
    QTest::newRow("ADELI (9 chiffres)") << "N° ADELI=751234567" << "N° ADELI=<identifiant>"
                                        << int(masquage::Identifiant);
    QTest::newRow("IPv4 privée avec port") << "Connexion au serveur 192.168.1.20:443 refusée"
                                           << "Connexion au serveur <adresse-ip>:443 refusée"
                                           << int(masquage::AdresseIp);
    // Two addresses but a count of 1: the loopback address is neither replaced nor counted, and
    // the final full stop is not taken as part of it.
    QTest::newRow("IPv4 en fin de phrase, boucle locale gardée")
        << "mandataire 10.0.0.5, local 127.0.0.1." << "mandataire <adresse-ip>, local 127.0.0.1."
        << int(masquage::AdresseIp);
    // The zone suffix "%11" goes with the address; nothing of it may remain before " active".
    QTest::newRow("IPv6 de lien local avec sa zone") << "Interface fe80::1c2b:3aff:fe4e:66a1%11 active"
                                                     << "Interface <adresse-ip> active" << int(masquage::AdresseIp);
    QTest::newRow("IPv6 complète") << "pair 2001:0db8:85a3:0000:0000:8a2e:0370:7334 joint"
                                   << "pair <adresse-ip> joint" << int(masquage::AdresseIp);
    QTest::newRow("compte dans un chemin") << "Ouverture de C:\\Users\\jdupont\\AppData\\Local\\ombrelis\\trace.log"
                                           << "Ouverture de C:\\Users\\<utilisateur>\\AppData\\Local\\ombrelis\\trace.log"
                                           << int(masquage::Utilisateur);
    QTest::newRow("compte en capitales") << "Session de JDUPONT ouverte" << "Session de <utilisateur> ouverte"
                                         << int(masquage::Utilisateur);
    // Both known accounts match at this place. Replacing the short one first would give
    // "<utilisateur>.CABINET" and leave half of the folder name readable.
    QTest::newRow("dossier du profil plus long que le compte")
        << "C:/Users/jdupont.CABINET/Documents" << "C:/Users/<utilisateur>/Documents" << int(masquage::Utilisateur);
    QTest::newRow("ordinateur dans un chemin réseau") << "\\\\CABINET-MARTIN\\partage\\fse"
                                                      << "\\\\<poste>\\partage\\fse" << int(masquage::Poste);
    // Case is ignored, and only the computer name goes: the ".local" suffix stays.
    QTest::newRow("ordinateur en minuscules, nom DNS") << "hôte cabinet-martin.local joint"
                                                       << "hôte <poste>.local joint" << int(masquage::Poste);
}

// The total of 1 shows that no second rule fired on the same line, and the count by kind shows
// that the right one did. Comparing the text alone would miss a double count.
void TestMasquage::regles()
{
    QFETCH(QString, ligne);
    QFETCH(QString, attendu);
    QFETCH(int, genre);
    masquage::Bilan bilan;
    QCOMPARE(masqueDuCabinet().ligne(ligne, &bilan), attendu);
    QCOMPARE(bilan.total(), 1);
    QCOMPARE(bilan.nombres[static_cast<std::size_t>(genre)], 1);
}

// These are near misses of the rules above: lines whose digits, dots or colons resemble something
// to mask. A rule made broader should fail here first.
void TestMasquage::intactes_data()
{
    QTest::addColumn<QString>("ligne");
    // Four numbers separated by dots also form a valid IPv4 address, so the shape alone cannot
    // decide.
    QTest::newRow("version d'un fichier") << "Version=5.20.1.3";
    QTest::newRow("version après le nom d'une DLL") << "nkaw32.dll 1.40.9.0 chargée";
    QTest::newRow("FileVersion") << "FileVersion 4.1.0.2";
    QTest::newRow("version préfixée") << "Zerna v5.20.1.3 (G520)";
    QTest::newRow("version à trois nombres") << "MRQ 1.40.9";
    // The fraction 123456789 has nine digits, the length of the ADELI number masked in
    // regles_data().
    QTest::newRow("date et heure, nanosecondes") << "2024-01-31 14:25:02.123456789 début";
    QTest::newRow("date française") << "31/01/2024 14:25";
    QTest::newRow("horodatage de la trace") << "20240131_142502: >Produit::verifie";
    QTest::newRow("horodatage compact") << "20240131142502 lecture";
    QTest::newRow("code d'erreur hexadécimal") << "Erreur=0x8010002e";
    // After "0x", 801000690 is also a run of nine decimal digits, but it belongs to a hexadecimal
    // number.
    QTest::newRow("statut PC/SC") << "SCardEstablishContext : 0x80100069 (9 chiffres : 0x801000690)";
    QTest::newRow("code décimal négatif") << "code retour -2146435063";
    QTest::newRow("code nommé") << "ERR-1001 : lecteur absent";
    QTest::newRow("mot d'état de la carte") << "SW=9000 ATR 3B7F96000080318065B0855956FB120FFE829000";
    QTest::newRow("heure et adresse MAC") << "14:25:02 carte 00:1A:2B:3C:4D:5E";
    // "dead::beef" could be read as a shortened IPv6 address. It stays because it contains no
    // digit, like a qualified C++ name.
    QTest::newRow("noms qualifiés C++, hexadécimal sans chiffre") << "Produit::verifie dead::beef";
    QTest::newRow("boucle locale IPv4 et IPv6") << "écoute sur 127.0.0.1:1943 et [::1]:1943, 0.0.0.0";
    QTest::newRow("téléphone du support") << "0 810 000 000 ; 01 23 45 67 89";
    QTest::newRow("identifiant de la machine") << "7c4e9a10-3b2f-4d61-9e8a-5f0c2b7d1a93";
    // The account is masked as a whole word only, so a letter stuck to either side protects it.
    QTest::newRow("nom du compte dans un mot plus long") << "jdupontx et xjdupont";
    QTest::newRow("nombre décimal") << "débit 123456789.5 ko";
}

void TestMasquage::intactes()
{
    QFETCH(QString, ligne);
    masquage::Bilan bilan;
    QCOMPARE(masqueDuCabinet().ligne(ligne, &bilan), ligne);
    QCOMPARE(bilan.total(), 0);
}

// Hors des lignes des journaux et des ini, seuls les noms sont masqués : une version, une taille ou
// une adresse dans un commentaire du programme restent.
void TestMasquage::nomsSeulementHorsDesJournaux()
{
    const masquage::Masque m = masqueDuCabinet();
    QCOMPARE(m.noms(QStringLiteral("Serveur 192.168.1.20 de CABINET-MARTIN, taille 104857600, jdupont@x.fr")),
             QStringLiteral("Serveur 192.168.1.20 de <poste>, taille 104857600, <utilisateur>@x.fr"));
    // Dans une ligne de journal, l'adresse électronique part entière, compte compris.
    QCOMPARE(m.ligne(QStringLiteral("jdupont@cabinet.fr")), QStringLiteral("<courriel>"));
}

// The "a" of "Il y a un" must stay while the folder "A" between two backslashes goes, which also
// shows that case is ignored for such a short name.
void TestMasquage::nomDUnSeulCaractere()
{
    masquage::Identite i;
    i.comptes << QStringLiteral("a");
    const masquage::Masque m(i);
    // Seulement comme élément d'un chemin : "a" est aussi un mot.
    QCOMPARE(m.noms(QStringLiteral("Il y a un fichier dans C:\\Users\\A\\trace.log")),
             QStringLiteral("Il y a un fichier dans C:\\Users\\<utilisateur>\\trace.log"));
}

// Runs the whole report with the journals included (third argument true). The two searches on the
// rendered text come first because they also cover elements and attributes that the later
// comparisons don't list.
void TestMasquage::rapport()
{
    const QDomDocument d = rapportDuCabinet();
    QVERIFY(!d.isNull());
    masquage::Bilan bilan;
    const QDomDocument m = masquage::masqueRapport(d, masqueDuCabinet(), true, &bilan);
    const QString texte = m.toString();
    QVERIFY2(!texte.contains(QLatin1String("jdupont"), Qt::CaseInsensitive), qPrintable(texte));
    QVERIFY(!texte.contains(QLatin1String("CABINET-MARTIN"), Qt::CaseInsensitive));
    QCOMPARE(textes(m, QStringLiteral("synthese")),
             QStringList{QStringLiteral("Problème d'accès au fichier "
                                        "C:\\Users\\<utilisateur>\\AppData\\Local\\ombrelis\\veskor\\log\\rapport.xml.")});
    QCOMPARE(textes(m, QStringLiteral("cheminAcces")),
             QStringList{QStringLiteral("C:\\Users\\<utilisateur>\\ombrelis\\mrq\\nkaw32.dll")});
    // The first two entries are journal lines and the last two come from the ini. The version
    // keeps its four numbers even under the full set of rules.
    QCOMPARE(textes(m, QStringLiteral("donnees")),
             (QStringList{QStringLiteral("2024-01-31 14:25:02 Lecture carte vitale : NIR <nir>"),
                          QStringLiteral("2024-01-31 14:25:03 FSE envoyée à <courriel> par <identifiant>"),
                          QStringLiteral("Serveur=<adresse-ip>"), QStringLiteral("Version=5.20.1.3")}));
    // Hors des journaux et des ini : les noms seulement.
    QCOMPARE(textes(m, QStringLiteral("commentaire")).first(),
             QStringLiteral("Serveur 192.168.1.20 injoignable depuis <poste>"));
    QCOMPARE(textes(m, QStringLiteral("taille")), QStringList{QStringLiteral("104857600")});
    QCOMPARE(textes(m, QStringLiteral("guid")), QStringList{QStringLiteral("7c4e9a10-3b2f-4d61-9e8a-5f0c2b7d1a93")});
    // Counts cover the whole document, names outside the extracts included: the one computer name
    // is in the comment. The address in that same comment is left alone and not counted, so
    // AdresseIp is 1, from the "Serveur=" line.
    QCOMPARE(bilan.nombres[masquage::Utilisateur], 4);
    QCOMPARE(bilan.nombres[masquage::Poste], 1);
    QCOMPARE(bilan.nombres[masquage::Nir], 1);
    QCOMPARE(bilan.nombres[masquage::Courriel], 1);
    QCOMPARE(bilan.nombres[masquage::Identifiant], 1);
    QCOMPARE(bilan.nombres[masquage::AdresseIp], 1);
    // The summary follows a fixed order of kinds and agrees in number: "4 noms" but "1 nom".
    QCOMPARE(bilan.texte(), QStringLiteral("4 noms du compte, 1 nom de l'ordinateur, 1 adresse électronique, "
                                           "1 numéro de sécurité sociale, 1 identifiant professionnel, 1 adresse IP"));
    // L'original n'a pas changé.
    QVERIFY(d.toString().contains(QLatin1String("1 84 12 75 123 456 78")));
}

// With the third argument false, the two journal lines give way to a single notice, so the list
// drops from four entries to three. The ini lines are still masked as before.
void TestMasquage::rapportSansJournaux()
{
    const QDomDocument d = rapportDuCabinet();
    QVERIFY(!d.isNull());
    masquage::Bilan bilan;
    const QDomDocument m = masquage::masqueRapport(d, masqueDuCabinet(), false, &bilan);
    // Le fichier journal reste nommé, ses extraits remplacés par une ligne ; les ini restent.
    QCOMPARE(textes(m, QStringLiteral("donnees")),
             (QStringList{masquage::texteJournauxNonJoints(), QStringLiteral("Serveur=<adresse-ip>"),
                          QStringLiteral("Version=5.20.1.3")}));
    QVERIFY(!m.toString().contains(QLatin1String("secretariat")));
    // Text that was removed with the journal doesn't count as masked.
    QCOMPARE(bilan.nombres[masquage::Nir], 0);
    // The third "nom" of the fixture is the journal's path. It is still masked although its
    // extracts are gone; adding a "nom" before it would shift this index.
    QCOMPARE(textes(m, QStringLiteral("nom")).at(2),
             QStringLiteral("C:\\Users\\<utilisateur>\\AppData\\Local\\ombrelis\\mrq\\trace.log"));
}

// The variables must be set before duPoste() is called. The profile folder differs from USERNAME,
// so both are expected, the user name first, and only the last part of the profile path is kept.
void TestMasquage::identiteDuPoste()
{
    PosteDeTravail poste;
    poste.fixeVariable("USERNAME", QStringLiteral("jdupont"));
    poste.fixeVariable("COMPUTERNAME", QStringLiteral("CABINET-MARTIN"));
    poste.fixeVariable("USERPROFILE", QDir(poste.racine()).filePath(QStringLiteral("Users/jdupont.CABINET")));
    const masquage::Identite i = masquage::Identite::duPoste();
    QCOMPARE(i.comptes, (QStringList{QStringLiteral("jdupont"), QStringLiteral("jdupont.CABINET")}));
    QCOMPARE(i.postes, QStringList{QStringLiteral("CABINET-MARTIN")});
}

// The input is escaped HTML, so markers appear as "&lt;nir&gt;". The one in the title attribute
// must stay bare, since a span there would break the tag, and "&lt;autre&gt;" is not a known
// marker.
void TestMasquage::surligne()
{
    const QString html = QStringLiteral("<p title=\"&lt;poste&gt;\">C:\\Users\\&lt;utilisateur&gt;\\x "
                                        "&lt;nir&gt; &lt;autre&gt;</p>");
    const QString r = masquage::surligne(html);
    const QString debut = QStringLiteral("<span class=\"masque\" style=\"background-color:#ffe082;color:#000000\">");
    QCOMPARE(r, QStringLiteral("<p title=\"&lt;poste&gt;\">C:\\Users\\") + debut +
                    QStringLiteral("&lt;utilisateur&gt;</span>\\x ") + debut +
                    QStringLiteral("&lt;nir&gt;</span> &lt;autre&gt;</p>"));
}

// Runs with a QCoreApplication, so no display is needed; surligne() is checked as a string,
// without a window.
QTEST_GUILESS_MAIN(TestMasquage)
#include "TestMasquage.moc"
