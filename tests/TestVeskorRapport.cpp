// veskor-rapport, le diagnostic sans fenêtre : sa synthèse, ses rapports et ses codes de sortie,
// lancé pour de vrai sur des postes construits.
#include "TestMainDialogOutils.h"
#include "hotenu.h"
#include "miseajour.h"
#include "postedetravail.h"
#include "schemajson.h"
#include "serveuracceslocal.h"
#include "xslt1.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace outilsihm;

namespace {

const QString PREMIER_DIAGNOSTIC =
    QStringLiteral("Premier diagnostic de ce poste : aucun diagnostic précédent à comparer.");
// Le serveur de mise à jour injoignable : le réseau est le seul maillon rompu d'un poste complet.
const QString PAR_OU_COMMENCER_RESEAU =
    QStringLiteral("Par où commencer : Réseau — Vérifiez le câble réseau ou le Wi-Fi, et le proxy du poste, "
                   "puis relancez le diagnostic.");

struct Resultat {
    int code = -1;
    QStringList lignes;
    // La sortie standard telle quelle : le JSON y est en UTF-8, le texte dans l'encodage de la console.
    QByteArray sortie;
    QString erreurs;
};

QString programme()
{
    return PosteDeTravail::programmeConstruit(QStringLiteral("src/veskor-rapport"));
}

Resultat lance(const QStringList& arguments,
               const QProcessEnvironment& environnement = QProcessEnvironment::systemEnvironment(),
               const QString& repertoireCourant = QString(), const QString& executable = programme())
{
    QProcess p;
    p.setProcessEnvironment(environnement);
    if (!repertoireCourant.isEmpty())
        p.setWorkingDirectory(repertoireCourant);
    QSignalSpy fini(&p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    p.start(executable, arguments);
    Resultat r;
    // La boucle d'événements tourne pendant l'attente : les serveurs du test peuvent répondre.
    if (!p.waitForStarted(10000) || !fini.wait(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.sortie = p.readAllStandardOutput();
    r.lignes = PosteDeTravail::texteConsole(r.sortie).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.erreurs = PosteDeTravail::texteConsole(p.readAllStandardError());
    return r;
}

QByteArray lit(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Un poste complet et sans anomalie, avec sa feuille de style et le serveur d'accès local qui répond
// (à démarrer ensuite) ; rend ce qui n'a pas pu être installé.
QString prepareComplet(
    PosteDeTravail& poste, ServeurAccesLocal& serveur,
    const QString& ini = PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor")))
{
    poste.ecritVeskorIni(ini);
    poste.installeFeuilleDeStyle();
    serveur.script(QStringLiteral("reponse"), reponseKorvel());
    return installePosteComplet(poste);
}

} // namespace

class TestVeskorRapport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aide();
    void version();
    void argumentInconnu();
    void sortieSansValeur_data();
    void sortieSansValeur();
    void hoteNuAvecLaFeuilleIntegree();
    void posteSansAnomalie();
    void miseAJourSansAnomalie();
    void bibliothequeQuiTermineLeProcessus();
    void posteEnAnomalie();
    void reseauHostile_data();
    void reseauHostile();
    void registreEndommage_data();
    void registreEndommage();
    void rapportImpossible_data();
    void rapportImpossible();
    void feuilleDeStyleAbsenteDuPoste();
    void feuilleXslt20_data();
    void feuilleXslt20();
    void jsonSansFichier();
    void changementsApresInstallation();
    void lecteurRetire();
    void historiqueNonInscriptible();
    void parOuCommencer();

private:
    std::unique_ptr<CertificatsDeTest> m_certificats;
};

void TestVeskorRapport::initTestCase()
{
    QVERIFY(QFile::exists(programme()));
    const QString manquants = simulateursManquants();
    QVERIFY2(manquants.isEmpty(), qPrintable(manquants));
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(v);
    m_certificats = std::make_unique<CertificatsDeTest>();
}

void TestVeskorRapport::aide()
{
    PosteDeTravail poste;
    const Resultat r = lance({QStringLiteral("--help")});
    QCOMPARE(r.code, 0);
    QVERIFY(r.lignes.first().startsWith(QStringLiteral("Usage : veskor-rapport")));
    QVERIFY(r.lignes.join(QLatin1Char('\n')).contains(QStringLiteral("le rapport n'a pas pu être écrit")));
}

void TestVeskorRapport::version()
{
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    // L'aide et la version laissent la trace du dernier diagnostic telle quelle.
    const QString trace = poste.ecrit(poste.journauxVeskor().filePath(QStringLiteral("traceVeskor.txt")),
                                      "trace du dernier diagnostic\n");
    for (const QString& option : {QStringLiteral("--version"), QStringLiteral("--help")}) {
        const Resultat r = lance({option});
        QCOMPARE(r.code, 0);
        QVERIFY(r.erreurs.isEmpty());
        if (option == QLatin1String("--version"))
            QCOMPARE(r.lignes, QStringList{QStringLiteral("veskor-rapport 1.32.02")});
        QCOMPARE(lit(trace), QByteArray("trace du dernier diagnostic\n"));
    }
}

void TestVeskorRapport::argumentInconnu()
{
    PosteDeTravail poste;
    const Resultat r = lance({QStringLiteral("--bavard")});
    QCOMPARE(r.code, 3);
    QVERIFY(r.erreurs.contains(QStringLiteral("--bavard")));
    QVERIFY(r.lignes.isEmpty());
}

void TestVeskorRapport::sortieSansValeur_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--sortie en dernier") << QStringList{QStringLiteral("--sortie")};
    QTest::newRow("--sortie=") << QStringList{QStringLiteral("--sortie=")};
    QTest::newRow("--sortie suivi d'un vide") << QStringList{QStringLiteral("--sortie"), QString()};
}

void TestVeskorRapport::sortieSansValeur()
{
    QFETCH(QStringList, arguments);
    PosteDeTravail poste;
    const Resultat r = lance(arguments);
    QCOMPARE(r.code, 3);
    QVERIFY2(r.erreurs.contains(QStringLiteral("il manque le répertoire de l'option --sortie")),
             qPrintable(r.erreurs));
    QVERIFY(r.lignes.isEmpty());
}

// Une machine sans aucun poste de travail (tout hôte Linux, une copie du programme) : le rapport HTML
// est rendu avec la feuille de style intégrée, l'erreur standard le dit, et le code de sortie est
// celui de la synthèse. Rien n'est lu dans le répertoire courant, pas même une feuille de style posée
// là où mènerait une variable non définie.
void TestVeskorRapport::hoteNuAvecLaFeuilleIntegree()
{
    if (PosteDeTravail::posteReel())
        QSKIP("sous Windows, le poste est le système lui-même : il n'y a pas de machine sans poste");
    QTemporaryDir racine;
    QVERIFY(racine.isValid());
    const QProcessEnvironment environnement = environnementHoteNu(racine.path());
    const QString courant = racine.filePath(QStringLiteral("courant"));
    for (const QString& piege :
         {QStringLiteral("ombrelis/veskor"), QStringLiteral("Application Data/ombrelis/veskor")}) {
        QDir().mkpath(QDir(courant).filePath(piege));
        QFile f(QDir(courant).filePath(piege + QStringLiteral("/rapportTechnique.xsl")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<xsl:stylesheet version=\"2.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                "<xsl:template match=\"/\">PIEGE</xsl:template></xsl:stylesheet>");
    }
    const QString sortie = racine.filePath(QStringLiteral("sortie"));

    const Resultat r = lance({QStringLiteral("--sortie"), sortie}, environnement, courant);
    QCOMPARE(r.code, 1);
    QVERIFY(!r.lignes.contains(QStringLiteral("veskor n'a détecté aucune anomalie.")));
    QCOMPARE(r.lignes.last(),
             QStringLiteral("Rapport : ") + QDir(sortie).filePath(QStringLiteral("rapport.html")));
    QCOMPARE(
        r.erreurs.trimmed(),
        QStringLiteral("veskor-rapport : Problème d'accès au fichier rapportTechnique.xsl. Le rapport est "
                       "rendu avec la copie de rapportTechnique.xsl intégrée au programme."));
    const QByteArray html = lit(QDir(sortie).filePath(QStringLiteral("rapport.html")));
    QVERIFY(html.contains("<h1>"));
    QVERIFY(!html.contains("PIEGE"));
    QVERIFY(QFile::exists(QDir(sortie).filePath(QStringLiteral("rapport.xml"))));

    // Sans poste, la trace va dans le répertoire temporaire privé de l'utilisateur
    // (XDG_RUNTIME_DIR) ; ses tabulations sont de vraies tabulations, sans guillemets autour.
    const QString cheminTrace = traceHoteNu(racine.path());
    const QStringList trace = messagesDeTrace(cheminTrace);
    QVERIFY2(trace.size() > 3, qPrintable(cheminTrace));
    QCOMPARE(trace.first(), QStringLiteral("----------------------------------------"));
    QVERIFY(!lit(cheminTrace).contains("\\t"));
    QVERIFY(trace.contains(
        QStringLiteral("\tProblème d'accès au fichier rapportTechnique.xsl. Feuille de style de "
                       "secours : :/veskor-rapport/rapportTechnique.xsl")));
    QVERIFY(trace.contains(QStringLiteral("Repertoire AllUserRepDataOmbrelis= /%ALLUSERSPROFILE%")));
    QVERIFY(trace.contains(QStringLiteral("\t Recherche l'installeur du produit \"Zerna\"")));
}

void TestVeskorRapport::posteSansAnomalie()
{
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    const QString defaut = prepareComplet(poste, serveur);
    QVERIFY2(defaut.isEmpty(), qPrintable(defaut));
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());

    const QString sortie = QDir(poste.racine()).filePath(QStringLiteral("rapports/du jour"));
    const Resultat r = lance({QStringLiteral("--sortie"), sortie});
    // Le serveur de mise à jour est injoignable : dit sur sa ligne, sans changer le verdict.
    QCOMPARE(r.code, 0);
    QCOMPARE(r.lignes,
             (QStringList{
                 QStringLiteral("veskor n'a détecté aucune anomalie."), PAR_OU_COMMENCER_RESEAU,
                 PREMIER_DIAGNOSTIC, QStringLiteral("Test du réseau : L'accès à internet ne fonctionne pas."),
                 QStringLiteral("Rapport : ") + QDir(sortie).filePath(QStringLiteral("rapport.html"))}));
    QFile xml(QDir(sortie).filePath(QStringLiteral("rapport.xml")));
    QVERIFY(xml.open(QIODevice::ReadOnly));
    QDomDocument d;
    QVERIFY(d.setContent(&xml));
    QCOMPARE(d.documentElement().firstChildElement(QStringLiteral("syntheses")).text(),
             QStringLiteral("veskor n'a détecté aucune anomalie."));
    QFile html(QDir(sortie).filePath(QStringLiteral("rapport.html")));
    QVERIFY(html.open(QIODevice::ReadOnly));
    QVERIFY(html.readAll().contains("<h1>"));
    // La trace est celle du programme : dans le répertoire des journaux du poste.
    QFile trace(poste.journauxVeskor().filePath(QStringLiteral("traceVeskor.txt")));
    QVERIFY(trace.open(QIODevice::ReadOnly | QIODevice::Text));
    QVERIFY(trace.readLine().endsWith(": ----------------------------------------\n"));
}

void TestVeskorRapport::miseAJourSansAnomalie()
{
    ServeurMiseAJour miseAJour{QByteArrayLiteral("1.33.00\r\nVeskor-1.33.00.msi\r\n")};
    QVERIFY(miseAJour.ecoute());
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    const QString defaut =
        prepareComplet(poste, serveur, PosteDeTravail::veskorIniParDefaut(miseAJour.url()));
    QVERIFY2(defaut.isEmpty(), qPrintable(defaut));
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());

    const Resultat r = lance({});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.lignes.mid(0, 4),
             (QStringList{QStringLiteral("Une mise à jour du logiciel veskor est disponible."),
                          QStringLiteral("veskor n'a détecté aucune anomalie."), PREMIER_DIAGNOSTIC,
                          QStringLiteral("Test du réseau : Le serveur de mise à jour veskor a répondu.")}));
    // Sans --sortie, les rapports vont dans le répertoire des journaux.
    QCOMPARE(r.lignes.value(4),
             QStringLiteral("Rapport : ") + poste.journauxVeskor().filePath(QStringLiteral("rapport.html")));
    QVERIFY(QFile::exists(poste.journauxVeskor().filePath(QStringLiteral("rapport.xml"))));
    QCOMPARE(miseAJour.requetes(), 1);
}

// Une bibliothèque qui termine le processus d'un exit(0) : veskor-sonde s'arrête, pas veskor-rapport,
// qui dit l'anomalie et écrit ses rapports au lieu de sortir sans un mot avec 0.
void TestVeskorRapport::bibliothequeQuiTermineLeProcessus()
{
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    const QString defaut = prepareComplet(poste, serveur);
    QVERIFY2(defaut.isEmpty(), qPrintable(defaut));
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());

    qputenv("VESKOR_FAUTE", "C_Initialize:sortie:0");
    const QString sortie = QDir(poste.racine()).filePath(QStringLiteral("sortie"));
    const Resultat r = lance({QStringLiteral("--sortie"), sortie});
    qunsetenv("VESKOR_FAUTE");
    QCOMPARE(r.code, 1);
    QCOMPARE(r.lignes.first(), QStringLiteral("Le logiciel Tessaro KPC n'est pas correctement installé."));
    QFile xml(QDir(sortie).filePath(QStringLiteral("rapport.xml")));
    QVERIFY(xml.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromLatin1(xml.readAll())
                .contains(QStringLiteral("La bibliothèque kpc3_pkcs11_w32.dll a mis fin au programme de test "
                                         "(code de sortie 0).")));
    QVERIFY(QFile::exists(QDir(sortie).filePath(QStringLiteral("rapport.html"))));
}

void TestVeskorRapport::posteEnAnomalie()
{
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor")));
    poste.installeFeuilleDeStyle();
    const QString sortie = QDir(poste.racine()).filePath(QStringLiteral("sortie"));
    const Resultat r = lance({QStringLiteral("--sortie=") + sortie});
    QCOMPARE(r.code, 1);
    QVERIFY(r.lignes.contains(QStringLiteral("Le logiciel Zerna n'est pas installé.")));
    QVERIFY(r.lignes.contains(QStringLiteral("Le logiciel Korvel ne répond pas.")));
    QVERIFY(!r.lignes.contains(QStringLiteral("veskor n'a détecté aucune anomalie.")));
    QVERIFY(QFile::exists(QDir(sortie).filePath(QStringLiteral("rapport.html"))));
}

void TestVeskorRapport::reseauHostile_data()
{
    QTest::addColumn<QString>("genre");
    QTest::newRow("accepte la requête et ne répond jamais") << "muet";
    QTest::newRow("un octet toutes les 500 ms") << "goutte";
    QTest::newRow("boucle de redirections") << "boucle";
    QTest::newRow("réponse de 10 Mo sans taille annoncée") << "longue";
}

void TestVeskorRapport::reseauHostile()
{
    // Un poste sans anomalie face à un serveur de mise à jour hostile : le diagnostic finit dans le
    // délai de veskor.ini, le verdict reste vert, et l'échec du test du réseau est dit.
    QFETCH(QString, genre);
    essaimaj::ServeurMaj miseAJour;
    essaimaj::ServeurMaj::Reponse r;
    r.corps = QByteArrayLiteral("1.33.00\r\nVeskor-1.33.00.msi\r\n");
    if (genre == QLatin1String("muet")) {
        r.muet = true;
    } else if (genre == QLatin1String("goutte")) {
        r.goutteMs = 500;
    } else if (genre == QLatin1String("boucle")) {
        r.statut = 302;
        r.redirection = "/veskor/version.txt";
    } else {
        r.corps = QByteArray(10 << 20, 'v');
        r.longueurAnnoncee = -2;
    }
    miseAJour.sert(QStringLiteral("/veskor/version.txt"), r);
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    const QString defaut = prepareComplet(
        poste, serveur,
        PosteDeTravail::veskorIniParDefaut(miseAJour.url(), QStringLiteral("delaiVerification=2")));
    QVERIFY2(defaut.isEmpty(), qPrintable(defaut));
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());

    const QString sortie = QDir(poste.racine()).filePath(QStringLiteral("sortie"));
    const Resultat resultat = lance({QStringLiteral("--sortie"), sortie});
    QCOMPARE(resultat.code, 0);
    QCOMPARE(resultat.lignes,
             (QStringList{
                 QStringLiteral("veskor n'a détecté aucune anomalie."), PAR_OU_COMMENCER_RESEAU,
                 PREMIER_DIAGNOSTIC, QStringLiteral("Test du réseau : L'accès à internet ne fonctionne pas."),
                 QStringLiteral("Rapport : ") + QDir(sortie).filePath(QStringLiteral("rapport.html"))}));
    QVERIFY(!miseAJour.requetes().isEmpty());
}

void TestVeskorRapport::registreEndommage_data()
{
    QTest::addColumn<QString>("genre");
    QTest::newRow("magasin vide") << "vide";
    QTest::newRow("octets quelconques") << "dechets";
    QTest::newRow("tube nommé") << "tube";
    QTest::newRow("clé de 520 000 niveaux") << "profond";
}

void TestVeskorRapport::registreEndommage()
{
    // Un poste Windows 7 complet dont le magasin de registre ne se lit pas : le défaut du registre
    // est dit, les chemins qui n'en dépendent pas restent justes (veskor.ini est trouvé, le rapport
    // HTML est rendu).
    if (PosteDeTravail::posteReel())
        QSKIP("le registre de Windows n'est pas un magasin que le test peut endommager");
    QFETCH(QString, genre);
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    const QString defaut = prepareComplet(poste, serveur);
    QVERIFY2(defaut.isEmpty(), qPrintable(defaut));
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());
    const QString magasin = poste.registre();
    if (genre == QLatin1String("vide")) {
        poste.ecrit(magasin, QByteArray());
    } else if (genre == QLatin1String("dechets")) {
        poste.ecrit(magasin, QByteArray("\x7f"
                                        "ELF\x02\x01\x01 des octets quelconques"));
    } else if (genre == QLatin1String("tube")) {
        QVERIFY(QFile::remove(magasin));
        QVERIFY(PosteDeTravail::fabriqueHostile(magasin, genre));
    } else {
        QByteArray profond = "\r\n[HKEY_CURRENT_USER";
        for (int i = 0; i < 520000; ++i)
            profond += "\\a";
        QFile f(magasin);
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.write(profond + "]\r\n\"v\"=\"1\"\r\n") > 0);
    }

    const QString sortie = QDir(poste.racine()).filePath(QStringLiteral("sortie"));
    const Resultat r = lance({QStringLiteral("--sortie"), sortie});
    // Le seul défaut de ce poste est son registre : ni veskor.ini, ni les logiciels ne sont mis en cause.
    QCOMPARE(r.code, 1);
    QCOMPARE(r.lignes,
             (QStringList{
                 QStringLiteral("Le registre du poste n'a pas pu être lu."), PAR_OU_COMMENCER_RESEAU,
                 PREMIER_DIAGNOSTIC, QStringLiteral("Test du réseau : L'accès à internet ne fonctionne pas."),
                 QStringLiteral("Rapport : ") + QDir(sortie).filePath(QStringLiteral("rapport.html"))}));
    QVERIFY(QFileInfo(QDir(sortie).filePath(QStringLiteral("rapport.html"))).size() > 0);
    QFile xml(QDir(sortie).filePath(QStringLiteral("rapport.xml")));
    QVERIFY(xml.open(QIODevice::ReadOnly));
    QDomDocument d;
    QVERIFY(d.setContent(&xml));
    QVERIFY(d.documentElement()
                .firstChildElement(QStringLiteral("syntheses"))
                .text()
                .contains(QStringLiteral("Le registre du poste n'a pas pu être lu.")));
    // La trace dit quel magasin et pourquoi.
    QFile trace(poste.journauxVeskor().filePath(QStringLiteral("traceVeskor.txt")));
    QVERIFY(trace.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(trace.readAll()).contains(QStringLiteral("Registre illisible : ") + magasin));
}

void TestVeskorRapport::rapportImpossible_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QString>("message");
    QTest::newRow("sortie impossible à créer")
        << "sortie" << QStringLiteral("Problème d'accès au répertoire");
    QTest::newRow("rapport.html impossible à écrire")
        << "html" << QStringLiteral("Problème d'accès au fichier %1/rapport.html.");
}

void TestVeskorRapport::rapportImpossible()
{
    QFETCH(QString, cas);
    QFETCH(QString, message);
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor")));
    poste.installeFeuilleDeStyle();
    QString sortie = QDir(poste.racine()).filePath(QStringLiteral("sortie"));
    if (cas == QLatin1String("sortie"))
        sortie = poste.ecrit(QStringLiteral("un-fichier"), "x") + QStringLiteral("/sous-dossier");
    else
        poste.creeRepertoire(QStringLiteral("sortie/rapport.html"));
    const Resultat r = lance({QStringLiteral("--sortie"), sortie});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.erreurs.contains(message.arg(QDir(poste.racine()).filePath(QStringLiteral("sortie")))),
             qPrintable(r.erreurs));
    // La synthèse est écrite même quand le rapport ne peut pas l'être.
    QVERIFY(r.lignes.contains(QStringLiteral("Le logiciel Zerna n'est pas installé.")));
}

// Un poste qui a le répertoire des données de Veskor sans la feuille de style : la copie intégrée
// la remplace, et l'erreur standard dit quel fichier manquait.
void TestVeskorRapport::feuilleDeStyleAbsenteDuPoste()
{
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor")));
    const QString sortie = QDir(poste.racine()).filePath(QStringLiteral("sortie"));
    const Resultat r = lance({QStringLiteral("--sortie"), sortie});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.erreurs.trimmed(),
             QStringLiteral("veskor-rapport : Problème d'accès au fichier ") +
                 poste.veskorCommun().filePath(QStringLiteral("rapportTechnique.xsl")) +
                 QStringLiteral(
                     ". Le rapport est rendu avec la copie de rapportTechnique.xsl intégrée au programme."));
    QFile html(QDir(sortie).filePath(QStringLiteral("rapport.html")));
    QVERIFY(html.open(QIODevice::ReadOnly));
    QVERIFY(html.readAll().contains("<h1>"));
}

void TestVeskorRapport::feuilleXslt20_data()
{
    QTest::addColumn<bool>("avecModule");
    QTest::newRow("module à côté du programme") << true;
    QTest::newRow("module absent") << false;
}

// Une feuille XSLT 2.0 du poste est rendue par le module de QtXmlPatterns d'à côté du programme ;
// sans lui, le rapport est rendu avec la copie intégrée, et le programme dit pourquoi.
void TestVeskorRapport::feuilleXslt20()
{
    QFETCH(bool, avecModule);
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor")));
    poste.ecrit(poste.veskorCommun().filePath(QStringLiteral("rapportTechnique.xsl")),
                "<xsl:stylesheet version=\"2.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                "<xsl:template match=\"/\"><html><body><p>feuille 2.0 : "
                "<xsl:value-of select=\"if (count(//produit) ge 0) then 'appliquee' else 'non'\"/>"
                "</p></body></html></xsl:template></xsl:stylesheet>\n");
    // Le programme seul dans son répertoire, avec ou sans le module.
    const QDir construction(QDir(PosteDeTravail::construction()).filePath(QStringLiteral("src")));
    const QStringList modules = construction.entryList({QStringLiteral("veskor-xslt2.*")}, QDir::Files);
    QCOMPARE(modules.size(), 1);
    const QDir seul(QDir(poste.racine()).filePath(QStringLiteral("programme")));
    QVERIFY(seul.mkpath(QStringLiteral(".")));
    const QString executable = seul.filePath(QFileInfo(programme()).fileName());
    QVERIFY(QFile::copy(programme(), executable));
    if (avecModule)
        QVERIFY(QFile::copy(construction.filePath(modules.first()), seul.filePath(modules.first())));

    const QString sortie = QDir(poste.racine()).filePath(QStringLiteral("sortie"));
    const Resultat r = lance({QStringLiteral("--sortie"), sortie}, QProcessEnvironment::systemEnvironment(),
                             QString(), executable);
    const QByteArray html = lit(QDir(sortie).filePath(QStringLiteral("rapport.html")));
    const QString echec = QStringLiteral("Problème d'accès au fichier ") +
                          QDir::toNativeSeparators(seul.filePath(modules.first())) + QLatin1Char('.');
    if (avecModule) {
        QCOMPARE(r.code, 1);
        QVERIFY2(r.erreurs.isEmpty(), qPrintable(r.erreurs));
        QVERIFY2(html.contains("feuille 2.0 : appliquee"), html.constData());
    } else if (xslt1::disponible()) {
        QCOMPARE(r.code, 1);
        QCOMPARE(r.erreurs.trimmed(),
                 QStringLiteral("veskor-rapport : ") + echec +
                     QStringLiteral(" Le rapport est rendu avec la copie de rapportTechnique.xsl intégrée au "
                                    "programme."));
        QVERIFY(!html.contains("feuille 2.0"));
        QVERIFY(html.contains("<h1>"));
    } else {
        // Sans libxslt, la copie intégrée passerait elle aussi par le module : le rapport n'est pas
        // rendu.
        QCOMPARE(r.code, 2);
        QCOMPARE(r.erreurs.trimmed(), echec);
    }
}

void TestVeskorRapport::jsonSansFichier()
{
    PosteDeTravail poste;
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--json")}, QStringList{QStringLiteral("--json=")}}) {
        const Resultat r = lance(arguments);
        QCOMPARE(r.code, 3);
        QVERIFY2(r.erreurs.contains(QStringLiteral("il manque le fichier de l'option --json")),
                 qPrintable(r.erreurs));
    }
}

// Premier diagnostic d'un poste sans les logiciels (rien à comparer), puis, les logiciels installés,
// un second : l'anomalie de Zerna a disparu et sa version est apparue, dans la console, le HTML et le
// JSON (validé par son schéma ; un texte du poste y porte une lettre accentuée et un caractère de
// contrôle).
void TestVeskorRapport::changementsApresInstallation()
{
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor")));
    poste.installeFeuilleDeStyle();
    poste.ajouteRegistre(
        QStringLiteral("[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\r\n"
                       "\"ProcessorNameString\"=\"Processeur \u00e9prouv\u00e9\x01 8 c\u0153urs\"\r\n"));
    const QString sortie = QDir(poste.racine()).filePath(QStringLiteral("sortie"));
    const QString json = QDir(poste.racine()).filePath(QStringLiteral("premier.json"));
    const QString zerna = QStringLiteral("Le logiciel Zerna n'est pas installé.");

    const Resultat premier = lance({QStringLiteral("--sortie"), sortie, QStringLiteral("--json"), json});
    QCOMPARE(premier.code, 1);
    QVERIFY(premier.lignes.contains(zerna));
    const int reseau = premier.lignes.indexOf(QRegularExpression(QStringLiteral("Test du réseau.*")));
    QVERIFY2(reseau > 0, qPrintable(premier.lignes.join(QLatin1Char('\n')) + premier.erreurs));
    QCOMPARE(premier.lignes.at(reseau - 1), PREMIER_DIAGNOSTIC);
    QCOMPARE(premier.lignes.last(), QStringLiteral("JSON : ") + json);
    const QByteArray jsonPremier = lit(json);
    const QJsonObject changementsPremier =
        QJsonDocument::fromJson(jsonPremier).object().value(QStringLiteral("changements")).toObject();
    QCOMPARE(changementsPremier.value(QStringLiteral("premierDiagnostic")).toBool(), true);
    QVERIFY(changementsPremier.value(QStringLiteral("disparues")).toArray().isEmpty());
    const QDir historique(poste.journauxVeskor().filePath(QStringLiteral("historique")));
    QCOMPARE(historique.entryList(QDir::Files).size(), 1);

    const QString defaut = installePosteComplet(poste);
    QVERIFY2(defaut.isEmpty(), qPrintable(defaut));
    serveur.script(QStringLiteral("reponse"), reponseKorvel());
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());
    const Resultat second =
        lance({QStringLiteral("--sortie"), sortie, QStringLiteral("--json"), QStringLiteral("-")});
    QCOMPARE(second.code, 0);
    // Avec --json -, la sortie standard ne porte que le JSON et le texte passe sur l'erreur standard.
    const QStringList texte = second.erreurs.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int synthese = texte.indexOf(QStringLiteral("veskor n'a détecté aucune anomalie."));
    QVERIFY2(synthese >= 0, qPrintable(second.erreurs));
    QCOMPARE(texte.value(synthese + 1), PAR_OU_COMMENCER_RESEAU);
    QVERIFY2(texte.value(synthese + 2).startsWith(QStringLiteral("Changements depuis le diagnostic du ")) &&
                 texte.value(synthese + 2).endsWith(QStringLiteral(" :")),
             qPrintable(second.erreurs));
    QVERIFY(texte.contains(QStringLiteral("  La synthèse est passée du rouge au vert.")));
    QVERIFY(texte.contains(QStringLiteral("  Anomalie disparue : ") + zerna));
    QVERIFY(
        !texte.filter(QRegularExpression(QStringLiteral("^  Zerna : version .+ \\(aucune auparavant\\)$")))
             .isEmpty());

    const QByteArray jsonSecond = second.sortie;
    const QJsonObject o = QJsonDocument::fromJson(jsonSecond).object();
    QCOMPARE(o.value(QStringLiteral("couleur")).toString(), QStringLiteral("verte"));
    QVERIFY(o.value(QStringLiteral("synthese")).toArray().isEmpty());
    const QJsonObject changements = o.value(QStringLiteral("changements")).toObject();
    QVERIFY(changements.value(QStringLiteral("disparues")).toArray().contains(zerna));
    QVERIFY(changements.value(QStringLiteral("apparues")).toArray().isEmpty());
    bool versionZerna = false;
    for (const QJsonValue& v : changements.value(QStringLiteral("versions")).toArray()) {
        const QJsonObject version = v.toObject();
        if (version.value(QStringLiteral("nom")).toString() == QLatin1String("Zerna"))
            versionZerna = version.value(QStringLiteral("ancienne")).toString().isEmpty() &&
                           !version.value(QStringLiteral("nouvelle")).toString().isEmpty();
    }
    QVERIFY(versionZerna);
    // Le même texte du poste qu'en XML : la lettre accentuée gardée, le caractère de contrôle en espace.
    const QString processeur =
        o.value(QStringLiteral("systeme")).toObject().value(QStringLiteral("processeur")).toString();
    QCOMPARE(processeur, QStringLiteral("Processeur éprouvé  8 c\u0153urs"));
    QVERIFY(!jsonSecond.contains('\x01'));
    QDomDocument xml;
    QFile fichierXml(QDir(sortie).filePath(QStringLiteral("rapport.xml")));
    QVERIFY(fichierXml.open(QIODevice::ReadOnly));
    QVERIFY(xml.setContent(&fichierXml));
    QCOMPARE(xml.documentElement()
                 .firstChildElement(QStringLiteral("infoSysteme"))
                 .firstChildElement(QStringLiteral("processeur"))
                 .text(),
             QStringLiteral("Processeur éprouvé  8 c\u0153urs"));

    const QString html = QString::fromLatin1(lit(QDir(sortie).filePath(QStringLiteral("rapport.html"))));
    QVERIFY(html.contains(QStringLiteral("<h2 id=\"changements\">Changements depuis le diagnostic du ")));
    QVERIFY(html.contains(QStringLiteral("Anomalies disparues")));
    QCOMPARE(historique.entryList(QDir::Files).size(), 2);

    // Les deux documents JSON suivent le schéma publié.
    if (PosteDeTravail::posteReel())
        QSKIP("le validateur du schéma (python3-jsonschema) est un programme de l'hôte Linux, que les "
              "tests lancés sous Wine ne peuvent pas démarrer");
    for (const QByteArray& document : {jsonPremier, jsonSecond}) {
        const QString erreurs = schemajson::valide(document);
        QVERIFY2(erreurs.isEmpty(), qPrintable(erreurs + QString::fromUtf8(document.left(300))));
    }
}

// Un lecteur PC/SC débranché entre deux diagnostics : il a disparu, sa carte aussi ; l'autre lecteur,
// renuméroté, n'a pas changé.
void TestVeskorRapport::lecteurRetire()
{
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor")));
    poste.installeFeuilleDeStyle();
    poste.ecritScenarioPCSC(
        QStringLiteral("lecteur = Lecteur de test 00 00\netat = 0x22\natr = 3B951381018073FF01000B\n"
                       "lecteur = Lecteur de test 00 01\netat = 0x12\n"));
    const QString sortie = QDir(poste.racine()).filePath(QStringLiteral("sortie"));
    const Resultat premier = lance({QStringLiteral("--sortie"), sortie});
    QVERIFY(premier.lignes.contains(PREMIER_DIAGNOSTIC));

    poste.ecritScenarioPCSC(QStringLiteral("lecteur = Lecteur de test 00 01\netat = 0x12\n"));
    const Resultat second = lance({QStringLiteral("--sortie"), sortie});
    QVERIFY2(second.lignes.contains(QStringLiteral("  Lecteur disparu : Lecteur \"Lecteur de test 00 00\"")),
             qPrintable(second.lignes.join(QLatin1Char('\n'))));
    QVERIFY(second.lignes.contains(
        QStringLiteral("  Carte disparue : Carte présente dans le lecteur PC/SC n°1")));
    QVERIFY(second.lignes.filter(QStringLiteral("Lecteur de test 00 01")).isEmpty());
    QVERIFY(second.lignes.filter(QStringLiteral("Anomalie")).isEmpty());
}

// Un historique impossible à écrire (un fichier à sa place : le test tourne en root) est tracé et
// n'empêche ni la synthèse, ni les rapports, ni la comparaison suivante de dire qu'il n'y a rien.
void TestVeskorRapport::historiqueNonInscriptible()
{
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor")));
    poste.installeFeuilleDeStyle();
    const QString historique =
        poste.ecrit(poste.journauxVeskor().filePath(QStringLiteral("historique")), "pas un dossier");
    for (int i = 0; i < 2; ++i) {
        const Resultat r = lance({});
        QCOMPARE(r.code, 1);
        QVERIFY(r.lignes.contains(QStringLiteral("Le logiciel Zerna n'est pas installé.")));
        QVERIFY(r.lignes.contains(PREMIER_DIAGNOSTIC));
        QVERIFY(QFile::exists(poste.journauxVeskor().filePath(QStringLiteral("rapport.html"))));
    }
    QCOMPARE(lit(historique), QByteArray("pas un dossier"));
    QFile trace(poste.journauxVeskor().filePath(QStringLiteral("traceVeskor.txt")));
    QVERIFY(trace.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(trace.readAll())
                .contains(QStringLiteral("Historique : impossible de creer le dossier ") + historique));
}

// Un poste où rien n'est installé : après la synthèse, par où commencer (Zerna, sans lequel la carte
// ne se lit pas) ; le JSON porte le même premier maillon et ce qui en découle.
void TestVeskorRapport::parOuCommencer()
{
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor")));
    poste.installeFeuilleDeStyle();
    const QString json = QDir(poste.racine()).filePath(QStringLiteral("rapport.json"));
    const Resultat r = lance({QStringLiteral("--json"), json});
    QCOMPARE(r.code, 1);
    const QByteArray document = lit(json);
    const QJsonObject o = QJsonDocument::fromJson(document).object();
    const QJsonArray synthese = o.value(QStringLiteral("synthese")).toArray();
    QVERIFY(synthese.contains(QStringLiteral("Le logiciel Zerna n'est pas installé.")));
    for (int i = 0; i < synthese.size(); ++i)
        QCOMPARE(r.lignes.value(i), synthese.at(i).toString());
    QCOMPARE(
        r.lignes.value(synthese.size()),
        QStringLiteral("Par où commencer : Service Carte à puce et Zerna — Installez Zerna, puis relancez "
                       "le diagnostic."));
    QCOMPARE(r.lignes.value(synthese.size() + 1), PREMIER_DIAGNOSTIC);

    const QJsonObject premier = o.value(QStringLiteral("premierMaillon")).toObject();
    QCOMPARE(premier.value(QStringLiteral("maillon")).toString(),
             QStringLiteral("Service Carte à puce et Zerna"));
    QCOMPARE(premier.value(QStringLiteral("cause")).toString(), QStringLiteral("Zerna n'est pas installé"));
    QCOMPARE(premier.value(QStringLiteral("action")).toString(),
             QStringLiteral("Installez Zerna, puis relancez le diagnostic."));
    QCOMPARE(premier.value(QStringLiteral("consequences")).toArray(),
             (QJsonArray{QJsonObject{{QStringLiteral("maillon"), QStringLiteral("Carte")},
                                     {QStringLiteral("constat"),
                                      QStringLiteral("Aucune carte n'est présente dans les lecteurs.")}}}));
    if (PosteDeTravail::posteReel())
        QSKIP("le validateur du schéma (python3-jsonschema) est un programme de l'hôte Linux, que les "
              "tests lancés sous Wine ne peuvent pas démarrer");
    const QString erreurs = schemajson::valide(document);
    QVERIFY2(erreurs.isEmpty(), qPrintable(erreurs));
}

VESKOR_TEST_IHM_MAIN(TestVeskorRapport)
#include "TestVeskorRapport.moc"
