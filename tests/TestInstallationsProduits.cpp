/*
 * Checks how DiagnosticBuilder::rechercheInstalleurs hands the installation records found in the
 * registry to the products of the diagnostic. The test writes a simulated registry, fills the two
 * product lists, runs the search once, then reads the installations and versions of the products.
 * The lists must be filled beforehand, since records are attached to the products already there.
 * They follow different rules, name inclusion for produits() and equality for produitsMRQ().
 */
#include "diagnosticbuilder.h"
#include "installation.h"
#include "postedetravail.h"
#include "produit.h"

#include <QtTest>

namespace {

// Both codes are derived from the version, so 5.20 gives {P-5.20} and {U-5.20}. They are written
// together because a key without the pair would not count as an installation. The path goes
// between quotes of a section header and must not end with a backslash.
QString produit(const QString& chemin, const QString& version)
{
    return QStringLiteral("[HKEY_LOCAL_MACHINE\\%1]\n\"ProductCode\"=\"{P-%2}\"\n\"Upgradecode\"=\"{U-%2}\"\n"
                          "\"Version\"=\"%2\"\n")
        .arg(chemin, version);
}

QStringList noms(const Produit* p)
{
    QStringList r;
    for (const Installation* i : p->installations())
        r << i->nom();
    // Sorted so that the order of attachment does not matter; capitals come first, hence "Zerna"
    // before "zerna pilotes".
    r.sort();
    return r;
}

} // namespace

// Distribution des enregistrements de Windows Installer aux produits du diagnostic.
class TestInstallationsProduits : public QObject {
    Q_OBJECT
private slots:
    void distribution();
};

void TestInstallationsProduits::distribution()
{
    PosteDeTravail poste(PosteDeTravail::Windows::Seven);
    // The second key is in lower case to test matching without regard to case, and the versioned
    // MRQ keys contain the name of their parent to test equality.
    poste.ajouteRegistre(
        produit(QStringLiteral("SOFTWARE\\HALVORN\\Zerna"), QStringLiteral("5.20")) +
        produit(QStringLiteral("SOFTWARE\\HALVORN\\zerna pilotes"), QStringLiteral("1.1")) +
        produit(QStringLiteral("SOFTWARE\\HALVORN\\Korvel"), QStringLiteral("3.4")) +
        produit(QStringLiteral("SOFTWARE\\HALVORN\\MRQ"), QStringLiteral("1.40.11")) +
        produit(QStringLiteral("SOFTWARE\\HALVORN\\MRQ\\1.40.9"), QStringLiteral("1.40.9")) +
        produit(QStringLiteral("SOFTWARE\\HALVORN\\MRQ\\1.40.10"), QStringLiteral("1.40.10")) +
        produit(QStringLiteral("SOFTWARE\\MEROVA\\Tessaro KPC"), QStringLiteral("5.0")) +
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Installer\\Products\\ABC]\n"
                       "\"ProductName\"=\"Composants Cryptographiques KPC v5.1.4\"\n"
                       "\"ProductIcon\"=\"C:\\\\Windows\\\\Installer\\\\{7A1B2C3D-4E5F-6071-8293-"
                       "A4B5C6D7E8F9}\\\\kpc.ico\"\n"));

    DiagnosticBuilder builder;
    auto* zerna =
        new Produit(QStringLiteral("Zerna"), QStringLiteral("Gestionnaire d'accès aux lecteurs (Zerna)"));
    auto* korvel = new Produit(QStringLiteral("Korvel"), QStringLiteral("Serveur d'accès à Orbis (Korvel)"));
    auto* tessaro = new Produit(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"));
    builder.produits() << zerna << korvel << tessaro;
    auto* mrq = new Produit(QStringLiteral("MRQ"), QStringLiteral("Fournitures Halvorn (MRQ)"));
    auto* mrq9 = new Produit(QStringLiteral("MRQ 1.40.9"), QStringLiteral("Fournitures Halvorn (MRQ)"));
    auto* mrq10 = new Produit(QStringLiteral("MRQ 1.40.10"), QStringLiteral("Fournitures Halvorn (MRQ)"));
    builder.produitsMRQ() << mrq << mrq9 << mrq10;

    builder.rechercheInstalleurs();

    // Par inclusion du nom, sans tenir compte de la casse : deux enregistrements pour Zerna.
    QCOMPARE(noms(zerna), (QStringList{"Zerna", "zerna pilotes"}));
    QCOMPARE(noms(korvel), QStringList{"Korvel"});
    // La bibliothèque cryptographique reçoit sa version de l'enregistrement de Windows Installer.
    QCOMPARE(noms(tessaro), QStringList{"Tessaro KPC"});
    // 5.1.4 is read from ProductName and must win over the 5.0 of the MEROVA key.
    QCOMPARE(tessaro->version(), QStringLiteral("5.1.4"));
    QCOMPARE(tessaro->installations().at(0)->productCode(),
             QStringLiteral("{7A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));
    // Zerna received records with versions 5.20 and 1.1, yet the product's own version stays
    // empty: attaching a record does not set it here, unlike for Tessaro KPC.
    QVERIFY(zerna->version().isEmpty());
    // Les produits MRQ par égalité : "MRQ" ne va pas à "MRQ 1.40.9".
    QCOMPARE(noms(mrq), QStringList{"MRQ"});
    QCOMPARE(noms(mrq9), QStringList{"MRQ 1.40.9"});
    QCOMPARE(noms(mrq10), QStringList{"MRQ 1.40.10"});
    // The version proves that the record attached is the one from subkey 1.40.9, not a sibling
    // under a matching name.
    QCOMPARE(mrq9->installations().at(0)->version(), QStringLiteral("1.40.9"));
}

QTEST_GUILESS_MAIN(TestInstallationsProduits)
#include "TestInstallationsProduits.moc"
