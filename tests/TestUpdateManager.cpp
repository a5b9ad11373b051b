// Test du réseau et recherche d'une nouvelle version, face à un vrai serveur HTTP (et HTTPS) sur la
// boucle locale : codes 0, 1 et 2, règles de taille et de lignes, comparaison des versions en nombres,
// délai de tout l'échange, réponses trop longues arrêtées, ce qui
// reste de version.txt, le mandataire du système ; le nom et le chemin local de l'installeur ; les
// fichiers d'un téléchargement (répertoire privé, fichier créé neuf).
#include "TestUpdateManagerOutils.h"
#include "configuration.h"
#include "postedetravail.h"
#include "telechargement.h"
#include "updatemanager.h"

#include <QSignalSpy>
#include <QSslConfiguration>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using essaimaj::CaptureTrace;
using essaimaj::ServeurMaj;

namespace {

// Exercises the network check of UpdateManager through real exchanges on the loopback, then the
// cleaning of installer names and the creation of private directories and new files. The usual
// network test gives a ServeurMaj its response, builds a Banc whose ini carries that server's URL,
// and calls teste(), which runs one check and returns its code. The manager is then asked for its
// flag, texts and names, and the disk for the copy of version.txt. The server therefore has to
// exist before the Banc.
const char TEXTE_SERVEUR_INDISPONIBLE[] = "Le serveur de mise à jour veskor n'est pas disponible.";
const char TEXTE_INTERNET[] = "L'accès à internet ne fonctionne pas.";
const char TEXTE_RESEAU[] = "Le réseau ne fonctionne pas.";

// Un poste avec veskor.ini dont [MAJ] url désigne `url`, son journal, et le gestionnaire.
struct Banc {
    // A null ini selects the default text built from url; a non-null one, even empty, is written
    // as it is and url is ignored. The ini is on disk before Configuration is built, and
    // Configuration before the manager that points to it.
    explicit Banc(const QString& url, const QString& ini = QString())
    {
        poste.creeRepertoiresVeskor();
        poste.ecritVeskorIni(ini.isNull() ? PosteDeTravail::veskorIniParDefaut(url) : ini);
        configuration = std::make_unique<Configuration>();
        reseau = std::make_unique<UpdateManager>(nullptr, configuration.get());
    }
    QString versionTxt() const { return poste.journauxVeskor().filePath(QStringLiteral("version.txt")); }
    // Returns an empty array for a file that cannot be opened as well as for an empty one, so the
    // tests check existence separately.
    QByteArray contenuVersionTxt() const
    {
        QFile f(versionTxt());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lance un test et attend son unique résultat ; rend le code, -1 sans résultat.
    int teste()
    {
        // The spy is connected before the launch, so a result emitted during diagnosticReseau()
        // itself is recorded too.
        QSignalSpy fin(reseau.get(), &UpdateManager::httpFinish);
        reseau->diagnosticReseau();
        // wait() only reports emissions that arrive while it waits. The second condition accepts a
        // result that was already there when waiting began.
        if (!fin.wait(30000) && fin.isEmpty())
            return -1;
        // Lets a queued second result arrive: two emissions for one check then give -1 instead of
        // passing unnoticed.
        QCoreApplication::processEvents();
        return fin.size() == 1 ? fin.first().first().toInt() : -1;
    }

    // Members are destroyed in reverse order: the manager goes first, then the configuration it
    // points to, then the workstation that holds their files.
    PosteDeTravail poste;
    std::unique_ptr<Configuration> configuration;
    std::unique_ptr<UpdateManager> reseau;
};

// The separator also closes the second line. With CRLF, "1.33.00" and "veskor-maj-1.33.msi" make 7
// + 2 + 19 + 2 = 30 bytes.
QByteArray version(const QByteArray& publiee, const QByteArray& installeur, const QByteArray& fin = "\r\n")
{
    return publiee + fin + installeur + fin;
}

// Une réponse de `taille` octets : la version, puis un nom d'installeur en .msi allongé.
QByteArray versionDeTaille(int taille)
{
    // The fixed parts take 15 and 6 bytes, so a size of 100 gets 79 filler characters. The size
    // must be at least 21.
    const QByteArray debut = "1.33.00\r\nveskor";
    const QByteArray fin = ".msi\r\n";
    return debut + QByteArray(taille - debut.size() - fin.size(), 'x') + fin;
}

} // namespace

class TestUpdateManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reponseDuServeur_data();
    void reponseDuServeur();
    void sansServeur();
    void connexionTlsNonApprouvee();
    void connexionTlsApprouvee();
    void redirectionSuivie();
    void serveurHostile_data();
    void serveurHostile();
    void journalNonInscriptible();
    void majGardeeApresUnEchec();
    void nouveauTestPendantUnAutre();
    void mandataireDuSysteme();
    void tracesDuTest();
    void nomFichierInstalleur_data();
    void nomFichierInstalleur();
    void cheminInstalleurDansLeRepertoireDeTelechargement();
    void fichierAutorites_data();
    void fichierAutorites();
    void repertoirePrive();
    void telechargementsPrecedentsRetires();
    void repertoirePriveRefuse_data();
    void repertoirePriveRefuse();
    void fichierNeuf_data();
    void fichierNeuf();

private:
    QTemporaryDir m_certificats;
    // Stays null when the certificate could not be made; the two HTTPS tests look at that to
    // decide whether to skip.
    QSslCertificate m_certificat;
    QSslKey m_cle;
    QString m_erreurCertificat;
};

void TestUpdateManager::initTestCase()
{
    QVERIFY(m_certificats.isValid());
    // The outcome is not verified here, so a machine that cannot make a certificate loses only the
    // HTTPS tests, not the whole run.
    essaimaj::fabriqueCertificatServeur(m_certificats.path(), m_certificat, m_cle, m_erreurCertificat);
}

void TestUpdateManager::reponseDuServeur_data()
{
    QTest::addColumn<int>("statut");
    QTest::addColumn<QByteArray>("corps");
    QTest::addColumn<int>("taille"); // taille de la réponse, -1 quand elle n'importe pas
    // 0 means a usable answer, whether newer or not; 1 an answer of acceptable size whose lines
    // are unusable; 2 an exchange that failed or a size out of bounds.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("majDisponible");
    QTest::addColumn<QString>("installeur");
    QTest::addColumn<QString>("message");
    // In this table the copy stays on disk only when a 200 response has a refused size; after a
    // parsed answer or an HTTP error it is gone.
    QTest::addColumn<bool>("versionTxtReste");

    const QString aucun;
    const QString indisponible = QString::fromUtf8(TEXTE_SERVEUR_INDISPONIBLE);
    const QString internet = QString::fromUtf8(TEXTE_INTERNET);

    QTest::newRow("30 octets, 1.33.00 et un .msi : mise à jour")
        << 200 << version("1.33.00", "veskor-maj-1.33.msi") << 30 << 0 << true << "veskor-maj-1.33.msi"
        << aucun << false;
    // An update needs a strictly newer version: equality still gives code 0 and keeps the
    // installer name, but leaves the flag down.
    QTest::newRow("1.32.02, la version du programme : à jour")
        << 200 << version("1.32.02", "veskor-maj-1.32.msi") << 30 << 0 << false << "veskor-maj-1.32.msi"
        << aucun << false;
    QTest::newRow(".MSI en majuscules accepté") << 200 << version("1.33.00", "VESKOR-MAJ-1.33.MSI") << 30 << 0
                                                << true << "VESKOR-MAJ-1.33.MSI" << aucun << false;
    QTest::newRow("1.32.01, plus ancienne")
        << 200 << version("1.32.01", "veskor.msi") << -1 << 0 << false << "veskor.msi" << aucun << false;
    // As text "4" sorts after "32"; as numbers 4 is below 32, so 1.4 is older than 1.32.02. The
    // missing third field does not make the line invalid.
    QTest::newRow("1.4, plus ancienne : les champs se comparent en nombres")
        << 200 << version("1.4", "veskor.msi", "\n") << -1 << 0 << false << "veskor.msi" << aucun << false;
    QTest::newRow("1.4.00, plus ancienne")
        << 200 << version("1.4.00", "veskor.msi") << -1 << 0 << false << "veskor.msi" << aucun << false;
    // The opposite case: 100 is above 32 as a number although "100" sorts before "32" as text.
    QTest::newRow("1.100.00, plus récente")
        << 200 << version("1.100.00", "veskor.msi") << -1 << 0 << true << "veskor.msi" << aucun << false;
    // The installer name is kept even though the version line is refused, so a non-empty name does
    // not prove a valid answer.
    QTest::newRow("première ligne qui n'est pas une version")
        << 200 << version("nouvelle", "veskor.msi") << -1 << 1 << false << "veskor.msi" << indisponible
        << false;
    // At 20 bytes the response passes the size rule, so it is the missing second line that gives
    // code 1 and not 2.
    QTest::newRow("une seule ligne de 20 octets")
        << 200 << QByteArray("1.33.00-veskor.msi\r\n") << 20 << 1 << false << aucun << indisponible << false;
    QTest::newRow("seconde ligne sans .msi") << 200 << version("1.33.00", "veskor-1.33.exe") << -1 << 1
                                             << false << "veskor-1.33.exe" << indisponible << false;
    QTest::newRow("trois lignes : les deux premières comptent")
        << 200 << QByteArray("1.33.00\r\nveskor.msi\r\ncommentaire.txt\r\n") << -1 << 0 << true
        << "veskor.msi" << aucun << false;
    // If the three bytes of the mark stayed in the first line, it would not read as a version and
    // the code would be 1. The literal is cut after \xBF because a following digit 1 would be
    // taken into the hexadecimal escape.
    QTest::newRow("marque d'ordre UTF-8 ignorée") << 200
                                                  << QByteArray("\xEF\xBB\xBF"
                                                                "1.32.02\r\nveskor.msi\r\n")
                                                  << -1 << 0 << false << "veskor.msi" << aucun << false;
    // The four rows from here frame the accepted sizes, 10 to 100 bytes inclusive. Outside them
    // the code is 2, not 1, and the lines are not used.
    QTest::newRow("9 octets : trop court")
        << 200 << QByteArray("1.33.00\r\n") << 9 << 2 << false << aucun << internet << true;
    QTest::newRow("10 octets : accepté")
        << 200 << version("2.0", "a.msi", "\n") << 10 << 0 << true << "a.msi" << aucun << false;
    // The expected name starts after the 9 bytes of "1.33.00" and its CRLF and stops before the
    // last CRLF: 100 - 9 - 2 = 89 characters.
    QTest::newRow("100 octets : accepté")
        << 200 << versionDeTaille(100) << 100 << 0 << true
        << QString::fromLatin1(versionDeTaille(100).mid(9, 89)) << aucun << false;
    QTest::newRow("101 octets : trop long")
        << 200 << versionDeTaille(101) << 101 << 2 << false << aucun << internet << true;
    QTest::newRow("HTTP 404") << 404 << QByteArray("absent") << -1 << 2 << false << aucun << internet
                              << false;
    // The body alone would announce an update; the HTTP status must win over it.
    QTest::newRow("HTTP 500 avec une réponse de bonne taille")
        << 500 << version("1.33.00", "veskor-maj-1.33.msi") << 30 << 2 << false << aucun << internet << false;
}

void TestUpdateManager::reponseDuServeur()
{
    QFETCH(int, statut);
    QFETCH(QByteArray, corps);
    QFETCH(int, taille);
    QFETCH(int, code);
    QFETCH(bool, majDisponible);
    QFETCH(QString, installeur);
    QFETCH(QString, message);
    QFETCH(bool, versionTxtReste);
    // Checks the table itself: a body whose length no longer matches its row would stop testing
    // the size limit it was written for.
    if (taille >= 0)
        QCOMPARE(corps.size(), taille);

    ServeurMaj serveur;
    QVERIFY(serveur.isListening());
    serveur.sert(QStringLiteral("/veskor/version.txt"), corps, statut);
    Banc b(serveur.url());
    // The spy is connected before the check starts, so that its single announced step, number 1,
    // is seen.
    QSignalSpy etapes(b.reseau.get(), &UpdateManager::addSequence);

    QCOMPARE(b.teste(), code);
    QCOMPARE(etapes.size(), 1);
    QCOMPARE(etapes.first().first().toInt(), 1);
    // Exactly one request: a failed or refused answer must not cause a silent retry.
    QCOMPARE(serveur.requetes(), QStringList{QStringLiteral("/veskor/version.txt")});
    QCOMPARE(b.reseau->etat(), code);
    QCOMPARE(b.reseau->majDisponible(), majDisponible);
    QCOMPARE(b.reseau->nomInstalleur(), installeur);
    QCOMPARE(b.reseau->message(), message);
    // The network text is filled for an HTTP error but not for a 200 response with bad content or
    // size, even when the code is 2 in both cases.
    QCOMPARE(b.reseau->messageReseau().isEmpty(), statut == 200);
    QCOMPARE(QFileInfo::exists(b.versionTxt()), versionTxtReste);
    // The copy that stays must be the received bytes unchanged, CRLF included.
    if (versionTxtReste)
        QCOMPARE(b.contenuVersionTxt(), corps);
    // The installer is looked for beside version.txt, under the URL of the ini.
    if (!installeur.isEmpty())
        QCOMPARE(b.reseau->urlInstalleur(), QUrl(serveur.url() + QLatin1Char('/') + installeur));
}

// With no HTTP answer at all, both texts are filled and no copy is left. A 9-byte answer also
// gives code 2, but it leaves the network text empty and its copy on disk.
void TestUpdateManager::sansServeur()
{
    CaptureTrace trace;
    Banc b(QStringLiteral("http://127.0.0.1:") + QString::number(essaimaj::portFerme()) +
           QStringLiteral("/veskor"));
    QCOMPARE(b.teste(), 2);
    QCOMPARE(b.reseau->message(), QString::fromUtf8(TEXTE_INTERNET));
    QCOMPARE(b.reseau->messageReseau(), QString::fromUtf8(TEXTE_RESEAU));
    QVERIFY(!b.reseau->majDisponible());
    QVERIFY(!QFileInfo::exists(b.versionTxt()));
    // Le texte du réseau va à la trace ; c'est celui de l'accès à internet que l'utilisateur voit.
    QVERIFY(trace.contient(QString::fromUtf8(TEXTE_RESEAU)));
}

// The server's certificate is not among the approved authorities, so the check must fail as a
// network error even though the server would publish a newer version.
void TestUpdateManager::connexionTlsNonApprouvee()
{
    if (m_certificat.isNull())
        QSKIP(qPrintable(QStringLiteral("certificat du serveur HTTPS impossible : ") + m_erreurCertificat));
    ServeurMaj serveur(m_certificat, m_cle);
    serveur.sert(QStringLiteral("/veskor/version.txt"), version("1.33.00", "veskor-maj-1.33.msi"));
    CaptureTrace trace;
    Banc b(serveur.url());
    QCOMPARE(b.teste(), 2);
    QCOMPARE(b.reseau->messageReseau(), QString::fromUtf8(TEXTE_RESEAU));
    QVERIFY(!b.reseau->majDisponible());
    QVERIFY(b.reseau->nomInstalleur().isEmpty());
    QVERIFY(!QFileInfo::exists(b.versionTxt()));
    // Ties the failure to the certificate; code 2 alone would also fit a refused connection.
    QVERIFY(trace.commencePar(QStringLiteral("UpdateManager::sslErrors ")));
    // La poignée de main a échoué : aucune requête n'a atteint le serveur.
    QVERIFY(serveur.requetes().isEmpty());
}

void TestUpdateManager::connexionTlsApprouvee()
{
    if (m_certificat.isNull())
        QSKIP(qPrintable(QStringLiteral("certificat du serveur HTTPS impossible : ") + m_erreurCertificat));
    ServeurMaj serveur(m_certificat, m_cle);
    serveur.sert(QStringLiteral("/veskor/version.txt"), version("1.33.00", "veskor-maj-1.33.msi"));
    // The default configuration belongs to the whole process, so the previous one is kept to be
    // put back.
    const QSslConfiguration avant = QSslConfiguration::defaultConfiguration();
    QSslConfiguration approuve = avant;
    approuve.setCaCertificates(avant.caCertificates() << m_certificat);
    // Installed before the Banc is built, so the manager and its requests start with the
    // certificate already approved.
    QSslConfiguration::setDefaultConfiguration(approuve);
    Banc b(serveur.url());
    const int code = b.teste();
    // Restored before any comparison: a failing QCOMPARE leaves the function at once, and the
    // certificate would stay approved for the tests that follow.
    QSslConfiguration::setDefaultConfiguration(avant);
    QCOMPARE(code, 0);
    QVERIFY(b.reseau->majDisponible());
    // The installer URL keeps the scheme of the ini, so the download does not drop back to plain
    // HTTP.
    QCOMPARE(b.reseau->urlInstalleur().scheme(), QStringLiteral("https"));
}

void TestUpdateManager::redirectionSuivie()
{
    ServeurMaj serveur;
    ServeurMaj::Reponse deplace;
    deplace.statut = 301;
    // The redirect carries a body of its own. Counted with the final answer, it would spoil the
    // version line and the result could not be 0.
    deplace.corps = "<html><body>Ce serveur a déménagé vers /veskor.</body></html>";
    deplace.redirection = "/veskor/version.txt";
    serveur.sert(QStringLiteral("/ancien/version.txt"), deplace);
    serveur.sert(QStringLiteral("/veskor/version.txt"), version("1.33.00", "veskor-maj-1.33.msi"));
    // Only the URL written in the ini is moved to the old path; the server keeps answering on
    // both.
    Banc b(serveur.url().replace(QStringLiteral("/veskor"), QStringLiteral("/ancien")));
    QCOMPARE(b.teste(), 0);
    QVERIFY(b.reseau->majDisponible());
    // The order matters as well: the old address first, then the target of the redirect, each
    // asked once.
    QCOMPARE(serveur.requetes(),
             (QStringList{QStringLiteral("/ancien/version.txt"), QStringLiteral("/veskor/version.txt")}));
}

void TestUpdateManager::serveurHostile_data()
{
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QString>("traceAttendue"); // début d'une ligne de la trace
    QTest::addColumn<int>("versionTxt");        // taille de la copie gardée, -1 : pas de copie
    // The 1000 ms in the expected traces come from the delay of one second that the test writes in
    // the ini.
    QTest::newRow("accepte la requête et ne répond jamais")
        << "muet"
        << "\t pas de réponse complète en 1000 ms : arrêt" << -1;
    // A byte every 300 ms keeps the connection active, so a limit on inactivity would not fire.
    // About three bytes arrive before the limit on the whole exchange does.
    QTest::newRow("un octet toutes les 300 ms") << "goutte"
                                                << "\t pas de réponse complète en 1000 ms : arrêt" << -1;
    QTest::newRow("redirection vers elle-même") << "boucle" << QString::fromUtf8(TEXTE_RESEAU) << -1;
    // The copy holds exactly the limit, 65536 bytes: what comes beyond it is not written.
    QTest::newRow("réponse de 10 Mo sans taille annoncée")
        << "longue"
        << "\t réponse de plus de 65536 octets : arrêtée" << 65536;
    // Refused from the announced size alone, 1 << 30 = 1073741824 bytes. The copy has already been
    // created by then, hence a size of 0 and not -1.
    QTest::newRow("1 Gio annoncé") << "annonce"
                                   << "\t réponse annoncée de 1073741824 octets : arrêtée" << 0;
}

void TestUpdateManager::serveurHostile()
{
    // Chaque fois, le test finit dans son délai avec le code 2 et le message de l'accès à internet.
    QFETCH(QString, genre);
    QFETCH(QString, traceAttendue);
    QFETCH(int, versionTxt);
    ServeurMaj serveur;
    ServeurMaj::Reponse r;
    // The content is valid by default, so a silent, slow or oversized delivery is the only cause
    // of the failure.
    r.corps = version("1.33.00", "veskor-maj-1.33.msi");
    if (genre == QLatin1String("muet")) {
        r.muet = true;
    } else if (genre == QLatin1String("goutte")) {
        r.goutteMs = 300;
    } else if (genre == QLatin1String("boucle")) {
        r.statut = 302;
        r.redirection = "/veskor/version.txt";
    } else if (genre == QLatin1String("longue")) {
        // 10 << 20 is 10485760 bytes, 160 times the limit of 65536.
        r.corps = QByteArray(10 << 20, 'v');
        r.longueurAnnoncee = -2; // sans taille annoncée : reçue jusqu'à la limite
    } else {
        r.longueurAnnoncee = 1LL << 30;
        r.envoiPartiel = 0; // les en-têtes seuls ; le corps ne vient jamais
    }
    serveur.sert(QStringLiteral("/veskor/version.txt"), r);
    CaptureTrace trace;
    Banc b(serveur.url(),
           PosteDeTravail::veskorIniParDefaut(serveur.url(), QStringLiteral("delaiVerification=1")));
    // Confirms that the ini line was read and turned from seconds into milliseconds; otherwise the
    // expected traces would not match.
    QCOMPARE(b.configuration->limites().verificationMajMs, 1000);
    QCOMPARE(b.teste(), 2);
    QCOMPARE(b.reseau->message(), QString::fromUtf8(TEXTE_INTERNET));
    QCOMPARE(b.reseau->texteResultat(), QString::fromUtf8(TEXTE_INTERNET));
    QVERIFY(!b.reseau->majDisponible());
    // On failure the whole trace is printed, since the expected line alone would not tell which
    // stop really happened.
    QVERIFY2(trace.commencePar(traceAttendue), qPrintable(trace.lignes().join(QLatin1Char('\n'))));
    // Absent and empty are different results here: -1 wants no file, 0 wants a file with nothing
    // in it.
    if (versionTxt < 0)
        QVERIFY(!QFileInfo::exists(b.versionTxt()));
    else
        QCOMPARE(QFileInfo(b.versionTxt()).size(), qint64(versionTxt));
    // Shows that the redirects were really followed many times before the stop, and not refused at
    // the first one.
    if (genre == QLatin1String("boucle"))
        QVERIFY(serveur.requetes().size() > 10);
}

void TestUpdateManager::journalNonInscriptible()
{
    ServeurMaj serveur;
    serveur.sert(QStringLiteral("/veskor/version.txt"), version("1.33.00", "veskor-maj-1.33.msi"));
    Banc b(serveur.url());
    // Un répertoire à la place de version.txt : la copie locale ne peut pas être écrite.
    QVERIFY(QDir().mkpath(b.versionTxt()));
    QCOMPARE(b.teste(), 2);
    QCOMPARE(b.reseau->message(), QString::fromUtf8(TEXTE_INTERNET));
    // The exchange itself succeeded, so only the general text is set; the cause is local.
    QVERIFY(b.reseau->messageReseau().isEmpty());
    // The obstacle must still be there: the manager may not remove a directory to make room for
    // its copy.
    QVERIFY(QFileInfo(b.versionTxt()).isDir());
}

void TestUpdateManager::majGardeeApresUnEchec()
{
    ServeurMaj serveur;
    serveur.sert(QStringLiteral("/veskor/version.txt"), version("1.33.00", "veskor-maj-1.33.msi"));
    Banc b(serveur.url());
    QCOMPARE(b.teste(), 0);
    QVERIFY(b.reseau->majDisponible());

    // With the page withdrawn the check fails. The flag and the name found earlier must survive,
    // so a passing network failure does not hide a known update.
    serveur.retire(QStringLiteral("/veskor/version.txt"));
    QCOMPARE(b.teste(), 2);
    QVERIFY(b.reseau->majDisponible());
    QCOMPARE(b.reseau->nomInstalleur(), QStringLiteral("veskor-maj-1.33.msi"));

    // Un test réussi qui ne trouve plus de version plus récente, lui, lève le drapeau.
    serveur.sert(QStringLiteral("/veskor/version.txt"), version("1.32.02", "veskor-maj-1.32.msi"));
    QCOMPARE(b.teste(), 0);
    QVERIFY(!b.reseau->majDisponible());

    serveur.sert(QStringLiteral("/veskor/version.txt"), version("1.33.00", "veskor-maj-1.33.msi"));
    QCOMPARE(b.teste(), 0);
    // Nine bytes, one below the minimum: this check fails after a successful one, so the flag is
    // still up when init() is called.
    serveur.sert(QStringLiteral("/veskor/version.txt"), QByteArray("1.33.00\r\n"));
    QCOMPARE(b.teste(), 2);
    // Unlike a failed check, init() clears everything: flag, state, both texts and the installer
    // name.
    b.reseau->init();
    QVERIFY(!b.reseau->majDisponible());
    QCOMPARE(b.reseau->etat(), 0);
    QVERIFY(b.reseau->message().isEmpty());
    QVERIFY(b.reseau->messageReseau().isEmpty());
    QVERIFY(b.reseau->nomInstalleur().isEmpty());
}

void TestUpdateManager::nouveauTestPendantUnAutre()
{
    ServeurMaj serveur;
    ServeurMaj::Reponse retenue;
    retenue.corps = version("1.33.00", "veskor-maj-1.33.msi");
    // Four bytes are sent and the rest is held until libere(), which keeps the first check
    // unfinished for as long as the test needs.
    retenue.envoiPartiel = 4;
    serveur.sert(QStringLiteral("/veskor/version.txt"), retenue);
    Banc b(serveur.url());
    QSignalSpy fin(b.reseau.get(), &UpdateManager::httpFinish);
    QSignalSpy etapes(b.reseau.get(), &UpdateManager::addSequence);
    b.reseau->diagnosticReseau();
    // The first request must have reached the server before its response is replaced; otherwise
    // both checks could receive the second answer.
    QTRY_COMPARE_WITH_TIMEOUT(serveur.requetes().size(), 1, PosteDeTravail::ATTENTE_MS);

    serveur.sert(QStringLiteral("/veskor/version.txt"), version("1.32.02", "veskor-maj-1.32.msi"));
    b.reseau->diagnosticReseau();
    QVERIFY(fin.wait(30000));
    // Two launches but one result: the replaced check ends without emitting, while each launch
    // still announces its step.
    QCOMPARE(fin.size(), 1);
    QCOMPARE(fin.first().first().toInt(), 0);
    QCOMPARE(etapes.size(), 2);
    // Le résultat est celui du second test, seul compté.
    QVERIFY(!b.reseau->majDisponible());
    QCOMPARE(b.reseau->nomInstalleur(), QStringLiteral("veskor-maj-1.32.msi"));

    // Le reste de la première réponse, libéré ensuite, ne donne aucun résultat : le test suivant
    // donne le sien, et lui seul.
    serveur.libere();
    serveur.sert(QStringLiteral("/veskor/version.txt"), version("1.33.00", "veskor-maj-1.33.msi"));
    b.reseau->diagnosticReseau();
    QVERIFY(fin.wait(30000));
    // The count is cumulative: one result from the second check and one from this third. A late
    // result of the first would make it three.
    QCOMPARE(fin.size(), 2);
    QVERIFY(b.reseau->majDisponible());
}

void TestUpdateManager::mandataireDuSysteme()
{
    // Le serveur d'essai sert de mandataire : il reçoit l'adresse complète.
    ServeurMaj mandataire;
    mandataire.sert(QStringLiteral("/veskor/version.txt"), version("1.33.00", "veskor-maj-1.33.msi"));
    // Value and presence are saved separately, because an empty variable and an absent one both
    // read as an empty array.
    const QByteArray avant = qgetenv("http_proxy");
    const bool avaitAvant = qEnvironmentVariableIsSet("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(mandataire.serverPort()));
    CaptureTrace trace;
    // The .invalid domain is reserved and does not resolve, so code 0 can only be reached through
    // the proxy.
    Banc b(QStringLiteral("http://maj.veskor.invalid/veskor"));
    const int code = b.teste();
    if (avaitAvant)
        qputenv("http_proxy", avant);
    else
        qunsetenv("http_proxy");
    QCOMPARE(code, 0);
    QVERIFY(trace.contient(QStringLiteral("setProxy : 127.0.0.1")));
    // A proxy receives the complete address in the request line, whereas a direct server receives
    // only the path; this proves which way was taken.
    QCOMPARE(mandataire.requetes(),
             QStringList{QStringLiteral("http://maj.veskor.invalid/veskor/version.txt")});
}

void TestUpdateManager::tracesDuTest()
{
    ServeurMaj serveur;
    serveur.sert(QStringLiteral("/veskor/version.txt"), version("1.33.00", "veskor-maj-1.33.msi"));
    // The capture starts before the Banc, because several of the expected lines are written while
    // the manager is being constructed.
    CaptureTrace trace;
    Banc b(serveur.url());
    QCOMPARE(b.teste(), 0);
    const QString urlVersion = serveur.url() + QStringLiteral("/version.txt");
    QVERIFY(trace.contient(QStringLiteral(">UpdateManager::init")));
    QVERIFY(trace.contient(QStringLiteral("\t url serveur=") + serveur.url() + QLatin1Char('/')));
    QVERIFY(trace.contient(QStringLiteral("<UpdateManager::init")));
    QVERIFY(trace.contient(QStringLiteral(">UpdateManager::UpdateManager npq : ") + urlVersion));
    QVERIFY(trace.contient(QStringLiteral(">>UpdateManager::diagnosticReseau<<")));
    QVERIFY(trace.contient(QStringLiteral(">>UpdateManager::httpFinished<<")));
    bool requeteTracee = false;
    // Only the beginning and the end of the line are compared, since the part between them varies
    // from one request to another.
    for (const QString& l : trace.lignes())
        requeteTracee = requeteTracee || (l.startsWith(QLatin1String("lanceTestreseau no")) &&
                                          l.endsWith(QStringLiteral(" url=") + urlVersion));
    QVERIFY(requeteTracee);
}

// Two stages can be read from these rows: everything up to the last slash or backslash is dropped,
// then the remaining name is kept whole or refused as an empty string. It is not repaired
// character by character.
void TestUpdateManager::nomFichierInstalleur_data()
{
    QTest::addColumn<QString>("recu");
    QTest::addColumn<QString>("fichier");
    QTest::newRow("simple") << "veskor-1.33.msi"
                            << "veskor-1.33.msi";
    QTest::newRow("avec des blancs") << "veskor 1.33 setup.msi"
                                     << "veskor 1.33 setup.msi";
    QTest::newRow("accents") << "mise à jour Éloi.msi"
                             << "mise à jour Éloi.msi";
    QTest::newRow("remonte d'un répertoire") << "../x.msi"
                                             << "x.msi";
    QTest::newRow("remonte, séparateurs Windows") << "..\\..\\x.msi"
                                                  << "x.msi";
    QTest::newRow("chemin absolu POSIX") << "/etc/cron.d/x.msi"
                                         << "x.msi";
    // Here the colon goes away with the directories. In "C:x.msi" below there is no separator, so
    // the colon stays in the name and the name is refused.
    QTest::newRow("chemin absolu Windows") << "C:\\Windows\\x.msi"
                                           << "x.msi";
    QTest::newRow("partage réseau") << "\\\\serveur\\partage\\x.msi"
                                    << "x.msi";
    QTest::newRow("vide") << ""
                          << "";
    QTest::newRow("point") << "."
                           << "";
    QTest::newRow("point point") << ".."
                                 << "";
    QTest::newRow("rien après le séparateur") << "veskor/"
                                              << "";
    // The check applies to what is left after the cut: "veskor/.." leaves "..", which names a
    // directory and not a file.
    QTest::newRow("point après le séparateur") << "veskor/.."
                                               << "";
    QTest::newRow("lecteur Windows sans séparateur") << "C:x.msi"
                                                     << "";
    QTest::newRow("flux NTFS") << "x.msi:flux.msi"
                               << "";
    QTest::newRow("caractère de contrôle") << QStringLiteral("x\x01.msi") << "";
    // Built piece by piece with QChar(0), because a conversion from a plain C string would stop at
    // the NUL and test only "x".
    QTest::newRow("caractère nul") << QString(QStringLiteral("x") + QChar(0) + QStringLiteral(".msi")) << "";
    QTest::newRow("joker") << "x*.msi"
                           << "";
    // Windows reserves the device name even when an extension follows it.
    QTest::newRow("périphérique réservé") << "CON.msi"
                                          << "";
    QTest::newRow("périphérique réservé, minuscules") << "com1.msi"
                                                      << "";
    // Only the whole base name counts: "console" merely begins with "con" and is accepted.
    QTest::newRow("nom proche d'un périphérique") << "console.msi"
                                                  << "console.msi";
    // U+202E makes the text after it display from right to left, so the user would read another
    // extension than the real one.
    QTest::newRow("inversion de sens d'écriture")
        << QString(QStringLiteral("x") + QChar(0x202E) + QStringLiteral("isi.msi")) << "";
}

void TestUpdateManager::nomFichierInstalleur()
{
    QFETCH(QString, recu);
    QFETCH(QString, fichier);
    // nomFichier() is static and works on the text alone, so neither server nor configuration is
    // needed.
    QCOMPARE(UpdateManager::nomFichier(recu), fichier);
}

void TestUpdateManager::cheminInstalleurDansLeRepertoireDeTelechargement()
{
    ServeurMaj serveur;
    serveur.sert(QStringLiteral("/veskor/version.txt"), version("1.33.00", "../x.msi"));
    Banc b(serveur.url());
    QCOMPARE(b.teste(), 0);
    // The published name is kept raw, since it serves for the URL; only the local file name is
    // cleaned, "../x.msi" becoming "x.msi".
    QCOMPARE(b.reseau->nomInstalleur(), QStringLiteral("../x.msi"));
    QCOMPARE(b.reseau->nomFichierInstalleur(), QStringLiteral("x.msi"));
    // Sans répertoire de téléchargement, pas de chemin.
    QVERIFY(b.reseau->cheminInstalleur().isEmpty());
    QString erreur;
    const QString repertoire = telechargement::creeRepertoirePrive(b.poste.temp().absolutePath(), erreur);
    QVERIFY2(!repertoire.isEmpty(), qPrintable(erreur));
    // The path depends on this call: before it cheminInstalleur() is empty, which keeps the
    // package from landing in a default place.
    b.reseau->setRepertoireTelechargement(repertoire);
    QCOMPARE(b.reseau->cheminInstalleur(), QDir::toNativeSeparators(repertoire + QStringLiteral("/x.msi")));
    // Confirms that the ".." of the published name did not move the file out of the private
    // directory.
    QCOMPARE(QFileInfo(b.reseau->cheminInstalleur()).absolutePath(), repertoire);
    QVERIFY(repertoire.startsWith(b.poste.temp().absolutePath() + QLatin1Char('/')));
}

void TestUpdateManager::fichierAutorites_data()
{
    QTest::addColumn<QString>("ligne");
    QTest::addColumn<QString>("relatif"); // au répertoire de veskor.ini
    // An empty line leaves the key out of the section, which selects the default name.
    QTest::newRow("par défaut") << ""
                                << "autorites.pem";
    QTest::newRow("relatif à veskor.ini") << "autorites=certificats/maj.pem\r\n"
                                          << "certificats/maj.pem";
}

void TestUpdateManager::fichierAutorites()
{
    QFETCH(QString, ligne);
    QFETCH(QString, relatif);
    PosteDeTravail poste;
    // No check is started in this test, so nothing has to listen at this URL.
    poste.ecritVeskorIni(QStringLiteral("[MAJ]\r\nurl=http://127.0.0.1:9/veskor\r\n") + ligne +
                         QStringLiteral("\r\n[SAV]\r\ntelephone=0\r\ntexte=t\r\nserveur=s\r\n"));
    Configuration configuration;
    const UpdateManager reseau(nullptr, &configuration);
    QCOMPARE(reseau.fichierAutorites(), QDir::toNativeSeparators(poste.veskorCommun().filePath(relatif)));
    // Without a configuration there is no ini directory to start from, and the path is empty
    // rather than relative.
    const UpdateManager sansConfiguration;
    QVERIFY(sansConfiguration.fichierAutorites().isEmpty());
}

void TestUpdateManager::repertoirePrive()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QString erreur;
    const QString a = telechargement::creeRepertoirePrive(temp.path(), erreur);
    // The same parent twice must give two different directories, so that two downloads cannot
    // share one.
    const QString b = telechargement::creeRepertoirePrive(temp.path(), erreur);
    QVERIFY2(!a.isEmpty() && !b.isEmpty(), qPrintable(erreur));
    QVERIFY(a != b);
    for (const QString& r : {a, b}) {
        QCOMPARE(QFileInfo(r).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
        QVERIFY(QFileInfo(r).isDir());
        struct stat st {};
        // lstat() describes the entry itself: a link to a suitable directory would show up as a
        // link instead of passing for it.
        QCOMPARE(lstat(QFile::encodeName(r).constData(), &st), 0);
        // 0700 leaves nothing to the group or to others, whatever the umask of the process running
        // the test.
        QCOMPARE(st.st_mode & 0777, 0700u);
        QCOMPARE(st.st_uid, getuid());
        QVERIFY(QDir(r).isEmpty());
    }
    // Le fichier et son répertoire partent ensemble.
    QString e;
    // The caller owns the returned file, hence the unique_ptr; null means a refusal explained in
    // the error text.
    std::unique_ptr<QFile> f(telechargement::ouvreFichierNeuf(a + QStringLiteral("/p.msi"), e));
    QVERIFY2(f, qPrintable(e));
    f->close();
    // Only the file is named, yet its parent directory goes too; the other directory, beside it,
    // must stay.
    telechargement::supprimeFichierEtRepertoire(f->fileName());
    QVERIFY(!QFileInfo::exists(a));
    QVERIFY(QFileInfo::exists(b));
}

// Au lancement, les paquets déjà remis à l'installeur quittent TEMP ; rien d'autre n'y est touché, ni
// à travers un lien.
void TestUpdateManager::telechargementsPrecedentsRetires()
{
    Banc b(QStringLiteral("http://127.0.0.1:1/veskor"));
    const QDir temp = b.poste.temp();
    QString erreur;
    // Made by the same function as a real download, so its name is one that the cleaning
    // recognises.
    const QString precedent = telechargement::creeRepertoirePrive(temp.path(), erreur);
    QVERIFY2(!precedent.isEmpty(), qPrintable(erreur));
    b.poste.ecrit(precedent + QStringLiteral("/veskor-1.33.00.msi"), "paquet");
    QTemporaryDir ailleurs;
    QVERIFY(ailleurs.isValid());
    b.poste.ecrit(ailleurs.filePath(QStringLiteral("garde.msi")), "a garder");
    // Three entries that must survive: a link with a matching prefix that leads outside TEMP, a
    // plain file with that prefix, and a directory under another name.
    QVERIFY(QFile::link(ailleurs.path(), temp.filePath(QStringLiteral("veskor-maj-lien"))));
    b.poste.ecrit(temp.filePath(QStringLiteral("veskor-maj-fichier")), "fichier");
    b.poste.ecrit(temp.filePath(QStringLiteral("veskor-autre/paquet.msi")), "autre");

    // Le lancement suivant du programme.
    CaptureTrace trace;
    // The cleaning takes place in the constructor. The manager of the Banc was built before these
    // entries existed, so it could not have removed them.
    UpdateManager suivant(nullptr, b.configuration.get());
    QVERIFY(!QFileInfo::exists(precedent));
    QVERIFY(trace.contient(QStringLiteral("\t téléchargement précédent retiré : ") +
                           QDir::toNativeSeparators(precedent)));
    QVERIFY(QFileInfo(temp.filePath(QStringLiteral("veskor-maj-lien"))).isSymLink());
    // The link staying is not enough: the target's content must also be intact, which shows that
    // the removal did not go through it.
    QVERIFY(QFileInfo::exists(ailleurs.filePath(QStringLiteral("garde.msi"))));
    QVERIFY(QFileInfo(temp.filePath(QStringLiteral("veskor-maj-fichier"))).isFile());
    QVERIFY(QFileInfo::exists(temp.filePath(QStringLiteral("veskor-autre/paquet.msi"))));
}

void TestUpdateManager::repertoirePriveRefuse_data()
{
    QTest::addColumn<QString>("parent");
    QTest::newRow("vide") << "";
    // The current directory exists, so this refusal comes from the path being relative, not from
    // its absence.
    QTest::newRow("relatif") << ".";
    QTest::newRow("absent") << "/absent/veskor/temp";
}

void TestUpdateManager::repertoirePriveRefuse()
{
    QFETCH(QString, parent);
    QString erreur;
    // An empty path and a non-empty error go together; callers can test either one.
    QVERIFY(telechargement::creeRepertoirePrive(parent, erreur).isEmpty());
    QVERIFY(!erreur.isEmpty());
}

void TestUpdateManager::fichierNeuf_data()
{
    QTest::addColumn<QString>("deja"); // ce qui occupe déjà le nom
    QTest::addColumn<bool>("cree");
    QTest::newRow("rien") << "" << true;
    QTest::newRow("un fichier") << "fichier" << false;
    QTest::newRow("un lien vers un fichier") << "lien" << false;
    QTest::newRow("un lien pendant") << "lien pendant" << false;
    QTest::newRow("un répertoire") << "répertoire" << false;
}

void TestUpdateManager::fichierNeuf()
{
    QFETCH(QString, deja);
    QFETCH(bool, cree);
    QTemporaryDir r;
    QVERIFY(r.isValid());
    const QString chemin = r.filePath(QStringLiteral("paquet.msi"));
    const QString cible = r.filePath(QStringLiteral("cible"));
    if (deja == QLatin1String("fichier") || deja == QLatin1String("lien")) {
        // For a link the bytes go into the target, so that a write passing through the link could
        // be seen afterwards.
        QFile f(deja == QLatin1String("fichier") ? chemin : cible);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("avant");
    }
    // The prefix covers both link cases; for the dangling one nothing was created at the target
    // above.
    if (deja.startsWith(QLatin1String("lien")))
        QVERIFY(QFile::link(cible, chemin));
    // The accent rules out QLatin1String, which would read the UTF-8 bytes of the source one by
    // one and not match.
    if (deja == QStringLiteral("répertoire"))
        QVERIFY(QDir().mkpath(chemin));

    QString erreur;
    std::unique_ptr<QFile> f(telechargement::ouvreFichierNeuf(chemin, erreur));
    // A file is returned exactly when the name was free, and the error text is empty in exactly
    // the same case.
    QCOMPARE(f != nullptr, cree);
    QCOMPARE(erreur.isEmpty(), cree);
    if (f) {
        QCOMPARE(f->write("neuf"), qint64(4));
        // Closed before the size is read, so that buffered bytes have reached the disk.
        f->close();
        QCOMPARE(QFileInfo(chemin).size(), 4);
        return;
    }
    // Rien n'a été écrit à travers ce qui était là.
    if (deja == QLatin1String("fichier") || deja == QLatin1String("lien")) {
        QFile avant(deja == QLatin1String("fichier") ? chemin : cible);
        QVERIFY(avant.open(QIODevice::ReadOnly));
        QCOMPARE(avant.readAll(), QByteArray("avant"));
    }
    // Opening through a dangling link would create its target; the target's absence shows that the
    // link was not followed.
    if (deja == QLatin1String("lien pendant"))
        QVERIFY(!QFileInfo::exists(cible));
}

// Creates a QCoreApplication only: the event loop that the network needs is there, and no display
// is required.
QTEST_GUILESS_MAIN(TestUpdateManager)
#include "TestUpdateManager.moc"
