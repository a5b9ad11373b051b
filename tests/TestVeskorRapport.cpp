// veskor-rapport, le diagnostic sans fenêtre : sa synthèse, ses rapports et ses codes de sortie,
// lancé pour de vrai sur des postes construits.
#include "TestMainDialogOutils.h"
#include "postedetravail.h"
#include "serveuracceslocal.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace outilsihm;

namespace {

struct Resultat {
    int code = -1;
    QStringList lignes;
    QString erreurs;
};

Resultat lance(const QStringList& arguments)
{
    QProcess p;
    QSignalSpy fini(&p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    p.start(QDir(PosteDeTravail::construction()).filePath(QStringLiteral("src/veskor-rapport")), arguments);
    Resultat r;
    // La boucle d'événements tourne pendant l'attente : les serveurs du test peuvent répondre.
    if (!p.waitForStarted(10000) || !fini.wait(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.lignes = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.erreurs = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestVeskorRapport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aide();
    void argumentInconnu();
    void posteSansAnomalie();
    void miseAJourSansAnomalie();
    void bibliothequeQuiTermineLeProcessus();
    void posteEnAnomalie();
    void rapportImpossible_data();
    void rapportImpossible();

private:
    std::unique_ptr<CertificatsDeTest> m_certificats;
};

void TestVeskorRapport::initTestCase()
{
    QVERIFY(
        QFile::exists(QDir(PosteDeTravail::construction()).filePath(QStringLiteral("src/veskor-rapport"))));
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

void TestVeskorRapport::argumentInconnu()
{
    PosteDeTravail poste;
    const Resultat r = lance({QStringLiteral("--bavard")});
    QCOMPARE(r.code, 3);
    QVERIFY(r.erreurs.contains(QStringLiteral("--bavard")));
    QVERIFY(r.lignes.isEmpty());
}

void TestVeskorRapport::posteSansAnomalie()
{
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor")));
    poste.installeFeuilleDeStyle();
    const QString defaut = installePosteComplet(poste);
    QVERIFY2(defaut.isEmpty(), qPrintable(defaut));
    serveur.script(QStringLiteral("reponse"), reponseKorvel());
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());

    const QString sortie = QDir(poste.racine()).filePath(QStringLiteral("rapports/du jour"));
    const Resultat r = lance({QStringLiteral("--sortie"), sortie});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.lignes, (QStringList{QStringLiteral("veskor n'a détecté aucune anomalie."),
                                    QStringLiteral("Rapport : ") +
                                        QDir(sortie).filePath(QStringLiteral("rapport.html"))}));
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
    QVERIFY(trace.open(QIODevice::ReadOnly));
    QVERIFY(trace.readLine().endsWith(": ----------------------------------------\n"));
}

void TestVeskorRapport::miseAJourSansAnomalie()
{
    ServeurMiseAJour miseAJour{QByteArrayLiteral("1.33.00\r\nVeskor-1.33.00.msi\r\n")};
    QVERIFY(miseAJour.ecoute());
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(miseAJour.url()));
    poste.installeFeuilleDeStyle();
    const QString defaut = installePosteComplet(poste);
    QVERIFY2(defaut.isEmpty(), qPrintable(defaut));
    serveur.script(QStringLiteral("reponse"), reponseKorvel());
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());

    const Resultat r = lance({});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.lignes.mid(0, 2),
             (QStringList{QStringLiteral("Une mise à jour du logiciel veskor est disponible."),
                          QStringLiteral("veskor n'a détecté aucune anomalie.")}));
    // Sans --sortie, les rapports vont dans le répertoire des journaux.
    QCOMPARE(r.lignes.value(2),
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
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor")));
    poste.installeFeuilleDeStyle();
    const QString defaut = installePosteComplet(poste);
    QVERIFY2(defaut.isEmpty(), qPrintable(defaut));
    serveur.script(QStringLiteral("reponse"), reponseKorvel());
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

void TestVeskorRapport::rapportImpossible_data()
{
    QTest::addColumn<bool>("feuilleDeStyle");
    QTest::addColumn<bool>("sortieEstUnFichier");
    QTest::addColumn<QString>("message");
    QTest::newRow("sortie impossible à créer")
        << true << true << QStringLiteral("Problème d'accès au répertoire");
    QTest::newRow("feuille de style absente")
        << false << false << QStringLiteral("Problème d'accès au fichier");
}

void TestVeskorRapport::rapportImpossible()
{
    QFETCH(bool, feuilleDeStyle);
    QFETCH(bool, sortieEstUnFichier);
    QFETCH(QString, message);
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor")));
    if (feuilleDeStyle)
        poste.installeFeuilleDeStyle();
    QString sortie = QDir(poste.racine()).filePath(QStringLiteral("sortie"));
    if (sortieEstUnFichier)
        sortie = poste.ecrit(QStringLiteral("un-fichier"), "x") + QStringLiteral("/sous-dossier");
    const Resultat r = lance({QStringLiteral("--sortie"), sortie});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.erreurs.contains(message), qPrintable(r.erreurs));
    // La synthèse est écrite même quand le rapport ne peut pas l'être.
    QVERIFY(r.lignes.contains(QStringLiteral("Le logiciel Zerna n'est pas installé.")));
}

VESKOR_TEST_IHM_MAIN(TestVeskorRapport)
#include "TestVeskorRapport.moc"
