#include "postedetravail.h"

#include "blocversion.h"
#include "processuspair.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

bool estXP(PosteDeTravail::Windows w)
{
    return w == PosteDeTravail::Windows::XP || w == PosteDeTravail::Windows::Serveur2003 ||
           w == PosteDeTravail::Windows::Inconnu;
}

bool lance(const QString& programme, const QStringList& arguments, const QString& repertoire = QString())
{
    QProcess p;
    if (!repertoire.isEmpty())
        p.setWorkingDirectory(repertoire);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programme, arguments);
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

// Une valeur entre apostrophes pour le shell.
QByteArray guillemetsShell(QByteArray valeur)
{
    return '\'' + valeur.replace('\'', "'\\''") + '\'';
}

// Attend que /proc montre le nouvel exécutable du processus (après l'exec).
void attendExec(qint64 pid, const QString& nom)
{
    const QString lien = QStringLiteral("/proc/%1/exe").arg(pid);
    for (int i = 0; i < 200 && QFileInfo(QFileInfo(lien).symLinkTarget()).fileName() != nom; ++i)
        QThread::msleep(10);
}

} // namespace

PosteDeTravail::PosteDeTravail(Windows windows, bool bits64)
    : m_temporaire(std::make_unique<QTemporaryDir>()), m_windows(windows), m_bits64(bits64)
{
    if (m_temporaire->isValid())
        m_chemin = m_temporaire->path();
    construit(QStringLiteral("utilisateur"));
}

PosteDeTravail::PosteDeTravail(const QString& racine, Windows windows, bool bits64,
                               const QString& utilisateur)
    : m_windows(windows), m_bits64(bits64)
{
    if (QDir().mkpath(racine))
        m_chemin = QFileInfo(racine).canonicalFilePath();
    construit(utilisateur);
}

void PosteDeTravail::construit(const QString& utilisateur)
{
    // Sans racine, rien n'est écrit (surtout pas dans le répertoire courant).
    if (!valide())
        return;
    QDir r(racine());
    const bool xp = estXP(m_windows);
    r.mkpath(QStringLiteral("Windows/System32"));
    if (m_bits64 && !xp)
        r.mkpath(QStringLiteral("Windows/SysWOW64"));
    const QString programmes =
        m_bits64 ? QStringLiteral("Program Files (x86)") : QStringLiteral("Program Files");
    r.mkpath(programmes);
    QString profil, tous;
    if (xp) {
        profil = QStringLiteral("Documents and Settings/") + utilisateur;
        tous = QStringLiteral("Documents and Settings/All Users");
        r.mkpath(profil + QStringLiteral("/Local Settings/Application Data"));
        r.mkpath(profil + QStringLiteral("/Local Settings/Temp"));
        r.mkpath(tous + QStringLiteral("/Application Data"));
    } else {
        profil = QStringLiteral("Users/") + utilisateur;
        tous = QStringLiteral("ProgramData");
        r.mkpath(profil + QStringLiteral("/AppData/Local/Temp"));
        r.mkpath(tous);
    }
    r.mkpath(QStringLiteral("maison/.config"));
    r.mkpath(QStringLiteral("run"));
    r.mkpath(QStringLiteral("sys/class/tty"));

    fixe("WINDIR", r.filePath(QStringLiteral("Windows")));
    fixe("ProgramFiles", r.filePath(programmes));
    fixe("ALLUSERSPROFILE", r.filePath(tous));
    fixe("USERPROFILE", r.filePath(profil));
    const QString temp = r.filePath(
        profil + (xp ? QStringLiteral("/Local Settings/Temp") : QStringLiteral("/AppData/Local/Temp")));
    fixe("TEMP", temp);
    fixe("TMP", temp);
    if (xp)
        enleve("LOCALAPPDATA");
    else
        fixe("LOCALAPPDATA", r.filePath(profil + QStringLiteral("/AppData/Local")));
    enleve("HOMEPATH");
    fixe("HOME", r.filePath(QStringLiteral("maison")));
    fixe("XDG_RUNTIME_DIR", r.filePath(QStringLiteral("run")));
    fixe("XDG_CONFIG_HOME", r.filePath(QStringLiteral("maison/.config")));
    fixe("VESKOR_REGISTRE", r.filePath(QStringLiteral("registre.reg")));
    fixe("VESKOR_SYSFS", r.filePath(QStringLiteral("sys")));
    // TEMP et le répertoire d'exécution sont à l'utilisateur seul, comme sur un vrai poste.
    for (const QString& prive : {temp, r.filePath(QStringLiteral("run"))})
        QFile::setPermissions(prive, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // PC/SC : le client de remplacement, avec un lecteur sans carte ; un test qui veut le vrai
    // pcscd fixe lui-même VESKOR_PCSC=libpcsclite.so.1.
    fixe("VESKOR_PCSC", simulateur(QStringLiteral("libpcsc-simule.so")));
    fixe("VESKOR_PCSC_SCENARIO", scenarioPCSC());
    ecritScenarioPCSC(scenarioPCSCParDefaut());

    QFile reg(registre());
    if (reg.open(QIODevice::WriteOnly)) {
        reg.write("Windows Registry Editor Version 5.00\r\n\r\n");
        reg.write(versionWindows(m_windows).toUtf8());
    }
}

PosteDeTravail::~PosteDeTravail()
{
    for (auto& p : m_processus) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    m_processus.clear();
    for (auto it = m_anciennes.constBegin(); it != m_anciennes.constEnd(); ++it) {
        if (it.value().isNull())
            qunsetenv(it.key().constData());
        else
            qputenv(it.key().constData(), it.value());
    }
}

void PosteDeTravail::retient(const char* variable)
{
    if (m_anciennes.contains(variable))
        return;
    m_variables << variable;
    m_anciennes.insert(variable, qEnvironmentVariableIsSet(variable) ? qgetenv(variable) : QByteArray());
}

void PosteDeTravail::fixe(const char* variable, const QString& valeur)
{
    retient(variable);
    m_valeurs.insert(variable, QFile::encodeName(valeur));
    qputenv(variable, QFile::encodeName(valeur));
}

void PosteDeTravail::enleve(const char* variable)
{
    retient(variable);
    m_valeurs.insert(variable, QByteArray());
    qunsetenv(variable);
}

void PosteDeTravail::fixeVariable(const char* variable, const QString& valeur)
{
    fixe(variable, valeur);
}

QDir PosteDeTravail::windowsDir() const
{
    return QDir(qEnvironmentVariable("WINDIR"));
}

QDir PosteDeTravail::systeme() const
{
    return QDir(windowsDir().filePath(m_bits64 && !estXP(m_windows) ? QStringLiteral("SysWOW64")
                                                                    : QStringLiteral("System32")));
}

QDir PosteDeTravail::programmes() const
{
    return QDir(qEnvironmentVariable("ProgramFiles"));
}

QDir PosteDeTravail::tousUtilisateurs() const
{
    return QDir(qEnvironmentVariable("ALLUSERSPROFILE"));
}

QDir PosteDeTravail::profil() const
{
    return QDir(qEnvironmentVariable("USERPROFILE"));
}

QDir PosteDeTravail::localAppData() const
{
    return QDir(profil().filePath(estXP(m_windows) ? QStringLiteral("Local Settings")
                                                   : QStringLiteral("AppData/Local")));
}

QDir PosteDeTravail::applicationData() const
{
    return estXP(m_windows) ? QDir(localAppData().filePath(QStringLiteral("Application Data")))
                            : localAppData();
}

QDir PosteDeTravail::temp() const
{
    return QDir(qEnvironmentVariable("TEMP"));
}

QString PosteDeTravail::registre() const
{
    return QDir(racine()).filePath(QStringLiteral("registre.reg"));
}

QString PosteDeTravail::sysfs() const
{
    return QDir(racine()).filePath(QStringLiteral("sys"));
}

QDir PosteDeTravail::ombrelisCommun() const
{
    return QDir(tousUtilisateurs().filePath(estXP(m_windows) ? QStringLiteral("Application Data/ombrelis")
                                                             : QStringLiteral("ombrelis")));
}

QDir PosteDeTravail::veskorCommun() const
{
    return QDir(ombrelisCommun().filePath(QStringLiteral("veskor")));
}

QDir PosteDeTravail::ombrelisLocal() const
{
    return QDir(applicationData().filePath(QStringLiteral("ombrelis")));
}

QDir PosteDeTravail::journauxVeskor() const
{
    return QDir(ombrelisLocal().filePath(QStringLiteral("veskor/log")));
}

void PosteDeTravail::creeRepertoiresVeskor()
{
    veskorCommun().mkpath(QStringLiteral("."));
    journauxVeskor().mkpath(QStringLiteral("."));
    QDir(ombrelisLocal().filePath(QStringLiteral("veskor/backup"))).mkpath(QStringLiteral("."));
}

QString PosteDeTravail::veskorIniParDefaut(const QString& urlMiseAJour, const QString& reglagesMaj)
{
    return QStringLiteral(
               "[MAJ]\r\nurl=%1\r\n%2\r\n[SAV]\r\ntelephone=0 810 000 000\r\n"
               "texte=Assistance du lundi au vendredi\r\nserveurEnvoi=https://sav.exemple.test/rapports\r\n"
               "courriel=support@exemple.test\r\n")
        .arg(urlMiseAJour, reglagesMaj.isEmpty() ? QString() : reglagesMaj + QStringLiteral("\r\n"));
}

bool PosteDeTravail::fabriqueHostile(const QString& chemin, const QString& genre, qint64 taille)
{
    const QByteArray c = QFile::encodeName(chemin);
    if (genre == QLatin1String("gros"))
        return truncate(c.constData(), static_cast<off_t>(taille)) == 0;
    if (genre == QLatin1String("tube"))
        return mkfifo(c.constData(), 0600) == 0;
    if (genre == QLatin1String("zero"))
        return symlink("/dev/zero", c.constData()) == 0;
    return false;
}

void PosteDeTravail::ecritVeskorIni(const QString& contenu)
{
    creeRepertoiresVeskor();
    ecrit(veskorCommun().filePath(QStringLiteral("veskor.ini")),
          (contenu.isNull() ? veskorIniParDefaut() : contenu).toUtf8());
}

void PosteDeTravail::installeFeuilleDeStyle()
{
    creeRepertoiresVeskor();
    copie(QDir(sources()).filePath(QStringLiteral("ressources/rapportTechnique.xsl")),
          veskorCommun().filePath(QStringLiteral("rapportTechnique.xsl")));
}

QString PosteDeTravail::ecrit(const QString& chemin, const QByteArray& contenu) const
{
    const QString absolu = QDir(racine()).absoluteFilePath(chemin);
    QDir().mkpath(QFileInfo(absolu).absolutePath());
    QFile f(absolu);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contenu) != contenu.size())
        qWarning("écriture impossible : %s", qPrintable(absolu));
    return absolu;
}

QString PosteDeTravail::creeRepertoire(const QString& chemin) const
{
    const QString absolu = QDir(racine()).absoluteFilePath(chemin);
    QDir().mkpath(absolu);
    return absolu;
}

QString PosteDeTravail::copie(const QString& source, const QString& destination) const
{
    const QString absolu = QDir(racine()).absoluteFilePath(destination);
    QDir().mkpath(QFileInfo(absolu).absolutePath());
    QFile::remove(absolu);
    if (!QFile::copy(source, absolu))
        qWarning("copie impossible : %s -> %s", qPrintable(source), qPrintable(absolu));
    QFile::setPermissions(absolu, QFile::permissions(absolu) | QFile::WriteOwner);
    return absolu;
}

void PosteDeTravail::ajouteRegistre(const QString& texte) const
{
    QFile reg(registre());
    if (reg.open(QIODevice::WriteOnly | QIODevice::Append)) {
        reg.write("\r\n");
        reg.write(texte.toUtf8());
        reg.write("\r\n");
    }
}

void PosteDeTravail::remplaceRegistre(const QString& texte) const
{
    QFile reg(registre());
    if (reg.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        reg.write("Windows Registry Editor Version 5.00\r\n\r\n");
        reg.write(texte.toUtf8());
    }
}

void PosteDeTravail::ajoutePortSerie(const QString& tty, const QString& produitUsb, bool uartPresent) const
{
    // Dispositifs sous /sys/devices, liés depuis /sys/class/tty comme le noyau le fait.
    QDir s(sysfs());
    QString appareil;
    QString sousSysteme;
    if (tty.startsWith(QLatin1String("ttyUSB"))) {
        appareil = QStringLiteral("devices/pci0000:00/usb1/1-1/1-1:1.0/") + tty;
        sousSysteme = QStringLiteral("bus/usb-serial");
    } else if (tty.startsWith(QLatin1String("ttyACM"))) {
        appareil = QStringLiteral("devices/pci0000:00/usb1/1-2/1-2:1.0");
        sousSysteme = QStringLiteral("bus/usb");
    } else {
        appareil = QStringLiteral("devices/platform/serial8250/") + tty;
        sousSysteme = QStringLiteral("bus/platform");
    }
    s.mkpath(appareil);
    s.mkpath(sousSysteme);
    s.mkpath(QStringLiteral("class/tty/") + tty);
    QFile::link(s.filePath(sousSysteme), s.filePath(appareil + QStringLiteral("/subsystem")));
    QFile::link(s.filePath(appareil),
                s.filePath(QStringLiteral("class/tty/") + tty + QStringLiteral("/device")));
    if (!produitUsb.isEmpty()) {
        // Le produit est porté par le périphérique USB, deux niveaux au-dessus du port.
        QString usb = appareil;
        if (tty.startsWith(QLatin1String("ttyUSB")))
            usb = usb.section(QLatin1Char('/'), 0, -3);
        else
            usb = usb.section(QLatin1Char('/'), 0, -2);
        ecrit(s.filePath(usb + QStringLiteral("/product")), produitUsb.toUtf8() + '\n');
    }
    if (tty.startsWith(QLatin1String("ttyS")))
        ecrit(s.filePath(QStringLiteral("class/tty/") + tty + QStringLiteral("/type")),
              uartPresent ? "4\n" : "0\n");
}

QString PosteDeTravail::scenarioPCSC() const
{
    return QDir(racine()).filePath(QStringLiteral("pcsc-simule.scenario"));
}

void PosteDeTravail::ecritScenarioPCSC(const QString& scenario) const
{
    ecrit(scenarioPCSC(), scenario.toUtf8());
}

QString PosteDeTravail::scenarioPCSCParDefaut()
{
    return QStringLiteral("lecteur = Lecteur de test 00 00\netat = 0x12\n");
}

QString PosteDeTravail::configureSoftHSM2()
{
    const QString jetons = creeRepertoire(QStringLiteral("softhsm/jetons"));
    const QString conf =
        ecrit(QStringLiteral("softhsm/softhsm2.conf"),
              QStringLiteral("directories.tokendir = %1\nobjectstore.backend = file\nlog.level = ERROR\n")
                  .arg(jetons)
                  .toUtf8());
    fixe("SOFTHSM2_CONF", conf);
    return conf;
}

bool PosteDeTravail::ecritEnvironnement(const QString& fichier) const
{
    QByteArray texte;
    for (const QByteArray& v : m_variables) {
        const QByteArray valeur = m_valeurs.value(v);
        if (valeur.isNull())
            texte += "unset " + v + '\n';
        else
            texte += "export " + v + '=' + guillemetsShell(valeur) + '\n';
    }
    QFile f(fichier);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(texte) == texte.size();
}

QString PosteDeTravail::construction()
{
    const QString c = qEnvironmentVariable("VESKOR_CONSTRUCTION");
    return c.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..") : c;
}

QString PosteDeTravail::sources()
{
    return qEnvironmentVariable("VESKOR_SOURCES");
}

QString PosteDeTravail::simulateur(const QString& nom)
{
    return QDir(construction()).filePath(QStringLiteral("simulateurs/") + nom);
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
            if (!lance(chaine + QStringLiteral("-windres"),
                       {QStringLiteral("--preprocessor=cat"), f.fileName(), QStringLiteral("-O"),
                        QStringLiteral("coff"), QStringLiteral("-o"), objet}))
                return false;
        }
        const QString temporaire =
            fichierCache + QStringLiteral(".tmp%1").arg(QCoreApplication::applicationPid());
        if (!lance(chaine + QStringLiteral("-ld"),
                   {QStringLiteral("--dll"), QStringLiteral("-e"), QStringLiteral("0"), QStringLiteral("-o"),
                    temporaire, objet}))
            return false;
        QFile::rename(temporaire, fichierCache);
    }
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile::remove(chemin);
    return QFile::copy(fichierCache, chemin);
}

bool PosteDeTravail::fabriqueELF(const QString& source, const QString& chemin, const QString& version)
{
    unsigned v[4] = {0, 0, 0, 0};
    const QStringList parties = version.split(QLatin1Char('.'));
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
    if (!lance(QStringLiteral("objcopy"),
               {QStringLiteral("--remove-section"), QStringLiteral(".vs_version_info"), source, sansSection}))
        return false;
    return lance(QStringLiteral("objcopy"),
                 {QStringLiteral("--add-section"), QStringLiteral(".vs_version_info=") + fichierBloc,
                  QStringLiteral("--set-section-flags"), QStringLiteral(".vs_version_info=noload,readonly"),
                  sansSection, chemin});
}

QString PosteDeTravail::copieSleep(const QString& nom)
{
    // Un répertoire par processus : plusieurs peuvent porter le même nom.
    const QString dossier = creeRepertoire(QStringLiteral("processus/%1").arg(m_copiesSleep++));
    const QString exe = QDir(dossier).filePath(nom);
    QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), exe);
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return exe;
}

QProcess* PosteDeTravail::lanceProcessus(const QString& nom, int secondes)
{
    auto p = std::make_unique<QProcess>();
    p->start(copieSleep(nom), {QString::number(secondes)});
    p->waitForStarted(5000);
    attendExec(p->processId(), nom);
    m_processus.push_back(std::move(p));
    return m_processus.back().get();
}

bool PosteDeTravail::lanceProcessusDetache(const QString& nom)
{
    ProcessusPair p;
    p.detache(listeArret());
    QString raison;
    if (!p.demarre(copieSleep(nom), {QStringLiteral("infinity")}, raison)) {
        qWarning("%s", qPrintable(raison));
        return false;
    }
    attendExec(p.pid(), nom);
    return true;
}

QString PosteDeTravail::listeArret() const
{
    return QDir(racine()).filePath(QStringLiteral("pids"));
}

bool PosteDeTravail::ecritScriptArret(const QString& fichier) const
{
    QFile f(fichier);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray texte =
        QByteArrayLiteral(
            "#!/usr/bin/env bash\n"
            "# Arrête les processus détachés du poste : chacun de la liste qui est toujours le même (pid et\n"
            "# instant de départ), par SIGTERM, puis par SIGKILL s'il tourne encore cinq secondes après.\n"
            "liste=") +
        guillemetsShell(QFile::encodeName(listeArret())) + QByteArrayLiteral(R"(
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
