/*
 * Exercises ProduitKorvel against a TLS server run by the test and a simulated workstation with
 * fake executables, processes and logs. Two data-driven tests check the pure functions:
 * extraitVersion takes the version out of a raw reply, and versionInt turns it into a number that
 * decides where the executable and logs are looked for. The others prepare the workstation, start
 * ServeurAccesLocal with a script, run the diagnostic and read back its state, messages,
 * component, logs and trace. Workstation and server must be ready before the exchange begins. The
 * server tests share port 1943, so they cannot run beside another program that holds it.
 */
#include "capturetrace.h"
#include "composant.h"
#include "fichier.h"
#include "postedetravail.h"
#include "processus.h"
#include "produitkorvel.h"
#include "rapporttechnique.h"
#include "serveuracceslocal.h"

#include <QtTest>

#include <memory>

namespace {

// UTF-8 bytes, like the accented texts below; they must go through QString::fromUtf8 before being
// compared or passed on.
const char DESCRIPTION[] = "Serveur d'accès à Orbis (Korvel)";
// Limite donnée au programme quand le serveur d'essai répond : il répond tout de suite, mais sous
// qemu, sur une machine chargée, la première poignée de main TLS d'un processus passe les 3 s.
constexpr int DELAI_SERVEUR_QUI_REPOND_MS = 60 * 1000;
// Comment and summary of the product when no reply arrives, code 11 of testVersion, whatever the
// stage at which the exchange stopped.
const char MUET_COMMENTAIRE[] = "Le logiciel ne répond pas. Vérifiez que Korvel est bien lancé.";
const char MUET_SYNTHESE[] = "Le logiciel Korvel ne répond pas.";
// Comment and summary when a reply arrived but holds no version, code 10 of testVersion.
const char SANS_VERSION_COMMENTAIRE[] =
    "Le logiciel ne fonctionne pas bien. \"Ouvrir le mode avancé\" et réparer avec l'installeur du logiciel.";
const char SANS_VERSION_SYNTHESE[] = "Le logiciel Korvel ne répond pas correctement.";
// Comment and summary when the server gave its version but the installed executable is not among
// the running processes.
const char INACTIF_COMMENTAIRE[] =
    "Le logiciel est inactif. Un redémarrage du poste peut résoudre le problème.";
const char INACTIF_SYNTHESE[] = "Le logiciel Korvel ne fonctionne pas correctement.";

// Installe des exécutables (chemins relatifs au répertoire des programmes) de tailles distinctes.
void installe(const PosteDeTravail& poste, const QStringList& fichiers)
{
    // Sizes go up by one from 1000, so with korvel2.exe then korvel10.exe they are 1000 and 1001,
    // and the size shown by the component tells which file was picked.
    int taille = 1000;
    for (const QString& f : fichiers)
        poste.ecrit(poste.programmes().filePath(f), QByteArray(taille++, 'x'));
}

// An empty relative path gives the programs directory itself, which is what the row with nothing
// installed expects.
QString cheminProgrammes(const PosteDeTravail& poste, const QString& relatif)
{
    return QDir::cleanPath(poste.programmes().filePath(relatif));
}

} // namespace

class TestKorvel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void versionInt_data();
    void versionInt();
    void extraitVersion_data();
    void extraitVersion();
    void serveurRepond_data();
    void serveurRepond();
    void serveurSansVersion_data();
    void serveurSansVersion();
    void journauxAbsentsQuandLeRepertoireManque();
    void reponseEnDeuxEnregistrements();
    void serveurSilencieuxDansLeDelai();
    void echangeLanceDAvance_data();
    void echangeLanceDAvance();
    void rapportDecritLeServeur();

private:
    // Built once in initTestCase and lent to the server of each test that starts one, instead of
    // being made again each time.
    std::unique_ptr<CertificatsDeTest> m_certificats;
};

void TestKorvel::initTestCase()
{
    m_certificats = std::make_unique<CertificatsDeTest>();
}

// The results are limited to 170, 175, 180, 200 and 203. 175 is also the answer for text that
// cannot be read as a number, so an empty or malformed version is treated like 1.79 and does not
// cause an error.
void TestKorvel::versionInt_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("attendu");
    QTest::newRow("2.0.3 : les quatre caractères 2.0. ne sont pas un nombre") << "2.0.3" << 175;
    QTest::newRow("1.79 lu en simple précision, un peu moins que 1.79") << "1.79" << 175;
    QTest::newRow("1.791 coupé à 1.79") << "1.791" << 175;
    // 1.80, 1.8 and 1.99 share one result: the number names a range of versions, not the version
    // itself.
    QTest::newRow("1.80") << "1.80" << 180;
    QTest::newRow("1.8") << "1.8" << 180;
    QTest::newRow("1.99") << "1.99" << 180;
    QTest::newRow("2.00") << "2.00" << 200;
    QTest::newRow("2.03 sur quatre caractères") << "2.03" << 200;
    // The length decides how much is read. With eight characters the first five count, so 2.030.12
    // is read as 2.030 and gives 203, while 2.030.123 has nine, is read as 2.03 and gives 200. The
    // limit between 200 and 203 lies between 2.028 and 2.029.
    QTest::newRow("huit caractères commençant par 2.030") << "2.030.12" << 203;
    QTest::newRow("huit caractères commençant par 2.029") << "2.029.01" << 203;
    QTest::newRow("huit caractères commençant par 2.028") << "2.028.01" << 200;
    QTest::newRow("huit caractères dont les cinq premiers ne sont pas un nombre") << "2.1.0.12" << 175;
    QTest::newRow("neuf caractères : quatre seulement sont lus") << "2.030.123" << 200;
    // 1.7.0 is recognised as text wherever it stands, since its first four characters "1.7." are
    // not a number and would otherwise give 175.
    QTest::newRow("1.7.0") << "1.7.0" << 170;
    QTest::newRow("1.7.0 au milieu") << "v1.7.0.2" << 170;
    QTest::newRow("virgule décimale refusée") << "1,80" << 175;
    QTest::newRow("vide") << "" << 175;
    QTest::newRow("texte") << "abcd" << 175;
    QTest::newRow("blanc en tête") << " 1.80" << 180;
}

void TestKorvel::versionInt()
{
    QFETCH(QString, version);
    QFETCH(int, attendu);
    QCOMPARE(ProduitKorvel::versionInt(version), attendu);
}

// Code 0 means that a version was found and 10 that there is none; with 10 the version is expected
// to be empty.
void TestKorvel::extraitVersion_data()
{
    QTest::addColumn<QString>("reponse");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("version");
    QTest::newRow("V et <") << "korvel V 2.0.3<" << 0 << "2.0.3";
    QTest::newRow("page HTML complète")
        << "HTTP/1.1 200 OK\r\n\r\n<html><body>korvel V 2.0.3</body></html>" << 0 << "2.0.3";
    QTest::newRow("sans <, jusqu'au bout") << "korvel V 1.80" << 0 << "1.80";
    // Without a '<' the version runs to the end of the reply, or to the first blank after it:
    // "1.80 (Orbis)" gives 1.80.
    QTest::newRow("sans <, coupée au premier blanc") << "korvel V 1.80 (Orbis)" << 0 << "1.80";
    QTest::newRow("sans V") << "korvel1.80<br>" << 0 << "1.80";
    QTest::newRow("sans V, le blanc de tête est ôté") << "korvel 1.80<" << 0 << "1.80";
    QTest::newRow("V collé au nom") << "korvelV 2.0.3<" << 0 << "2.0.3";
    QTest::newRow("huit caractères après V") << "korvel V 2.030.12<" << 0 << "2.030.12";
    // The blanks before the version are skipped first; otherwise cutting at the first blank would
    // leave nothing.
    QTest::newRow("plusieurs blancs avant la version") << "korvel V   1.80 x<" << 0 << "1.80";
    // The V stands before the name here, and the two characters after the name, "::", must still
    // be left out of the version.
    QTest::newRow("V ailleurs dans la réponse") << "V x korvel::2.00<" << 0 << "2.00";
    QTest::newRow("première occurrence") << "korvel V 1.80< korvel V 2.00<" << 0 << "1.80";
    QTest::newRow("sans le nom") << "<html>Orbis 2.0.3</html>" << 10 << "";
    QTest::newRow("nom en majuscules") << "KORVEL V 2.0.3<" << 10 << "";
    // Finding the name is not enough: when just a blank remains between V and '<', the result is
    // 10 as if the name were missing.
    QTest::newRow("nom sans version") << "korvel V <" << 10 << "";
    QTest::newRow("nom en fin de réponse") << "serveur korvel" << 10 << "";
}

void TestKorvel::extraitVersion()
{
    QFETCH(QString, reponse);
    QFETCH(int, code);
    QFETCH(QString, version);
    // A value that cannot be a result, so that the rows with code 10 prove that the function
    // empties the version instead of leaving it untouched.
    QString lue = QStringLiteral("avant");
    QCOMPARE(ProduitKorvel::extraitVersion(reponse, lue), code);
    QCOMPARE(lue, version);
}

void TestKorvel::serveurRepond_data()
{
    QTest::addColumn<QByteArray>("reponse");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("versionInt");
    QTest::addColumn<QStringList>("installes");
    QTest::addColumn<QString>("lance");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("repertoire");
    QTest::addColumn<int>("etatComposant");
    QTest::addColumn<QString>("journaux"); // temp, commun ou local
    QTest::addColumn<QStringList>("nomsJournaux");

    // Expected logs by layout: txt2 goes with 170 and 175, txt3 with 180, and log3 with 200 and
    // 203. The first name in each list is the file the test creates, so the order of the names
    // matters.
    const QStringList txt2{"korveldiag.txt", "korveltest.txt"};
    const QStringList txt3{"korveldiag.txt", "korvelsvc.txt", "Korvel_Lanceur.txt"};
    const QStringList log3{"korvel.log", "korveldiag.log", "korveltest.log"};
    // Colonnes : réponse, version, versionInt, exécutables installés, processus lancé, exécutable
    // attendu, son répertoire, état du composant, emplacement et noms des journaux.
    // clang-format off
    QTest::newRow("V 2.0.3 puis <, lancé")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n<html><body>korvel V 2.0.3</body></html>") << "2.0.3" << 175
        << QStringList{"korvel/korvel.exe"} << "korvel.exe" << "korvel.exe" << "korvel" << 0 << "temp" << txt2;
    QTest::newRow("1.7.0 : korvelexe.exe lancé")
        << QByteArray("<p>korvel V 1.7.0</p>") << "1.7.0" << 170
        << QStringList{"korvel/korvelexe.exe"} << "korvelexe.exe" << "korvelexe.exe" << "korvel" << 0 << "temp" << txt2;
    // Same reply as the previous row but no process: the component gets state 16 and the product
    // fails although its server answers.
    QTest::newRow("1.7.0 : korvelexe.exe arrêté")
        << QByteArray("<p>korvel V 1.7.0</p>") << "1.7.0" << 170
        << QStringList{"korvel/korvelexe.exe"} << "" << "korvelexe.exe" << "korvel" << 16 << "temp" << txt2;
    // 2.030.12 gives 203, the layout where the logs are in the user's ombrelis directory; 2.00
    // further down gives 200, where they are in the common one.
    QTest::newRow("2.030 sur huit caractères : KORVEL.exe sous ombrelis")
        << QByteArray("<b>korvel V 2.030.12</b>") << "2.030.12" << 203
        << QStringList{"ombrelis/korvel/KORVEL.exe"} << "KORVEL.exe" << "KORVEL.exe" << "ombrelis/korvel" << 0
        << "local" << log3;
    // The numbers in the names are compared as numbers: 10 is greater than 2, although korvel2.exe
    // would come last in text order.
    QTest::newRow("1.80 : le plus grand numéro, arrêté")
        << QByteArray("korvel V 1.80<html>") << "1.80" << 180
        << QStringList{"korvel/korvel2.exe", "korvel/korvel10.exe"} << "" << "korvel10.exe" << "korvel" << 16
        << "temp" << txt3;
    QTest::newRow("2.00 sans < après la version")
        << QByteArray("korvel V 2.00") << "2.00" << 200
        << QStringList{"ombrelis/korvel/korvel.exe"} << "korvel.exe" << "korvel.exe" << "ombrelis/korvel" << 0
        << "commun" << log3;
    QTest::newRow("sans V ni <, coupée au blanc")
        << QByteArray("Serveur korvel1.80 (Orbis)") << "1.80" << 180
        << QStringList{"korvel/korvel.exe"} << "korvel.exe" << "korvel.exe" << "korvel" << 0 << "temp" << txt3;
    // The server answers and no executable is found: the component keeps state 0 and the product
    // is not marked as failed.
    QTest::newRow("exécutable introuvable : aucun processus en défaut")
        << QByteArray("korvel V 1.80<") << "1.80" << 180
        << QStringList{} << "" << "" << "korvel" << 0 << "temp" << txt3;
    // clang-format on
}

void TestKorvel::serveurRepond()
{
    QFETCH(QByteArray, reponse);
    QFETCH(QString, version);
    QFETCH(int, versionInt);
    QFETCH(QStringList, installes);
    QFETCH(QString, lance);
    QFETCH(QString, executable);
    QFETCH(QString, repertoire);
    QFETCH(int, etatComposant);
    QFETCH(QString, journaux);
    QFETCH(QStringList, nomsJournaux);

    PosteDeTravail poste;
    installe(poste, installes);
    // Needed by the row with no executable, where installe creates nothing and the directory must
    // still be reported.
    poste.programmes().mkpath(repertoire);
    if (!lance.isEmpty())
        poste.lanceProcessus(lance);
    // The Temp directory is the default, used for layouts 170 to 180; the two ombrelis locations
    // replace it for 200 and 203.
    QDir repertoireJournaux(poste.localAppData().filePath(QStringLiteral("Temp")));
    if (journaux == QLatin1String("commun"))
        repertoireJournaux.setPath(poste.ombrelisCommun().filePath(QStringLiteral("korvel/log")));
    else if (journaux == QLatin1String("local"))
        repertoireJournaux.setPath(poste.ombrelisLocal().filePath(QStringLiteral("korvel/log")));
    // Just the first expected log is written, so the last one must appear as missing. The content
    // has an accent in UTF-8, a tab and CRLF line ends to check how the file is split.
    poste.ecrit(repertoireJournaux.filePath(nomsJournaux.first()), "premi\xc3\xa8re\tligne\r\nseconde\r\n");

    ServeurAccesLocal serveur;
    serveur.script(QStringLiteral("reponse"), reponse);
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());

    // Installed before the product runs, so the first lines of the exchange are captured too.
    CaptureTrace trace;
    ProduitKorvel korvel(QStringLiteral("Korvel"), QString::fromUtf8(DESCRIPTION));
    korvel.setDelaiMs(DELAI_SERVEUR_QUI_REPOND_MS);
    const int etat = korvel.executeDiagnostic();

    QCOMPARE(korvel.version(), version);
    QCOMPARE(korvel.composants().size(), 1);
    const Composant* c = korvel.composants().first();
    QCOMPARE(c->nom(), QStringLiteral("KORVEL"));
    QCOMPARE(c->version(), version);
    QCOMPARE(c->fichier(), executable);
    QCOMPARE(c->cheminRepertoire(), cheminProgrammes(poste, repertoire));
    QCOMPARE(c->etat(), etatComposant);
    if (executable.isEmpty()) {
        QVERIFY(c->taille().isEmpty());
    } else {
        // The comparison with the real size on disk confirms which of several executables was
        // chosen, thanks to the distinct sizes given by installe.
        const QFileInfo info(QDir(cheminProgrammes(poste, repertoire)), executable);
        QCOMPARE(c->taille(), QString::number(info.size()));
    }

    // One process entry is expected even when no executable was found. Its name is then empty and
    // its count still has to be at least 1, which keeps that row out of the failed state.
    QCOMPARE(korvel.processus().size(), 1);
    QCOMPARE(korvel.processus().first()->nom(), executable);
    // State 16 means installed but not running. It is enough to bring the product to state 1, even
    // though the version was obtained.
    if (etatComposant == 16) {
        QCOMPARE(korvel.processus().first()->nombre(), 0);
        QCOMPARE(c->commentaire(), QStringLiteral("Le composant Korvel n'est pas lancé."));
        QCOMPARE(etat, 1);
        QCOMPARE(korvel.commentaire(), QString::fromUtf8(INACTIF_COMMENTAIRE));
        QCOMPARE(korvel.messageSynthese(), QString::fromUtf8(INACTIF_SYNTHESE));
    } else {
        QVERIFY(korvel.processus().first()->nombre() >= 1);
        QVERIFY(c->commentaire().isEmpty());
        QCOMPARE(etat, 0);
        QVERIFY(korvel.commentaire().isEmpty());
        QVERIFY(korvel.messageSynthese().isEmpty());
    }
    QCOMPARE(korvel.etat(), etat);

    QStringList noms;
    // The diagnostic has filled this list for the layout found, so files from the other locations
    // must not appear in it.
    for (const Fichier* f : korvel.fichiersLogs()) {
        noms << f->nom();
        QCOMPARE(f->cheminRepertoire(), repertoireJournaux.absolutePath());
    }
    QCOMPARE(noms, nomsJournaux);
    const Fichier* premier = korvel.fichiersLogs().first();
    QCOMPARE(premier->etat(), 0);
    QCOMPARE(premier->lignes().size(), 2);
    // Equal to "seconde" without a trailing carriage return: the CRLF ends were removed, and the
    // final one did not add a third line.
    QCOMPARE(premier->lignes().at(1), QStringLiteral("seconde"));
    // State 6 is given to a log that is listed but does not exist; the lists have at least two
    // names, so the last is never the one written above.
    QCOMPARE(korvel.fichiersLogs().last()->etat(), 6);

    QCOMPARE(korvel.libelleLien1(), QStringLiteral("Activer mode avancé/debug : "));
    QCOMPARE(korvel.lien1(), fragmentLien(QStringLiteral("https://127.0.0.1:1943/debug")));
    QCOMPARE(korvel.libelleLien2(), QStringLiteral("Test version : "));
    QCOMPARE(korvel.lien2(), fragmentLien(QStringLiteral("https://127.0.0.1:1943/version")));

    QString manquante;
    // The lines of the exchange must come before the marker of executeDiagnostic. This is also the
    // place where versionInt is checked within a full diagnostic, as the product is not asked for
    // it directly.
    QVERIFY2(trace.contientDansLOrdre(
                 {"Encryption OK", "Ready to read OK", ">>ProduitKorvel::executeDiagnostic<<",
                  "Version obtenue http: \"" + version + "\"",
                  "versionInt : \"" + QString::number(versionInt) + "\"",
                  "korvelPath: " + cheminProgrammes(poste, repertoire), ">>ProduitKorvel::fichiersLogs<<"},
                 &manquante),
             qPrintable(manquante));
}

// The state of the server and that of the component vary separately: a stopped executable gets 16
// and a running one 0, whatever the server does. traceClient shows how far the exchange got: no
// connection, no encryption, or a reply that was read.
void TestKorvel::serveurSansVersion_data()
{
    QTest::addColumn<QString>("serveur"); // aucun, muet ou sansVersion
    QTest::addColumn<QStringList>("installes");
    QTest::addColumn<QString>("lance");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("repertoire");
    QTest::addColumn<int>("etatComposant");
    QTest::addColumn<QString>("commentaireComposant");
    QTest::addColumn<QString>("traceClient");

    // clang-format off
    QTest::newRow("rien à l'écoute, rien d'installé")
        << "aucun" << QStringList{} << "" << "" << "" << 0 << "Le composant Korvel est absent." << "Connection KO";
    QTest::newRow("rien à l'écoute, exécutable arrêté")
        << "aucun" << QStringList{"korvel/korvel.exe"} << "" << "korvel.exe" << "korvel" << 16
        << "Le composant Korvel n'est pas lancé." << "Connection KO";
    QTest::newRow("connexion sans poignée de main, exécutable lancé")
        << "muet" << QStringList{"ombrelis/korvel/KORVEL.exe"} << "KORVEL.exe" << "KORVEL.exe" << "ombrelis/korvel"
        << 0 << "" << "Encryption KO";
    // The exchange succeeds here; the missing version alone brings the product down to state 1.
    QTest::newRow("réponse sans le nom du serveur")
        << "sansVersion" << QStringList{"korvel/korvelexe.exe"} << "korvelexe.exe" << "korvelexe.exe" << "korvel"
        << 0 << "" << "Ready to read OK";
    // clang-format on
}

void TestKorvel::reponseEnDeuxEnregistrements()
{
    // Les en-têtes puis, 50 ms plus tard, la page qui porte la version : le serveur répond bien.
    PosteDeTravail poste;
    installe(poste, {QStringLiteral("ombrelis/korvel/korvel.exe")});
    poste.lanceProcessus(QStringLiteral("korvel.exe"));
    ServeurAccesLocal serveur;
    // The first part does not contain the name korvel. A client that stopped at the first read
    // would therefore report a reply without a version, code 10, instead of 2.00.
    serveur.script(QStringLiteral("morceaux"), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n",
                   "<html><body>korvel V 2.00</body></html>", 50);
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());
    ProduitKorvel korvel(QStringLiteral("Korvel"), QString::fromUtf8(DESCRIPTION));
    korvel.setDelaiMs(DELAI_SERVEUR_QUI_REPOND_MS);
    QCOMPARE(korvel.executeDiagnostic(), 0);
    QCOMPARE(korvel.version(), QStringLiteral("2.00"));
    QVERIFY(korvel.messageSynthese().isEmpty());
}

void TestKorvel::serveurSilencieuxDansLeDelai()
{
    // Poignée de main faite, puis plus rien : le délai réglé termine l'échange, le serveur ne répond pas.
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    serveur.script(QStringLiteral("silencieux"));
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());
    CaptureTrace trace;
    ProduitKorvel korvel(QStringLiteral("Korvel"), QString::fromUtf8(DESCRIPTION));
    // The server stays silent, so the whole delay is spent; one second keeps the test short, where
    // the answering cases allow 60 s.
    korvel.setDelaiMs(1000);
    QCOMPARE(korvel.executeDiagnostic(), 1);
    // The same summary as when no server listens: a connection that was accepted does not count as
    // an answer.
    QCOMPARE(korvel.messageSynthese(), QString::fromUtf8(MUET_SYNTHESE));
    QCOMPARE(korvel.commentaire(), QString::fromUtf8(MUET_COMMENTAIRE));
    QVERIFY(trace.contient(QStringLiteral("Délai de 1000 ms dépassé")));
}

// An empty script means that no server is started. The expected state is 0 with a version and 1
// for both forms of silence.
void TestKorvel::echangeLanceDAvance_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("etat");
    QTest::newRow("le serveur répond") << "reponse" << 0;
    QTest::newRow("le serveur se tait") << "silencieux" << 1;
    QTest::newRow("aucun serveur") << "" << 1;
}

// L'échange commencé d'avance sur un autre fil donne le même résultat et les mêmes lignes de trace,
// dans le même ordre, que l'échange fait à l'étape de Korvel ; ses lignes n'arrivent qu'à cette étape.
void TestKorvel::echangeLanceDAvance()
{
    QFETCH(QString, script);
    QFETCH(int, etat);
    PosteDeTravail poste;
    installe(poste, {QStringLiteral("korvel/korvel.exe")});
    poste.lanceProcessus(QStringLiteral("korvel.exe"));
    ServeurAccesLocal serveur;
    if (!script.isEmpty()) {
        serveur.script(script, QByteArray("<p>korvel V 2.0.3</p>"));
        DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());
    }
    // Index 0 holds the pass where executeDiagnostic makes the exchange itself, index 1 the pass
    // where lanceEchange began it earlier.
    QStringList traces[2];
    QString versions[2];
    for (int avance = 0; avance < 2; ++avance) {
        // A new capture and a new product for each pass, so neither trace lines nor a finished
        // exchange carry over to the second one.
        CaptureTrace trace;
        ProduitKorvel korvel(QStringLiteral("Korvel"), QString::fromUtf8(DESCRIPTION));
        korvel.setDelaiMs(script == QLatin1String("silencieux") ? 1000 : DELAI_SERVEUR_QUI_REPOND_MS);
        if (avance) {
            korvel.lanceEchange();
            // Marks the time between the start of the exchange and the Korvel step. Lines written
            // too early would stand next to this one and spoil the comparison with the first pass.
            qDebug("pendant l'échange");
            // Le temps que l'échange écrive ses lignes, s'il les écrivait.
            QThread::msleep(script == QLatin1String("silencieux") ? 1200 : 300);
        }
        QCOMPARE(korvel.executeDiagnostic(), etat);
        versions[avance] = korvel.version();
        traces[avance] = trace.lignes();
    }
    // value(0) gives an empty text if nothing was captured, so the comparison fails cleanly. The
    // marker exists in the second pass alone and has to be removed before the two traces are
    // compared.
    QCOMPARE(traces[1].value(0), QStringLiteral("pendant l'échange"));
    traces[1].removeFirst();
    // Les événements du socket (lectures, changements d'état) arrivent en nombre et en ordre qui
    // varient d'un échange à l'autre : seules les étapes de l'échange sont comparées.
    const auto sansLectures = [](const QStringList& lignes) {
        QStringList r;
        // Closing line being waited for, empty outside a socket block. A line ">> socketX" sets it
        // to "<< socketX", and everything up to that exact line is dropped, including lines nested
        // inside. Outside a block, lines beginning with "Ready to read" are dropped as well.
        QString fin;
        for (const QString& l : lignes) {
            if (fin.isEmpty() && l.startsWith(QLatin1String(">> socket")))
                fin = QStringLiteral("<< ") + l.mid(3);
            else if (!fin.isEmpty() && l == fin)
                fin.clear();
            else if (fin.isEmpty() && !l.startsWith(QLatin1String("Ready to read")))
                r << l;
        }
        return r;
    };
    QCOMPARE(sansLectures(traces[1]), sansLectures(traces[0]));
    QCOMPARE(versions[1], versions[0]);
    // Two empty traces would also be equal, so a minimum of lines is required for the comparison
    // to mean something.
    QVERIFY(traces[0].size() > 5);
}

void TestKorvel::serveurSansVersion()
{
    QFETCH(QString, serveur);
    QFETCH(QStringList, installes);
    QFETCH(QString, lance);
    QFETCH(QString, executable);
    QFETCH(QString, repertoire);
    QFETCH(int, etatComposant);
    QFETCH(QString, commentaireComposant);
    QFETCH(QString, traceClient);

    PosteDeTravail poste;
    installe(poste, installes);
    if (!lance.isEmpty())
        poste.lanceProcessus(lance);
    // The common log directory is complete, but the user's ombrelis directory is created without
    // korvel/log; its three logs must be listed all the same.
    poste.ombrelisCommun().mkpath(QStringLiteral("korvel/log"));
    poste.ombrelisLocal().mkpath(QStringLiteral("."));
    // The one log that exists, found again below at position 7 of the list, after three common
    // logs, three user logs and korveldiag.txt.
    poste.ecrit(poste.localAppData().filePath(QStringLiteral("Temp/korvelsvc.txt")), "service\n");

    ServeurAccesLocal local;
    if (serveur == QLatin1String("aucun")) {
        // A foreign program on the port could answer in place of the expected silence, so the
        // result would say nothing about the product.
        if (ServeurAccesLocal::portPris())
            QSKIP("port 1943 occupé par un programme étranger au test");
    } else {
        if (serveur == QLatin1String("muet"))
            local.script(QStringLiteral("muet"));
        else
            local.script(QStringLiteral("reponse"), "HTTP/1.1 200 OK\r\n\r\n<html>Orbis</html>");
        DEMARRE_SERVEUR(local, *m_certificats, m_certificats->localhost());
    }

    CaptureTrace trace;
    ProduitKorvel korvel(QStringLiteral("Korvel"), QString::fromUtf8(DESCRIPTION));
    // The silent row keeps the product's own delay: an exchange whose handshake never completes
    // lasts until the limit, and 60 s would hold up the test.
    if (serveur != QLatin1String("muet"))
        korvel.setDelaiMs(DELAI_SERVEUR_QUI_REPOND_MS);
    QString message;
    int code = -1;
    // Without a version testVersion returns no object and explains itself through message and
    // code. Starting code at -1 shows that it was really set.
    QVERIFY(korvel.testVersion(message, code) == nullptr);
    // A refused connection and a failed handshake share code 11; code 10 is kept for a reply that
    // was received but has no version.
    const int codeAttendu = serveur == QLatin1String("sansVersion") ? 10 : 11;
    QCOMPARE(code, codeAttendu);
    QCOMPARE(message, codeAttendu == 10 ? QStringLiteral("La requête http n'a pas renvoyé la version.")
                                        : QStringLiteral("Pas de réponse à la requête http."));
    QVERIFY(trace.lignes().contains(traceClient));

    QCOMPARE(korvel.executeDiagnostic(), 1);
    QCOMPARE(korvel.etat(), 1);
    // The product shows "?" for a version that is not known, whereas its component, checked below,
    // keeps an empty one.
    QCOMPARE(korvel.version(), QStringLiteral("?"));
    QCOMPARE(korvel.commentaire(),
             QString::fromUtf8(codeAttendu == 10 ? SANS_VERSION_COMMENTAIRE : MUET_COMMENTAIRE));
    QCOMPARE(korvel.messageSynthese(),
             QString::fromUtf8(codeAttendu == 10 ? SANS_VERSION_SYNTHESE : MUET_SYNTHESE));
    // The links to the server pages are offered even when the server does not respond.
    QVERIFY(!korvel.lien1().isEmpty());
    QVERIFY(!korvel.lien2().isEmpty());

    QCOMPARE(korvel.composants().size(), 1);
    const Composant* c = korvel.composants().first();
    QCOMPARE(c->nom(), QStringLiteral("KORVEL"));
    QVERIFY(c->version().isEmpty());
    QCOMPARE(c->fichier(), executable);
    QCOMPARE(c->cheminRepertoire(), cheminProgrammes(poste, repertoire));
    QCOMPARE(c->etat(), etatComposant);
    QCOMPARE(c->commentaire(), commentaireComposant);
    // Unlike the case where a version was obtained, no process entry is expected when no
    // executable was found.
    QCOMPARE(korvel.processus().size(), executable.isEmpty() ? 0 : 1);

    // Les dix journaux des trois emplacements possibles.
    const QString commun = poste.ombrelisCommun().filePath(QStringLiteral("korvel/log"));
    const QString local_ = poste.ombrelisLocal().filePath(QStringLiteral("korvel/log"));
    const QString temp = poste.localAppData().filePath(QStringLiteral("Temp"));
    // With no version the layout is unknown, so the logs of the three locations are listed
    // together. The order is part of the check: common, user, then Temp.
    const QStringList attendus{commun + "/korvel.log",       commun + "/korveldiag.log",
                               commun + "/korveltest.log",   local_ + "/korvel.log",
                               local_ + "/korveldiag.log",   local_ + "/korveltest.log",
                               temp + "/korveldiag.txt",     temp + "/korvelsvc.txt",
                               temp + "/Korvel_Lanceur.txt", temp + "/korveltest.txt"};
    QStringList chemins;
    for (const Fichier* f : korvel.fichiersLogs())
        chemins << f->cheminAcces();
    QCOMPARE(chemins, attendus);
    QCOMPARE(korvel.fichiersLogs().at(7)->etat(), 0);
    QCOMPARE(korvel.fichiersLogs().at(7)->lignes(), QStringList{QStringLiteral("service")});
    QCOMPARE(korvel.fichiersLogs().at(0)->etat(), 6);

    // The raw reply is traced in quotes with its line ends escaped, as qDebug prints a QString;
    // without a reply the quotes are empty.
    const QString brute =
        codeAttendu == 10
            ? QStringLiteral("Reponse brute = \"HTTP/1.1 200 OK\\r\\n\\r\\n<html>Orbis</html>\"")
            : QStringLiteral("Reponse brute = \"\"");
    QString manquante;
    // The trace names the Temp directory first, although its logs come last in the list checked
    // above.
    QVERIFY2(trace.contientDansLOrdre({brute, ">>ProduitKorvel::executeDiagnostic<<",
                                       ">>ProduitKorvel::fichiersLogs<<", "dirlog3 \"" + temp + "\"",
                                       "dirlog4 \"" + commun + "\"", "dirlog5 \"" + local_ + "\"",
                                       "Erreur N3: \"" + message + "\""},
                                      &manquante),
             qPrintable(manquante));
}

void TestKorvel::journauxAbsentsQuandLeRepertoireManque()
{
    // Disposition 203 sans répertoire ombrelis de l'utilisateur : aucun journal n'est listé.
    PosteDeTravail poste;
    ProduitKorvel korvel(QStringLiteral("Korvel"), QString::fromUtf8(DESCRIPTION));
    // The layout number is passed directly, so neither a server nor a diagnostic is needed: 203
    // looks in the user's directory and 200 in the common one.
    korvel.fichiersLogs(203);
    QVERIFY(korvel.fichiersLogs().isEmpty());
    korvel.fichiersLogs(200);
    QVERIFY(korvel.fichiersLogs().isEmpty());
    poste.ombrelisLocal().mkpath(QStringLiteral("korvel/log"));
    korvel.fichiersLogs(203);
    // The three logs are listed although none of the files exists: the presence of the directory
    // decides, not that of the files.
    QCOMPARE(korvel.fichiersLogs().size(), 3);
}

void TestKorvel::rapportDecritLeServeur()
{
    PosteDeTravail poste;
    installe(poste, {QStringLiteral("korvel/korvel.exe")});
    poste.lanceProcessus(QStringLiteral("korvel.exe"));
    ServeurAccesLocal serveur;
    serveur.script(QStringLiteral("reponse"), "<html>korvel V 1.80</html>");
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());

    ProduitKorvel korvel(QStringLiteral("Korvel"), QString::fromUtf8(DESCRIPTION));
    korvel.setDelaiMs(DELAI_SERVEUR_QUI_REPOND_MS);
    // The diagnostic must run before the product is added, because the report is compared with the
    // state, version and logs that it leaves in the product.
    QCOMPARE(korvel.executeDiagnostic(), 0);
    RapportTechnique rapport;
    rapport.initRapportTechnique();
    rapport.ajouteProduit(&korvel);

    // If the element is missing, at(0) gives a null node whose text is empty, so the comparisons
    // below fail instead of crashing.
    const QDomElement produit =
        rapport.document().elementsByTagName(QStringLiteral("produit")).at(0).toElement();
    QCOMPARE(produit.firstChildElement(QStringLiteral("nom")).text(), QStringLiteral("Korvel"));
    QCOMPARE(produit.firstChildElement(QStringLiteral("etat")).text(), QStringLiteral("0"));
    QCOMPARE(produit.firstChildElement(QStringLiteral("version")).text(), QStringLiteral("1.80"));
    const QDomElement composant = produit.firstChildElement(QStringLiteral("composants"))
                                      .firstChildElement(QStringLiteral("composant"));
    QCOMPARE(composant.firstChildElement(QStringLiteral("nom")).text(), QStringLiteral("KORVEL"));
    QCOMPARE(composant.firstChildElement(QStringLiteral("cheminAcces")).text(),
             poste.programmes().absoluteFilePath(QStringLiteral("korvel/korvel.exe")));
    // Version 1.80 belongs to the layout with three logs in Temp. They are counted in the report
    // even though the test creates none of them.
    QCOMPARE(produit.firstChildElement(QStringLiteral("fichiersLogs"))
                 .elementsByTagName(QStringLiteral("fichier"))
                 .size(),
             3);
    // The suffix shows the running state and comes from the process launched at the beginning of
    // the test.
    QCOMPARE(produit.firstChildElement(QStringLiteral("processus"))
                 .firstChildElement(QStringLiteral("process"))
                 .text(),
             QStringLiteral("korvel.exe (actif)"));
}

QTEST_GUILESS_MAIN(TestKorvel)
#include "TestKorvel.moc"
