/*
 * Prepares and drives the replacement server: it makes the certificate, writes the script file
 * that sets the replies, launches the program through ProcessusPair and waits for its "PRET" line.
 * The script and certificate paths are passed on the command line, so both must exist before the
 * launch; demarre() writes a default script when there is none. When the ready line does not come,
 * demarre() separates a port already in use, which lets a test be skipped, from other failures.
 */
#include "serveuracceslocal.h"

#include "postedetravail.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

namespace {

// Keeps a value on a single line of the script file. A newline byte becomes a backslash and the
// letter n; a backslash already present is doubled, so those same two characters in the input give
// three and cannot be confused with a newline.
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

// m_temporaire is declared before m_repertoire, so its path already exists when it is copied here.
ServeurAccesLocal::ServeurAccesLocal() : m_repertoire(m_temporaire.path()), m_programme(programme()) {}

ServeurAccesLocal::ServeurAccesLocal(const QString& programme, const QString& repertoire,
                                     const QString& listeArret)
    : m_repertoire(repertoire), m_programme(programme)
{
    // The script goes to the given directory, so the temporary one that was created with the
    // object is dropped at once.
    m_temporaire.remove();
    QDir().mkpath(repertoire);
    // With this base, the output goes to serveur.sortie and serveur.erreurs, beside script.txt.
    m_processus.detache(listeArret, QDir(repertoire).filePath(QStringLiteral("serveur")));
}

QString ServeurAccesLocal::programme()
{
    const QString programme = PosteDeTravail::simulateur(QStringLiteral("serveur-acces-local"));
    const QString exe = programme + QStringLiteral(".exe");
    // The .exe name is preferred when that file exists; otherwise the plain name is returned
    // without checking it, and demarre() reports its absence.
    return QFile::exists(exe) ? exe : programme;
}

QString ServeurAccesLocal::fichierScript() const
{
    return QDir(m_repertoire).filePath(QStringLiteral("script.txt"));
}

bool ServeurAccesLocal::fabriqueCertificat(const QString& repertoire, const QString& hote, QString& raison)
{
    // Le certificat fait par la construction pour cet hôte, quand il y en a un : un test lancé sous
    // Wine ne peut pas lancer l'openssl de l'hôte.
    const QDir fait(
        QDir(PosteDeTravail::construction()).filePath(QStringLiteral("tests/certificats/") + hote));
    if (fait.exists(QStringLiteral("cert.pem")) && fait.exists(QStringLiteral("key.pem"))) {
        for (const char* f : {"cert.pem", "key.pem"}) {
            const QString cible = QDir(repertoire).filePath(QLatin1String(f));
            // QFile::copy() refuses to overwrite, so a certificate left in the directory has to be
            // removed first.
            QFile::remove(cible);
            if (!QFile::copy(fait.filePath(QLatin1String(f)), cible)) {
                raison = QStringLiteral("copie impossible du certificat de test ") +
                         fait.filePath(QLatin1String(f));
                return false;
            }
        }
        return true;
    }
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        raison = QStringLiteral("openssl absent : pas de certificat de test");
        return false;
    }
    QProcess p;
    p.setWorkingDirectory(repertoire);
    // openssl writes its diagnostics on standard error; merging the channels lets readAll() put
    // them in the reason.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                      QStringLiteral("/CN=") + hote, QStringLiteral("-addext"),
                      QStringLiteral("subjectAltName=DNS:") + hote, QStringLiteral("-days"),
                      QStringLiteral("2"), QStringLiteral("-keyout"), QStringLiteral("key.pem"),
                      QStringLiteral("-out"), QStringLiteral("cert.pem")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        raison = QStringLiteral("openssl req a échoué : ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

// Rewrites the whole file as four key=value lines. The two payloads are escaped, so a reply
// containing line breaks cannot add lines of its own.
void ServeurAccesLocal::script(const QString& mode, const QByteArray& reponse, const QByteArray& suite,
                               int pauseMs)
{
    QFile f(fichierScript());
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("mode=" + mode.toUtf8() + "\n");
    f.write("reponse=" + echappe(reponse) + "\n");
    f.write("suite=" + echappe(suite) + "\n");
    f.write("pause=" + QByteArray::number(pauseMs) + "\n");
}

CertificatsDeTest::CertificatsDeTest()
{
    // Stopping at the first failure keeps its reason in m_raison; the second call fills the same
    // field if it fails.
    if (!ServeurAccesLocal::fabriqueCertificat(m_localhost.path(), QStringLiteral("localhost"), m_raison))
        return;
    ServeurAccesLocal::fabriqueCertificat(m_autreHote.path(), QStringLiteral("autre.exemple"), m_raison);
}

QString ServeurAccesLocal::demarre(const QString& repertoireCertificat, bool& sauter)
{
    sauter = false;
    if (!QFile::exists(m_programme))
        return QStringLiteral("serveur de remplacement non construit : ") + m_programme;
    // A script written before the start is kept; only a missing one gets the default mode, with
    // empty payloads.
    if (!QFile::exists(fichierScript()))
        script(QStringLiteral("reponse"));
    QString raison;
    if (!m_processus.demarre(
            m_programme,
            {QStringLiteral("--certificat"), QDir(repertoireCertificat).filePath(QStringLiteral("cert.pem")),
             QStringLiteral("--cle"), QDir(repertoireCertificat).filePath(QStringLiteral("key.pem")),
             QStringLiteral("--script"), fichierScript()},
            raison))
        return QStringLiteral("le serveur de remplacement ne démarre pas : ") + raison;
    if (!attendLigne(QStringLiteral("PRET"), PosteDeTravail::ATTENTE_MS).isEmpty())
        return QString();
    // The exit code reads as -1 while the process runs, so its end is awaited before the code is
    // tested. A detached server always gives -1, hence the port probe used in its place.
    m_processus.attendFin(5000);
    // Code 2 : le port ne peut pas être ouvert (seul un serveur attaché rend son code).
    if (m_processus.codeSortie() == 2 || (m_processus.detache() && portPris())) {
        sauter = true;
        return QStringLiteral("port 1943 occupé par un programme étranger au test : ") +
               m_processus.erreurs();
    }
    // The error text is collected before the server is stopped, so it describes the failed start.
    raison = QStringLiteral("le serveur de remplacement n'est pas prêt : ") + m_processus.erreurs();
    arrete();
    return raison;
}

void ServeurAccesLocal::arrete()
{
    m_processus.arrete();
}

QString ServeurAccesLocal::attendLigne(const QString& debut, int attenteMs)
{
    return m_processus.attendLigne(debut, attenteMs);
}

bool ServeurAccesLocal::portPris()
{
    QTcpSocket s;
    // A completed connection within one second counts as taken; a refusal or a timeout counts as
    // free.
    s.connectToHost(QStringLiteral("127.0.0.1"), 1943);
    const bool pris = s.waitForConnected(1000);
    s.abort();
    return pris;
}
