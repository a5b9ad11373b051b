// Le poste de travail durable de la démonstration et des mesures : son environnement écrit pour le
// shell, ses processus détachés et son script d'arrêt.
#include "postedetravail.h"
#include "processuspair.h"

#include <QtTest>

#include <csignal>

namespace {

// Lance bash avec `script` (et `argument` en $1) et rend sa sortie standard.
QByteArray bash(const QString& script, const QString& argument)
{
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral("bash"), argument});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

bool tourne(qint64 pid)
{
    return !ProcessusPair::instantDepart(pid).isEmpty();
}

} // namespace

class TestPosteDeTravail : public QObject {
    Q_OBJECT
private slots:
    void environnementPourLeShell();
    void processusDetachesEtArret();
    void pairDetache();
};

void TestPosteDeTravail::environnementPourLeShell()
{
    QTemporaryDir dir;
    // Une apostrophe, un dollar et une espace : rien ne doit être interprété par le shell.
    const QString racine = dir.filePath(QStringLiteral("poste d'essai $HOME"));
    const QByteArray avant = qgetenv("WINDIR");
    qputenv("HOMEPATH", "\\Users\\quelqu'un");
    {
        PosteDeTravail poste(racine, PosteDeTravail::Windows::Seven, true, QStringLiteral("demo"));
        QVERIFY(poste.valide());
        QCOMPARE(poste.racine(), QFileInfo(racine).canonicalFilePath());
        QVERIFY(QFileInfo::exists(racine + QStringLiteral("/Users/demo/AppData/Local/Temp")));
        QCOMPARE(poste.programmes().absolutePath(), racine + QStringLiteral("/Program Files (x86)"));
        poste.fixeVariable("PCSCLITE_CSOCK_NAME", racine + QStringLiteral("/pcscd.comm"));
        const QString fichier = QDir(racine).filePath(QStringLiteral("environnement.sh"));
        QVERIFY(poste.ecritEnvironnement(fichier));
        const QByteArray sortie = bash(
            QStringLiteral("export HOMEPATH=x; source \"$1\"; printf '%s\\n' \"$WINDIR\" \"$USERPROFILE\" "
                           "\"$PCSCLITE_CSOCK_NAME\" \"${HOMEPATH-absent}\" \"$TEMP\""),
            fichier);
        QCOMPARE(QString::fromUtf8(sortie).split(QLatin1Char('\n')),
                 QStringList({racine + QStringLiteral("/Windows"), racine + QStringLiteral("/Users/demo"),
                              racine + QStringLiteral("/pcscd.comm"), QStringLiteral("absent"),
                              racine + QStringLiteral("/Users/demo/AppData/Local/Temp"), QString()}));
    }
    // L'environnement du programme est rendu, et le poste reste.
    QCOMPARE(qgetenv("WINDIR"), avant);
    QCOMPARE(qgetenv("PCSCLITE_CSOCK_NAME"), QByteArray());
    QCOMPARE(qgetenv("HOMEPATH"), QByteArray("\\Users\\quelqu'un"));
    qunsetenv("HOMEPATH");
    QVERIFY(QFileInfo::exists(racine + QStringLiteral("/registre.reg")));
}

void TestPosteDeTravail::processusDetachesEtArret()
{
    QTemporaryDir dir;
    const QString arret = dir.filePath(QStringLiteral("arreter.sh"));
    qint64 detache = 0;
    {
        PosteDeTravail poste(dir.filePath(QStringLiteral("poste")), PosteDeTravail::Windows::Seven, false,
                             QStringLiteral("demo"));
        QVERIFY(poste.ecritScriptArret(arret));
        QVERIFY(poste.lanceProcessusDetache(QStringLiteral("temoin.exe")));
        QFile liste(poste.listeArret());
        QVERIFY(liste.open(QIODevice::ReadOnly));
        detache = liste.readLine().split(' ').value(0).toLongLong();
        QVERIFY(detache > 0);
    }
    // Le processus détaché survit au poste.
    QVERIFY(tourne(detache));
    QCOMPARE(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(detache))).fileName(),
             QStringLiteral("temoin.exe"));

    // Un numéro noté avec un autre instant de départ est celui d'un autre processus : il est épargné.
    QProcess autre;
    autre.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(autre.waitForStarted());
    QFile liste(dir.filePath(QStringLiteral("poste/pids")));
    QVERIFY(liste.open(QIODevice::Append));
    liste.write(QByteArray::number(autre.processId()) + " 1\n");
    liste.close();

    QCOMPARE(QProcess::execute(QStringLiteral("bash"), {arret}), 0);
    QVERIFY(!tourne(detache));
    QVERIFY(tourne(autre.processId()));
    // Une seconde fois, il n'y a plus rien à arrêter.
    QCOMPARE(QProcess::execute(QStringLiteral("bash"), {arret}), 0);
    autre.kill();
    autre.waitForFinished();
}

void TestPosteDeTravail::pairDetache()
{
    QTemporaryDir dir;
    const QString liste = dir.filePath(QStringLiteral("pids"));
    qint64 pid = 0;
    {
        ProcessusPair pair;
        pair.detache(liste, dir.filePath(QStringLiteral("pair")));
        QString raison;
        QVERIFY2(pair.demarre(QStringLiteral("sh"),
                              {QStringLiteral("-c"), QStringLiteral("echo debut; echo erreur >&2; sleep 0.3; "
                                                                    "echo 'PRET 4242'; exec sleep 30")},
                              raison),
                 qPrintable(raison));
        QCOMPARE(pair.attendLigne(QStringLiteral("PRET"), PosteDeTravail::ATTENTE_MS),
                 QStringLiteral("PRET 4242"));
        QCOMPARE(pair.lignes(), QStringList({QStringLiteral("debut"), QStringLiteral("PRET 4242")}));
        QCOMPARE(pair.erreurs(), QStringLiteral("erreur\n"));
        QCOMPARE(pair.codeSortie(), -1);
        pid = pair.pid();
    }
    // Détaché, il survit à l'objet ; il est noté dans la liste d'arrêt.
    QVERIFY(tourne(pid));
    QFile f(liste);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll().split(' ').value(0).toLongLong(), pid);

    // Un pair qui s'arrête avant sa ligne : l'attente finit sans elle, avant sa limite (qu'aucune
    // machine, si chargée soit-elle, n'atteint pour un « echo »).
    ProcessusPair court;
    court.detache(liste, dir.filePath(QStringLiteral("court")));
    QString raison;
    QVERIFY(court.demarre(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo rien")}, raison));
    const int limite = 120000;
    QElapsedTimer chrono;
    chrono.start();
    QCOMPARE(court.attendLigne(QStringLiteral("PRET"), limite), QString());
    QVERIFY(chrono.elapsed() < limite);
    QCOMPARE(court.lignes(), QStringList({QStringLiteral("rien")}));

    ::kill(static_cast<pid_t>(pid), SIGTERM);
}

QTEST_GUILESS_MAIN(TestPosteDeTravail)
#include "TestPosteDeTravail.moc"
