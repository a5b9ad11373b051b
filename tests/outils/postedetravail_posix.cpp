// Le poste de travail sous Linux : un répertoire temporaire, un magasin .reg, des fichiers PE et ELF
// fabriqués par les outils de l'hôte, des processus qui sont des copies de sleep.
#include "blocversion.h"
#include "postedetravail_interne.h"
#include "processuspair.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

// Keeps the whole simulated machine in files below m_chemin, so Systeme is empty and fermeSysteme
// has nothing to undo. ouvreSysteme fills the store with the version text of the chosen Windows,
// and later registry text is appended to that same file. fabriquePE and fabriqueELF hand their
// work to host tools through lance, which turns a timeout or a nonzero exit code into false. The
// launchers run a renamed copy of sleep and wait in attendExec until /proc shows it; detached ones
// are ended by the script that ecritScriptArret writes.
struct PosteDeTravail::Systeme {};

void PosteDeTravail::SupprimeSysteme::operator()(Systeme* systeme) const
{
    delete systeme;
}

namespace {

// Gives the .reg text, without header, that identifies each Windows. Version numbers alone do not
// separate them: Seven and Serveur2008R2 are both 6.1 and differ by ProductName and
// InstallationType. Inconnu gives an empty text, so the store then holds only its header.
QString versionWindows(PosteDeTravail::Windows w)
{
    using W = PosteDeTravail::Windows;
    const char* cle = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n";
    switch (w) {
    case W::XP:
        return QString::fromLatin1(cle) +
               "\"CurrentVersion\"=\"5.1\"\n\"ProductName\"=\"Microsoft Windows XP\"\n"
               "\"CSDVersion\"=\"Service Pack 3\"\n";
    case W::Serveur2003:
        return QString::fromLatin1(cle) +
               "\"CurrentVersion\"=\"5.2\"\n\"ProductName\"=\"Microsoft Windows Server 2003 R2\"\n"
               "\"CSDVersion\"=\"Service Pack 2\"\n\"InstallationType\"=\"Server\"\n";
    case W::Vista:
        return QString::fromLatin1(cle) +
               "\"CurrentVersion\"=\"6.0\"\n\"ProductName\"=\"Windows Vista (TM) Business\"\n"
               "\"CSDVersion\"=\"Service Pack 2\"\n\"InstallationType\"=\"Client\"\n";
    case W::Seven:
        return QString::fromLatin1(cle) +
               "\"CurrentVersion\"=\"6.1\"\n\"ProductName\"=\"Windows 7 Professional\"\n"
               "\"CSDVersion\"=\"Service Pack 1\"\n\"InstallationType\"=\"Client\"\n";
    case W::Serveur2008R2:
        return QString::fromLatin1(cle) +
               "\"CurrentVersion\"=\"6.1\"\n\"ProductName\"=\"Windows Server 2008 R2 Standard\"\n"
               "\"CSDVersion\"=\"Service Pack 1\"\n\"InstallationType\"=\"Server\"\n";
    case W::Huit:
        return QString::fromLatin1(cle) + "\"CurrentVersion\"=\"6.2\"\n\"ProductName\"=\"Windows 8 "
                                          "Pro\"\n\"InstallationType\"=\"Client\"\n";
    case W::HuitUn:
        return QString::fromLatin1(cle) + "\"CurrentVersion\"=\"6.3\"\n\"ProductName\"=\"Windows 8.1 "
                                          "Pro\"\n\"InstallationType\"=\"Client\"\n";
    // Windows 10 keeps 6.3 in CurrentVersion, the same as 8.1; the real number is in the two dword
    // values, 0x0a being 10.
    case W::Dix:
        return QString::fromLatin1(cle) +
               "\"CurrentVersion\"=\"6.3\"\n\"CurrentMajorVersionNumber\"=dword:0000000a\n"
               "\"CurrentMinorVersionNumber\"=dword:00000000\n\"ProductName\"=\"Windows 10 Pro\"\n"
               "\"InstallationType\"=\"Client\"\n";
    case W::Inconnu:
        break;
    }
    return QString();
}

// Runs a tool to its end and is true only for a normal exit with code 0. Output and errors are
// merged so that the warning can show what the tool said.
bool lance(const QString& programme, const QStringList& arguments, const QString& repertoire = QString())
{
    QProcess p;
    if (!repertoire.isEmpty())
        p.setWorkingDirectory(repertoire);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programme, arguments);
    // This is false after 60 seconds and also when the program could not be started. A tool still
    // running is killed when p is destroyed.
    if (!p.waitForFinished(60000)) {
        qWarning("%s ne répond pas", qPrintable(programme));
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s a échoué : %s", qPrintable(programme), p.readAll().constData());
        return false;
    }
    return true;
}

// Attend que /proc montre le nouvel exécutable du processus (après l'exec).
void attendExec(qint64 pid, const QString& nom)
{
    const QString lien = QStringLiteral("/proc/%1/exe").arg(pid);
    // Until the exec, the link still shows the program that forked, so a test looking for nom
    // could miss it. At most 200 turns of 10 ms, about 2 seconds, then it returns without
    // reporting anything; a new QFileInfo on each turn avoids reading a cached target.
    for (int i = 0; i < 200 && QFileInfo(QFileInfo(lien).symLinkTarget()).fileName() != nom; ++i)
        QThread::msleep(10);
}

} // namespace

PosteDeTravail::PosteDeTravail(Windows windows, bool bits64)
    : m_temporaire(std::make_unique<QTemporaryDir>()), m_windows(windows), m_bits64(bits64)
{
    // Without a temporary directory m_chemin stays empty, which is what valide() reports.
    if (m_temporaire->isValid())
        m_chemin = m_temporaire->path();
    construit(QStringLiteral("utilisateur"));
}

bool PosteDeTravail::fabriqueHostile(const QString& chemin, const QString& genre, qint64 taille)
{
    const QByteArray c = QFile::encodeName(chemin);
    // truncate does not create the file, which must already exist. Growing it leaves a hole, so a
    // huge size takes almost no disk space.
    if (genre == QLatin1String("gros"))
        return truncate(c.constData(), static_cast<off_t>(taille)) == 0;
    // mkfifo and symlink fail when the path already exists, so the caller must give a free name.
    if (genre == QLatin1String("tube"))
        return mkfifo(c.constData(), 0600) == 0;
    if (genre == QLatin1String("zero"))
        return symlink("/dev/zero", c.constData()) == 0;
    return false;
}

bool PosteDeTravail::fabriquePE(const QString& chemin, const QString& version)
{
    // Un cache par chaîne d'outils et par version, pour ne lancer windres et ld qu'une fois par
    // construction ; un fichier fait par une autre chaîne (une autre architecture) n'y est pas repris.
    const QString chaine = QStringLiteral("i686-w64-mingw32");
    const QString cache = QDir(construction()).filePath(QStringLiteral("pe-cache"));
    QDir().mkpath(cache);
    const QString nomCache = version.isEmpty() ? QStringLiteral("%1-sans-version.dll").arg(chaine)
                                               : QStringLiteral("%1-version-%2.dll").arg(chaine, version);
    const QString fichierCache = QDir(cache).filePath(nomCache);
    if (!QFile::exists(fichierCache)) {
        QTemporaryDir travail;
        const QString objet = QDir(travail.path()).filePath(QStringLiteral("ressource.o"));
        // With no version the object is an empty .text section, just enough for ld to have an
        // input and produce a DLL without resources.
        if (version.isEmpty()) {
            QFile vide(QDir(travail.path()).filePath(QStringLiteral("vide.s")));
            vide.open(QIODevice::WriteOnly);
            vide.write(".text\n");
            vide.close();
            if (!lance(chaine + QStringLiteral("-as"), {vide.fileName(), QStringLiteral("-o"), objet}))
                return false;
        } else {
            QStringList parties = version.split(QLatin1Char('.'));
            while (parties.size() < 4)
                parties << QStringLiteral("0");
            const QString virgules = parties.mid(0, 4).join(QLatin1Char(','));
            // The name of the string block must match the Translation pair: 040C, then 04E4, which
            // is 1252 in hexadecimal. Readers build the block name from that pair to find the
            // strings.
            const QString rc =
                QStringLiteral("1 VERSIONINFO\nFILEVERSION %1\nPRODUCTVERSION %1\nFILEFLAGSMASK 0x3fL\n"
                               "FILEFLAGS 0x0L\nFILEOS 0x40004L\nFILETYPE 0x2L\nFILESUBTYPE 0x0L\nBEGIN\n"
                               "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"040C04E4\"\n    BEGIN\n"
                               "      VALUE \"CompanyName\", \"Halvorn\"\n"
                               "      VALUE \"FileVersion\", \"%2\"\n    END\n  END\n"
                               "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x040C, 1252\n"
                               "  END\nEND\n")
                    .arg(virgules, parties.mid(0, 4).join(QLatin1Char('.')));
            QFile f(QDir(travail.path()).filePath(QStringLiteral("version.rc")));
            f.open(QIODevice::WriteOnly);
            f.write(rc.toLatin1());
            f.close();
            // cat stands in for the C preprocessor: the script has no directive to expand, so no
            // compiler is needed.
            if (!lance(chaine + QStringLiteral("-windres"),
                       {QStringLiteral("--preprocessor=cat"), f.fileName(), QStringLiteral("-O"),
                        QStringLiteral("coff"), QStringLiteral("-o"), objet}))
                return false;
        }
        // The DLL is linked under a name holding the process id and renamed only once complete, so
        // a test running at the same time never copies a half-written cache file. QFile::rename
        // does not overwrite, so a cache file that another process put there first is kept.
        const QString temporaire =
            fichierCache + QStringLiteral(".tmp%1").arg(QCoreApplication::applicationPid());
        // Entry point 0 tells ld that the DLL has no start routine, as there is no code to call.
        if (!lance(chaine + QStringLiteral("-ld"),
                   {QStringLiteral("--dll"), QStringLiteral("-e"), QStringLiteral("0"), QStringLiteral("-o"),
                    temporaire, objet}))
            return false;
        QFile::rename(temporaire, fichierCache);
    }
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    // QFile::copy refuses an existing destination, so an earlier file has to go first.
    QFile::remove(chemin);
    return QFile::copy(fichierCache, chemin);
}

bool PosteDeTravail::fabriqueELF(const QString& source, const QString& chemin, const QString& version)
{
    unsigned v[4] = {0, 0, 0, 0};
    const QStringList parties = version.split(QLatin1Char('.'));
    // Missing or non-numeric parts count as 0 and parts after the fourth are ignored: "3.1" gives
    // 3, 1, 0, 0.
    for (int i = 0; i < 4 && i < parties.size(); ++i)
        v[i] = parties.at(i).toUInt();
    const auto bloc = outils::blocVersion(v[0], v[1], v[2], v[3]);
    QTemporaryDir travail;
    const QString fichierBloc = QDir(travail.path()).filePath(QStringLiteral("bloc.bin"));
    QFile f(fichierBloc);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(reinterpret_cast<const char*>(bloc.data()), static_cast<qint64>(bloc.size()));
    f.close();
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile::remove(chemin);
    const QString sansSection = QDir(travail.path()).filePath(QStringLiteral("sans.elf"));
    // Done in two passes through an intermediate file: the source may already carry the section,
    // and the result must hold only the new one. The source itself is not modified.
    if (!lance(QStringLiteral("objcopy"),
               {QStringLiteral("--remove-section"), QStringLiteral(".vs_version_info"), source, sansSection}))
        return false;
    return lance(QStringLiteral("objcopy"),
                 {QStringLiteral("--add-section"), QStringLiteral(".vs_version_info=") + fichierBloc,
                  QStringLiteral("--set-section-flags"), QStringLiteral(".vs_version_info=noload,readonly"),
                  sansSection, chemin});
}

QString PosteDeTravail::copieDormeur(const QString& nom)
{
    // Un répertoire par processus : plusieurs peuvent porter le même nom.
    const QString dossier = creeRepertoire(QStringLiteral("processus/%1").arg(m_copiesSleep++));
    const QString exe = QDir(dossier).filePath(nom);
    // A real copy is needed, not a link: /proc/<pid>/exe shows the resolved file, so a link would
    // appear as sleep instead of nom.
    QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), exe);
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return exe;
}

// The poste keeps ownership of the returned process through m_processus; the caller must not
// delete it. If the start fails, the pointer is still returned and attendExec runs to its limit.
QProcess* PosteDeTravail::lanceProcessus(const QString& nom, int secondes)
{
    auto p = std::make_unique<QProcess>();
    p->start(copieDormeur(nom), {QString::number(secondes)});
    p->waitForStarted(ATTENTE_MS);
    attendExec(p->processId(), nom);
    m_processus.push_back(std::move(p));
    return m_processus.back().get();
}

bool PosteDeTravail::lanceProcessusDetache(const QString& nom)
{
    ProcessusPair p;
    // Must come before demarre: it names the list that the stop script will read to find this
    // process.
    p.detache(listeArret());
    QString raison;
    if (!p.demarre(copieDormeur(nom), {QStringLiteral("infinity")}, raison)) {
        qWarning("%s", qPrintable(raison));
        return false;
    }
    attendExec(p.pid(), nom);
    return true;
}

bool PosteDeTravail::ecritScriptArret(const QString& fichier) const
{
    QFile f(fichier);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Each list line holds a pid and a start time, compared with /proc so that a pid reused by
    // another process is not signalled. The program name in stat may contain spaces or
    // parentheses, so all up to the last ") " is cut; champs[0] is then field 3, the state, and
    // champs[19] is field 22, the start time. signale with an empty argument only tests, and 50
    // turns of 0.1 s make the five seconds.
    const QByteArray texte =
        QByteArrayLiteral(
            "#!/usr/bin/env bash\n"
            "# Arrête les processus détachés du poste : chacun de la liste qui est toujours le même (pid et\n"
            "# instant de départ), par SIGTERM, puis par SIGKILL s'il tourne encore cinq secondes après.\n"
            "liste=") +
        postedetravail::guillemetsShell(QFile::encodeName(listeArret())) + QByteArrayLiteral(R"(
[ -f "$liste" ] || exit 0
vivant() { # vivant <pid> <instant de départ>
  local stat champs
  stat=$(cat "/proc/$1/stat" 2> /dev/null) || return 1
  read -r -a champs <<< "${stat##*) }"
  [ "${champs[0]}" != Z ] && [ "${champs[19]}" = "$2" ]
}
signale() { # signale <signal> : rend 1 quand aucun ne tournait
  local pid depart un=1
  while read -r pid depart; do
    if vivant "$pid" "$depart"; then
      un=0
      [ -z "$1" ] || kill "-$1" "$pid" 2> /dev/null || true
    fi
  done < "$liste"
  return "$un"
}
signale TERM || exit 0
for _ in $(seq 50); do
  signale "" || exit 0
  sleep 0.1
done
signale KILL || true
)");
    return f.write(texte) == texte.size() &&
           f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

void PosteDeTravail::ecritScenarioPCSC(const QString& scenario) const
{
    ecrit(scenarioPCSC(), scenario.toUtf8());
}

bool PosteDeTravail::posteReel()
{
    return false;
}

QString PosteDeTravail::texteConsole(const QByteArray& octets)
{
    return QString::fromUtf8(octets);
}

bool PosteDeTravail::bibliothequeChargee(const QString& chemin)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QString canonique = QFileInfo(chemin).canonicalFilePath();
    // maps shows resolved paths, hence the canonical one. It is empty for a file that does not
    // exist, and contains() would accept an empty text, so that case is refused first.
    return !canonique.isEmpty() && QString::fromUtf8(maps.readAll()).contains(canonique);
}

QString PosteDeTravail::programmeConstruit(const QString& relatif)
{
    return QDir(construction()).filePath(relatif);
}

void PosteDeTravail::ouvreSysteme()
{
    // Le registre d'un poste neuf : la seule version de Windows.
    ecritRegistre(versionWindows(m_windows), true);
}

void PosteDeTravail::fermeSysteme()
{
    // Le répertoire temporaire part avec le poste ; un poste durable reste tel quel.
}

// Replacing writes the header again; appending relies on the header that ouvreSysteme wrote when
// the poste was opened.
void PosteDeTravail::ecritRegistre(const QString& texte, bool remplace) const
{
    QFile reg(registre());
    if (!reg.open(QIODevice::WriteOnly | (remplace ? QIODevice::Truncate : QIODevice::Append)))
        return;
    if (remplace) {
        reg.write("Windows Registry Editor Version 5.00\r\n\r\n");
        reg.write(texte.toUtf8());
    } else {
        // This line break keeps the new text off the last line of the store when the earlier text
        // did not end with one.
        reg.write("\r\n");
        reg.write(texte.toUtf8());
        reg.write("\r\n");
    }
}

void PosteDeTravail::ajoutePeripheriquePort(const QString&, const QString&) const
{
    // Les ports sont décrits dans le sysfs du poste (ajoutePortSerie).
}

void PosteDeTravail::retirePortsSerie() const
{
    QDir(sysfs()).removeRecursively();
    // The empty class/tty is put back so that a program listing the ports finds none instead of a
    // missing directory.
    QDir(sysfs()).mkpath(QStringLiteral("class/tty"));
}
