// Par où commencer : la table de la chaîne de la carte, le choix du premier maillon rompu, des postes
// construits où un seul maillon casse (un diagnostic complet chacun, les bibliothèques de la suite dans
// veskor-sonde, le serveur d'accès local sur 127.0.0.1:1943), puis la ligne de la fenêtre principale,
// la section du rapport dans la fenêtre du rapport et le JSON sur deux de ces postes.
#include "TestMainDialogOutils.h"
#include "TestRenduOutils.h"

#include "chainecarte.h"
#include "composant.h"
#include "configuration.h"
#include "dialogdiagtechnique.h"
#include "maindialog.h"
#include "postedetravail.h"
#include "rapportjson.h"
#include "rapporttechnique.h"
#include "schemajson.h"
#include "serveuracceslocal.h"
#include "updatemanager.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

#include <memory>

using namespace outilsihm;
using namespace outilsrendu;

namespace {

// These labels are compared character by character with what chaine returns and are also glued
// into the expected consequences, so accents, apostrophes and the final full stop count.
const QString LECTEUR = QStringLiteral("Lecteur");
const QString SERVICE = QStringLiteral("Service Carte à puce et Zerna");
const QString CARTE = QStringLiteral("Carte");
const QString AUCUNE_CARTE = QStringLiteral("Aucune carte n'est présente dans les lecteurs.");
// The order is part of the contract: etatsAttendus uses a label's index as its position in the
// chain, choixDuMaillon compares the list entry by entry with p.chaine, and the report test
// derives table columns from it.
const QStringList MAILLONS{LECTEUR,
                           SERVICE,
                           CARTE,
                           QStringLiteral("MRQ"),
                           QStringLiteral("Tessaro KPC"),
                           QStringLiteral("Korvel"),
                           QStringLiteral("Navigateur"),
                           QStringLiteral("Réseau")};

// Gives an empty string when the built path is not a regular file. initTestCase fails on that, so
// the later callers pass the result on without checking it.
QString programmeSonde()
{
    const QString programme = PosteDeTravail::programmeConstruit(QStringLiteral("src/veskor-sonde"));
    return QFileInfo(programme).isFile() ? programme : QString();
}

// L'installation par défaut de la suite de services carte, complète : ses trois bibliothèques dans
// son répertoire et dans le système (elle les charge par leur nom), ses cinq modules.
QString installeSuite(PosteDeTravail& poste)
{
    const QDir lib(poste.programmes().filePath(QStringLiteral("ombrelis/mrq/lib")));
    for (const QDir& d : {lib, poste.systeme()}) {
        for (const char* nom : {"nkaw32.dll", "nkbw32.dll", "nkcw32.dll"})
            poste.copie(PosteDeTravail::simulateur(QLatin1String(nom)), d.filePath(QLatin1String(nom)));
    }
    for (const char* nom : {"nkc8w32.dll", "nkc4w32.dll", "nkcmw32.dll", "nkcrw32.dll", "nkcuw32.dll"}) {
        // The first module that cannot be written stops the loop and its name is returned as the
        // defect; prepare reads an empty string as success.
        if (!PosteDeTravail::fabriquePE(lib.filePath(QLatin1String(nom)), QStringLiteral("1.40.2.0")))
            return QLatin1String(nom);
    }
    return QString();
}

// Remplace `avant` par `apres` dans un fichier du poste.
void remplace(PosteDeTravail& poste, const QString& chemin, const QByteArray& avant, const QByteArray& apres)
{
    // A failing QVERIFY here leaves only this function, not the test that called it. prepare
    // catches that case afterwards with currentTestFailed.
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray contenu = f.readAll();
    f.close();
    // Without this check a scenario file that no longer holds the expected text would be rewritten
    // unchanged, and the row would run on a workstation with no breakdown in it.
    QVERIFY2(contenu.contains(avant), qPrintable(chemin));
    // The replacement covers each occurrence in the file, not just the first, and the result
    // overwrites the same path.
    poste.ecrit(chemin, contenu.replace(avant, apres));
}

// Le défaut qu'une ligne pose sur le poste complet ; "" le laisse entier.
void posePanne(PosteDeTravail& poste, ServeurAccesLocal& serveur, const QString& panne)
{
    const QDir w = poste.windowsDir();
    // The results of remove are ignored on purpose of use: a file that is already gone is as good
    // as removed. The branches that delete a single file verify the removal instead.
    auto retireZerna = [&w] {
        for (const char* f :
             {"zerclw32.dll", "zerinw32.dll", "zernaw32.dll", "zersvw32.exe", "zerlkw32.dll", "zerpcw32.dll"})
            QFile::remove(w.filePath(QLatin1String(f)));
    };
    // One server serves the whole run, so its script is put back to the normal answer before each
    // breakdown. Otherwise the "ferme" script of the "Korvel muet" row would still apply to the
    // rows that follow it.
    serveur.script(QStringLiteral("reponse"), reponseKorvel());
    // The names compared here are the "panne" column of the data functions. They must match
    // exactly, because a name that fits no branch ends in the last else.
    if (panne == QStringLiteral("lecteur débranché")) {
        // Ni port série ni lecteur série déclaré à Zerna ; aucun lecteur PC/SC.
        poste.retirePortsSerie();
        // The file is rewritten whole, leaving a single PC/SC resource line, so no serial reader
        // remains declared for Zerna to query.
        poste.ecrit(w.filePath(QStringLiteral("zerinw32.txt")), "ressource PCSC0 Lecteur 0 0 0 2 1 1\n");
        poste.ecritScenarioPCSC(QStringLiteral("demande = 0x8010002E\n"));
    } else if (panne == QStringLiteral("lecteur série débranché")) {
        // The declaration of the serial reader is left alone here and only the client's scripted
        // answer changes. That is the difference between this row's "le lecteur série ne répond
        // pas" and the previous one's "aucun lecteur branché".
        remplace(poste, w.filePath(QStringLiteral("zerclw32.txt")), "reponse=000305", "ouvrir=0x400");
        poste.ecritScenarioPCSC(QStringLiteral("demande = 0x8010002E\n"));
    } else if (panne == QStringLiteral("lecteur sans carte")) {
        // This branch and the next alter one digit of the same reply: 000305 is the healthy
        // workstation, 000005 must lead to "aucune carte dans les lecteurs" and 000105 to "la
        // carte n'est pas sous tension".
        remplace(poste, w.filePath(QStringLiteral("zerclw32.txt")), "reponse=000305", "reponse=000005");
    } else if (panne == QStringLiteral("carte hors tension")) {
        remplace(poste, w.filePath(QStringLiteral("zerclw32.txt")), "reponse=000305", "reponse=000105");
    } else if (panne == QStringLiteral("Zerna absent")) {
        retireZerna();
    } else if (panne == QStringLiteral("service Carte à puce arrêté")) {
        // Zerna is removed as well, so that two causes of the same link are present together and
        // the row shows that the service is chosen ahead of Zerna.
        retireZerna();
        poste.ecritScenarioPCSC(QStringLiteral("etablit = 0x8010001D\n"));
    } else if (panne == QStringLiteral("Zerna mal installé")) {
        // The removal is verified because the row makes sense only if the library was installed;
        // the other Zerna files stay, which separates "mal installé" from "absent".
        QVERIFY(QFile::remove(w.filePath(QStringLiteral("zernaw32.dll"))));
    } else if (panne == QStringLiteral("Tessaro sans module")) {
        QVERIFY(QFile::remove(poste.systeme().filePath(QStringLiteral("kpc_pkcs11_pcsc_w32.dll"))));
    } else if (panne == QStringLiteral("Korvel muet")) {
        // Replaces the normal answer that was scripted at the top of this function.
        serveur.script(QStringLiteral("ferme"));
    } else if (panne == QStringLiteral("suite qui plante")) {
        // The variable stays in the environment of the test process until diagnostique clears it,
        // so a row using this breakdown has to run its diagnosis through that function.
        qputenv("VESKOR_FAUTE", "NKA_InitLIB:plantage");
    } else {
        // Only the empty name is accepted here. A misspelt breakdown fails and prints its name
        // instead of passing for a healthy workstation.
        QVERIFY2(panne.isEmpty(), qPrintable(panne));
    }
}

// Le diagnostic complet du poste, les bibliothèques de la suite appelées dans veskor-sonde.
bool diagnostique(DiagnosticBuilder& moteur)
{
    // The path of the probe is given before start, since the run begins there.
    moteur.setProgrammeSonde(programmeSonde());
    moteur.start();
    // The wait is limited to 120000 ms, two minutes. A timeout comes back as false and the caller
    // turns it into a test failure.
    const bool fini = moteur.wait(120000);
    // Cleared whether or not the run finished in time, so the crash asked for by one row does not
    // reach the next.
    qunsetenv("VESKOR_FAUTE");
    return fini;
}

// Flattens each consequence to "maillon|constat", for example "Carte|Aucune carte n'est présente
// dans les lecteurs.", so that one list comparison checks both fields and their order.
QStringList consequences(const PremierMaillon& p)
{
    QStringList r;
    for (const PremierMaillon::Consequence& c : p.consequences)
        r << c.maillon + QLatin1Char('|') + c.constat;
    return r;
}

// The three words are also the CSS classes of the report's cells and the keys of the colour and
// wording maps in fenetreEtRapport; changing one here means changing it there.
QStringList etats(const PremierMaillon& p)
{
    QStringList r;
    for (const PremierMaillon::Maillon& m : p.chaine)
        r << (m.etat == PremierMaillon::Etat::Correct ? QStringLiteral("correct")
              : m.etat == PremierMaillon::Etat::Rompu ? QStringLiteral("rompu")
                                                      : QStringLiteral("attente"));
    return r;
}

// La chaîne attendue : correcte jusqu'au maillon rompu, en attente au-delà.
QStringList etatsAttendus(const QString& rompu)
{
    QStringList r;
    // An empty name is not in the list, so i is -1 and the whole chain is expected to be correct.
    // For "Carte", i is 2: two links are correct, the third is broken and the remaining five are
    // waiting.
    const int i = MAILLONS.indexOf(rompu);
    for (int j = 0; j < MAILLONS.size(); ++j)
        r << (i < 0 || j < i ? QStringLiteral("correct")
              : j == i       ? QStringLiteral("rompu")
                             : QStringLiteral("attente"));
    return r;
}

// La table de la chaîne dans le document de la fenêtre du rapport : celle dont la première cellule
// nomme le lecteur.
QTextTable* tableDeLaChaine(QTextDocument* document)
{
    // A queue walks the frames level by level. Qt models tables as frames, so the cast below finds
    // them among the children, whatever their depth.
    QList<QTextFrame*> aVoir{document->rootFrame()};
    while (!aVoir.isEmpty()) {
        QTextFrame* f = aVoir.takeFirst();
        if (auto* t = qobject_cast<QTextTable*>(f)) {
            const QTextTableCell c = t->cellAt(0, 0);
            QTextCursor curseur = c.firstCursorPosition();
            // The selection runs from the first to the last position of the cell, because a cell
            // offers no direct access to its text.
            curseur.setPosition(c.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            // Both conditions are needed: a table with several rows is passed over even if its
            // first cell begins with the same word.
            if (t->rows() == 1 && curseur.selectedText().startsWith(LECTEUR))
                return t;
        }
        // Also reached for a table that did not match, so tables nested in its cells are still
        // examined.
        aVoir << f->childFrames();
    }
    // The caller must test for null before using the table.
    return nullptr;
}

} // namespace

// The slots go from the smallest input to the largest: the cause table alone, findings set by
// hand, fake products, complete simulated workstations, then the main window and its report. Each
// "_data" slot supplies the rows of the slot it is named after. A row builds its own workstation,
// but the local access server is shared, so its script has to be set again each time.
class TestPremierMaillon : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void uneLigneParCause();
    void choixDuMaillon_data();
    void choixDuMaillon();
    void logiciels_data();
    void logiciels();
    void postes_data();
    void postes();
    void fenetreEtRapport_data();
    void fenetreEtRapport();
    void anomaliesCachees_data();
    void anomaliesCachees();

private:
    // Un poste complet et sans anomalie (Zerna avec un lecteur série et sa carte, la suite de services
    // carte, Tessaro KPC, Korvel qui répond, un navigateur), puis la panne d'une ligne ; faux quand il
    // n'a pas pu être construit.
    bool prepare(PosteDeTravail& poste, const QString& panne);

    // Declared before the server, so it is destroyed after it: members are destroyed in reverse
    // order, and the server was started with these certificates.
    std::unique_ptr<CertificatsDeTest> m_certificats;
    std::unique_ptr<ServeurAccesLocal> m_serveur;
};

void TestPremierMaillon::initTestCase()
{
    // Missing simulators or a missing probe are reported here once; when initTestCase fails, Qt
    // Test does not run the other slots.
    const QString manquants = simulateursManquants();
    QVERIFY2(manquants.isEmpty(), qPrintable(QStringLiteral("stand-ins non construits : ") + manquants));
    QVERIFY2(!programmeSonde().isEmpty(), "veskor-sonde non construit");
    // Proxy settings inherited from the machine could divert requests meant for the servers on the
    // local address, so they are dropped before any server or diagnosis starts.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(v);
    m_certificats = std::make_unique<CertificatsDeTest>();
    // Un serveur d'accès local pour tout le test ; chaque poste lui donne son script.
    m_serveur = std::make_unique<ServeurAccesLocal>();
    // The server gets a script before it starts, so it already has an answer to give to a first
    // connection.
    m_serveur->script(QStringLiteral("reponse"), reponseKorvel());
    DEMARRE_SERVEUR(*m_serveur, *m_certificats, m_certificats->localhost());
}

void TestPremierMaillon::cleanupTestCase()
{
    // The server is released explicitly, while the certificates it uses still exist.
    m_serveur.reset();
}

// Builds the healthy workstation first and breaks it afterwards. The order cannot be swapped,
// because most breakdowns edit or delete files that the installation has just written. False means
// either an installation step reported a defect or a check inside posePanne failed.
bool TestPremierMaillon::prepare(PosteDeTravail& poste, const QString& panne)
{
    poste.installeFeuilleDeStyle();
    QString defaut = installePosteComplet(poste);
    // The suite is added only when the base installation succeeded, so the warning names the first
    // defect met.
    if (defaut.isEmpty())
        defaut = installeSuite(poste);
    if (!defaut.isEmpty()) {
        qWarning("%s", qPrintable(defaut));
        return false;
    }
    posePanne(poste, *m_serveur, panne);
    // posePanne returns nothing and its QVERIFY macros only leave that function. Asking Qt Test
    // whether the current test has failed is how the failure reaches the caller.
    return !QTest::currentTestFailed();
}

// Une ligne par cause, dans l'ordre des causes, chacune avec son maillon et une action.
void TestPremierMaillon::uneLigneParCause()
{
    const QList<chaine::Ligne>& table = chaine::table();
    // HorsChaine must be the last cause: if its value is n, causes 0 to n need n + 1 rows. A cause
    // added without its row, or placed after HorsChaine, breaks the equality.
    QCOMPARE(table.size(), static_cast<int>(chaine::Cause::HorsChaine) + 1);
    QSet<QString> actionsLecteur;
    for (int i = 0; i < table.size(); ++i) {
        const chaine::Ligne& l = table.at(i);
        // The row number equals the value of the cause, which is what allows a row to be found by
        // indexing the table with a cause.
        QCOMPARE(static_cast<int>(l.cause), i);
        if (l.cause == chaine::Cause::HorsChaine) {
            QCOMPARE(l.maillon, chaine::Maillon::HorsChaine);
            // This row stands for findings that belong to no link, so the checks on label, action
            // and origin below do not apply to it.
            continue;
        }
        QVERIFY(!chaine::libelle(l.maillon).isEmpty());
        // The mask check that follows reads decouleDe as one bit per link. For a link of value 2,
        // 2u << 2 is 8, so the mask may be at most 7, that is bits 0, 1 and 2: its own link and
        // the lower ones.
        QVERIFY2(QByteArray(l.libelle).size() > 5 && QByteArray(l.action).endsWith('.'), l.libelle);
        // Un constat ne découle que de sa rupture ou de celles de maillons plus bas.
        QVERIFY2(l.decouleDe < (2u << static_cast<unsigned>(l.maillon)), l.libelle);
        // The actions are gathered in a set, so two reader causes sharing the same advice would
        // count once and the size would fall short of five.
        if (l.maillon == chaine::Maillon::Lecteur)
            actionsLecteur << QString::fromUtf8(l.action);
    }
    QCOMPARE(chaine::libelle(chaine::Maillon::HorsChaine), QString());
    // Chaque panne du lecteur a son action.
    QCOMPARE(actionsLecteur.size(), 5);
}

void TestPremierMaillon::choixDuMaillon_data()
{
    using C = chaine::Cause;
    QTest::addColumn<QList<int>>("causes");
    QTest::addColumn<QString>("maillon");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QStringList>("consequences");
    // Causes travel through the data table as integers and are turned back into the enum when
    // choixDuMaillon builds its findings.
    auto causes = [](std::initializer_list<C> l) {
        QList<int> r;
        for (C c : l)
            r << static_cast<int>(c);
        return r;
    };
    QTest::newRow("aucun constat") << causes({}) << ""
                                   << "" << QStringList();
    // A finding outside the chain does not break any link: the expected result is the same as with
    // no finding at all.
    QTest::newRow("hors de la chaîne seulement") << causes({C::HorsChaine}) << ""
                                                 << "" << QStringList();
    // The causes are listed from the highest link to the lowest, so taking the first one received
    // would give "Réseau". The other two do not follow from Zerna being absent and are therefore
    // not listed as consequences.
    QTest::newRow("le plus bas l'emporte, quel que soit l'ordre")
        << causes({C::InternetInaccessible, C::TessaroAbsent, C::ZernaAbsent}) << SERVICE
        << "Zerna n'est pas installé" << QStringList();
    // Dans un maillon, le service Carte à puce passe avant Zerna ; les lecteurs qu'il cache découlent
    // de lui, pas Zerna absent.
    QTest::newRow("premier de la table dans le maillon")
        << causes({C::LecteursInvisibles, C::ZernaAbsent, C::ServicePCSC, C::AucuneCarte}) << SERVICE
        << "le service Carte à puce de Windows ne répond pas"
        << QStringList{SERVICE + "|Texte 0", CARTE + "|Texte 3"};
    // The same cause is a consequence in the previous row, where the service failure explains it.
    // Alone, it has nothing to follow from and becomes the cause itself.
    QTest::newRow("un symptôme seul reste la cause")
        << causes({C::LecteursInvisibles}) << SERVICE << "les lecteurs ne peuvent pas être listés"
        << QStringList();
    // The decisive cause comes last, at index 4. Of the four before it only the missing card,
    // index 0, is explained by a missing reader; indexes 1 to 3 must not appear.
    QTest::newRow("ce qu'un lecteur absent explique, et rien d'autre")
        << causes({C::AucuneCarte, C::MRQInitialisation, C::TessaroModuleEnErreur, C::KorvelMuet,
                   C::AucunLecteur})
        << LECTEUR << "aucun lecteur branché" << QStringList{CARTE + "|Texte 0"};
    // The consequences keep the order of the input, not of the chain: Tessaro KPC, index 0,
    // precedes MRQ, index 2. The badly installed MRQ, index 3, is a separate problem and stays
    // out.
    QTest::newRow("ce que le service explique")
        << causes({C::TessaroModuleEnErreur, C::ServicePCSC, C::MRQInitialisation, C::MRQMalInstalle})
        << SERVICE << "le service Carte à puce de Windows ne répond pas"
        << QStringList{"Tessaro KPC|Texte 0", "MRQ|Texte 2"};
    QTest::newRow("la carte seule") << causes({C::AucuneCarte, C::HorsChaine}) << CARTE
                                    << "aucune carte dans les lecteurs" << QStringList();
}

// Le premier maillon de constats posés à la main : le maillon le plus bas, sa première cause, et
// seulement ce qui en découle.
void TestPremierMaillon::choixDuMaillon()
{
    QFETCH(QList<int>, causes);
    QFETCH(QString, maillon);
    QFETCH(QString, cause);
    QFETCH(QStringList, consequences);
    QList<chaine::Constat> constats;
    // Each text carries the position of its finding, so "Texte 2" in an expected consequence shows
    // exactly which input was kept.
    for (int i = 0; i < causes.size(); ++i)
        constats << chaine::Constat{chaine::Cause(causes.at(i)), QStringLiteral("Texte %1").arg(i),
                                    QStringLiteral("MRQ")};
    const PremierMaillon p = chaine::premierMaillon(constats);
    QCOMPARE(p.rompu(), !maillon.isEmpty());
    QCOMPARE(p.maillon, maillon);
    QCOMPARE(p.cause, cause);
    // The leading :: is required: the fetched variable of the same name hides the function inside
    // this scope.
    QCOMPARE(::consequences(p), consequences);
    QCOMPARE(etats(p), etatsAttendus(maillon));
    // The sizes are compared before the loop, which could otherwise read past the end of a shorter
    // chain.
    QCOMPARE(p.chaine.size(), MAILLONS.size());
    for (int i = 0; i < MAILLONS.size(); ++i)
        QCOMPARE(p.chaine.at(i).libelle, MAILLONS.at(i));
    // The line is put together from the link and its action only; the cause is not part of it.
    // With no broken link it is empty.
    QCOMPARE(p.ligne(), maillon.isEmpty() ? QString()
                                          : QStringLiteral("Par où commencer : ") + maillon +
                                                QStringLiteral(" — ") + p.action);
    // With nothing broken the JSON value is null, not an empty object; fenetreEtRapport expects
    // the same in the full report.
    QCOMPARE(p.json().isNull(), maillon.isEmpty());
}

void TestPremierMaillon::logiciels_data()
{
    using C = chaine::Cause;
    QTest::addColumn<QString>("logiciel");
    QTest::addColumn<int>("etat");
    // "nom=état" de chaque composant.
    QTest::addColumn<QStringList>("composants");
    // The value -1 means that no finding is expected for the software.
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("action");
    const QStringList zerna{"client=0", "zerna=0", "serveur=16", "information=0"};
    // One of the two protocols is at 0, so the stopped server remains the cause. The next row
    // changes only the PCSC protocol, from 0 to 5, and the expected cause moves to a bad
    // installation.
    QTest::newRow("Zerna : serveur arrêté, un protocole absent")
        << "Zerna" << 1 << zerna + QStringList{"protocole LKP=6", "protocole PCSC=0"} << int(C::ZernaArrete)
        << "Démarrez le serveur Zerna, ou redémarrez le poste.";
    QTest::newRow("Zerna : serveur arrêté et les deux protocoles absents")
        << "Zerna" << 1 << zerna + QStringList{"protocole LKP=6", "protocole PCSC=5"}
        << int(C::ZernaMalInstalle) << "Réparez Zerna : Ouvrir le mode avancé, puis Réparer.";
    // The server has the same state 16 as in the rows above, but the crashed client library takes
    // precedence over it.
    QTest::newRow("Zerna : bibliothèque qui plante")
        << "Zerna" << 1 << QStringList{"client=9", "serveur=16"} << int(C::ZernaDefaillant)
        << "Réparez Zerna : Ouvrir le mode avancé, puis Réparer.";
    QTest::newRow("Tessaro KPC : module PKCS#11 en erreur")
        << "Tessaro KPC" << 1 << QStringList{"API KPC=0", "Bibliothèque PKCS#11 PC/SC=8"}
        << int(C::TessaroModuleEnErreur) << "Réparez Tessaro KPC : Ouvrir le mode avancé, puis Réparer.";
    // Le module KPC3 peut manquer : ce n'est pas lui qui fait défaut.
    QTest::newRow("Tessaro KPC : l'API absente, le module KPC3 aussi")
        << "Tessaro KPC" << 1 << QStringList{"API KPC=6", "Bibliothèque PKCS#11 KPC3=6"}
        << int(C::TessaroMalInstalle) << "Réparez Tessaro KPC : Ouvrir le mode avancé, puis Réparer.";
    // The name includes a version, and the expected action repeats it in full: the advice is built
    // from the software's own name.
    QTest::newRow("MRQ 1.40.9 : initialisation refusée")
        << "MRQ 1.40.9" << 1 << QStringList{"nka=8", "nkb=0"} << int(C::MRQInitialisation)
        << "Réparez MRQ 1.40.9 : Ouvrir le mode avancé, puis Réparer.";
    // The action is left empty because the test returns before reading it when no finding is
    // expected.
    QTest::newRow("MRQ 1.40.9 absente : pas un constat")
        << "MRQ 1.40.9" << 2 << QStringList{"nka=6"} << -1 << "";
}

// Le constat que donne l'état d'un logiciel et de ses composants : sa cause, son action, et une phrase
// même quand le logiciel n'en a pas donné.
void TestPremierMaillon::logiciels()
{
    QFETCH(QString, logiciel);
    QFETCH(int, etat);
    QFETCH(QStringList, composants);
    QFETCH(int, cause);
    QFETCH(QString, action);
    // The fake engine is filled by this function, which captures the fetched values by reference;
    // they outlive the run because the test waits for its end. Software whose name starts with
    // "MRQ" goes into a separate product list.
    ConstructeurFactice moteur([&](ConstructeurFactice& m) {
        auto* p = new ProduitFactice(logiciel, logiciel, etat);
        for (const QString& c : composants) {
            // The "=" sign is the only separator, so names with spaces, "#" or "/" pass intact:
            // "Bibliothèque PKCS#11 PC/SC=8" gives that name and the state 8.
            auto* composant = new Composant(c.section(QLatin1Char('='), 0, 0), QString(), QDir());
            composant->setEtat(c.section(QLatin1Char('='), 1).toInt());
            p->ajouteComposant(composant);
        }
        (logiciel.startsWith(QLatin1String("MRQ")) ? m.produitsMRQ() : m.produits()) << p;
    });
    moteur.start();
    QVERIFY(moteur.wait(10000));
    QList<chaine::Constat> duLogiciel;
    // classe covers the whole engine, so the findings are filtered by software name. The network
    // is passed as 0 with no message, as in the rows of postes where it works.
    for (const chaine::Constat& c : chaine::classe(moteur, {0, QString()}))
        if (c.logiciel == logiciel)
            duLogiciel << c;
    QCOMPARE(duLogiciel.size(), cause < 0 ? 0 : 1);
    // Leaves before first() is called, which is not allowed on an empty list.
    if (cause < 0)
        return;
    QCOMPARE(int(duLogiciel.first().cause), cause);
    // The emptiness test comes first because at(0) on an empty text would be out of range.
    QVERIFY(!duLogiciel.first().texte.isEmpty() && duLogiciel.first().texte.at(0).isUpper());
    const PremierMaillon p = chaine::premierMaillon(duLogiciel);
    QCOMPARE(p.action, action);
}

void TestPremierMaillon::postes_data()
{
    QTest::addColumn<QString>("panne");
    // This is the network state handed to classe and etablit; postes adds the matching message
    // only for the value 2.
    QTest::addColumn<int>("reseau");
    QTest::addColumn<QString>("maillon");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("consequences");
    // The missing card is the finding that a reader or service breakdown most often brings along
    // here, so its expected text is shared by several rows.
    const QString carte = CARTE + QLatin1Char('|') + AUCUNE_CARTE;
    QTest::newRow("lecteur débranché")
        << "lecteur débranché" << 0 << LECTEUR << "aucun lecteur branché"
        << "Branchez le lecteur sur un port USB, puis relancez le diagnostic." << QStringList{carte};
    QTest::newRow("lecteur série débranché")
        << "lecteur série débranché" << 0 << LECTEUR << "le lecteur série ne répond pas"
        << "Branchez le lecteur série sur son port COM et mettez-le sous tension, puis relancez le "
           "diagnostic."
        << QStringList{carte};
    // No consequence is expected: the missing card is itself the broken link, whereas the rows
    // above list it as the effect of a lower one.
    QTest::newRow("lecteur présent sans carte")
        << "lecteur sans carte" << 0 << CARTE << "aucune carte dans les lecteurs"
        << "Insérez la carte dans le lecteur." << QStringList();
    QTest::newRow("carte hors tension")
        << "carte hors tension" << 0 << CARTE << "la carte n'est pas sous tension"
        << "Retirez la carte du lecteur, puis insérez-la de nouveau." << QStringList();
    // The reader link stays correct although the card cannot be seen: the break lies one link
    // higher, and the missing card is expected to follow from it.
    QTest::newRow("Zerna absent") << "Zerna absent" << 0 << SERVICE << "Zerna n'est pas installé"
                                  << "Installez Zerna, puis relancez le diagnostic." << QStringList{carte};
    // Le poste aux cinq messages : le service cache les lecteurs série et la carte ; Zerna absent et
    // le reste ne découlent pas de lui.
    QTest::newRow("service Carte à puce arrêté, Zerna absent")
        << "service Carte à puce arrêté" << 2 << SERVICE << "le service Carte à puce de Windows ne répond pas"
        << "Démarrez le service Carte à puce de Windows, ou redémarrez le poste."
        << QStringList{SERVICE + QStringLiteral("|Aucun lecteur LKP n'a été reconnu."), carte};
    // Unlike the row where Zerna is absent, this one expects no missing card among the
    // consequences.
    QTest::newRow("Zerna mal installé, lecteur correct")
        << "Zerna mal installé" << 0 << SERVICE << "Zerna est mal installé"
        << "Réparez Zerna : Ouvrir le mode avancé, puis Réparer." << QStringList();
    QTest::newRow("bibliothèque de la suite qui plante dans la sonde")
        << "suite qui plante" << 0 << "MRQ"
        << "une bibliothèque de MRQ a planté"
        << "Réparez MRQ : Ouvrir le mode avancé, puis Réparer." << QStringList();
    QTest::newRow("Tessaro sans module")
        << "Tessaro sans module" << 0 << "Tessaro KPC"
        << "le module PKCS#11 de Tessaro KPC manque"
        << "Réparez Tessaro KPC : Ouvrir le mode avancé, puis Réparer." << QStringList();
    QTest::newRow("Korvel muet") << "Korvel muet" << 0 << "Korvel"
                                 << "le serveur Korvel ne répond pas"
                                 << "Démarrez le serveur Korvel, ou redémarrez le poste." << QStringList();
    // Nothing is broken on the workstation itself. Only the network state passed by the test is
    // bad, which leaves the first seven links correct and breaks the last.
    QTest::newRow("réseau coupé seul")
        << "" << 2 << "Réseau"
        << "internet ne répond pas"
        << "Vérifiez le câble réseau ou le Wi-Fi, et le proxy du poste, puis relancez le diagnostic."
        << QStringList();
    QTest::newRow("tout au vert") << "" << 0 << ""
                                  << ""
                                  << "" << QStringList();
}

// Un poste construit, un seul maillon en panne : le premier maillon, sa cause, son action et ce qui en
// découle ; chaque phrase de la synthèse a trouvé son maillon.
void TestPremierMaillon::postes()
{
    QFETCH(QString, panne);
    QFETCH(int, reseau);
    QFETCH(QString, maillon);
    QFETCH(QString, cause);
    QFETCH(QString, action);
    QFETCH(QStringList, consequences);
    // The workstation is new for each row. Its settings file, installation and breakdown are in
    // place before the configuration and the engine are created, so the diagnosis sees its final
    // state.
    PosteDeTravail poste;
    poste.ecritVeskorIni();
    QVERIFY(prepare(poste, panne));
    const Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    QVERIFY(diagnostique(moteur));

    const QString messageReseau =
        reseau == 2 ? QStringLiteral("L'accès à internet ne fonctionne pas.") : QString();
    const QList<chaine::Constat> constats = chaine::classe(moteur, {reseau, messageReseau});
    // A sentence of the synthesis that chaine does not recognise would be classed as HorsChaine.
    // This loop fails on it and prints the sentence, so rewording a message without updating its
    // classification shows up here.
    for (const chaine::Constat& c : constats)
        QVERIFY2(c.cause != chaine::Cause::HorsChaine, qPrintable(c.texte));
    // etablit goes from the engine to the final result in one call. The findings above are
    // requested separately only to inspect their classification.
    const PremierMaillon p = chaine::etablit(moteur, {reseau, messageReseau});
    const QString synthese = moteur.syntheses().join(QStringLiteral(" / "));
    // The comparison is made by hand so that a failure also prints the whole synthesis, which
    // tells which findings were actually raised.
    QVERIFY2(p.maillon == maillon, qPrintable(p.maillon + QStringLiteral(" ; ") + synthese));
    QCOMPARE(p.cause, cause);
    QCOMPARE(p.action, action);
    QCOMPARE(::consequences(p), consequences);
    QCOMPARE(etats(p), etatsAttendus(maillon));
    // Le rapport du moteur garde le même premier maillon.
    QCOMPARE(moteur.rapport()->premierMaillon().ligne(), p.ligne());
}

void TestPremierMaillon::fenetreEtRapport_data()
{
    QTest::addColumn<QString>("panne");
    QTest::addColumn<QString>("ligne");
    QTest::addColumn<QStringList>("consequences");
    // Consequences are written here as "maillon : constat", the form of the report's list items,
    // instead of the "|" form used by postes.
    QTest::newRow("lecteur débranché")
        << "lecteur débranché"
        << "Par où commencer : Lecteur — Branchez le lecteur sur un port USB, puis relancez le diagnostic."
        << QStringList{CARTE + QStringLiteral(" : ") + AUCUNE_CARTE};
    QTest::newRow("service Carte à puce arrêté")
        << "service Carte à puce arrêté"
        << "Par où commencer : Service Carte à puce et Zerna — Démarrez le service Carte à puce de Windows, "
           "ou "
           "redémarrez le poste."
        << QStringList{SERVICE + QStringLiteral(" : Aucun lecteur LKP n'a été reconnu."),
                       CARTE + QStringLiteral(" : ") + AUCUNE_CARTE};
    QTest::newRow("tout au vert") << ""
                                  << "" << QStringList();
}

// La fenêtre principale sur un vrai diagnostic : sa ligne sous la boîte de synthèse ; puis "Afficher le
// rapport technique" : la section juste après la synthèse, la chaîne en une rangée de maillons
// colorés dans la fenêtre du rapport, et le JSON qui suit le schéma.
void TestPremierMaillon::fenetreEtRapport()
{
    QFETCH(QString, panne);
    QFETCH(QString, ligne);
    QFETCH(QStringList, consequences);
    // Un serveur de mise à jour qui publie cette version : le réseau fonctionne.
    ServeurMiseAJour miseAJour(QByteArrayLiteral("1.32.02\r\nVeskor-1.32.02.msi\r\n"));
    // The server has to be listening before its address is written into the workstation's settings
    // just below.
    QVERIFY(miseAJour.ecoute());
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(miseAJour.url()));
    QVERIFY(prepare(poste, panne));
    const Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    moteur.setProgrammeSonde(programmeSonde());
    UpdateManager reseau(nullptr, &configuration);
    // The engine is not started by the test: the window is given the engine and the update
    // manager, and the next line waits for the diagnosis to end.
    MainDialog fenetre(&moteur, &reseau, &configuration);
    QVERIFY(attendFinDiagnostic(&fenetre));
    // A working network is a precondition of the rows below, otherwise a network finding could be
    // added to those of the breakdown.
    QCOMPARE(reseau.etat(), 0);

    // La ligne, juste sous la boîte de synthèse, qui garde ses messages.
    auto* bloc = enfantDe<QWidget>(&fenetre, QStringLiteral("parOuCommencer"));
    auto* libelle = enfantDe<QLabel>(&fenetre, QStringLiteral("labelParOuCommencer"));
    QVERIFY(bloc && libelle);
    const QBoxLayout* colonne = enfantDe<QBoxLayout>(&fenetre, QStringLiteral("horizontalLayout_2"));
    // Position plus one means directly below the synthesis box; a widget inserted between the two
    // would break this check.
    QCOMPARE(colonne->indexOf(bloc),
             colonne->indexOf(enfantDe<QGroupBox>(&fenetre, QStringLiteral("syntheseDiagnostic"))) + 1);
    // The box shows at least one line and at most three: no message gives 1, two messages give 2
    // and four give 3.
    QCOMPARE(libellesSynthese(&fenetre).size(), qMin(3, qMax(1, moteur.syntheses().size())));
    QCOMPARE(bloc->isVisible(), !ligne.isEmpty());
    // The counter of hidden anomalies must stay out of sight in these rows; anomaliesCachees
    // covers the case where it appears.
    QVERIFY(!enfantDe<QLabel>(&fenetre, QStringLiteral("labelAutresAnomalies"))->isVisible());
    if (!ligne.isEmpty()) {
        // The label holds rich text, so it is passed through a document to compare the words
        // without their markup.
        QTextDocument texte;
        texte.setHtml(libelle->text());
        QCOMPARE(texte.toPlainText(), ligne);
    }

    QTest::mouseClick(enfantDe<QPushButton>(&fenetre, QStringLiteral("buttonAfficheRapport")),
                      Qt::LeftButton);
    auto* dialogue = fenetre.findChild<DialogDiagTechnique*>();
    QVERIFY(dialogue && dialogue->isVisible());
    const QString html = moteur.rapport()->rapportHtml();
    QDomDocument page;
    // Parsing the page as XML also requires the report to be well formed, with its tags closed and
    // properly nested.
    QVERIFY(page.setContent(html));
    const QDomElement titre = parId(page, QStringLiteral("premier-maillon"));
    const QDomElement synthese = parId(page, QStringLiteral("synthese"));
    QVERIFY(!synthese.isNull());
    // The heading and the link that leads to it must appear or be missing together, so that the
    // report has no link without a target.
    QCOMPARE(titre.isNull(), ligne.isEmpty());
    QCOMPARE(html.contains(QStringLiteral("href=\"#premier-maillon\"")), !ligne.isEmpty());
    const PremierMaillon& premier = moteur.rapport()->premierMaillon();
    if (!ligne.isEmpty()) {
        // Juste après la synthèse, avant les changements et le sommaire.
        QCOMPARE(synthese.nextSiblingElement(), titre);
        QCOMPARE(titre.tagName(), QStringLiteral("h2"));
        QCOMPARE(titre.text(), QStringLiteral("Par où commencer"));
        const QDomElement cadre = titre.nextSiblingElement();
        QCOMPARE(cadre.attribute(QStringLiteral("class")), QStringLiteral("cadre premierMaillon"));
        QStringList classes;
        QStringList noms;
        for (const QDomElement& td : avecClasse(cadre, QStringLiteral("maillon"))) {
            // Drops the first class and keeps the rest: "maillon rompu" gives "rompu", the word
            // that etats returns.
            classes << td.attribute(QStringLiteral("class")).section(QLatin1Char(' '), 1);
            // value(0) gives a null element when the cell has no name, so the comparison below
            // fails with an empty name instead of reading out of range.
            noms << avecClasse(td, QStringLiteral("nomMaillon")).value(0).text();
        }
        QCOMPARE(noms, MAILLONS);
        QCOMPARE(classes, etats(premier));
        // The extra parentheses keep the commas of the braced list from being read as separate
        // macro arguments.
        QCOMPARE(textes(elements(avecClasse(cadre, QStringLiteral("fiche")).value(0), QStringLiteral("td"))),
                 (QStringList{premier.maillon, premier.cause, premier.action}));
        QCOMPARE(textes(elements(cadre, QStringLiteral("li"))), consequences);

        // La fenêtre du rapport dessine la rangée : vert jusqu'au maillon rompu, rouge à lui, gris
        // au-delà ; chaque maillon dit aussi son état en toutes lettres.
        auto* vue = dialogue->findChild<QTextBrowser*>(QStringLiteral("RapportWebView"));
        QVERIFY(vue);
        QTextTable* table = tableDeLaChaine(vue->document());
        QVERIFY(table);
        // Eight links with one column between each pair make 2 * 8 - 1 = 15 columns.
        QCOMPARE(table->columns(), 2 * MAILLONS.size() - 1);
        const QMap<QString, QColor> fonds{{QStringLiteral("correct"), QColor(122, 181, 29)},
                                          {QStringLiteral("rompu"), QColor(235, 31, 31)},
                                          {QStringLiteral("attente"), QColor(0xc3, 0xc9, 0xd0)}};
        const QMap<QString, QString> mots{{QStringLiteral("correct"), QStringLiteral("fonctionne")},
                                          {QStringLiteral("rompu"), QStringLiteral("à réparer")},
                                          {QStringLiteral("attente"), QStringLiteral("en attente")}};
        for (int i = 0; i < MAILLONS.size(); ++i) {
            // Links occupy the even columns: MRQ, at index 3, is read in column 6. The odd columns
            // in between are not examined.
            const QTextTableCell cellule = table->cellAt(0, 2 * i);
            QCOMPARE(cellule.format().background().color(), fonds.value(classes.at(i)));
            QTextCursor c = cellule.firstCursorPosition();
            c.setPosition(cellule.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            // selectedText marks a new paragraph with the Unicode paragraph separator, not with a
            // line feed, so splitting on "\n" would leave the name and the state in one piece.
            QStringList lignes = c.selectedText().split(QChar(QChar::ParagraphSeparator));
            for (QString& l : lignes)
                l = l.trimmed();
            // Exactly two lines are accepted, the name and then the state in words, so the state
            // can be read without relying on the colour.
            QCOMPARE(lignes, (QStringList{MAILLONS.at(i), mots.value(classes.at(i))}));
        }
    }

    // The network result is assembled from the update manager and passed in beside the report, as
    // the JSON function takes it as a separate argument.
    const QJsonObject resultatReseau{{QStringLiteral("code"), reseau.etat()},
                                     {QStringLiteral("resultat"), reseau.texteResultat()},
                                     {QStringLiteral("miseAJourDisponible"), reseau.majDisponible()}};
    const QByteArray json = rapportjson::texte(*moteur.rapport(), resultatReseau);
    const QJsonValue cle = QJsonDocument::fromJson(json).object().value(QStringLiteral("premierMaillon"));
    // A missing key would read as undefined, which is not null, so the key has to be present with
    // a null value even when nothing is broken.
    QCOMPARE(cle.isNull(), ligne.isEmpty());
    if (!ligne.isEmpty()) {
        const QJsonObject o = cle.toObject();
        QCOMPARE(o.value(QStringLiteral("maillon")).toString(), premier.maillon);
        QCOMPARE(o.value(QStringLiteral("action")).toString(), premier.action);
        QCOMPARE(o.value(QStringLiteral("consequences")).toArray().size(), consequences.size());
    }
    // An empty text means that the JSON follows the schema; otherwise the errors are printed by
    // the next check.
    const QString erreurs = schemajson::valide(json);
    QVERIFY2(erreurs.isEmpty(), qPrintable(erreurs));
    dialogue->close();
}

void TestPremierMaillon::anomaliesCachees_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("autres");
    // Four anomalies for three places leave 4 - 3 = 1 hidden. When version 1.33.00 is published,
    // the update line takes one place, two anomalies remain visible and 4 - 2 = 2 are hidden.
    QTest::newRow("une cachée") << QByteArray("1.32.02") << "… et 1 autre anomalie (voir les détails)";
    // La ligne de la mise à jour prend une des trois places.
    QTest::newRow("deux cachées derrière la mise à jour")
        << QByteArray("1.33.00") << "… et 2 autres anomalies (voir les détails)";
}

// Un poste nu au service Carte à puce arrêté : quatre anomalies. Ce que la boîte de synthèse ne montre
// pas est compté sous elle ; la boîte garde ses trois lignes.
void TestPremierMaillon::anomaliesCachees()
{
    QFETCH(QByteArray, version);
    QFETCH(QString, autres);
    // The published text has the version on its first line and the installer's name on the second,
    // here both derived from the row.
    ServeurMiseAJour miseAJour(version + "\r\nVeskor-" + version + ".msi\r\n");
    QVERIFY(miseAJour.ecoute());
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(miseAJour.url()));
    poste.ecritScenarioPCSC(QStringLiteral("etablit = 0x8010001D\n"));
    // The script is set again because the server may still hold the one left by the last row of
    // another slot.
    m_serveur->script(QStringLiteral("reponse"), reponseKorvel());
    const Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    UpdateManager reseau(nullptr, &configuration);
    MainDialog fenetre(&moteur, &reseau, &configuration);
    QVERIFY(attendFinDiagnostic(&fenetre));
    // The counts expected in the rows hold only for exactly four anomalies. If a change to the
    // diagnosis alters that number, this check fails first and lists them.
    QVERIFY2(moteur.syntheses().size() == 4, qPrintable(moteur.syntheses().join(QStringLiteral(" / "))));
    QCOMPARE(libellesSynthese(&fenetre).size(), 3);
    auto* ligne = enfantDe<QLabel>(&fenetre, QStringLiteral("labelAutresAnomalies"));
    QVERIFY(ligne->isVisible());
    QCOMPARE(ligne->text(), autres);
    // The starting point must stay visible together with the counter; neither line replaces the
    // other.
    auto* premier = enfantDe<QLabel>(&fenetre, QStringLiteral("labelParOuCommencer"));
    QVERIFY(premier->isVisible());
    QVERIFY2(premier->text().contains(SERVICE), qPrintable(premier->text()));
}

// The .moc include after this line is needed because a class with Q_OBJECT is declared in a source
// file: its generated code must be compiled where the class is visible.
VESKOR_TEST_IHM_MAIN(TestPremierMaillon)
#include "TestPremierMaillon.moc"
