/*
 * Builds a fake workstation under one root directory, with a Windows tree for XP or later, a Linux
 * home and sysfs, and points the environment variables of the current process at it. Construction
 * records the former value of each variable it touches, and destruction puts those values back, so
 * an instance must outlive the code that relies on it. Windows path accessors read the variables
 * back, while the registry, sysfs and scenario paths derive from the root. The remaining methods
 * fill the tree with settings, serial ports and smart card configuration, or export the
 * environment as shell lines.
 */
#include "postedetravail.h"

#include "postedetravail_interne.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

PosteDeTravail::PosteDeTravail(const QString& racine, Windows windows, bool bits64,
                               const QString& utilisateur)
    : m_windows(windows), m_bits64(bits64)
{
    // canonicalFilePath() gives an empty string for a path that does not exist, so the directory
    // has to be created first. If that fails, m_chemin is left unset.
    if (QDir().mkpath(racine))
        m_chemin = QFileInfo(racine).canonicalFilePath();
    construit(utilisateur);
}

void PosteDeTravail::construit(const QString& utilisateur)
{
    // Sans racine, rien n'est écrit (surtout pas dans le répertoire courant).
    if (!valide())
        return;
    ouvreSysteme();
    QDir r(racine());
    const bool xp = postedetravail::estXP(m_windows);
    r.mkpath(QStringLiteral("Windows/System32"));
    // Same condition as in systeme(): 64-bit XP gets no SysWOW64 here, and systeme() then answers
    // System32. Change both together.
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
    // XP does not define LOCALAPPDATA, so a value inherited from the host must be hidden, not
    // merely left alone.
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
    // The variable only carries the path; the next call provides the default content, which a test
    // can replace later without touching the environment.
    fixe("VESKOR_PCSC_SCENARIO", scenarioPCSC());
    ecritScenarioPCSC(scenarioPCSCParDefaut());
}

PosteDeTravail::~PosteDeTravail()
{
    // Children are stopped before the system is closed and the variables are restored. kill() does
    // not wait, hence the wait, bounded to five seconds per process.
    for (auto& p : m_processus) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    m_processus.clear();
    // Also reached when construit() returned early, before ouvreSysteme() was called.
    fermeSysteme();
    for (auto it = m_anciennes.constBegin(); it != m_anciennes.constEnd(); ++it) {
        // A null value means the variable did not exist before; an empty one means it existed
        // without content. Testing isEmpty() would confuse the two.
        if (it.value().isNull())
            qunsetenv(it.key().constData());
        else
            qputenv(it.key().constData(), it.value());
    }
}

void PosteDeTravail::retient(const char* variable)
{
    // Only the first change records the old value. If TEMP was /tmp and is set twice, /tmp is
    // still what gets restored; without this test the second call would record the first test
    // value. It also keeps m_variables free of duplicates.
    if (m_anciennes.contains(variable))
        return;
    m_variables << variable;
    m_anciennes.insert(variable, qEnvironmentVariableIsSet(variable) ? qgetenv(variable) : QByteArray());
}

void PosteDeTravail::fixe(const char* variable, const QString& valeur)
{
    // Must come before qputenv(), otherwise the new value would be recorded as the old one.
    retient(variable);
    m_valeurs.insert(variable, QFile::encodeName(valeur));
    qputenv(variable, QFile::encodeName(valeur));
}

void PosteDeTravail::enleve(const char* variable)
{
    retient(variable);
    // The null entry is what ecritEnvironnement() turns into an unset line.
    m_valeurs.insert(variable, QByteArray());
    qunsetenv(variable);
}

void PosteDeTravail::fixeVariable(const char* variable, const QString& valeur)
{
    fixe(variable, valeur);
}

void PosteDeTravail::ajouteRegistre(const QString& texte) const
{
    ecritRegistre(texte, false);
}

void PosteDeTravail::remplaceRegistre(const QString& texte) const
{
    ecritRegistre(texte, true);
}

QDir PosteDeTravail::windowsDir() const
{
    // Reads the live environment, so fixeVariable("WINDIR", ...) moves this directory and
    // systeme() with it.
    return QDir(qEnvironmentVariable("WINDIR"));
}

// Directory seen by 32-bit programs: SysWOW64 on 64-bit systems after XP, System32 otherwise.
QDir PosteDeTravail::systeme() const
{
    return QDir(windowsDir().filePath(m_bits64 && !postedetravail::estXP(m_windows)
                                          ? QStringLiteral("SysWOW64")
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

// On XP this stops at Local Settings, and applicationData() adds the last level; on later systems
// both give AppData/Local. It starts from USERPROFILE because LOCALAPPDATA is absent on XP, so
// changing LOCALAPPDATA has no effect here.
QDir PosteDeTravail::localAppData() const
{
    return QDir(profil().filePath(postedetravail::estXP(m_windows) ? QStringLiteral("Local Settings")
                                                                   : QStringLiteral("AppData/Local")));
}

QDir PosteDeTravail::applicationData() const
{
    return postedetravail::estXP(m_windows)
               ? QDir(localAppData().filePath(QStringLiteral("Application Data")))
               : localAppData();
}

QDir PosteDeTravail::temp() const
{
    return QDir(qEnvironmentVariable("TEMP"));
}

QString PosteDeTravail::registre() const
{
    // Must keep the file name that construit() puts in VESKOR_REGISTRE. Changing that variable
    // does not change this result.
    return QDir(racine()).filePath(QStringLiteral("registre.reg"));
}

QString PosteDeTravail::sysfs() const
{
    return QDir(racine()).filePath(QStringLiteral("sys"));
}

QDir PosteDeTravail::ombrelisCommun() const
{
    return QDir(tousUtilisateurs().filePath(postedetravail::estXP(m_windows)
                                                ? QStringLiteral("Application Data/ombrelis")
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

// On XP, for example, this ends in Local Settings/Application Data/ombrelis/veskor/log under the
// profile.
QDir PosteDeTravail::journauxVeskor() const
{
    return QDir(ombrelisLocal().filePath(QStringLiteral("veskor/log")));
}

void PosteDeTravail::creeRepertoiresVeskor()
{
    // mkpath(".") creates the directory itself with its parents and succeeds if it already exists,
    // so repeated calls are harmless.
    veskorCommun().mkpath(QStringLiteral("."));
    journauxVeskor().mkpath(QStringLiteral("."));
    QDir(ombrelisLocal().filePath(QStringLiteral("veskor/backup"))).mkpath(QStringLiteral("."));
}

QString PosteDeTravail::veskorIniParDefaut(const QString& urlMiseAJour, const QString& reglagesMaj)
{
    // The two-argument arg() substitutes in a single pass, so a percent sequence inside the URL is
    // not taken for a marker. Empty settings leave just the blank line before [SAV]; otherwise
    // they get their own line end first.
    return QStringLiteral(
               "[MAJ]\r\nurl=%1\r\n%2\r\n[SAV]\r\ntelephone=0 810 000 000\r\n"
               "texte=Assistance du lundi au vendredi\r\nserveurEnvoi=https://sav.exemple.test/rapports\r\n"
               "courriel=support@exemple.test\r\n")
        .arg(urlMiseAJour, reglagesMaj.isEmpty() ? QString() : reglagesMaj + QStringLiteral("\r\n"));
}

void PosteDeTravail::ecritVeskorIni(const QString& contenu)
{
    creeRepertoiresVeskor();
    // Only a null string selects the default text; an empty but non-null one writes an empty file.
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
    // A relative path is placed under the root, while an absolute one is kept as is. Callers use
    // both forms.
    const QString absolu = QDir(racine()).absoluteFilePath(chemin);
    QDir().mkpath(QFileInfo(absolu).absolutePath());
    QFile f(absolu);
    // Failure only produces a warning, and the path is returned all the same.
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
    // QFile::copy() refuses to overwrite an existing file.
    QFile::remove(absolu);
    if (!QFile::copy(source, absolu))
        qWarning("copie impossible : %s -> %s", qPrintable(source), qPrintable(absolu));
    // The copy inherits the permissions of its source; a read-only source would otherwise give a
    // file that tests cannot modify.
    QFile::setPermissions(absolu, QFile::permissions(absolu) | QFile::WriteOwner);
    return absolu;
}

void PosteDeTravail::ajoutePortSerie(const QString& tty, const QString& produitUsb, bool uartPresent) const
{
    // Sous Windows, un périphérique de la classe Ports du système.
    if (posteReel()) {
        // A real system has no entry for a missing UART, so nothing is added in that case.
        if (uartPresent)
            ajoutePeripheriquePort(tty, produitUsb);
        return;
    }
    // Dispositifs sous /sys/devices, liés depuis /sys/class/tty comme le noyau le fait.
    QDir s(sysfs());
    QString appareil;
    QString sousSysteme;
    // A ttyUSB port has its own directory below the USB interface, whereas for ttyACM the device
    // is the interface itself. Ports of the same USB kind share one USB device, so the last
    // product written applies to all of them.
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
    // Both targets are created above, and the links hold absolute paths. QFile::link() does not
    // replace an existing link.
    QFile::link(s.filePath(sousSysteme), s.filePath(appareil + QStringLiteral("/subsystem")));
    QFile::link(s.filePath(appareil),
                s.filePath(QStringLiteral("class/tty/") + tty + QStringLiteral("/device")));
    if (!produitUsb.isEmpty()) {
        // Le produit est porté par le périphérique USB, deux niveaux au-dessus du port.
        QString usb = appareil;
        // For ttyUSB0, dropping two components from devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0
        // leaves the path ending in usb1/1-1. For ttyACM0, dropping one leaves usb1/1-2.
        if (tty.startsWith(QLatin1String("ttyUSB")))
            usb = usb.section(QLatin1Char('/'), 0, -3);
        else
            usb = usb.section(QLatin1Char('/'), 0, -2);
        ecrit(s.filePath(usb + QStringLiteral("/product")), produitUsb.toUtf8() + '\n');
    }
    // Linux can list a ttyS port that has no UART behind it, so the entry exists either way and
    // only its type tells them apart. In this tree uartPresent has no effect on other names.
    if (tty.startsWith(QLatin1String("ttyS")))
        ecrit(s.filePath(QStringLiteral("class/tty/") + tty + QStringLiteral("/type")),
              uartPresent ? "4\n" : "0\n");
}

QString PosteDeTravail::scenarioPCSC() const
{
    return QDir(racine()).filePath(QStringLiteral("pcsc-simule.scenario"));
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
    // Going through fixe() gets the variable restored at destruction and exported by
    // ecritEnvironnement(). Call this before SoftHSM2 is initialised, since that is when it reads
    // its configuration.
    fixe("SOFTHSM2_CONF", conf);
    return conf;
}

// Writes only the variables handled by fixe() or enleve(), in order of first use and with their
// latest value; HOMEPATH, for instance, gives "unset HOMEPATH". Returns false if opening or
// writing fails.
bool PosteDeTravail::ecritEnvironnement(const QString& fichier) const
{
    QByteArray texte;
    for (const QByteArray& v : m_variables) {
        const QByteArray valeur = m_valeurs.value(v);
        if (valeur.isNull())
            texte += "unset " + v + '\n';
        else
            texte += "export " + v + '=' + postedetravail::guillemetsShell(valeur) + '\n';
    }
    QFile f(fichier);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(texte) == texte.size();
}

QString PosteDeTravail::construction()
{
    const QString c = qEnvironmentVariable("VESKOR_CONSTRUCTION");
    // Without the variable, the build root is the parent of the executable's directory. That
    // fallback needs an existing QCoreApplication, and the constructor depends on it through
    // simulateur().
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

QString PosteDeTravail::listeArret() const
{
    // Gives the path without creating the file.
    return QDir(racine()).filePath(QStringLiteral("pids"));
}
