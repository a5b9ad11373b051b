/*
 * Runs a pcscd and a vicc process around one working directory and points this process's PC/SC
 * client at that pcscd. prepare() has to come first: it settles the pcscd path, the mount mode and
 * the port pair that the start methods read, and it sets PCSCLITE_CSOCK_NAME. demarrePcscd() then
 * returns once the socket file exists, demarreVicc() connects a card to one of the two ports, and
 * attendCarte() polls through the client until the card answers. A non-empty stop list passed to
 * the constructor means the processes outlive the object.
 */
#include "pairpcsc.h"

#include "pcsc.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

namespace {

const char* const PILOTE_VPCD = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
const char* const CRYPTODOME = "/usr/lib/python3/dist-packages/Cryptodome";
const char* const MODULES_VICC = "/usr/lib/python3/site-packages/virtualsmartcard";
const char* const SOCKET_SYSTEME = "/run/pcscd/pcscd.comm";

// qgetenv() gives a null array for a variable that was not set, so null means unset it again,
// while a variable that was set but empty is put back as empty.
void restaure(const char* variable, const QByteArray& valeur)
{
    if (valeur.isNull())
        qunsetenv(variable);
    else
        qputenv(variable, valeur);
}

} // namespace

// m_temporaire is declared before m_repertoire, so the temporary directory already exists when its
// path is read here.
PairPCSC::PairPCSC() : m_repertoire(m_temporaire.path()) {}

PairPCSC::PairPCSC(const QString& repertoire, const QString& listeArret)
    : m_repertoire(repertoire), m_listeArret(listeArret)
{
    // The member has created a temporary directory in this form too; it is not used, since the
    // work happens in the caller's directory.
    m_temporaire.remove();
    QDir().mkpath(repertoire);
    m_demon.detache(listeArret, chemin(QStringLiteral("pcscd")));
    m_vicc.detache(listeArret, chemin(QStringLiteral("vicc")));
}

PairPCSC::~PairPCSC()
{
    // With a stop list, the processes are left running for the script that stops them later. The
    // variable is restored in both forms, but only if prepare() got far enough to save it;
    // otherwise the null m_ancienSocket would erase a value the caller had set.
    if (m_listeArret.isEmpty())
        arrete();
    if (m_prepare)
        restaure("PCSCLITE_CSOCK_NAME", m_ancienSocket);
}

QString PairPCSC::chemin(const QString& nom) const
{
    return QDir(m_repertoire).filePath(nom);
}

bool PairPCSC::prepare(QString& raison)
{
    // Also catches a caller's directory that the constructor could not create, as the result of
    // mkpath() is not looked at there.
    if (m_repertoire.isEmpty() || !QDir(m_repertoire).exists()) {
        raison = QStringLiteral("répertoire temporaire impossible");
        return false;
    }
    // Given explicit paths, findExecutable() searches only those. The sbin directories are often
    // not in an ordinary user's PATH, so they are tried first and PATH is the fallback.
    m_pcscd = QStandardPaths::findExecutable(QStringLiteral("pcscd"),
                                             {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (m_pcscd.isEmpty())
        m_pcscd = QStandardPaths::findExecutable(QStringLiteral("pcscd"));
    if (m_pcscd.isEmpty()) {
        raison = QStringLiteral("pcscd est introuvable (paquet pcscd)");
        return false;
    }
    // "run" is mounted over /run/pcscd, "sans-lecteur" stays empty so that pcscd finds no reader
    // in it, "vpcd" receives the reader configuration and "pyshim" the Crypto link.
    QDir travail(m_repertoire);
    for (const char* d : {"run", "sans-lecteur", "vpcd", "pyshim"})
        travail.mkpath(QString::fromLatin1(d));

    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (!unshare.isEmpty()) {
        // A dry run of the mount that demarrePcscd() uses, since only trying tells whether this
        // user may do it. The mount vanishes with the short-lived shell. The second "sh" becomes
        // $0 of the script, which makes the run directory $1.
        QProcess essai;
        essai.setProcessChannelMode(QProcess::MergedChannels);
        essai.start(unshare, {QStringLiteral("-m"), QStringLiteral("--propagation"),
                              QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("mkdir -p /run/pcscd && mount --bind \"$1\" /run/pcscd"),
                              QStringLiteral("sh"), chemin(QStringLiteral("run"))});
        m_espacePrive = essai.waitForFinished(10000) && essai.exitStatus() == QProcess::NormalExit &&
                        essai.exitCode() == 0;
        if (!m_espacePrive)
            qInfo("espace de montage privé impossible : %s", essai.readAll().constData());
    }
    // The mere presence of the socket file is enough to refuse; nothing checks whether a pcscd
    // still answers on it.
    if (!m_espacePrive && QFileInfo::exists(QString::fromLatin1(SOCKET_SYSTEME))) {
        raison = QStringLiteral(
            "un pcscd du poste occupe déjà /run/pcscd et aucun espace de montage privé n'est possible");
        return false;
    }

    m_port = portsLibres();
    if (m_port == 0) {
        raison = QStringLiteral("aucun port TCP libre pour vpcd");
        return false;
    }
    QFile conf(chemin(QStringLiteral("vpcd/vpcd")));
    if (!conf.open(QIODevice::WriteOnly)) {
        raison = QStringLiteral("configuration de vpcd impossible à écrire");
        return false;
    }
    // The port is written as four hexadecimal digits in both places: 35963 becomes 0x8C7B. The
    // first arg() fills both %1 markers, the second the library path.
    conf.write(QStringLiteral("FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME   /dev/null:0x%1\nLIBPATH      %2\n"
                              "CHANNELID    0x%1\n")
                   .arg(m_port, 4, 16, QLatin1Char('0'))
                   .arg(QLatin1String(PILOTE_VPCD))
                   .toLatin1());
    conf.close();

    m_ancienSocket = qgetenv("PCSCLITE_CSOCK_NAME");
    qputenv("PCSCLITE_CSOCK_NAME", QFile::encodeName(socket()));
    m_prepare = true;
    return true;
}

QString PairPCSC::socket() const
{
    // In private mode pcscd still opens /run/pcscd/pcscd.comm, but through the bind mount that
    // file appears outside as run/pcscd.comm in the working directory, which is where a client
    // must look.
    return m_espacePrive ? chemin(QStringLiteral("run/pcscd.comm")) : QString::fromLatin1(SOCKET_SYSTEME);
}

bool PairPCSC::demarrePcscd(bool lecteursVirtuels, QString& raison)
{
    if (lecteursVirtuels && !QFileInfo::exists(QString::fromLatin1(PILOTE_VPCD))) {
        raison = QStringLiteral("le pilote vpcd est absent (paquet vsmartcard-vpcd)");
        return false;
    }
    const QString conf = chemin(lecteursVirtuels ? QStringLiteral("vpcd") : QStringLiteral("sans-lecteur"));
    bool demarre;
    if (m_espacePrive) {
        // exec : le processus suivi est pcscd lui-même, et son espace de montage meurt avec lui.
        demarre = m_demon.demarre(
            QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
             QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral(
                 "mkdir -p /run/pcscd && mount --bind \"$1\" /run/pcscd && exec \"$2\" -f -c \"$3\""),
             QStringLiteral("sh"), chemin(QStringLiteral("run")), m_pcscd, conf},
            raison);
    } else {
        demarre = m_demon.demarre(m_pcscd, {QStringLiteral("-f"), QStringLiteral("-c"), conf}, raison);
    }
    if (!demarre)
        return false;
    // The loop leaves early when pcscd has died, so that its output is reported at once instead of
    // after the full ten seconds.
    QDeadlineTimer limite(10000);
    while (!limite.hasExpired()) {
        if (QFileInfo::exists(socket()))
            return true;
        if (!m_demon.tourne())
            break;
        QThread::msleep(50);
    }
    raison = QStringLiteral("pcscd n'a pas ouvert sa socket : ") + m_demon.sortie();
    return false;
}

bool PairPCSC::demarreVicc(int lecteur, QString& raison)
{
    const QString vicc = QStandardPaths::findExecutable(QStringLiteral("vicc"));
    if (vicc.isEmpty() || !QFileInfo::exists(QString::fromLatin1(CRYPTODOME))) {
        raison =
            QStringLiteral("vicc ou Cryptodome est absent (paquets vsmartcard-vpicc, python3-pycryptodome)");
        return false;
    }
    // Le vicc de Debian : son répertoire de modules n'est pas sur le chemin de Python, et il
    // importe Crypto là où Debian fournit Cryptodome.
    const QString shim = chemin(QStringLiteral("pyshim"));
    // QFile::link() does not replace an existing file, so a link left by an earlier run in the
    // same directory simply stays in use.
    QFile::link(QString::fromLatin1(CRYPTODOME), shim + QStringLiteral("/Crypto"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PYTHONPATH"), QString::fromLatin1(MODULES_VICC) + QLatin1Char(':') + shim);
    m_vicc.setEnvironnement(env);
    // Reader 0 is reached on m_port and reader 1 on the port after it, the pair that portsLibres()
    // found.
    return m_vicc.demarre(vicc,
                          {QStringLiteral("-t"), QStringLiteral("iso7816"), QStringLiteral("-P"),
                           QString::number(m_port + lecteur)},
                          raison);
}

bool PairPCSC::attendCarte(const QString& lecteur, QString& sortie)
{
    // Seeing the reader name is not enough: TestReader() must also return 0 for it. The wait ends
    // after twenty seconds or as soon as vicc stops, and `sortie` is filled only on failure.
    QDeadlineTimer limite(20000);
    while (!limite.hasExpired() && m_vicc.tourne()) {
        PCSC pcsc;
        if (pcsc.retreive() == 0) {
            for (int i = 0; i < pcsc.nombreLecteurs(); ++i) {
                if (QString::fromLatin1(pcsc.nomLecteur(i)) == lecteur &&
                    pcsc.TestReader(pcsc.nomLecteur(i)) == 0)
                    return true;
            }
        }
        QThread::msleep(100);
    }
    sortie = m_vicc.sortie();
    return false;
}

void PairPCSC::arrete()
{
    // Reverse order of the start: the card goes before the pcscd it is connected to.
    m_vicc.arrete();
    m_demon.arrete();
}

quint16 PairPCSC::portsLibres()
{
    for (int essai = 0; essai < 50; ++essai) {
        QTcpServer premier;
        if (!premier.listen(QHostAddress::Any, 0))
            continue;
        const quint16 p = premier.serverPort();
        // 65535 has no successor: p + 1 would be cast to 0, which asks for any free port, and the
        // second listen() would succeed for the wrong reason.
        if (p >= 65535)
            continue;
        // `premier` is still listening here, so both ports are held together at the moment of the
        // check. Both are released on return so that vpcd can take them. After fifty failed tries
        // the result is 0, which prepare() treats as an error.
        QTcpServer second;
        if (second.listen(QHostAddress::Any, static_cast<quint16>(p + 1)))
            return p;
    }
    return 0;
}
