// Fenêtre de mise à jour : formulaire, confirmation, téléchargement face à un vrai serveur HTTP(S)
// local, annulation, échecs, connexion TLS non fiable, vérification de la signature (PKI d'essai,
// paquet MSI de wixl signé par osslsigncode), lancement de msiexec (un remplaçant dans PATH note ses
// arguments) et fin du programme.
#include "TestUpdateManagerOutils.h"
#include "captures.h"
#include "configuration.h"
#include "postedetravail.h"
#include "updatedialog.h"
#include "updatemanager.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using essaimaj::CaptureTrace;
using essaimaj::CheminProgrammes;
using essaimaj::ServeurMaj;

namespace {

// <construction>/captures/UpdateDialog-<nom>.png

// La capture d'une fenêtre vérifiée, au nom du test et de sa ligne de données.
QString capture(QWidget* fenetre, const QString& suffixe = QString())
{
    // The suffix comes before the data row: fermetureAnnule with the row "touche Échap" gives
    // UpdateDialog-fermetureAnnule-touche_Échap.
    QString nom = QString::fromLatin1(QTest::currentTestFunction()) + suffixe;
    // The tag is null in a test without data rows, and must not be turned into a string then.
    if (QTest::currentDataTag())
        nom += QLatin1Char('-') +
               QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    return enregistreCapture(fenetre, QStringLiteral("UpdateDialog-") + nom);
}

// A file that cannot be opened gives a null array, which Banc takes as "no authorities file" and
// recus() as "no arguments".
QByteArray contenu(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Un poste dont veskor.ini désigne le serveur, avec le fichier des autorités donné (aucun quand il
// est nul), le gestionnaire de mise à jour et sa fenêtre ; le remplaçant de msiexec écrit dans
// `sortie` les arguments reçus.
struct Banc {
    // Files and environment variable are put in place before the objects are built, as the
    // settings are taken from them. A test that rewrites veskor.ini afterwards has to rebuild the
    // three objects, as limitesDuTelechargement does.
    Banc(const ServeurMaj& serveur, const QByteArray& autorites,
         PosteDeTravail::Windows windows = PosteDeTravail::Windows::Seven)
        : poste(windows)
    {
        poste.creeRepertoiresVeskor();
        poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(serveur.url()));
        // Null and empty differ here: an empty but non-null array would still create the file.
        if (!autorites.isNull())
            poste.ecrit(poste.veskorCommun().filePath(QStringLiteral("autorites.pem")), autorites);
        sortie = QDir(poste.racine()).filePath(QStringLiteral("msiexec-recu"));
        // The variable is set in this process so that the msiexec it starts inherits it.
        qputenv("VESKOR_MSIEXEC_SORTIE", QFile::encodeName(sortie));
        configuration = std::make_unique<Configuration>();
        reseau = std::make_unique<UpdateManager>(nullptr, configuration.get());
        dialogue = std::make_unique<UpdateDialog>(nullptr, reseau.get());
        // The spy is connected before any download can start, so the tests can count every
        // closeApplication, including those that must not occur.
        fin = std::make_unique<QSignalSpy>(dialogue.get(), &UpdateDialog::closeApplication);
    }
    // Without this, a later test would pass on the path of a directory that belonged to this one.
    ~Banc() { qunsetenv("VESKOR_MSIEXEC_SORTIE"); }

    // Le test du réseau de l'application ; rend son code.
    int teste()
    {
        QSignalSpy resultat(reseau.get(), &UpdateManager::httpFinish);
        reseau->diagnosticReseau();
        // After 30 seconds without an answer the result is -1, which differs from the codes 0 and
        // 2 that the tests expect.
        if (!resultat.wait(30000))
            return -1;
        return resultat.first().first().toInt();
    }
    // Les arguments reçus par msiexec ; vide quand il n'a pas été lancé.
    QStringList recus() const
    {
        // Each argument ends with a NUL: "/i\0path\0" splits into "/i", "path" and an empty piece,
        // which is dropped. With no file the split gives that one empty piece, so removeLast()
        // stays valid and the list ends up empty.
        QList<QByteArray> morceaux = contenu(sortie).split('\0');
        morceaux.removeLast();
        QStringList a;
        for (const QByteArray& m : morceaux)
            a << QString::fromUtf8(m);
        return a;
    }
    // msiexec is a separate process that writes when it gets to it, so tests expecting a launch
    // poll this instead of asking once.
    bool lance() const { return QFileInfo::exists(sortie); }
    // Les répertoires de téléchargement présents dans TEMP.
    QStringList repertoires() const
    {
        // An empty list is how the tests establish that a cancelled or failed download left
        // nothing behind.
        return poste.temp().entryList({QStringLiteral("veskor-maj-*")},
                                      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QProgressBar* barre() const { return dialogue->findChild<QProgressBar*>(QStringLiteral("progressBar")); }
    QPushButton* annuler() const
    {
        return dialogue->findChild<QDialogButtonBox*>(QStringLiteral("annuler"))
            ->button(QDialogButtonBox::Cancel);
    }
    // Le téléchargement en cours a reçu les en-têtes, puis une partie du paquet, déjà écrite dans le
    // fichier du répertoire de téléchargement.
    bool recoitPartiel(ServeurMaj& serveur, const QString& nom) const
    {
        const auto entetes = [this] {
            // Replies are children of the access manager. One that has finished, such as that of
            // version.txt, may still be there, so only a running reply counts; its status code
            // becomes valid once the headers have arrived.
            for (QNetworkReply* r : reseau->accesReseau()->findChildren<QNetworkReply*>()) {
                if (r->isRunning() && r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                    return true;
            }
            return false;
        };
        if (!QTest::qWaitFor(entetes, 30000))
            return false;
        // The server sends its share of the body only now, when the reply is known to have its
        // headers. The caller must have published a response with envoiPartiel set.
        serveur.envoiePartiel();
        return QTest::qWaitFor(
            [&] {
                const QStringList r = repertoires();
                // The size test comes first because first() requires a non-empty list. It also
                // rejects a second download directory.
                return r.size() == 1 &&
                       QFileInfo(poste.temp().filePath(r.first() + QLatin1Char('/') + nom)).size() > 0;
            },
            30000);
    }
    int page() const
    {
        return dialogue->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->currentIndex();
    }

    // Declaration order matters: the dialog holds a raw pointer to the manager, and the manager
    // one to the configuration. Members are destroyed in reverse, so each goes before what it
    // points to, and the workstation's directories go last.
    PosteDeTravail poste;
    QString sortie;
    std::unique_ptr<Configuration> configuration;
    std::unique_ptr<UpdateManager> reseau;
    std::unique_ptr<UpdateDialog> dialogue;
    std::unique_ptr<QSignalSpy> fin;
};

// version.txt annonce 1.33.00 et `nom` ; le paquet est servi à l'adresse qui en découle.
void publie(ServeurMaj& serveur, const QString& nom, const ServeurMaj::Reponse& paquet)
{
    // version.txt holds two lines ended by CRLF: the version, then the file name. 1.33.00 is meant
    // to be newer than the program, so that an update is on offer.
    serveur.sert(QStringLiteral("/veskor/version.txt"), "1.33.00\r\n" + nom.toUtf8() + "\r\n");
    serveur.sert(QStringLiteral("/veskor/") + nom, paquet);
}

// Shorthand for a complete, ordinary response; tests that need a delay, a cut or an error status
// fill in a Reponse themselves.
void publie(ServeurMaj& serveur, const QString& nom, const QByteArray& paquet)
{
    ServeurMaj::Reponse r;
    r.corps = paquet;
    publie(serveur, nom, r);
}

} // namespace

// This has to be a macro: QSKIP returns from the function it stands in, so inside a helper it
// would leave the test running. The do/while makes it one statement that takes a semicolon.
#define EXIGE_PAQUETS()                                                                                      \
    do {                                                                                                     \
        if (!m_manque.isEmpty())                                                                             \
            QSKIP(qPrintable(QStringLiteral("PKI ou paquet d'essai impossibles : ") + m_manque));            \
    } while (false)

// Most tests follow one path: publish a package, build a Banc, run teste() so that the manager
// learns the package name, then call downloadLastVersion() and watch the dialog, TEMP, the trace
// and what msiexec received. The packages, the replacement msiexec and the server certificate are
// made once in initTestCase() and shared.
class TestUpdateDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void formulaire();
    void confirmation_data();
    void confirmation();
    void telechargementLanceLInstalleur();
    void nomRecuAvecRepertoire();
    void annulation();
    void annulerAvantTelechargement();
    void fermetureAnnule_data();
    void fermetureAnnule();
    void echecDuTelechargement_data();
    void echecDuTelechargement();
    void connexionNonFiable();
    void limitesDuTelechargement_data();
    void limitesDuTelechargement();
    void signatureRefusee_data();
    void signatureRefusee();
    void installeurImpossible_data();
    void installeurImpossible();
    void unSeulTelechargement();
    void fermeturePendantTelechargement();
    void programmeSeTermine();

private:
    // Empty when the packages could be made; otherwise the reason, shown by EXIGE_PAQUETS() when
    // it skips a test.
    QString m_manque;
    essaimaj::Paquets m_paquets;
    QTemporaryDir m_outils;
    QSslCertificate m_certificat;
    QSslKey m_cle;
    QString m_erreurCertificat;
};

void TestUpdateDialog::initTestCase()
{
    // A failure here is recorded, not reported, so the tests that need no signed package still
    // run.
    m_manque = m_paquets.fabrique();
    QVERIFY(m_outils.isValid());
    const QString msiexec = m_outils.filePath(QStringLiteral("msiexec"));
    QVERIFY(QFile::copy(PosteDeTravail::sources() + QStringLiteral("/tests/donnees/maj/msiexec"), msiexec));
    // The execute right is set explicitly, whatever the rights of the source file: without it PATH
    // lookup would pass over the copy.
    QVERIFY(QFile::setPermissions(msiexec, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup));
    // As with the packages, failure does not stop the run: only connexionNonFiable uses the
    // certificate, and it skips when that is null.
    essaimaj::fabriqueCertificatServeur(m_outils.path(), m_certificat, m_cle, m_erreurCertificat);
}

void TestUpdateDialog::formulaire()
{
    // No manager is needed, since only the widgets are inspected and no download is asked for.
    UpdateDialog d(nullptr, nullptr);
    QCOMPARE(d.objectName(), QStringLiteral("UpdateDialog"));
    QCOMPARE(d.size(), QSize(509, 126));
    QCOMPARE(d.windowTitle(), QStringLiteral("Confirmation"));
    auto* grille = qobject_cast<QGridLayout*>(d.layout());
    QVERIFY(grille);
    QCOMPARE(grille->objectName(), QStringLiteral("gridLayout_3"));
    auto* pile = d.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    QVERIFY(pile);
    QCOMPARE(grille->indexOf(pile), 0);
    QCOMPARE(pile->count(), 2);
    QCOMPARE(pile->currentIndex(), 0);

    QWidget* confirmation = pile->widget(0);
    QCOMPARE(confirmation->objectName(), QStringLiteral("pageConfirmation"));
    QCOMPARE(confirmation->layout()->objectName(), QStringLiteral("gridLayout"));
    auto* label = confirmation->findChild<QLabel*>(QStringLiteral("label"));
    QVERIFY(label);
    QCOMPARE(label->text(),
             QStringLiteral("Voulez-vous vraiment télécharger ? Attention le téléchargement se lancera "
                            "automatiquement."));
    QVERIFY(label->wordWrap());
    QCOMPARE(label->minimumHeight(), 31);
    auto* boutons = confirmation->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(boutons);
    QCOMPARE(boutons->orientation(), Qt::Horizontal);
    QCOMPARE(boutons->standardButtons(), QDialogButtonBox::Yes | QDialogButtonBox::Cancel);
    QCOMPARE(boutons->button(QDialogButtonBox::Yes)->text(), QStringLiteral("Oui"));
    QCOMPARE(boutons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));

    QWidget* telechargement = pile->widget(1);
    QCOMPARE(telechargement->objectName(), QStringLiteral("pageTelechargement"));
    auto* label2 = telechargement->findChild<QLabel*>(QStringLiteral("label_2"));
    QVERIFY(label2);
    QCOMPARE(label2->text(),
             QStringLiteral("Le téléchargement de la mise à jour est en cours. Veuillez patienter..."));
    auto* conteneur = telechargement->findChild<QWidget*>(QStringLiteral("layoutWidget"));
    QVERIFY(conteneur);
    // Le texte, puis la barre et "Annuler", l'un sous l'autre dans la page, à la taille de la police :
    // le texte passe à la ligne plutôt que d'être coupé.
    auto* page = qobject_cast<QVBoxLayout*>(telechargement->layout());
    QVERIFY(page);
    QCOMPARE(page->indexOf(label2), 0);
    QCOMPARE(page->indexOf(conteneur), 1);
    QVERIFY(label2->wordWrap());
    auto* ligne = qobject_cast<QHBoxLayout*>(conteneur->layout());
    QVERIFY(ligne);
    QCOMPARE(ligne->objectName(), QStringLiteral("horizontalLayout"));
    QCOMPARE(ligne->contentsMargins(), QMargins(0, 0, 0, 0));
    auto* barre = conteneur->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    auto* annuler = conteneur->findChild<QDialogButtonBox*>(QStringLiteral("annuler"));
    QVERIFY(barre && annuler);
    QCOMPARE(ligne->indexOf(barre), 0);
    QCOMPARE(ligne->indexOf(annuler), 1);
    QCOMPARE(barre->value(), 0);
    // QCOMPARE wants both sides to have the same type: standardButtons() returns a set of flags,
    // while Cancel alone is an enum value.
    QCOMPARE(annuler->standardButtons(), QDialogButtonBox::StandardButtons(QDialogButtonBox::Cancel));
    QCOMPARE(annuler->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));

    capture(&d, QStringLiteral("-confirmation"));
    // The page is switched by hand to capture it without starting a download.
    pile->setCurrentIndex(1);
    capture(&d, QStringLiteral("-telechargement"));
}

void TestUpdateDialog::confirmation_data()
{
    QTest::addColumn<QString>("geste");
    QTest::addColumn<bool>("oui");
    QTest::newRow("Oui") << "Oui" << true;
    QTest::newRow("Annuler") << "Annuler" << false;
    QTest::newRow("Échap") << "Échap" << false;
}

void TestUpdateDialog::confirmation()
{
    QFETCH(QString, geste);
    QFETCH(bool, oui);
    UpdateManager reseau;
    UpdateDialog d(nullptr, &reseau);
    // Une fenêtre restée sur la page du téléchargement revient à la confirmation.
    d.downloadLastVersion();
    // Hidden this way, the dialog stays on page 1. The page 0 seen below can then only come from
    // confirme().
    d.hide();
    // The state is noted inside the timer and checked after confirme() returns. A failing check in
    // the lambda would leave only the lambda, before the gesture that closes the modal dialog, and
    // the test would hang.
    bool modale = false;
    int page = -1;
    QString titre;
    // confirme() blocks, so the gesture is scheduled first and carried out by the event loop of
    // the modal dialog.
    QTimer::singleShot(0, &d, [&] {
        modale = d.isModal() && d.isVisible();
        page = d.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->currentIndex();
        titre = d.windowTitle();
        capture(&d);
        auto* boutons = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (geste == QLatin1String("Oui"))
            QTest::mouseClick(boutons->button(QDialogButtonBox::Yes), Qt::LeftButton);
        else if (geste == QLatin1String("Annuler"))
            QTest::mouseClick(boutons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        else
            QTest::keyClick(&d, Qt::Key_Escape);
    });
    QCOMPARE(d.confirme(), oui);
    QVERIFY(modale);
    QCOMPARE(page, 0);
    QCOMPARE(titre, QStringLiteral("Confirmation"));
    QVERIFY(!d.isVisible());
}

void TestUpdateDialog::telechargementLanceLInstalleur()
{
    EXIGE_PAQUETS();
    ServeurMaj serveur;
    const QString nom = QStringLiteral("veskor 1.33.msi");
    publie(serveur, nom, m_paquets.signe());
    // Sous XP, TEMP est "...\Local Settings\Temp" : des blancs dans le chemin comme dans le nom.
    Banc b(serveur, contenu(m_paquets.autoriteEssai()), PosteDeTravail::Windows::XP);
    // The network test has to come first: it reads version.txt, and without the package name
    // downloadLastVersion() has nothing to fetch.
    QCOMPARE(b.teste(), 0);
    QVERIFY(b.reseau->majDisponible());
    // Placed before the download starts, so that the launch at its end finds the replacement
    // msiexec.
    CheminProgrammes path(m_outils.path());
    CaptureTrace trace;

    b.dialogue->downloadLastVersion();
    QVERIFY(b.dialogue->isVisible());
    // Unlike the confirmation, the download leaves the rest of the program usable.
    QVERIFY(!b.dialogue->isModal());
    QCOMPARE(b.page(), 1);
    QCOMPARE(b.dialogue->windowTitle(), nom);
    capture(b.dialogue.get());

    // wait() only sees a signal emitted after it begins. The capture above may already have let
    // the download finish, so the count is checked as well; the same pair recurs in the tests
    // below.
    QVERIFY(b.fin->wait(30000) || b.fin->size() == 1);
    QCOMPARE(b.fin->size(), 1);
    QVERIFY(!b.dialogue->isVisible());
    // The bar counts in bytes: its maximum is the package size, and it must end full.
    QCOMPARE(b.barre()->maximum(), m_paquets.signe().size());
    QCOMPARE(b.barre()->value(), b.barre()->maximum());
    // closeApplication can arrive before the separate msiexec process has written its file, hence
    // the polling.
    QTRY_VERIFY_WITH_TIMEOUT(b.lance(), 30000);

    const QStringList recus = b.recus();
    // Exactly two arguments: the path with its spaces arrives whole, neither split nor wrapped in
    // quotes.
    QCOMPARE(recus.size(), 2);
    QCOMPARE(recus.at(0), QStringLiteral("/i"));
    const QString chemin = recus.at(1);
    QVERIFY(chemin.contains(QLatin1Char(' ')));
    const QFileInfo paquet(chemin);
    QCOMPARE(paquet.fileName(), nom);
    // absolutePath() applied twice climbs from the package to its own directory, then to TEMP: the
    // layout is TEMP/veskor-maj-…/veskor 1.33.msi.
    QCOMPARE(QFileInfo(paquet.absolutePath()).absolutePath(), b.poste.temp().absolutePath());
    QCOMPARE(b.repertoires(), QStringList{paquet.dir().dirName()});
    // In Qt's permission flags the two low hexadecimal digits stand for group and others. The mask
    // must give nothing: only the owner may enter the directory or replace the package between its
    // check and its installation.
    QCOMPARE(QFileInfo(paquet.absolutePath()).permissions() & 0x0077, QFileDevice::Permissions());
    // Le paquet vérifié est celui que msiexec a reçu ; il reste pour l'installeur.
    QCOMPARE(contenu(b.sortie + QStringLiteral(".paquet")), m_paquets.signe());
    QCOMPARE(contenu(chemin), m_paquets.signe());

    QVERIFY(trace.contient(QStringLiteral("télechargement terminé de ") + chemin));
    QVERIFY(trace.contient(QStringLiteral("lancement du msi msiexec /i \"") + chemin + QLatin1Char('"')));
    QVERIFY(trace.contient(QStringLiteral("lancement du msi effectue")));
    // One request for the version and one for the package, in that order: neither is fetched
    // twice.
    QCOMPARE(serveur.requetes(),
             (QStringList{QStringLiteral("/veskor/version.txt"), QStringLiteral("/veskor/") + nom}));
}

void TestUpdateDialog::nomRecuAvecRepertoire()
{
    EXIGE_PAQUETS();
    ServeurMaj serveur;
    publie(serveur, QStringLiteral("../x.msi"), m_paquets.signe());
    // "/veskor/../x.msi" amounts to "/x.msi" once the dots are resolved. Serving both lets the
    // download succeed whichever form is requested, so the test is about the local name.
    serveur.sert(QStringLiteral("/x.msi"), m_paquets.signe());
    Banc b(serveur, contenu(m_paquets.autoriteEssai()));
    QCOMPARE(b.teste(), 0);
    CheminProgrammes path(m_outils.path());

    b.dialogue->downloadLastVersion();
    // Of the received name only the last component is kept, in the title as on disk.
    QCOMPARE(b.dialogue->windowTitle(), QStringLiteral("x.msi"));
    capture(b.dialogue.get());
    QVERIFY(b.fin->wait(30000) || b.fin->size() == 1);
    QTRY_VERIFY_WITH_TIMEOUT(b.lance(), 30000);
    const QStringList recus = b.recus();
    QCOMPARE(recus.size(), 2);
    const QFileInfo paquet(recus.at(1));
    QCOMPARE(paquet.fileName(), QStringLiteral("x.msi"));
    QVERIFY(paquet.dir().dirName().startsWith(QLatin1String("veskor-maj-")));
    QCOMPARE(QFileInfo(paquet.absolutePath()).absolutePath(), b.poste.temp().absolutePath());
    // The file must be neither directly in TEMP nor one level above, where "../x.msi" would have
    // put it.
    QVERIFY(!QFileInfo::exists(b.poste.temp().filePath(QStringLiteral("x.msi"))));
    QVERIFY(!QFileInfo::exists(b.poste.temp().filePath(QStringLiteral("../x.msi"))));
}

void TestUpdateDialog::annulation()
{
    EXIGE_PAQUETS();
    ServeurMaj serveur;
    ServeurMaj::Reponse moitie;
    moitie.corps = m_paquets.signe();
    // The server holds back the second half until libere(), which keeps the download in progress
    // for as long as the test needs.
    moitie.envoiPartiel = moitie.corps.size() / 2;
    publie(serveur, QStringLiteral("veskor-1.33.msi"), moitie);
    Banc b(serveur, contenu(m_paquets.autoriteEssai()));
    QCOMPARE(b.teste(), 0);
    CheminProgrammes path(m_outils.path());
    CaptureTrace trace;

    b.dialogue->downloadLastVersion();
    QVERIFY(b.recoitPartiel(serveur, QStringLiteral("veskor-1.33.msi")));
    QVERIFY(b.dialogue->telechargementEnCours());
    QCOMPARE(b.repertoires().size(), 1);
    const QString partiel =
        b.poste.temp().filePath(b.repertoires().first() + QStringLiteral("/veskor-1.33.msi"));
    // recoitPartiel() is satisfied by the first bytes; this waits until the whole half is on disk,
    // so that the capture and the cancellation meet a stable state.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(partiel).size(), moitie.envoiPartiel, PosteDeTravail::ATTENTE_MS);
    capture(b.dialogue.get());

    // Cancelling takes effect during the click: the checks that follow do not wait, so the file
    // and its directory must already be gone.
    QTest::mouseClick(b.annuler(), Qt::LeftButton);
    QVERIFY(!b.dialogue->isVisible());
    QVERIFY(!b.dialogue->telechargementEnCours());
    QVERIFY(!QFileInfo::exists(partiel));
    QVERIFY(b.repertoires().isEmpty());
    QVERIFY(
        trace.contient(QStringLiteral("\t téléchargement annulé de ") + QDir::toNativeSeparators(partiel)));

    // Une progression qui arrive encore ne bouge plus la barre.
    const int valeur = b.barre()->value();
    const int maximum = b.barre()->maximum();
    // Reporting the full size as received would fill the bar if a cancelled download still
    // listened.
    b.dialogue->downloadInProgress(moitie.corps.size(), moitie.corps.size());
    QCOMPARE(b.barre()->value(), valeur);
    QCOMPARE(b.barre()->maximum(), maximum);
    serveur.libere();
    QCOMPARE(b.fin->size(), 0);
    QVERIFY(!trace.commencePar(QStringLiteral("lancement du msi")));

    // Le programme continue : un nouveau téléchargement, entier cette fois, aboutit.
    publie(serveur, QStringLiteral("veskor-1.33.msi"), m_paquets.signe());
    // The same dialog and manager are reused without another teste(): the name learnt earlier must
    // survive a cancellation.
    b.dialogue->downloadLastVersion();
    // The bar starts again from zero instead of keeping the half reached before.
    QCOMPARE(b.barre()->value(), 0);
    QVERIFY(b.fin->wait(30000) || b.fin->size() == 1);
    QTRY_VERIFY_WITH_TIMEOUT(b.lance(), 30000);
    QCOMPARE(b.recus().size(), 2);
}

void TestUpdateDialog::annulerAvantTelechargement()
{
    ServeurMaj serveur;
    serveur.sert(QStringLiteral("/veskor/version.txt"), QByteArray(), 404);
    Banc b(serveur, QByteArray());
    // A 404 on version.txt gives code 2 and no package name, so the download below has no address
    // to go to.
    QCOMPARE(b.teste(), 2);
    CaptureTrace trace;

    b.dialogue->downloadLastVersion();
    QVERIFY(b.dialogue->isVisible());
    QCOMPARE(b.page(), 1);
    // The window opens on its download page although nothing is running; "Annuler" must still be
    // able to close it.
    QVERIFY(!b.dialogue->telechargementEnCours());
    capture(b.dialogue.get());
    QTest::mouseClick(b.annuler(), Qt::LeftButton);
    QVERIFY(!b.dialogue->isVisible());
    // The version request stays the only one: no guess is made at a package address.
    QCOMPARE(serveur.requetes(), QStringList{QStringLiteral("/veskor/version.txt")});
    QVERIFY(b.repertoires().isEmpty());
    QCOMPARE(b.fin->size(), 0);
    QVERIFY(trace.commencePar(QStringLiteral("\t pas de téléchargement : ")));
}

void TestUpdateDialog::fermetureAnnule_data()
{
    QTest::addColumn<bool>("echap");
    QTest::newRow("touche Échap") << true;
    QTest::newRow("fermeture de la fenêtre") << false;
}

void TestUpdateDialog::fermetureAnnule()
{
    EXIGE_PAQUETS();
    QFETCH(bool, echap);
    ServeurMaj serveur;
    ServeurMaj::Reponse moitie;
    moitie.corps = m_paquets.signe();
    moitie.envoiPartiel = moitie.corps.size() / 2;
    publie(serveur, QStringLiteral("veskor-1.33.msi"), moitie);
    Banc b(serveur, contenu(m_paquets.autoriteEssai()));
    QCOMPARE(b.teste(), 0);
    CheminProgrammes path(m_outils.path());

    b.dialogue->downloadLastVersion();
    QVERIFY(b.recoitPartiel(serveur, QStringLiteral("veskor-1.33.msi")));
    capture(b.dialogue.get());
    // QDialog turns Escape into reject(), while close() goes through the close event. Both routes
    // must cancel just as the button does, with no wait before the checks.
    if (echap)
        QTest::keyClick(b.dialogue.get(), Qt::Key_Escape);
    else
        b.dialogue->close();
    QVERIFY(!b.dialogue->isVisible());
    QVERIFY(!b.dialogue->telechargementEnCours());
    QVERIFY(b.repertoires().isEmpty());
    // Letting the server finish must not revive the download that was dropped.
    serveur.libere();
    QCOMPARE(b.fin->size(), 0);
}

void TestUpdateDialog::echecDuTelechargement_data()
{
    QTest::addColumn<int>("statut");
    QTest::addColumn<bool>("coupe");
    QTest::newRow("HTTP 404") << 404 << false;
    QTest::newRow("HTTP 500") << 500 << false;
    // The status stays 200, so this failure can only be noticed from the connection breaking
    // before the body is complete.
    QTest::newRow("connexion coupée en cours") << 200 << true;
}

void TestUpdateDialog::echecDuTelechargement()
{
    EXIGE_PAQUETS();
    QFETCH(int, statut);
    QFETCH(bool, coupe);
    ServeurMaj serveur;
    ServeurMaj::Reponse r;
    r.statut = statut;
    r.corps = m_paquets.signe();
    if (coupe) {
        // Half of the body is sent before the cut, so the cleanup has a partial file to remove.
        r.envoiPartiel = r.corps.size() / 2;
        r.coupe = true;
    }
    publie(serveur, QStringLiteral("veskor-1.33.msi"), r);
    Banc b(serveur, contenu(m_paquets.autoriteEssai()));
    QCOMPARE(b.teste(), 0);
    CheminProgrammes path(m_outils.path());
    CaptureTrace trace;

    b.dialogue->downloadLastVersion();
    capture(b.dialogue.get());
    // A failure emits no closeApplication, so the end is detected by the download no longer being
    // in progress.
    QTRY_VERIFY_WITH_TIMEOUT(!b.dialogue->telechargementEnCours(), 30000);
    QVERIFY(!b.dialogue->isVisible());
    QVERIFY(b.repertoires().isEmpty());
    QVERIFY(
        trace.commencePar(QStringLiteral("Erreur de télechargement de ") + b.poste.temp().absolutePath()));
    QVERIFY(!trace.commencePar(QStringLiteral("lancement du msi")));
    QCOMPARE(b.fin->size(), 0);
    QVERIFY(!b.lance());
    // L'état du test du réseau n'a pas changé.
    QCOMPARE(b.reseau->etat(), 0);
    QVERIFY(b.reseau->majDisponible());

    // Le programme continue : le téléchargement suivant aboutit.
    publie(serveur, QStringLiteral("veskor-1.33.msi"), m_paquets.signe());
    b.dialogue->downloadLastVersion();
    // The second attempt uses the same objects, with no new network test: a failure must leave the
    // dialog ready to start over.
    QVERIFY(b.fin->wait(30000) || b.fin->size() == 1);
    QTRY_VERIFY_WITH_TIMEOUT(b.lance(), 30000);
}

void TestUpdateDialog::limitesDuTelechargement_data()
{
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QString>("reglages"); // lignes ajoutées à [MAJ]
    QTest::addColumn<QString>("raison");
    // The settings are in seconds and the trace in milliseconds: delaiInactivite=1 is reported as
    // 1000 ms.
    QTest::newRow("serveur muet") << "muet"
                                  << "delaiInactivite=1"
                                  << "aucun octet reçu depuis 1000 ms";
    // Inactivity is set to 60 seconds so that it cannot fire first: the 2-second limit on the
    // whole download must stop a transfer that keeps moving.
    QTest::newRow("goutte à goutte plus long que la durée permise")
        << "goutte"
        << "delaiInactivite=60\r\ndureeTelechargement=2"
        << "téléchargement plus long que 2000 ms";
    // Sizes are set in Mio and reported in bytes: 3 << 20 is 3145728, against 1 << 20 = 1048576.
    // An announced size is refused as such, whereas the next row can only be stopped by counting
    // what arrives.
    QTest::newRow("3 Mio annoncés, 1 Mio permis") << "annonce"
                                                  << "tailleInstalleur=1"
                                                  << "paquet annoncé de 3145728 octets, plus de 1048576";
    QTest::newRow("3 Mio sans taille annoncée, 1 Mio permis") << "flux"
                                                              << "tailleInstalleur=1"
                                                              << "paquet de plus de 1048576 octets";
}

void TestUpdateDialog::limitesDuTelechargement()
{
    // Chaque limite atteinte est un échec du téléchargement : rien n'est gardé ni lancé, la trace dit
    // pourquoi, le programme continue.
    QFETCH(QString, genre);
    QFETCH(QString, reglages);
    QFETCH(QString, raison);
    ServeurMaj serveur;
    ServeurMaj::Reponse r;
    if (genre == QLatin1String("muet")) {
        r.muet = true;
    } else if (genre == QLatin1String("goutte")) {
        // The content can be any filler: these downloads are stopped before a signature would
        // matter, so the test needs neither real packages nor authorities.
        r.corps = QByteArray(4096, 'p');
        r.goutteMs = 100;
    } else {
        r.corps = QByteArray(3 << 20, 'p');
        if (genre == QLatin1String("flux"))
            r.longueurAnnoncee = -2;
    }
    publie(serveur, QStringLiteral("veskor-1.33.msi"), r);
    Banc b(serveur, QByteArray());
    // Banc has already written the default veskor.ini and built its objects from it, so the file
    // is rewritten and the objects are built again.
    b.poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(serveur.url(), reglages));
    // The dialog goes before the manager it points to, and the manager before the configuration,
    // which is replaced just below. The spy is renewed last, on the new dialog.
    b.dialogue.reset();
    b.reseau.reset();
    b.configuration = std::make_unique<Configuration>();
    b.reseau = std::make_unique<UpdateManager>(nullptr, b.configuration.get());
    b.dialogue = std::make_unique<UpdateDialog>(nullptr, b.reseau.get());
    b.fin = std::make_unique<QSignalSpy>(b.dialogue.get(), &UpdateDialog::closeApplication);
    QCOMPARE(b.teste(), 0);
    CaptureTrace trace;
    b.dialogue->downloadLastVersion();
    QVERIFY(b.dialogue->telechargementEnCours());
    QTRY_VERIFY_WITH_TIMEOUT(!b.dialogue->telechargementEnCours(), 30000);
    QVERIFY(!b.dialogue->isVisible());
    QVERIFY(b.repertoires().isEmpty());
    // On failure the whole captured trace is printed, which shows the reason that was given in
    // place of the expected one.
    QVERIFY2(trace.contient(QStringLiteral("\t téléchargement arrêté : ") + raison),
             qPrintable(trace.lignes().join(QLatin1Char('\n'))));
    QVERIFY(trace.commencePar(QStringLiteral("Erreur de télechargement de ")));
    // The reason appears twice: once when the transfer is stopped, once in the error report that
    // follows.
    QVERIFY(trace.contient(QStringLiteral("\t limite atteinte : ") + raison));
    QCOMPARE(b.fin->size(), 0);
    QVERIFY(!b.lance());
}

void TestUpdateDialog::connexionNonFiable()
{
    EXIGE_PAQUETS();
    if (m_certificat.isNull())
        QSKIP(qPrintable(QStringLiteral("certificat du serveur HTTPS impossible : ") + m_erreurCertificat));
    ServeurMaj serveur(m_certificat, m_cle);
    publie(serveur, QStringLiteral("veskor-1.33.msi"), m_paquets.signe());
    Banc b(serveur, contenu(m_paquets.autoriteEssai()));
    // Le test du réseau passe avec le certificat approuvé ; le téléchargement, lui, voit un certificat
    // que rien n'approuve.
    const QSslConfiguration avant = QSslConfiguration::defaultConfiguration();
    QSslConfiguration approuve = avant;
    approuve.setCaCertificates(avant.caCertificates() << m_certificat);
    QSslConfiguration::setDefaultConfiguration(approuve);
    const int code = b.teste();
    QSslConfiguration::setDefaultConfiguration(avant);
    QCOMPARE(code, 0);
    // A connection kept open by the network test was accepted under the approved configuration.
    // Reusing it would avoid a new handshake, and the refusal this test expects would not happen.
    b.reseau->accesReseau()->clearConnectionCache();
    CheminProgrammes path(m_outils.path());
    CaptureTrace trace;

    b.dialogue->downloadLastVersion();
    capture(b.dialogue.get());
    QTRY_VERIFY_WITH_TIMEOUT(!b.dialogue->telechargementEnCours(), 30000);
    QVERIFY(trace.contient(QStringLiteral(">>UpdateDialog::sslErrors<<")));
    QVERIFY(trace.commencePar(QStringLiteral("Erreur de télechargement de ")));
    QVERIFY(!trace.commencePar(QStringLiteral("lancement du msi")));
    QVERIFY(!b.dialogue->isVisible());
    QVERIFY(b.repertoires().isEmpty());
    QCOMPARE(b.fin->size(), 0);
    // Le paquet n'a même pas été demandé : la poignée de main a échoué.
    QCOMPARE(serveur.requetes(), QStringList{QStringLiteral("/veskor/version.txt")});
}

void TestUpdateDialog::signatureRefusee_data()
{
    QTest::addColumn<QString>("paquet");
    QTest::addColumn<bool>("autorites");
    QTest::newRow("non signé") << "nonSigne" << true;
    QTest::newRow("altéré après signature") << "altere" << true;
    QTest::newRow("signé par une autre autorité") << "autre" << true;
    // The signature itself is good here; with no authorities to check it against, the package must
    // still be refused.
    QTest::newRow("signé, sans fichier d'autorités") << "signe" << false;
}

void TestUpdateDialog::signatureRefusee()
{
    EXIGE_PAQUETS();
    QFETCH(QString, paquet);
    QFETCH(bool, autorites);
    const QByteArray octets = paquet == QLatin1String("nonSigne") ? m_paquets.nonSigne()
                              : paquet == QLatin1String("altere") ? m_paquets.altere()
                              : paquet == QLatin1String("autre")  ? m_paquets.signeParAutre()
                                                                  : m_paquets.signe();
    ServeurMaj serveur;
    publie(serveur, QStringLiteral("veskor-1.33.msi"), octets);
    // A null array means that no autorites.pem is written, which is the case of the last row.
    Banc b(serveur, autorites ? contenu(m_paquets.autoriteEssai()) : QByteArray());
    QCOMPARE(b.teste(), 0);
    CheminProgrammes path(m_outils.path());
    CaptureTrace trace;

    b.dialogue->downloadLastVersion();
    capture(b.dialogue.get());
    QTRY_VERIFY_WITH_TIMEOUT(!b.dialogue->telechargementEnCours(), 30000);
    // Both traces are expected: the transfer ends normally, then the refusal is reported as a
    // download error. The signature is checked on the complete file, before any launch.
    QVERIFY(trace.commencePar(QStringLiteral("télechargement terminé de ")));
    QVERIFY(
        trace.commencePar(QStringLiteral("Erreur de télechargement de ") + b.poste.temp().absolutePath()));
    QVERIFY(trace.commencePar(QStringLiteral("\t signature refusée : ")));
    QVERIFY(!trace.commencePar(QStringLiteral("lancement du msi")));
    QVERIFY(b.repertoires().isEmpty());
    QCOMPARE(b.fin->size(), 0);
    QVERIFY(!b.lance());
}

void TestUpdateDialog::installeurImpossible_data()
{
    QTest::addColumn<QByteArray>("msiexec"); // contenu d'un msiexec exécutable ; nul : aucun
    QTest::newRow("pas de msiexec") << QByteArray();
    // The literal is cut in two because E is a hexadecimal digit: in one piece the escape would
    // read \x7fE, too large for a char.
    QTest::newRow("msiexec qui ne s'exécute pas") << QByteArray("\x7f"
                                                                "ELF tronqué");
}

void TestUpdateDialog::installeurImpossible()
{
    EXIGE_PAQUETS();
    QFETCH(QByteArray, msiexec);
    // PATH ne contient que osslsigncode et, selon le cas, un msiexec qui ne s'exécute pas.
    QTemporaryDir outils;
    QVERIFY(outils.isValid());
    const QString osslsigncode = QStandardPaths::findExecutable(QStringLiteral("osslsigncode"));
    // osslsigncode stays reachable so that the signature check passes and the failure comes from
    // msiexec alone. It is looked up before PATH is replaced.
    QVERIFY(QFile::link(osslsigncode, outils.filePath(QStringLiteral("osslsigncode"))));
    CheminProgrammes path(outils.path(), CheminProgrammes::Remplace);
    if (!msiexec.isNull()) {
        QFile f(outils.filePath(QStringLiteral("msiexec")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(msiexec);
        f.close();
        // With the execute right the file is found as a program, so this row fails when it is
        // started, not when it is searched for.
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    ServeurMaj serveur;
    publie(serveur, QStringLiteral("veskor-1.33.msi"), m_paquets.signe());
    Banc b(serveur, contenu(m_paquets.autoriteEssai()));
    QCOMPARE(b.teste(), 0);
    CaptureTrace trace;

    b.dialogue->downloadLastVersion();
    capture(b.dialogue.get());
    QTRY_VERIFY_WITH_TIMEOUT(!b.dialogue->telechargementEnCours(), 30000);
    // The launch is announced before it is tried; only a launch that succeeds adds the "effectue"
    // line.
    QVERIFY(trace.commencePar(QStringLiteral("lancement du msi msiexec /i \"")));
    QVERIFY(trace.commencePar(QStringLiteral("\t installeur non lancé : ")));
    QVERIFY(!trace.contient(QStringLiteral("lancement du msi effectue")));
    QCOMPARE(b.fin->size(), 0);
    QVERIFY(!b.dialogue->isVisible());
    // Nothing will read the package if the installer did not start, so its directory is removed,
    // unlike after a successful launch.
    QVERIFY(b.repertoires().isEmpty());
}

void TestUpdateDialog::unSeulTelechargement()
{
    EXIGE_PAQUETS();
    ServeurMaj serveur;
    ServeurMaj::Reponse moitie;
    moitie.corps = m_paquets.signe();
    moitie.envoiPartiel = moitie.corps.size() / 2;
    publie(serveur, QStringLiteral("veskor-1.33.msi"), moitie);
    Banc b(serveur, contenu(m_paquets.autoriteEssai()));
    QCOMPARE(b.teste(), 0);
    CheminProgrammes path(m_outils.path());

    b.dialogue->downloadLastVersion();
    QVERIFY(b.recoitPartiel(serveur, QStringLiteral("veskor-1.33.msi")));
    capture(b.dialogue.get());
    // "Mettre à jour" de nouveau : ni seconde confirmation, ni second téléchargement.
    bool confirmationMontree = false;
    QTimer garde;
    // If confirme() did open its modal dialog, it would block the test. This guard runs from that
    // dialog's event loop, notes the fact and closes it, so the test fails instead of hanging.
    connect(&garde, &QTimer::timeout, b.dialogue.get(), [&] {
        if (b.dialogue->isModal() && b.dialogue->isVisible()) {
            confirmationMontree = true;
            b.dialogue->reject();
        }
    });
    garde.start(0);
    QVERIFY(!b.dialogue->confirme());
    garde.stop();
    QVERIFY(!confirmationMontree);
    // A second call while one is running only keeps the window on its page: the same directory,
    // the same transfer.
    b.dialogue->downloadLastVersion();
    QCOMPARE(b.page(), 1);
    QVERIFY(b.dialogue->telechargementEnCours());
    QCOMPARE(b.repertoires().size(), 1);

    serveur.libere();
    QVERIFY(b.fin->wait(30000) || b.fin->size() == 1);
    QTRY_VERIFY_WITH_TIMEOUT(b.lance(), 30000);
    QCOMPARE(b.fin->size(), 1);
    // The count is taken after the download has completed, so a second request made at any point
    // would show up.
    QCOMPARE(serveur.requetes().count(QStringLiteral("/veskor/veskor-1.33.msi")), 1);
}

void TestUpdateDialog::fermeturePendantTelechargement()
{
    EXIGE_PAQUETS();
    ServeurMaj serveur;
    ServeurMaj::Reponse moitie;
    moitie.corps = m_paquets.signe();
    moitie.envoiPartiel = moitie.corps.size() / 2;
    publie(serveur, QStringLiteral("veskor-1.33.msi"), moitie);
    Banc b(serveur, contenu(m_paquets.autoriteEssai()));
    QCOMPARE(b.teste(), 0);
    CheminProgrammes path(m_outils.path());

    b.dialogue->downloadLastVersion();
    QVERIFY(b.recoitPartiel(serveur, QStringLiteral("veskor-1.33.msi")));
    capture(b.dialogue.get());
    // La fenêtre principale détruite emporte la fenêtre de mise à jour : rien ne reste dans TEMP.
    b.fin.reset();
    // The dialog is destroyed with its download still running, so the cleanup has to come from its
    // destruction, with no event loop to finish it later. The manager is still alive at this
    // point.
    b.dialogue.reset();
    QVERIFY(b.repertoires().isEmpty());
    serveur.libere();
    QVERIFY(!b.lance());
}

void TestUpdateDialog::programmeSeTermine()
{
    EXIGE_PAQUETS();
    const QString programme = qEnvironmentVariable("VESKOR_MAJ_PROGRAMME");
    // A missing program is a failure and not a skip: the message shows the path that was tried.
    QVERIFY2(QFileInfo(programme).isExecutable(), qPrintable(programme));
    ServeurMaj serveur;
    publie(serveur, QStringLiteral("veskor 1.33.msi"), m_paquets.signe());
    // Banc is not used here: the started program builds its own objects, and this process only
    // prepares its files and environment.
    PosteDeTravail poste(PosteDeTravail::Windows::XP);
    poste.creeRepertoiresVeskor();
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(serveur.url()));
    poste.ecrit(poste.veskorCommun().filePath(QStringLiteral("autorites.pem")),
                contenu(m_paquets.autoriteEssai()));
    const QString sortie = QDir(poste.racine()).filePath(QStringLiteral("msiexec-recu"));
    const QString attendre = QDir(poste.racine()).filePath(QStringLiteral("programme.pid"));
    QDir captures(PosteDeTravail::construction());
    captures.mkpath(QStringLiteral("captures"));
    const QString image = captures.filePath(QStringLiteral("captures/UpdateDialog-programme.png"));
    // An image left by an earlier run would satisfy the last check, so it is removed first.
    QFile::remove(image);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The directory goes in front of the existing PATH: the replacement msiexec wins, and the
    // other tools are still found.
    env.insert(QStringLiteral("PATH"),
               m_outils.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("VESKOR_MSIEXEC_SORTIE"), sortie);
    // Le remplaçant de msiexec n'écrit qu'après la fin du programme qui l'a lancé.
    env.insert(QStringLiteral("VESKOR_MSIEXEC_ATTENDRE"), attendre);
    p.setProcessEnvironment(env);
    // Errors and normal output are read together, to be shown if the program ends badly.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programme, {image});
    QVERIFY(p.waitForStarted());
    // The process number exists only once the program has started, so the file named in its
    // environment is filled in afterwards.
    poste.ecrit(attendre, QByteArray::number(p.processId()));
    QSignalSpy termine(&p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    QVERIFY(termine.wait(120000) || termine.size() == 1);
    const QByteArray journal = p.readAll();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, journal.constData());

    // The arguments appear only after the program has ended, so finding them shows that msiexec
    // outlived the process that started it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(sortie), 30000);
    QFile f(sortie);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> recus = f.readAll().split('\0');
    // Two arguments, each ended by a NUL, split into three pieces, the last one empty.
    QCOMPARE(recus.size(), 3);
    QCOMPARE(recus.at(0), QByteArray("/i"));
    const QString chemin = QString::fromUtf8(recus.at(1));
    QCOMPARE(QFileInfo(chemin).fileName(), QStringLiteral("veskor 1.33.msi"));
    QCOMPARE(QFileInfo(QFileInfo(chemin).absolutePath()).absolutePath(), poste.temp().absolutePath());
    // The package must still be there, unchanged, after the program has gone, because the
    // installer reads it from then on.
    QCOMPARE(contenu(chemin), m_paquets.signe());
    QVERIFY(QFileInfo::exists(image));
}

// Widgets are shown and clicked, so the generated main must create a QApplication.
QTEST_MAIN(TestUpdateDialog)
#include "TestUpdateDialog.moc"
