/*
 * Checks the installation records that rechercheInstallations builds from a simulated Windows
 * registry. The registry tests create a PosteDeTravail, give it registry text put together by cle
 * and produit, then run the search on the list of a Liste, which frees the records afterwards. The
 * text must be added before the search, which takes no workstation argument and reads the
 * simulated one in place. The cases cover the HALVORN keys, the versioned MRQ subkeys and the
 * MEROVA subkeys merged with the Windows Installer products. A last test copies a record without
 * using the registry.
 */
#include "installation.h"
#include "rechercheinstallations.h"
#include "postedetravail.h"

#include <QtTest>

namespace {

// Enregistrements rendus à la fin du test.
struct Liste {
    // Owning pointers, filled by the search. A Liste must not be copied: the implicit copy would
    // hold the same pointers and the records would be deleted twice.
    QList<Installation*> i;
    ~Liste() { qDeleteAll(i); }
    // Keeps the order of the records, so a test can either check that order or sort the names
    // first.
    QStringList noms() const
    {
        QStringList r;
        for (const Installation* x : i)
            r << x->nom();
        return r;
    }
    // Exact, case-sensitive comparison; the first match wins and nullptr means no match. The tests
    // use the result without checking it, so they compare the list of names beforehand.
    const Installation* cherche(const QString& nom) const
    {
        for (const Installation* x : i) {
            if (x->nom() == nom)
                return x;
        }
        return nullptr;
    }
};

// Une clé de HKEY_LOCAL_MACHINE et ses valeurs texte (nom=valeur).
QString cle(const QString& chemin, const QStringList& valeurs)
{
    QString t = QStringLiteral("[HKEY_LOCAL_MACHINE\\%1]\n").arg(chemin);
    for (const QString& v : valeurs) {
        // The first '=' separates name and text, so "Version=1" gives Version and 1, and the text
        // may itself contain '='. Each entry needs one.
        const int egal = v.indexOf(QLatin1Char('='));
        QString texte = v.mid(egal + 1);
        // The registry text format wants backslashes doubled: C:\Z is written C:\\Z. Double quotes
        // are not escaped, so the values given here must not contain them.
        texte.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        // Both arguments go in one arg call, which replaces the markers in a single pass; with
        // chained calls, a percent sign followed by a digit in the name would be taken for a
        // marker.
        t += QStringLiteral("\"%1\"=\"%2\"\n").arg(v.left(egal), texte);
    }
    return t;
}

// Writes a key that has both codes, built from the same eight characters: AAAAAAAA gives a
// ProductCode ending in 1 and an Upgradecode ending in 2, so a test sees at once if they are
// swapped. InstallDir is written even when empty; use cle for a key that must lack a value.
QString produit(const QString& chemin, const QString& code, const QString& version,
                const QString& repertoire = QString())
{
    return cle(chemin, {QStringLiteral("ProductCode={%1-0000-0000-0000-000000000001}").arg(code),
                        QStringLiteral("Upgradecode={%1-0000-0000-0000-000000000002}").arg(code),
                        QStringLiteral("Version=") + version, QStringLiteral("InstallDir=") + repertoire});
}

// Ends with a backslash so that the name of a product subkey can be appended directly.
const QString MSI = QStringLiteral("SOFTWARE\\Classes\\Installer\\Products\\");

} // namespace

class TestInstallations : public QObject {
    Q_OBJECT
private slots:
    void produitsDuFabricant();
    void sansUpgradecodeIgnore();
    void installationsVersionneesMRQ();
    void bibliothequeCryptographique();
    void produitsWindowsInstaller_data();
    void produitsWindowsInstaller();
    void sansSousCleMerovaPasDeProduitsInstaller();
    void copie();
};

// Three keys under HALVORN each give a record named after the subkey, with the case used in the
// registry.
void TestInstallations::produitsDuFabricant()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    poste.ajouteRegistre(produit(QStringLiteral("SOFTWARE\\HALVORN\\Zerna"), QStringLiteral("AAAAAAAA"),
                                 QStringLiteral("5.20.1"),
                                 QStringLiteral("C:\\Program Files\\Halvorn\\Zerna\\")) +
                         produit(QStringLiteral("SOFTWARE\\HALVORN\\ZERNA Pilotes"),
                                 QStringLiteral("BBBBBBBB"), QStringLiteral("1.2")) +
                         // Version et répertoire absents : lus vides.
                         cle(QStringLiteral("SOFTWARE\\HALVORN\\Korvel"),
                             {QStringLiteral("ProductCode={K}"), QStringLiteral("Upgradecode={U}")}));
    Liste l;
    QCOMPARE(rechercheInstallations(l.i), 0);
    QStringList noms = l.noms();
    // Sorting frees the test from the order of the search. The comparison goes by character code,
    // so "ZERNA Pilotes" comes before "Zerna", capital E being lower than small e.
    noms.sort();
    QCOMPARE(noms, (QStringList{"Korvel", "ZERNA Pilotes", "Zerna"}));
    const Installation* zerna = l.cherche(QStringLiteral("Zerna"));
    QCOMPARE(zerna->version(), QStringLiteral("5.20.1"));
    QCOMPARE(zerna->productCode(), QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}"));
    // packageCode() returns the text of Upgradecode; the two names stand for the same value.
    QCOMPARE(zerna->packageCode(), QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000002}"));
    QCOMPARE(zerna->dir(), QStringLiteral("C:\\Program Files\\Halvorn\\Zerna\\"));
    const Installation* korvel = l.cherche(QStringLiteral("Korvel"));
    QVERIFY(korvel->version().isEmpty());
    QVERIFY(korvel->dir().isEmpty());
    QCOMPARE(korvel->productCode(), QStringLiteral("{K}"));
}

// Both codes are required for a HALVORN key to count: Zerna lacks Upgradecode and Korvel lacks
// ProductCode, so neither gives a record. The MEROVA key has the same gap, but the Windows
// Installer product next to it is still examined.
void TestInstallations::sansUpgradecodeIgnore()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    poste.ajouteRegistre(
        cle(QStringLiteral("SOFTWARE\\HALVORN\\Zerna"),
            {QStringLiteral("ProductCode={P}"), QStringLiteral("Version=5.20")}) +
        cle(QStringLiteral("SOFTWARE\\HALVORN\\Korvel"), {QStringLiteral("Upgradecode={U}")}) +
        cle(QStringLiteral("SOFTWARE\\MEROVA\\Tessaro KPC"), {QStringLiteral("ProductCode={P}")}) +
        cle(MSI + QStringLiteral("ABC"), {QStringLiteral("ProductName=Composants Cryptographiques KPC v5.1"),
                                          QStringLiteral("ProductIcon=C:\\Windows\\Installer\\{C}\\i.exe")}));
    Liste l;
    QCOMPARE(rechercheInstallations(l.i), 0);
    // La clé de l'éditeur sans code de mise à niveau ne donne ni nom ni code : l'enregistrement de
    // Windows Installer est gardé avec ses seules valeurs.
    QCOMPARE(l.i.size(), 1);
    QVERIFY(l.i.at(0)->nom().isEmpty());
    QVERIFY(l.i.at(0)->packageCode().isEmpty());
    // The version does not come from a Version value, which neither key has, but from the text
    // after "KPC v" in ProductName.
    QCOMPARE(l.i.at(0)->version(), QStringLiteral("5.1"));
}

// The versioned subkeys become separate records named "MRQ" plus the subkey name. The subkey
// 1.40.8 has both codes and is nevertheless expected to be left out, unlike 1.40.9 and 1.40.10.
void TestInstallations::installationsVersionneesMRQ()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    poste.ajouteRegistre(produit(QStringLiteral("SOFTWARE\\HALVORN\\MRQ"), QStringLiteral("11111111"),
                                 QStringLiteral("1.40.11")) +
                         produit(QStringLiteral("SOFTWARE\\HALVORN\\MRQ\\1.40.9"), QStringLiteral("22222222"),
                                 QStringLiteral("1.40.9")) +
                         produit(QStringLiteral("SOFTWARE\\HALVORN\\MRQ\\1.40.10"),
                                 QStringLiteral("33333333"), QStringLiteral("1.40.10")) +
                         produit(QStringLiteral("SOFTWARE\\HALVORN\\MRQ\\1.40.8"), QStringLiteral("44444444"),
                                 QStringLiteral("1.40.8")));
    Liste l;
    QCOMPARE(rechercheInstallations(l.i), 0);
    // Not sorted on purpose: 1.40.9 must come before 1.40.10, whereas a sort by text would reverse
    // them.
    QCOMPARE(l.noms(), (QStringList{"MRQ", "MRQ 1.40.9", "MRQ 1.40.10"}));
    QCOMPARE(l.cherche(QStringLiteral("MRQ 1.40.9"))->productCode(),
             QStringLiteral("{22222222-0000-0000-0000-000000000001}"));
    QCOMPARE(l.cherche(QStringLiteral("MRQ 1.40.10"))->version(), QStringLiteral("1.40.10"));

    // Les installations versionnées ne dépendent pas de la clé MRQ elle-même ; le nom est exact.
    PosteDeTravail autre(PosteDeTravail::Windows::Seven);
    // The MRQ key has no codes here and so gives no record, while its subkey 1.40.10 still does.
    // MRQ2 checks that a key whose name merely begins with MRQ is not searched for versions.
    autre.ajouteRegistre(cle(QStringLiteral("SOFTWARE\\HALVORN\\MRQ"), {QStringLiteral("Version=1")}) +
                         produit(QStringLiteral("SOFTWARE\\HALVORN\\MRQ\\1.40.10"),
                                 QStringLiteral("33333333"), QStringLiteral("1.40.10")) +
                         produit(QStringLiteral("SOFTWARE\\HALVORN\\MRQ2\\1.40.9"),
                                 QStringLiteral("55555555"), QStringLiteral("1.40.9")));
    // A fresh list keeps the records of the first search out of this comparison.
    Liste l2;
    rechercheInstallations(l2.i);
    QCOMPARE(l2.noms(), QStringList{"MRQ 1.40.10"});
}

// One record must result from two places in the registry. Zzz comes after Tessaro KPC but lacks
// Upgradecode, so it does not replace it, whereas Ancien, which has both codes, gives way to the
// later key.
void TestInstallations::bibliothequeCryptographique()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    poste.ajouteRegistre(
        produit(QStringLiteral("SOFTWARE\\MEROVA\\Ancien"), QStringLiteral("99999999"), QStringLiteral("4.0"),
                QStringLiteral("C:\\Ancien")) +
        produit(QStringLiteral("SOFTWARE\\MEROVA\\Tessaro KPC"), QStringLiteral("CCCCCCCC"),
                QStringLiteral("5.0"), QStringLiteral("C:\\Program Files\\Tessaro KPC")) +
        cle(QStringLiteral("SOFTWARE\\MEROVA\\Zzz"), {QStringLiteral("ProductCode={Z}")}) +
        cle(MSI + QStringLiteral("7A1B2C3D4E5F"),
            {QStringLiteral("ProductName=Composants Cryptographiques KPC v5.1.4"),
             QStringLiteral(
                 "ProductIcon=C:\\Windows\\Installer\\{7A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\\kpc.ico")}));
    Liste l;
    QCOMPARE(rechercheInstallations(l.i), 0);
    QCOMPARE(l.i.size(), 1);
    const Installation* i = l.i.at(0);
    // La dernière sous-clé de l'éditeur qui a ses deux codes donne le nom, le code et le répertoire.
    QCOMPARE(i->nom(), QStringLiteral("Tessaro KPC"));
    // Version and product code come from Windows Installer, not from the MEROVA key: 5.1.4 follows
    // "KPC v" in ProductName where the key says 5.0, and the code is the part in braces of the
    // ProductIcon path. packageCode, below, still comes from the key.
    QCOMPARE(i->version(), QStringLiteral("5.1.4"));
    QCOMPARE(i->productCode(), QStringLiteral("{7A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));
    QCOMPARE(i->packageCode(), QStringLiteral("{CCCCCCCC-0000-0000-0000-000000000002}"));
    QCOMPARE(i->dir(), QStringLiteral("C:\\Program Files\\Tessaro KPC"));
}

// When retenu is false no record is expected, and the version and productCode columns are then not
// read.
void TestInstallations::produitsWindowsInstaller_data()
{
    QTest::addColumn<QStringList>("valeurs");
    QTest::addColumn<bool>("retenu");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("productCode");
    // The last occurrence counts in both values: "KPC v2 KPC v5.2" gives 5.2, and a path with {A}
    // then {B} gives {B}.
    QTest::newRow("dernier KPC v") << QStringList{"ProductName=Composants Cryptographiques KPC v2 KPC v5.2",
                                                  "ProductIcon=C:\\I\\{A}\\x\\{B}\\i.exe"}
                                   << true << "5.2"
                                   << "{B}";
    // The product name is enough to keep the record; without "KPC v" its version is merely empty.
    QTest::newRow("sans KPC v") << QStringList{"ProductName=Composants Cryptographiques",
                                               "ProductIcon=C:\\{A}\\i.exe"}
                                << true << ""
                                << "{A}";
    QTest::newRow("sans accolades") << QStringList{"ProductName=Composants Cryptographiques KPC v5",
                                                   "ProductIcon=C:\\i.exe"}
                                    << true << "5"
                                    << "";
    // A closing brace placed before the opening one does not form a code, so the result is empty,
    // as when there are no braces.
    QTest::newRow("accolades inversées")
        << QStringList{"ProductName=Composants Cryptographiques KPC v5", "ProductIcon=C:\\}A{\\i.exe"} << true
        << "5"
        << "";
    QTest::newRow("casse du nom") << QStringList{"ProductName=composants cryptographiques KPC v5",
                                                 "ProductIcon=C:\\{A}\\i.exe"}
                                  << false << ""
                                  << "";
    // ProductIcon must exist for the product to be kept, whereas an icon path without braces, as
    // above, is accepted.
    QTest::newRow("sans icône") << QStringList{"ProductName=Composants Cryptographiques KPC v5"} << false
                                << ""
                                << "";
    QTest::newRow("autre produit") << QStringList{"ProductName=Lecteur PDF", "ProductIcon=C:\\{A}\\i.exe"}
                                   << false << ""
                                   << "";
}

void TestInstallations::produitsWindowsInstaller()
{
    QFETCH(QStringList, valeurs);
    QFETCH(bool, retenu);
    QFETCH(QString, version);
    QFETCH(QString, productCode);
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    // The MEROVA subkey is present in each row, because without one the Windows Installer products
    // are not examined.
    poste.ajouteRegistre(produit(QStringLiteral("SOFTWARE\\MEROVA\\Tessaro KPC"), QStringLiteral("CCCCCCCC"),
                                 QStringLiteral("5.0")) +
                         cle(MSI + QStringLiteral("P1"), valeurs));
    Liste l;
    QCOMPARE(rechercheInstallations(l.i), 0);
    // In the rows that are not kept the list must be empty although the MEROVA key has both codes:
    // that key alone does not produce a record.
    QCOMPARE(l.i.size(), retenu ? 1 : 0);
    if (retenu) {
        QCOMPARE(l.i.at(0)->nom(), QStringLiteral("Tessaro KPC"));
        // The 5.0 of the MEROVA key must not serve as a fallback: the row without "KPC v" expects
        // an empty version.
        QCOMPARE(l.i.at(0)->version(), version);
        QCOMPARE(l.i.at(0)->productCode(), productCode);
    }
}

void TestInstallations::sansSousCleMerovaPasDeProduitsInstaller()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    // MEROVA exists and has a value but no subkey, so the product below, which would otherwise
    // qualify, must be ignored.
    poste.ajouteRegistre(
        cle(QStringLiteral("SOFTWARE\\MEROVA"), {QStringLiteral("Editeur=Merova")}) +
        cle(MSI + QStringLiteral("P1"), {QStringLiteral("ProductName=Composants Cryptographiques KPC v5.1"),
                                         QStringLiteral("ProductIcon=C:\\{A}\\i.exe")}));
    Liste l;
    QCOMPARE(rechercheInstallations(l.i), 0);
    QVERIFY(l.i.isEmpty());

    // Une sous-clé, même sans codes, suffit pour examiner les produits de Windows Installer.
    poste.ajouteRegistre(cle(QStringLiteral("SOFTWARE\\MEROVA\\Vide"), {}));
    // Same workstation, registry extended after a first search: the new search must read the
    // registry again and not reuse the earlier result.
    Liste l2;
    rechercheInstallations(l2.i);
    QCOMPARE(l2.i.size(), 1);
}

// The five texts are all different, so a field forgotten or exchanged by the copy constructor
// shows up in one of the comparisons.
void TestInstallations::copie()
{
    const Installation a(QStringLiteral("Zerna"), QStringLiteral("5.20"), QStringLiteral("{P}"),
                         QStringLiteral("{U}"), QStringLiteral("C:\\Z"));
    const Installation b(a);
    QCOMPARE(b.nom(), a.nom());
    QCOMPARE(b.version(), a.version());
    QCOMPARE(b.productCode(), a.productCode());
    QCOMPARE(b.packageCode(), a.packageCode());
    QCOMPARE(b.dir(), a.dir());
}

QTEST_GUILESS_MAIN(TestInstallations)
#include "TestInstallations.moc"
