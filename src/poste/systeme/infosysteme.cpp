/*
 * Gathers the identity of a Windows machine from the registry and the platform layer: processor,
 * version name, service pack, architecture, installer version and a lasting machine identifier.
 * retreive() runs the steps in order, or hands over to retreiveHote() when the registry is a store
 * and the major version is 0. The identifier is read back from the registry on later runs and
 * created when absent or unparseable, so its location has to be chosen the same way each time.
 * Results land in the members inherited from InfoSysteme, while the returned code reflects only
 * the reading of msiexec.exe.
 */
#include "infosysteme.h"

#include "chemins.h"
#include "plateforme.h"
#include "registre.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>

namespace {

const QString CLE_PROCESSEUR = QStringLiteral("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0");
const QString CLE_FABRICANT = QStringLiteral("SOFTWARE\\HALVORN");
const QString VALEUR_IDENTIFIANT = QStringLiteral("MachineID");
const QString CLE_UAC = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");

// Taille du champ szCSDVersion d'OSVERSIONINFOEXW, en caractères.
constexpr int LONGUEUR_CSD = 128;

void trace(const QString& texte)
{
    qDebug().noquote() << texte;
}

// Les écritures du programme dans HKEY_LOCAL_MACHINE sont-elles détournées vers le magasin
// virtuel de l'utilisateur (virtualisation de l'UAC) ?
bool ecrituresVirtualisees()
{
    if (!estVistaOuPlus() || estServeur())
        return false;
    const plateforme::VersionSysteme v = plateforme::versionSysteme();
    // Version 6.0 with product type 1 is a Vista workstation: it counts as virtualised without a
    // look at EnableLUA, whereas later workstations are judged by that value.
    if (!v.windowsCE && v.majeur == 6 && v.mineur == 0 && v.typeProduit == 1)
        return true;
    // An absent EnableLUA means no virtualisation, and so does any content other than the text
    // "1".
    if (!contientValeurRegistre(racineHKLM(), CLE_UAC, QStringLiteral("EnableLUA")))
        return false;
    trace(QStringLiteral("Seven Recuperation enable UAC"));
    if (litValeurRegistre(racineHKLM(), CLE_UAC, QStringLiteral("EnableLUA")) != QLatin1String("1"))
        return false;
    trace(QStringLiteral("UAC active"));
    return true;
}

// Turns the braced form given by QUuid::toString() into the bare one; text without braces comes
// out unchanged.
QString sansAccolades(QString texte)
{
    texte.remove(QLatin1Char('{'));
    texte.remove(QLatin1Char('}'));
    return texte;
}

} // namespace

QString InfoSystemeW::texteType(bool bits64)
{
    return bits64 ? QStringLiteral("Système d'exploitation 64 bits")
                  : QStringLiteral("Système d'exploitation 32 bits");
}

QString InfoSystemeW::nomVersion(const plateforme::VersionSysteme& v)
{
    // CE has its own numbering, so it is settled before the desktop table: CE 5.x must not be
    // taken for the Windows 2000 family.
    if (v.windowsCE) {
        if (v.majeur >= 6)
            return QStringLiteral("Windows CE 6.x");
        if (v.majeur == 5)
            return QStringLiteral("Windows CE 5.x");
        if (v.majeur == 4)
            return QStringLiteral("Windows CE .NET");
        return QStringLiteral("Windows CE");
    }
    // Product type 1 is a workstation; any other value picks the server name for the same numbers,
    // so 6.1 gives either Windows 7 or Windows Serveur 2008 R2.
    const bool posteDeTravail = v.typeProduit == 1;
    if (v.majeur == 5) {
        switch (v.mineur) {
        case 0:
            return QStringLiteral("Windows 2000");
        case 1:
            return QStringLiteral("Windows XP");
        case 2:
            return v.serveurR2 ? QStringLiteral("Windows Serveur 2003 R2")
                               : QStringLiteral("Windows Serveur 2003");
        default:
            return QString();
        }
    }
    if (v.majeur > 5) {
        switch (v.mineur) {
        case 0:
            return posteDeTravail ? QStringLiteral("Windows Vista") : QStringLiteral("Windows Serveur 2008");
        case 1:
            return posteDeTravail ? QStringLiteral("Windows 7") : QStringLiteral("Windows Serveur 2008 R2");
        case 2:
            return posteDeTravail ? QStringLiteral("Windows 8") : QStringLiteral("Windows Serveur 2012");
        case 3:
            return posteDeTravail ? QStringLiteral("Windows 8.1") : QStringLiteral("Windows Serveur 2012 R2");
        default:
            return QString();
        }
    }
    return QString();
}

QString InfoSystemeW::versionWindows() const
{
    return nomVersion(plateforme::versionSysteme());
}

bool InfoSystemeW::estSysteme64Bits()
{
    // The leading :: reaches the free function; without it the method would call itself endlessly.
    // Setting m_type here is a side effect that retreive() relies on, since it ignores the
    // returned value.
    const bool bits64 = ::estSysteme64Bits();
    m_type = texteType(bits64);
    return bits64;
}

int InfoSystemeW::retreive()
{
    trace(QStringLiteral(">InfoSystemeW::retreive"));
    if (plateforme::registreEstUnMagasin() && plateforme::versionSysteme().majeur == 0)
        return retreiveHote();
    m_processeur = litValeurRegistre(racineHKLM(), CLE_PROCESSEUR, QStringLiteral("ProcessorNameString"));
    m_nom = QStringLiteral("Microsoft Windows");
    m_version = versionWindows();

    QString csd = QString::fromStdString(plateforme::versionSysteme().servicePack);
    // The text is cut at its first null character before the length limit applies, so "Service
    // Pack 1" padded with nulls keeps just its 14 characters.
    const int nul = csd.indexOf(QChar(0));
    if (nul >= 0)
        csd.truncate(nul);
    csd.truncate(LONGUEUR_CSD);
    m_csd = csd;

    estSysteme64Bits();
    m_version = versionWindows();
    retreiveGUID();

    InfoFichier msiexec;
    m_codeRetour = msiexec.litVersion(QStringLiteral("msiexec.exe"), repertoireSystem32());
    // A non-zero code leaves the installer version empty and becomes the result of the whole call,
    // although the other members are already filled by then.
    m_windowsInstalleur = m_codeRetour == 0 ? msiexec.version() : QString();
    trace(QStringLiteral("<InfoSystemeW::retreive"));
    return m_codeRetour;
}

void InfoSystemeW::retreiveGUID()
{
    QString racine = racineHKLM();
    QString cle = CLE_FABRICANT;
    if (ecrituresVirtualisees()) {
        racine = racineHKU();
        // An empty key means "no virtual store found yet"; the test after the loop depends on it
        // to fall back to the machine key.
        cle.clear();
        const QStringList utilisateurs = sousClesRegistre(racineHKU(), QString());
        for (const QString& u : utilisateurs) {
            if (!u.contains(QLatin1String("_Classes")))
                continue;
            const QStringList sousCles = sousClesChemin(racineHKU() + QLatin1Char('\\') + u);
            const bool magasinVirtuel = std::any_of(sousCles.cbegin(), sousCles.cend(), [](const QString& s) {
                return s.contains(QLatin1String("VirtualStore"));
            });
            if (magasinVirtuel) {
                cle = u + QStringLiteral("\\VirtualStore\\MACHINE\\") + CLE_FABRICANT;
                break;
            }
        }
        if (cle.isEmpty()) {
            // Aucun magasin virtuel d'utilisateur : une valeur posée à la racine de HKEY_USERS ne
            // tiendrait pas ; la clé du fabricant reste le seul emplacement stable d'une fois sur l'autre.
            trace(QStringLiteral("VirtualStore absent de HKEY_USERS : HKEY_LOCAL_MACHINE"));
            racine = racineHKLM();
            cle = CLE_FABRICANT;
        }
    }
    trace(QStringLiteral(">InfoSystemeW::retreiveGUID loc=") + cle);

    // racine and cle are captured by reference, so their final values must be set before the call.
    // A failed write is only traced: m_guid still holds the new identifier for this run.
    const auto cree = [this, &racine, &cle]() {
        m_guid = QUuid::createUuid().toString();
        if (!ecritValeurRegistre(racine, cle, VALEUR_IDENTIFIANT, m_guid))
            trace(QStringLiteral("Ecriture de MachineID impossible"));
    };
    if (!contientValeurRegistre(racine, cle, VALEUR_IDENTIFIANT)) {
        trace(QStringLiteral("Creation"));
        cree();
        // The braces go only after cree() has written the value, so the registry keeps the braced
        // form.
        m_guid = sansAccolades(m_guid);
    } else {
        trace(QStringLiteral("Recuperation"));
        m_guid = litValeurRegistre(racine, cle, VALEUR_IDENTIFIANT);
        // QUuid yields a null identifier for text it cannot parse, which is how a damaged registry
        // value is detected and replaced.
        if (QUuid(m_guid).isNull()) {
            trace(QStringLiteral("uuid invalide"));
            cree();
        } else {
            m_guid = sansAccolades(m_guid);
        }
    }
    trace(QStringLiteral("<InfoSystemeW::retreiveGUID machineID=") + m_guid);
}
