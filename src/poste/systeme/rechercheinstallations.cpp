/*
 * Scans the machine-wide registry for installer records and appends a heap-allocated Installation
 * to the caller's list for each match. The first pass reads the manufacturer's keys, where a
 * single key supplies every field. The second pass joins two sources for the cryptographic
 * library, so the publisher's key has to be read before the Windows Installer products that reuse
 * its values. Nothing here frees the objects or empties the list, so a second call on the same
 * list adds the entries again.
 */
#include "rechercheinstallations.h"

#include "installation.h"

#include "registre.h"
#include "trace.h"

#include <QDebug>

namespace {

const QString CLE_FABRICANT = QStringLiteral("SOFTWARE\\HALVORN");
const QString CLE_EDITEUR_CRYPTO = QStringLiteral("SOFTWARE\\MEROVA");
const QString CLE_PRODUITS_MSI = QStringLiteral("SOFTWARE\\Classes\\Installer\\Products");
const QString PRODUCT_CODE = QStringLiteral("ProductCode");
const QString UPGRADE_CODE = QStringLiteral("Upgradecode");

// Both codes are required: a subkey with only one of them is left out rather than listed half
// filled.
bool estInstallation(const QString& cle)
{
    return contientValeurRegistre(racineHKLM(), cle, PRODUCT_CODE) &&
           contientValeurRegistre(racineHKLM(), cle, UPGRADE_CODE);
}

Installation* lit(const QString& nom, const QString& cle)
{
    return new Installation(nom, litValeurRegistre(racineHKLM(), cle, QStringLiteral("Version")),
                            litValeurRegistre(racineHKLM(), cle, PRODUCT_CODE),
                            litValeurRegistre(racineHKLM(), cle, UPGRADE_CODE),
                            litValeurRegistre(racineHKLM(), cle, QStringLiteral("InstallDir")));
}

} // namespace

int rechercheInstallations(QList<Installation*>& installations)
{
    const trace::Portee portee("rechercheInstallations");
    // Les produits du fabricant, et les deux installations versionnées de MRQ.
    const QStringList produits = sousClesRegistre(racineHKLM(), CLE_FABRICANT);
    for (const QString& s : produits) {
        const QString cle = CLE_FABRICANT + QLatin1Char('\\') + s;
        if (estInstallation(cle))
            installations.append(lit(s, cle));
        // Runs whether or not the MRQ key itself qualified just above, since the versioned subkeys
        // are separate records. They are listed as "MRQ 1.40.9" and "MRQ 1.40.10"; other versioned
        // subkeys are not looked up.
        if (s == QLatin1String("MRQ")) {
            for (const char* version : {"1.40.9", "1.40.10"}) {
                const QString cleVersion = cle + QLatin1Char('\\') + QLatin1String(version);
                if (estInstallation(cleVersion))
                    installations.append(lit(QStringLiteral("MRQ ") + QLatin1String(version), cleVersion));
            }
        }
    }

    // La bibliothèque cryptographique : la clé de l'éditeur donne le nom, le code de mise à niveau
    // et le répertoire ; l'enregistrement de Windows Installer donne la version et le code produit.
    QString nom, upgradeCode, repertoire;
    const QStringList cryptos = sousClesRegistre(racineHKLM(), CLE_EDITEUR_CRYPTO);
    for (const QString& s : cryptos) {
        const QString cle = CLE_EDITEUR_CRYPTO + QLatin1Char('\\') + s;
        if (estInstallation(cle)) {
            // If several subkeys qualify, the last one read supplies all three values together.
            upgradeCode = litValeurRegistre(racineHKLM(), cle, UPGRADE_CODE);
            repertoire = litValeurRegistre(racineHKLM(), cle, QStringLiteral("InstallDir"));
            nom = s;
        }
    }
    // Without any publisher subkey the Windows Installer products are not scanned at all; the
    // entries added by the first pass stay in the list.
    if (cryptos.isEmpty())
        return 0;

    const QStringList produitsMsi = sousClesRegistre(racineHKLM(), CLE_PRODUITS_MSI);
    for (const QString& p : produitsMsi) {
        const QString cle = CLE_PRODUITS_MSI + QLatin1Char('\\') + p;
        if (!contientValeurRegistre(racineHKLM(), cle, QStringLiteral("ProductName")) ||
            !contientValeurRegistre(racineHKLM(), cle, QStringLiteral("ProductIcon")))
            continue;
        const QString nomProduit = litValeurRegistre(racineHKLM(), cle, QStringLiteral("ProductName"));
        if (!nomProduit.contains(QLatin1String("Composants Cryptographiques")))
            continue;
        const QString icone = litValeurRegistre(racineHKLM(), cle, QStringLiteral("ProductIcon"));
        // The braces are kept as part of the code: in "C:\I\{AB}\x.ico" they sit at 5 and 8, so
        // mid(5, 4) yields "{AB}".
        const int ouvrante = icone.lastIndexOf(QLatin1Char('{'));
        const int fermante = icone.lastIndexOf(QLatin1Char('}'));
        // Le code produit est entre accolades dans le chemin de l'icône ; sans elles, il n'y en a pas.
        const QString productCode =
            ouvrante >= 0 && fermante > ouvrante ? icone.mid(ouvrante, fermante - ouvrante + 1) : QString();
        // The marker is five characters long, hence the + 5: "Composants Cryptographiques KPC
        // v2.1" has it at 28, and mid(33) gives "2.1". Without the marker the version stays empty
        // but the product is still listed.
        const int kpc = nomProduit.lastIndexOf(QLatin1String("KPC v"));
        const QString version = kpc >= 0 ? nomProduit.mid(kpc + 5) : QString();
        installations.append(new Installation(nom, version, productCode, upgradeCode, repertoire));
    }
    return 0;
}
