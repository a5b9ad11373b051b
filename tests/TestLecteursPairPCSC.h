// Le vrai pcscd des tests, avec le lecteur virtuel vpcd et la carte virtuelle vicc, démarrés et
// arrêtés par le test lui-même.
//
// pcscd 1.9.9 écoute toujours sur /run/pcscd/pcscd.comm (seul le client lit PCSCLITE_CSOCK_NAME) :
// quand le poste le permet, chaque pcscd tourne dans un espace de montage privé où /run/pcscd est
// un répertoire du test, si bien que ni un pcscd du poste ni un autre test ne le gênent ; sinon il
// prend /run/pcscd, à condition qu'aucun autre pcscd ne s'y trouve. Les tests qui s'en servent
// partagent le verrou CTest "pcscd" (pid de pcscd, ports de vpcd).
#pragma once

#include "pcsc.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class PairPCSC {
public:
    static constexpr const char* ATR_VICC = "3B951381018073FF01000B";

    PairPCSC() = default;
    ~PairPCSC()
    {
        arrete();
        if (m_prepare) {
            restaure("PCSCLITE_CSOCK_NAME", m_ancienSocket);
        }
    }
    PairPCSC(const PairPCSC&) = delete;
    PairPCSC& operator=(const PairPCSC&) = delete;

    // Trouve pcscd, choisit l'espace de montage privé ou /run/pcscd, choisit les ports de vpcd et
    // fixe PCSCLITE_CSOCK_NAME (le client ne le lit qu'une fois par chargement : à faire avant le
    // premier appel). Faux avec la raison quand le pair ne peut pas tourner sur ce poste.
    bool prepare(QString& raison)
    {
        if (!m_travail.isValid()) {
            raison = QStringLiteral("répertoire temporaire impossible");
            return false;
        }
        m_pcscd = QStandardPaths::findExecutable(QStringLiteral("pcscd"),
                                                 {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (m_pcscd.isEmpty())
            m_pcscd = QStandardPaths::findExecutable(QStringLiteral("pcscd"));
        if (m_pcscd.isEmpty()) {
            raison = QStringLiteral("pcscd est introuvable (paquet pcscd)");
            return false;
        }
        QDir travail(m_travail.path());
        for (const char* d : {"run", "sans-lecteur", "vpcd", "pyshim"})
            travail.mkpath(QString::fromLatin1(d));

        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (!unshare.isEmpty()) {
            QProcess essai;
            essai.setProcessChannelMode(QProcess::MergedChannels);
            essai.start(unshare, {QStringLiteral("-m"), QStringLiteral("--propagation"),
                                  QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("mkdir -p /run/pcscd && mount --bind \"$1\" /run/pcscd"),
                                  QStringLiteral("sh"), m_travail.filePath(QStringLiteral("run"))});
            m_espacePrive = essai.waitForFinished(10000) && essai.exitStatus() == QProcess::NormalExit &&
                            essai.exitCode() == 0;
            if (!m_espacePrive)
                qInfo("espace de montage privé impossible : %s", essai.readAll().constData());
        }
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
        QFile conf(m_travail.filePath(QStringLiteral("vpcd/vpcd")));
        if (!conf.open(QIODevice::WriteOnly)) {
            raison = QStringLiteral("configuration de vpcd impossible à écrire");
            return false;
        }
        conf.write(
            QStringLiteral("FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME   /dev/null:0x%1\nLIBPATH      %2\n"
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

    QString socket() const
    {
        return m_espacePrive ? m_travail.filePath(QStringLiteral("run/pcscd.comm"))
                             : QString::fromLatin1(SOCKET_SYSTEME);
    }

    // Démarre pcscd, avec les deux lecteurs vpcd "Virtual PCD 00 00" et "Virtual PCD 00 01" ou sans
    // aucun lecteur, et attend sa socket.
    bool demarrePcscd(bool lecteursVirtuels, QString& raison)
    {
        if (lecteursVirtuels && !QFileInfo::exists(QString::fromLatin1(PILOTE_VPCD))) {
            raison = QStringLiteral("le pilote vpcd est absent (paquet vsmartcard-vpcd)");
            return false;
        }
        const QString conf =
            m_travail.filePath(lecteursVirtuels ? QStringLiteral("vpcd") : QStringLiteral("sans-lecteur"));
        m_demon = std::make_unique<QProcess>();
        m_demon->setProcessChannelMode(QProcess::MergedChannels);
        if (m_espacePrive) {
            // exec : le processus suivi est pcscd lui-même, et son espace de montage meurt avec lui.
            m_demon->start(
                QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral(
                     "mkdir -p /run/pcscd && mount --bind \"$1\" /run/pcscd && exec \"$2\" -f -c \"$3\""),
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
            if (QFileInfo::exists(socket()))
                return true;
            if (m_demon->state() == QProcess::NotRunning)
                break;
            QTest::qWait(50);
        }
        raison =
            QStringLiteral("pcscd n'a pas ouvert sa socket : ") + QString::fromLocal8Bit(m_demon->readAll());
        return false;
    }

    // Démarre vicc, la carte virtuelle, dans le lecteur vpcd 0 ou 1.
    bool demarreVicc(int lecteur, QString& raison)
    {
        const QString vicc = QStandardPaths::findExecutable(QStringLiteral("vicc"));
        if (vicc.isEmpty() || !QFileInfo::exists(QString::fromLatin1(CRYPTODOME))) {
            raison = QStringLiteral(
                "vicc ou Cryptodome est absent (paquets vsmartcard-vpicc, python3-pycryptodome)");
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

    // Attend que pcscd voie la carte dans le lecteur nommé ; faux (avec la sortie de vicc) sinon.
    bool attendCarte(const QString& lecteur, QString& sortie)
    {
        QElapsedTimer chrono;
        chrono.start();
        while (chrono.elapsed() < 20000 && m_vicc && m_vicc->state() != QProcess::NotRunning) {
            PCSC pcsc;
            if (pcsc.retreive() == 0) {
                for (int i = 0; i < pcsc.nombreLecteurs(); ++i) {
                    if (QString::fromLatin1(pcsc.nomLecteur(i)) == lecteur &&
                        pcsc.TestReader(pcsc.nomLecteur(i)) == 0)
                        return true;
                }
            }
            QTest::qWait(100);
        }
        if (m_vicc)
            sortie = QString::fromLocal8Bit(m_vicc->readAll());
        return false;
    }

    void arrete()
    {
        arreteProcessus(m_vicc);
        arreteProcessus(m_demon);
    }

private:
    static constexpr const char* PILOTE_VPCD = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
    static constexpr const char* CRYPTODOME = "/usr/lib/python3/dist-packages/Cryptodome";
    static constexpr const char* MODULES_VICC = "/usr/lib/python3/site-packages/virtualsmartcard";
    static constexpr const char* SOCKET_SYSTEME = "/run/pcscd/pcscd.comm";

    // Deux ports TCP consécutifs libres : vpcd écoute sur le premier pour son lecteur 00 et sur
    // le suivant pour son lecteur 01.
    static quint16 portsLibres()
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

    static void arreteProcessus(std::unique_ptr<QProcess>& p)
    {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        p.reset();
    }

    static void restaure(const char* variable, const QByteArray& valeur)
    {
        if (valeur.isNull())
            qunsetenv(variable);
        else
            qputenv(variable, valeur);
    }

    QTemporaryDir m_travail;
    QString m_pcscd;
    bool m_prepare = false;
    bool m_espacePrive = false;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_demon;
    std::unique_ptr<QProcess> m_vicc;
    QByteArray m_ancienSocket;
};
