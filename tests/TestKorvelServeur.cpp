/*
 * Runs a substitute access server as a child process and makes the self-signed certificates it is
 * launched with. demarre needs a directory that already holds cert.pem and key.pem. Replies reach
 * the server through a script file in a temporary directory, and its standard output comes back as
 * lines that attendLigne searches. Destroying the object kills a server that is still running.
 */
#include "TestKorvelServeur.h"

#include "postedetravail.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QTcpSocket>

namespace {

// Keeps a reply on one line of the script file, where a raw newline would cut the value short. OK
// followed by CR LF, 4 bytes, becomes 6 characters. Backslashes are doubled so that a literal
// backslash followed by n stays distinct from an escaped newline.
QByteArray echappe(const QByteArray& octets)
{
    QByteArray r;
    for (char c : octets) {
        switch (c) {
        case '\\':
            r += "\\\\";
            break;
        case '\r':
            r += "\\r";
            break;
        case '\n':
            r += "\\n";
            break;
        case '\t':
            r += "\\t";
            break;
        case '\0':
            r += "\\0";
            break;
        default:
            r += c;
            break;
        }
    }
    return r;
}

} // namespace

ServeurAccesLocal::ServeurAccesLocal()
{
    m_processus.setProgram(programme());
}

ServeurAccesLocal::~ServeurAccesLocal()
{
    arrete();
}

QString ServeurAccesLocal::programme()
{
    return PosteDeTravail::simulateur(QStringLiteral("serveur-acces-local"));
}

bool ServeurAccesLocal::fabriqueCertificat(const QString& repertoire, const QString& hote, QString& raison)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        raison = QStringLiteral("openssl absent : pas de certificat de test");
        return false;
    }
    QProcess p;
    p.setWorkingDirectory(repertoire);
    // openssl writes its errors to standard error; merging the channels lets readAll() put them in
    // the reason.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                      QStringLiteral("/CN=") + hote, QStringLiteral("-addext"),
                      QStringLiteral("subjectAltName=DNS:") + hote, QStringLiteral("-days"),
                      QStringLiteral("2"), QStringLiteral("-keyout"), QStringLiteral("key.pem"),
                      QStringLiteral("-out"), QStringLiteral("cert.pem")});
    // waitForFinished also returns false when openssl could not start, so that case ends here
    // along with the 60 s timeout.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        raison = QStringLiteral("openssl req a échoué : ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

void ServeurAccesLocal::script(const QString& mode, const QByteArray& reponse, const QByteArray& suite,
                               int pauseMs)
{
    QFile f(QDir(m_travail.path()).filePath(QStringLiteral("script.txt")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("mode=" + mode.toUtf8() + "\n");
    f.write("reponse=" + echappe(reponse) + "\n");
    f.write("suite=" + echappe(suite) + "\n");
    f.write("pause=" + QByteArray::number(pauseMs) + "\n");
}

CertificatsDeTest::CertificatsDeTest()
{
    // The second certificate is tried only once the first exists, so m_raison keeps the first
    // failure met.
    if (!ServeurAccesLocal::fabriqueCertificat(m_localhost.path(), QStringLiteral("localhost"), m_raison))
        return;
    ServeurAccesLocal::fabriqueCertificat(m_autreHote.path(), QStringLiteral("autre.exemple"), m_raison);
}

QString ServeurAccesLocal::demarre(const QString& repertoireCertificat, bool& sauter)
{
    sauter = false;
    if (!QFile::exists(programme()))
        return QStringLiteral("serveur de remplacement non construit : ") + programme();
    const QString fichierScript = QDir(m_travail.path()).filePath(QStringLiteral("script.txt"));
    // A script written by the test before the launch is kept; otherwise a default one is created
    // so that the path passed below exists.
    if (!QFile::exists(fichierScript))
        script(QStringLiteral("reponse"));
    m_processus.setArguments(
        {QStringLiteral("--certificat"), QDir(repertoireCertificat).filePath(QStringLiteral("cert.pem")),
         QStringLiteral("--cle"), QDir(repertoireCertificat).filePath(QStringLiteral("key.pem")),
         QStringLiteral("--script"), fichierScript});
    m_processus.start();
    if (!m_processus.waitForStarted(10000))
        return QStringLiteral("le serveur de remplacement ne démarre pas : ") + m_processus.errorString();
    if (!attendLigne(QStringLiteral("PRET"), 20000).isEmpty())
        return QString();
    // Without the PRET line the process may still be ending; its exit code means something only
    // once it has finished.
    m_processus.waitForFinished(5000);
    // A normal exit with code 2 is read as the port being taken. A crash or another code leaves
    // sauter false, so DEMARRE_SERVEUR fails the test instead of skipping it.
    if (m_processus.state() == QProcess::NotRunning && m_processus.exitStatus() == QProcess::NormalExit &&
        m_processus.exitCode() == 2) {
        sauter = true;
        return QStringLiteral("port 1943 occupé par un programme étranger au test : ") +
               QString::fromLocal8Bit(m_processus.readAllStandardError());
    }
    const QString raison = QStringLiteral("le serveur de remplacement n'est pas prêt : ") +
                           QString::fromLocal8Bit(m_processus.readAllStandardError());
    arrete();
    return raison;
}

void ServeurAccesLocal::arrete()
{
    if (m_processus.state() != QProcess::NotRunning) {
        m_processus.kill();
        m_processus.waitForFinished(5000);
    }
}

// Output arrives in arbitrary pieces: after "PRET\nabc", PRET joins m_lignes and abc waits in
// m_reste for its newline. Decoding whole lines keeps a UTF-8 character split between two reads
// intact.
void ServeurAccesLocal::litSortie()
{
    m_reste += m_processus.readAllStandardOutput();
    int fin;
    while ((fin = m_reste.indexOf('\n')) >= 0) {
        m_lignes << QString::fromUtf8(m_reste.left(fin));
        m_reste.remove(0, fin + 1);
    }
}

QString ServeurAccesLocal::attendLigne(const QString& debut, int attenteMs)
{
    QDeadlineTimer limite(attenteMs);
    // The search begins at the first line kept, so a line received before this call is found too.
    int vues = 0;
    for (;;) {
        litSortie();
        for (; vues < m_lignes.size(); ++vues) {
            if (m_lignes.at(vues).startsWith(debut))
                return m_lignes.at(vues);
        }
        // Tested after reading, so the last lines of a server that has just exited are still
        // examined.
        if (limite.hasExpired() || m_processus.state() == QProcess::NotRunning)
            return QString();
        m_processus.waitForReadyRead(100);
    }
}

bool ServeurAccesLocal::portPris()
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), 1943);
    const bool pris = s.waitForConnected(1000);
    s.abort();
    return pris;
}
