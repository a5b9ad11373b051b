// La mise à jour de bout en bout depuis la fenêtre principale : le test du réseau trouve une version
// plus récente sur le serveur local, la ligne de synthèse porte le lien "veskor:/mettreajour", le
// menu "Mettre à jour" ou ce lien demande confirmation, "Oui" télécharge le paquet signé, msiexec
// (un remplaçant dans PATH) le reçoit et la boucle d'événements de l'application se termine.
#include "TestMainDialogOutils.h"
#include "TestUpdateManagerOutils.h"
#include "configuration.h"
#include "maindialog.h"
#include "postedetravail.h"
#include "updatedialog.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using essaimaj::CheminProgrammes;
using essaimaj::ServeurMaj;

// Drives the real main window against a local HTTP server, then checks what reached the installer.
// The setup builds the signed package and places a substitute msiexec in a temporary directory;
// the single scenario then runs twice, once from the menu and once from the link. Clicks and
// captures are queued before the application's event loop starts, because the loop must be running
// when the dialog ends it. The verdict comes afterwards from the exit code, the signal counts and
// the file the substitute msiexec wrote.
class TestUpdateDialogFenetrePrincipale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void miseAJourDeBoutEnBout_data();
    void miseAJourDeBoutEnBout();

private:
    // Empty when the package was built, otherwise the reason, which the scenario shows when it
    // skips.
    QString m_manque;
    essaimaj::Paquets m_paquets;
    QTemporaryDir m_outils;
};

void TestUpdateDialogFenetrePrincipale::initTestCase()
{
    // The result is stored, not verified: a machine that cannot build the test PKI skips the
    // scenario instead of failing it.
    m_manque = m_paquets.fabrique();
    QVERIFY(m_outils.isValid());
    const QString msiexec = m_outils.filePath(QStringLiteral("msiexec"));
    QVERIFY(QFile::copy(PosteDeTravail::sources() + QStringLiteral("/tests/donnees/maj/msiexec"), msiexec));
    // The copy needs the execute bit, since it is launched as a program found through PATH.
    QVERIFY(QFile::setPermissions(msiexec, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestUpdateDialogFenetrePrincipale::miseAJourDeBoutEnBout_data()
{
    QTest::addColumn<bool>("parLeLien");
    QTest::newRow("menu Mettre à jour") << false;
    QTest::newRow("lien veskor:/mettreajour") << true;
}

void TestUpdateDialogFenetrePrincipale::miseAJourDeBoutEnBout()
{
    if (!m_manque.isEmpty())
        QSKIP(qPrintable(QStringLiteral("PKI ou paquet d'essai impossibles : ") + m_manque));
    QFETCH(bool, parLeLien);
    // The blank in the name checks that it survives both the download URL and the installer's
    // argument list.
    const QString nom = QStringLiteral("veskor 1.33.msi");
    ServeurMaj serveur;
    serveur.sert(QStringLiteral("/veskor/version.txt"), "1.33.00\r\n" + nom.toUtf8() + "\r\n");
    serveur.sert(QStringLiteral("/veskor/") + nom, m_paquets.signe());
    // The ini, the authority file and the environment are set before Configuration is built,
    // because Configuration is given no path.
    PosteDeTravail poste(PosteDeTravail::Windows::XP);
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(serveur.url()));
    QFile ac(m_paquets.autoriteEssai());
    QVERIFY(ac.open(QIODevice::ReadOnly));
    poste.ecrit(poste.veskorCommun().filePath(QStringLiteral("autorites.pem")), ac.readAll());
    const QString sortie = QDir(poste.racine()).filePath(QStringLiteral("msiexec-recu"));
    // The variable must be set before the launch, since the child process inherits its environment
    // at that moment.
    qputenv("VESKOR_MSIEXEC_SORTIE", QFile::encodeName(sortie));
    CheminProgrammes path(m_outils.path());

    Configuration configuration;
    UpdateManager reseau(nullptr, &configuration);
    outilsihm::ConstructeurFactice moteur;
    MainDialog fenetre(&moteur, &reseau, &configuration);
    // Until the first network check has ended, neither the update flag nor the link in the summary
    // can be relied on.
    QVERIFY(outilsihm::attendFinDiagnostic(&fenetre));
    QVERIFY(reseau.majDisponible());
    const QString lien = outilsihm::premierLien(outilsihm::libellesSynthese(&fenetre).value(0));
    QCOMPARE(lien, QStringLiteral("veskor:/mettreajour"));
    const QString capture =
        QStringLiteral("UpdateDialog-fenetre-principale-") + QString::fromUtf8(QTest::currentDataTag());
    outilsihm::capture(&fenetre, capture);
    auto* miseAJour = fenetre.findChild<UpdateDialog*>();
    QVERIFY(miseAJour);
    QSignalSpy fermeture(miseAJour, &UpdateDialog::closeApplication);

    // Tout se passe dans la boucle d'événements de l'application, que closeApplication() doit
    // terminer. Le garde n'arrête qu'un test qui échoue.
    QString titre;
    bool confirmationVue = false;
    // The outer timer fires once exec() runs. It queues the inner one before opening the
    // confirmation, whose own modal loop then runs the inner one while trigger() or openUrl() has
    // not yet returned.
    QTimer::singleShot(0, &fenetre, [&] {
        QTimer::singleShot(0, &fenetre, [&] {
            auto* modale = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modale)
                return;
            // Compares identity, so another modal dialog opening in its place fails the test.
            confirmationVue = modale == miseAJour;
            titre = modale->windowTitle();
            outilsihm::capture(modale, capture + QStringLiteral("-confirmation"));
            auto* boutons = modale->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            if (boutons)
                QTest::mouseClick(boutons->button(QDialogButtonBox::Yes), Qt::LeftButton);
            else
                modale->reject();
        });
        if (parLeLien)
            QDesktopServices::openUrl(QUrl(lien));
        else
            fenetre.findChild<QAction*>(QStringLiteral("actionMettreAJour"))->trigger();
        outilsihm::capture(miseAJour, capture + QStringLiteral("-telechargement"));
    });
    QTimer garde;
    garde.setSingleShot(true);
    // 99 differs from the normal exit code 0, so a timeout shows up in the comparison of the code.
    connect(&garde, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    garde.start(120000);
    QSignalSpy finDuProgramme(qApp, &QCoreApplication::aboutToQuit);
    const int code = QCoreApplication::exec();
    garde.stop();

    QCOMPARE(code, 0);
    QCOMPARE(finDuProgramme.size(), 1);
    QCOMPARE(fermeture.size(), 1);
    QVERIFY(confirmationVue);
    QCOMPARE(titre, QStringLiteral("Confirmation"));
    // The installer is a separate process and may write its file after the loop has ended, hence
    // the polling.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(sortie), 30000);
    QFile f(sortie);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Splitting keeps the empty piece after a closing separator: two arguments each ended by a NUL
    // byte give three pieces.
    const QList<QByteArray> recus = f.readAll().split('\0');
    QCOMPARE(recus.size(), 3);
    QCOMPARE(recus.at(0), QByteArray("/i"));
    const QFileInfo paquet(QString::fromUtf8(recus.at(1)));
    QCOMPARE(paquet.fileName(), nom);
    // The package sits exactly one directory below TEMP, so its parent's parent is compared:
    // TEMP/private directory/veskor 1.33.msi.
    QCOMPARE(QFileInfo(paquet.absolutePath()).absolutePath(), poste.temp().absolutePath());
    QFile recu(paquet.absoluteFilePath());
    QVERIFY(recu.open(QIODevice::ReadOnly));
    QCOMPARE(recu.readAll(), m_paquets.signe());
    qunsetenv("VESKOR_MSIEXEC_SORTIE");
}

VESKOR_TEST_IHM_MAIN(TestUpdateDialogFenetrePrincipale)
#include "TestUpdateDialogFenetrePrincipale.moc"
