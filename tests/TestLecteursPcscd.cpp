// Les lecteurs PC/SC face au vrai pcscd : sans démon, démon sans lecteur, lecteurs virtuels vpcd
// avec ou sans la carte virtuelle vicc. Le test démarre lui-même ses pairs.
//
// pcscd 1.9.9 écoute toujours sur /run/pcscd/pcscd.comm (seul le client lit PCSCLITE_CSOCK_NAME) :
// quand le poste le permet, chaque pcscd tourne dans un espace de montage privé où /run/pcscd est
// un répertoire du test, si bien que ni un pcscd du poste ni un autre test ne le gênent ; sinon il
// prend /run/pcscd, à condition qu'aucun autre pcscd ne s'y trouve.
#include "TestLecteursTrace.h"
#include "lecteur.h"
#include "pcsc.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const char* const PILOTE_VPCD = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
const char* const CRYPTODOME = "/usr/lib/python3/dist-packages/Cryptodome";
const char* const MODULES_VICC = "/usr/lib/python3/site-packages/virtualsmartcard";
const char* const SOCKET_SYSTEME = "/run/pcscd/pcscd.comm";
const char* const ATR_VICC = "3B951381018073FF01000B";
const char* const MESSAGE_USB =
    "Le logiciel USB pour l'accès aux cartes ne fonctionne pas. Veuillez contacter le support technique.";

QStringList decrit(const QList<Lecteur*>& lecteurs)
{
    QStringList d;
    for (const Lecteur* l : lecteurs)
        d << QStringLiteral("%1|%2|%3|%4|%5").arg(l->description(), l->nom()).arg(l->etat()).arg(l->numero()).arg(l->etatCarte());
    return d;
}

// Deux ports TCP consécutifs libres : vpcd écoute sur le premier pour son lecteur 00 et sur le
// suivant pour son lecteur 01.
quint16 portsLibres()
{
    for (int essai = 0; essai < 50; ++essai) {
        QTcpServer premier;
        if (!premier.listen(QHostAddress::Any, 0))
            continue;
        const quint16 p = premier.serverPort();
        if (p >= 65535)
            continue;
        QTcpServer second;
        if (second.listen(QHostAddress::Any, static_cast<quint16>(p + 1)))
            return p;
    }
    return 0;
}

void arreteProcessus(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

class TestLecteursPcscd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void sansDemon();
    void demonSansLecteur();
    void lecteursVirtuelsSansCarte();
    void carteVirtuelle_data();
    void carteVirtuelle();

private:
    bool demarrePcscd(bool lecteursVirtuels, QString& raison);
    bool demarreVicc(int lecteur, QString& raison);
    bool attendCarte(const QString& lecteur);
    QString socket() const;

    QTemporaryDir m_travail;
    QString m_pcscd;
    bool m_espacePrive = false;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_demon;
    std::unique_ptr<QProcess> m_vicc;
    QByteArray m_anciennePCSC;
    QByteArray m_ancienSocket;
};

QString TestLecteursPcscd::socket() const
{
    return m_espacePrive ? m_travail.filePath(QStringLiteral("run/pcscd.comm")) : QString::fromLatin1(SOCKET_SYSTEME);
}

void TestLecteursPcscd::initTestCase()
{
    QVERIFY(m_travail.isValid());
    m_pcscd = QStandardPaths::findExecutable(QStringLiteral("pcscd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (m_pcscd.isEmpty())
        m_pcscd = QStandardPaths::findExecutable(QStringLiteral("pcscd"));
    if (m_pcscd.isEmpty())
        QSKIP("pcscd est introuvable (paquet pcscd)");
    QDir(m_travail.path()).mkpath(QStringLiteral("run"));
    QDir(m_travail.path()).mkpath(QStringLiteral("sans-lecteur"));
    QDir(m_travail.path()).mkpath(QStringLiteral("vpcd"));
    QDir(m_travail.path()).mkpath(QStringLiteral("pyshim"));

    // Un espace de montage privé est-il possible ici (root avec CAP_SYS_ADMIN) ?
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (!unshare.isEmpty()) {
        QProcess essai;
        essai.setProcessChannelMode(QProcess::MergedChannels);
        essai.start(unshare, {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                              QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("mkdir -p /run/pcscd && mount --bind \"$1\" /run/pcscd"), QStringLiteral("sh"),
                              m_travail.filePath(QStringLiteral("run"))});
        m_espacePrive = essai.waitForFinished(10000) && essai.exitStatus() == QProcess::NormalExit && essai.exitCode() == 0;
        if (!m_espacePrive)
            qInfo("espace de montage privé impossible : %s", essai.readAll().constData());
    }
    if (!m_espacePrive && QFileInfo::exists(QString::fromLatin1(SOCKET_SYSTEME)))
        QSKIP("un pcscd du poste occupe déjà /run/pcscd et aucun espace de montage privé n'est possible");

    // Le client lit le nom de la socket une fois par chargement : il est fixé pour tout le test.
    m_ancienSocket = qgetenv("PCSCLITE_CSOCK_NAME");
    m_anciennePCSC = qgetenv("VESKOR_PCSC");
    qputenv("PCSCLITE_CSOCK_NAME", QFile::encodeName(socket()));
    qputenv("VESKOR_PCSC", "libpcsclite.so.1");
    qputenv("HOME", QFile::encodeName(m_travail.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_travail.filePath(QStringLiteral("run"))));

    m_port = portsLibres();
    QVERIFY2(m_port != 0, "aucun port TCP libre pour vpcd");
    QFile conf(m_travail.filePath(QStringLiteral("vpcd/vpcd")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME   /dev/null:0x%1\nLIBPATH      %2\n"
                              "CHANNELID    0x%1\n")
                   .arg(m_port, 4, 16, QLatin1Char('0'))
                   .arg(QLatin1String(PILOTE_VPCD))
                   .toLatin1());
}

void TestLecteursPcscd::cleanup()
{
    if (m_vicc)
        arreteProcessus(*m_vicc);
    m_vicc.reset();
    if (m_demon)
        arreteProcessus(*m_demon);
    m_demon.reset();
}

void TestLecteursPcscd::cleanupTestCase()
{
    cleanup();
    if (m_ancienSocket.isNull())
        qunsetenv("PCSCLITE_CSOCK_NAME");
    else
        qputenv("PCSCLITE_CSOCK_NAME", m_ancienSocket);
    if (m_anciennePCSC.isNull())
        qunsetenv("VESKOR_PCSC");
    else
        qputenv("VESKOR_PCSC", m_anciennePCSC);
}

bool TestLecteursPcscd::demarrePcscd(bool lecteursVirtuels, QString& raison)
{
    if (lecteursVirtuels && !QFileInfo::exists(QString::fromLatin1(PILOTE_VPCD))) {
        raison = QStringLiteral("le pilote vpcd est absent (paquet vsmartcard-vpcd)");
        return false;
    }
    const QString conf = m_travail.filePath(lecteursVirtuels ? QStringLiteral("vpcd") : QStringLiteral("sans-lecteur"));
    m_demon = std::make_unique<QProcess>();
    m_demon->setProcessChannelMode(QProcess::MergedChannels);
    if (m_espacePrive) {
        // exec : le processus suivi est pcscd lui-même, et son espace de montage meurt avec lui.
        m_demon->start(QStringLiteral("unshare"),
                       {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
                        QStringLiteral("-c"),
                        QStringLiteral("mkdir -p /run/pcscd && mount --bind \"$1\" /run/pcscd && exec \"$2\" -f -c \"$3\""),
                        QStringLiteral("sh"), m_travail.filePath(QStringLiteral("run")), m_pcscd, conf});
    } else {
        m_demon->start(m_pcscd, {QStringLiteral("-f"), QStringLiteral("-c"), conf});
    }
    if (!m_demon->waitForStarted(5000)) {
        raison = QStringLiteral("pcscd ne démarre pas : ") + m_demon->errorString();
        return false;
    }
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < 10000) {
        if (QFileInfo(socket()).exists())
            return true;
        if (m_demon->state() == QProcess::NotRunning)
            break;
        QTest::qWait(50);
    }
    raison = QStringLiteral("pcscd n'a pas ouvert sa socket : ") + QString::fromLocal8Bit(m_demon->readAll());
    return false;
}

bool TestLecteursPcscd::demarreVicc(int lecteur, QString& raison)
{
    const QString vicc = QStandardPaths::findExecutable(QStringLiteral("vicc"));
    if (vicc.isEmpty() || !QFileInfo::exists(QString::fromLatin1(CRYPTODOME))) {
        raison = QStringLiteral("vicc ou Cryptodome est absent (paquets vsmartcard-vpicc, python3-pycryptodome)");
        return false;
    }
    // Le vicc de Debian : son répertoire de modules n'est pas sur le chemin de Python, et il
    // importe Crypto là où Debian fournit Cryptodome.
    const QString shim = m_travail.filePath(QStringLiteral("pyshim"));
    QFile::link(QString::fromLatin1(CRYPTODOME), shim + QStringLiteral("/Crypto"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PYTHONPATH"), QString::fromLatin1(MODULES_VICC) + QLatin1Char(':') + shim);
    m_vicc = std::make_unique<QProcess>();
    m_vicc->setProcessEnvironment(env);
    m_vicc->setProcessChannelMode(QProcess::MergedChannels);
    m_vicc->start(vicc, {QStringLiteral("-t"), QStringLiteral("iso7816"), QStringLiteral("-P"),
                         QString::number(m_port + lecteur)});
    if (!m_vicc->waitForStarted(5000)) {
        raison = QStringLiteral("vicc ne démarre pas : ") + m_vicc->errorString();
        return false;
    }
    return true;
}

bool TestLecteursPcscd::attendCarte(const QString& lecteur)
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < 20000 && m_vicc->state() != QProcess::NotRunning) {
        PCSC pcsc;
        if (pcsc.retreive() == 0) {
            for (int i = 0; i < pcsc.nombreLecteurs(); ++i) {
                if (QString::fromLatin1(pcsc.nomLecteur(i)) == lecteur && pcsc.TestReader(pcsc.nomLecteur(i)) == 0)
                    return true;
            }
        }
        QTest::qWait(100);
    }
    return false;
}

void TestLecteursPcscd::sansDemon()
{
    QVERIFY(!QFileInfo::exists(socket()));
    Lecteur::codeAnomalie = 31;
    CaptureTrace trace;
    QList<Lecteur*> lecteurs;
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 19);
    const QString texte = QStringLiteral("winscard.dll: SCardEstablishContext(). Erreur=0x8010001D.");
    QCOMPARE(Lecteur::messageN3, texte);
    QCOMPARE(Lecteur::messageN2, texte + QStringLiteral(" Veuillez contacter le support technique."));
    QCOMPARE(Lecteur::messageN1, QString::fromUtf8(MESSAGE_USB));
    QCOMPARE(decrit(lecteurs), QStringList{Lecteur::messageN2 + QStringLiteral("|Erreur PC/SC|31|0|1")});
    QVERIFY(trace.contient(QStringLiteral("\t Error GetListeLecteur : ") + texte));
    qDeleteAll(lecteurs);
}

void TestLecteursPcscd::demonSansLecteur()
{
    QString raison;
    if (!demarrePcscd(false, raison))
        QSKIP(qPrintable(raison));
    Lecteur::codeAnomalie = 0;
    QList<Lecteur*> lecteurs;
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 18);
    QCOMPARE(Lecteur::codeAnomalie, 18);
    QCOMPARE(Lecteur::messageN1, QStringLiteral("Aucun lecteur PC/SC n'a été reconnu."));
    QCOMPARE(Lecteur::messageN2,
             QStringLiteral("Aucun lecteur PC/SC n'a été reconnu. Vérifiez le branchement de vos lecteurs."));
    QCOMPARE(Lecteur::messageN3, QStringLiteral("Aucun lecteur PC/SC n'a été reconnu."));
    QVERIFY(lecteurs.isEmpty());
}

void TestLecteursPcscd::lecteursVirtuelsSansCarte()
{
    QString raison;
    if (!demarrePcscd(true, raison))
        QSKIP(qPrintable(raison));
    Lecteur::codeAnomalie = 31;
    Lecteur::messageN1 = QStringLiteral("N1 de la sonde série");
    QList<Lecteur*> lecteurs;
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 0);
    QCOMPARE(decrit(lecteurs), (QStringList{"Lecteur \"Virtual PCD 00 00\"|Lecteur PC/SC n°1|0|1|16",
                                            "Lecteur \"Virtual PCD 00 01\"|Lecteur PC/SC n°2|0|2|16"}));
    QCOMPARE(Lecteur::codeAnomalie, 0);
    QVERIFY(Lecteur::messageN1.isEmpty());
    QVERIFY(Lecteur::messageN2.isEmpty());
    qDeleteAll(lecteurs);
}

void TestLecteursPcscd::carteVirtuelle_data()
{
    QTest::addColumn<int>("lecteur");
    QTest::newRow("carte dans le lecteur 00") << 0;
    QTest::newRow("carte dans le lecteur 01") << 1;
}

void TestLecteursPcscd::carteVirtuelle()
{
    QFETCH(int, lecteur);
    QString raison;
    if (!demarrePcscd(true, raison))
        QSKIP(qPrintable(raison));
    if (!demarreVicc(lecteur, raison))
        QSKIP(qPrintable(raison));
    const QString nom = QStringLiteral("Virtual PCD 00 0%1").arg(lecteur);
    QVERIFY2(attendCarte(nom), m_vicc->readAll().constData());

    Lecteur::codeAnomalie = 0;
    CaptureTrace trace;
    QList<Lecteur*> lecteurs;
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 0);
    QCOMPARE(decrit(lecteurs), (QStringList{QStringLiteral("Lecteur \"Virtual PCD 00 00\"|Lecteur PC/SC n°1|0|1|%1")
                                                .arg(lecteur == 0 ? 0 : 16),
                                            QStringLiteral("Lecteur \"Virtual PCD 00 01\"|Lecteur PC/SC n°2|0|2|%1")
                                                .arg(lecteur == 1 ? 0 : 16)}));
    QVERIFY(trace.contient(QStringLiteral("\t Lecteur [") + nom + QStringLiteral("]\tCarte Presente")));
    QVERIFY2(trace.contient(QStringLiteral("\t ATR de la carte : \"%1\"").arg(QLatin1String(ATR_VICC))),
             qPrintable(trace.lignes().join(QLatin1Char('\n'))));
    qDeleteAll(lecteurs);
}

QTEST_GUILESS_MAIN(TestLecteursPcscd)
#include "TestLecteursPcscd.moc"
