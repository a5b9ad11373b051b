/*
 * Describes a Linux host from /proc/cpuinfo, os-release and the kernel data, then copies the
 * result into InfoSystemeW. litSysteme() reads the sources and passes their raw bytes to small
 * parsing functions that touch no file, so each can be exercised on plain text. A source that
 * cannot be read counts as empty and leads to an empty processor name or to the "Linux" defaults,
 * never to an error code. Only the installer lookup in retreiveHote() decides the returned code.
 */
#include "infosysteme_hote.h"
#include "infosysteme.h"

#include "chemins.h"
#include "plateforme.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <vector>

namespace systemehote {

namespace {

// Les fichiers lus sont petits ; une limite évite de tout lire d'un fichier anormal.
constexpr qint64 TAILLE_MAX = 4 * 1024 * 1024;

// An empty array stands for an unreadable file as well as an empty one; callers make no difference
// between the two.
QByteArray litFichier(const QString& chemin)
{
    // Les fichiers de /proc annoncent une taille nulle : lecture jusqu'à la fin, dans la limite.
    std::vector<std::uint8_t> octets;
    std::string erreur;
    if (plateforme::litFichierOrdinaire(QFile::encodeName(chemin).toStdString(), TAILLE_MAX, octets,
                                        erreur) != plateforme::LectureFichier::Lu)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(octets.data()), static_cast<int>(octets.size()));
}

} // namespace

QString processeurCpuinfo(const QByteArray& cpuinfo)
{
    // Dans l'ordre de préférence : x86, puis les noms donnés par d'autres architectures.
    static const char* const CLES[] = {"model name", "Processor", "cpu model", "cpu"};
    // cpuinfo repeats its block for each logical processor, so only the first value of a key is
    // kept.
    QMap<QString, QString> premieres;
    for (const QByteArray& ligne : cpuinfo.split('\n')) {
        const int deuxPoints = ligne.indexOf(':');
        if (deuxPoints <= 0)
            continue;
        // Trimming removes the tab that pads the keys: "model name\t: ABC" gives the key "model
        // name" and the value "ABC". Later colons stay in the value, as the cut is at the first
        // one.
        const QString cle = QString::fromUtf8(ligne.left(deuxPoints)).trimmed();
        const QString valeur = QString::fromUtf8(ligne.mid(deuxPoints + 1)).trimmed();
        if (!premieres.contains(cle))
            premieres.insert(cle, valeur);
    }
    // The order of CLES decides, not the order of the file. A key whose first value is empty is
    // passed over in favour of the next key.
    for (const char* cle : CLES) {
        const QString v = premieres.value(QString::fromLatin1(cle));
        if (!v.isEmpty())
            return v;
    }
    return QString();
}

QMap<QString, QString> champsOsRelease(const QByteArray& contenu)
{
    QMap<QString, QString> champs;
    for (const QByteArray& brute : contenu.split('\n')) {
        const QString ligne = QString::fromUtf8(brute).trimmed();
        if (ligne.isEmpty() || ligne.startsWith(QLatin1Char('#')))
            continue;
        const int egal = ligne.indexOf(QLatin1Char('='));
        if (egal <= 0)
            continue;
        const QString cle = ligne.left(egal);
        const QString texte = ligne.mid(egal + 1);
        QString valeur;
        // A quoted value ends at the matching quote and what follows is dropped: VERSION="12 (x)"
        // gives 12 (x). Without a closing quote, the rest of the line is taken.
        if (!texte.isEmpty() && (texte.at(0) == QLatin1Char('"') || texte.at(0) == QLatin1Char('\''))) {
            const QChar guillemet = texte.at(0);
            for (int i = 1; i < texte.size(); ++i) {
                const QChar c = texte.at(i);
                if (c == guillemet)
                    break;
                // Entre guillemets doubles, la barre oblique inverse protège $ " \ et `.
                if (guillemet == QLatin1Char('"') && c == QLatin1Char('\\') && i + 1 < texte.size() &&
                    QStringLiteral("$\"\\`").contains(texte.at(i + 1))) {
                    // The index moves past the backslash, so an escaped quote is added to the
                    // value and cannot end it. Before any other character, and inside single
                    // quotes, the backslash is kept.
                    valeur += texte.at(++i);
                    continue;
                }
                valeur += c;
            }
        } else {
            valeur = texte;
        }
        // insert() replaces an earlier value, so the last line wins for a repeated key, unlike in
        // processeurCpuinfo().
        champs.insert(cle, valeur);
    }
    return champs;
}

QString nomSysteme(const QMap<QString, QString>& champs)
{
    const QString nom = champs.value(QStringLiteral("NAME"));
    return nom.isEmpty() ? QStringLiteral("Linux") : nom;
}

QString versionSysteme(const QMap<QString, QString>& champs)
{
    const QString version = champs.value(QStringLiteral("VERSION"));
    if (!version.isEmpty())
        return version;
    // Some distributions publish no VERSION, for example rolling ones; the full display name then
    // serves as version.
    const QString joli = champs.value(QStringLiteral("PRETTY_NAME"));
    return joli.isEmpty() ? QStringLiteral("Linux") : joli;
}

bool machine64Bits(const QString& machine)
{
    // "x86_64", "aarch64" and "ppc64le" contain 64, while "i686" does not; s390x is a 64-bit
    // machine whose name lacks the digits, hence its own test.
    return machine.contains(QLatin1String("64")) || machine == QLatin1String("s390x");
}

Systeme litSysteme()
{
    Systeme s;
    s.processeur = processeurCpuinfo(litFichier(QStringLiteral("/proc/cpuinfo")));
    QByteArray osRelease = litFichier(QStringLiteral("/etc/os-release"));
    // /etc/os-release has priority; the copy under /usr/lib is read only when the first gives no
    // bytes.
    if (osRelease.isEmpty())
        osRelease = litFichier(QStringLiteral("/usr/lib/os-release"));
    const QMap<QString, QString> champs = champsOsRelease(osRelease);
    s.nom = nomSysteme(champs);
    s.version = versionSysteme(champs);
    const plateforme::NoyauHote noyau = plateforme::noyauHote();
    s.noyau = QString::fromStdString(noyau.version);
    s.bits64 = machine64Bits(QString::fromStdString(noyau.machine));
    return s;
}

} // namespace systemehote

int InfoSystemeW::retreiveHote()
{
    qDebug() << ">>InfoSystemeW::retreiveHote<<";
    const systemehote::Systeme s = systemehote::litSysteme();
    m_processeur = s.processeur;
    m_nom = s.nom;
    m_version = s.version;
    // Without a service pack on this kind of host, the csd field carries the kernel version.
    m_csd = s.noyau;
    m_type = texteType(s.bits64);
    retreiveGUID();

    // Le programme d'installation est celui que la couche système lancerait.
    const std::string installeur = plateforme::programmeInstalleur();
    InfoFichier msiexec;
    // With no installer program, litVersion() is not called and code 7 is returned; either failure
    // leaves the installer version empty.
    m_codeRetour = installeur.empty() ? 7 : msiexec.litVersion(QFile::decodeName(installeur.c_str()), QDir());
    m_windowsInstalleur = m_codeRetour == 0 ? msiexec.version() : QString();
    qDebug() << "<InfoSystemeW::retreive";
    return m_codeRetour;
}
