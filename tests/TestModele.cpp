/*
 * Checks Composant, Produit and Fichier against files laid down in a PosteDeTravail that each test
 * builds for itself. Composant yields a code such as 0, 5, 6 or 7 for one file, and Produit
 * reduces the codes of its components to 0, 1 or 2 with matching texts. Fichier turns a log or ini
 * file into lines, keeping the end of a large one within a read budget shared by all Fichier
 * objects. Tests that depend on how much is read therefore call Fichier::reinitialiseBudget first.
 */
#include "capturetrace.h"
#include "composant.h"
#include "fichier.h"
#include "postedetravail.h"
#include "produit.h"

#include <QtTest>

// QtTest runs the private slots as tests. A slot whose name ends in _data is not a test itself: it
// fills the table for the slot of the same name, which then runs once per row, so the two names
// have to change together.
class TestModele : public QObject {
    Q_OBJECT
private slots:
    void evalueEtat_data();
    void evalueEtat();
    void syntheseNommeLeProduit();
    void verifieFichier_data();
    void verifieFichier();
    void suffixe();
    void fichierAbsent();
    void fichierLu_data();
    void fichierLu();
    void grosFichierGardeSaFin();
    void budgetPartageParLesFichiersDUnDiagnostic();
    void peripheriquesEtTubesJamaisLus_data();
    void peripheriquesEtTubesJamaisLus();
    void fichierCreuxGeantGardeSaFin();
};

// The rows fix how component codes combine: nothing but 5 and 6, or no component at all, gives 2
// (absent); nothing but 0 gives 0; the other mixtures give 1. So {5, 6, 6} is absent, while {0, 6}
// is a faulty installation because one component is there.
void TestModele::evalueEtat_data()
{
    QTest::addColumn<QList<int>>("etats");
    QTest::addColumn<int>("attendu");
    QTest::newRow("aucun composant") << QList<int>{} << 2;
    QTest::newRow("tous absents 5 et 6") << QList<int>{5, 6, 6} << 2;
    QTest::newRow("un présent, un en défaut") << QList<int>{0, 6} << 1;
    QTest::newRow("version illisible") << QList<int>{7} << 1;
    QTest::newRow("processus arrêté") << QList<int>{16, 6} << 1;
    QTest::newRow("tous corrects") << QList<int>{0, 0} << 0;
}

void TestModele::evalueEtat()
{
    QFETCH(QList<int>, etats);
    QFETCH(int, attendu);
    PosteDeTravail poste;
    Produit p(QStringLiteral("Zerna"), QStringLiteral("Gestionnaire"));
    for (int e : etats) {
        auto* c = new Composant(QStringLiteral("c"), QStringLiteral("c.dll"), poste.windowsDir());
        c->setEtat(e);
        p.ajouteComposant(c);
    }
    QCOMPARE(p.evalueEtat(), attendu);
    // evalueEtat returns the code and also stores it; the two texts checked below are read after
    // that call.
    QCOMPARE(p.etat(), attendu);
    switch (attendu) {
    case 0:
        QVERIFY(p.commentaire().isEmpty());
        QVERIFY(p.messageSynthese().isEmpty());
        break;
    case 1:
        QCOMPARE(p.commentaire(),
                 QStringLiteral("Problème d'installation. \"Ouvrir le mode avancé\" et réparer avec "
                                "l'installeur du logiciel."));
        QCOMPARE(p.messageSynthese(), QStringLiteral("Le logiciel Zerna n'est pas correctement installé."));
        break;
    default:
        QCOMPARE(p.commentaire(), QStringLiteral("Le logiciel est absent."));
        QCOMPARE(p.messageSynthese(), QStringLiteral("Le logiciel Zerna n'est pas installé."));
    }
}

void TestModele::syntheseNommeLeProduit()
{
    PosteDeTravail poste;
    // The two names differ, which shows that the summary uses the first argument. With no
    // component added, evalueEtat gives 2, hence the sentence for a product that is not installed.
    Produit p(QStringLiteral("MRQ 1.40.10"), QStringLiteral("Fournitures Halvorn (MRQ)"));
    QCOMPARE(p.repertoireInstallation().absolutePath(), poste.windowsDir().absolutePath());
    QCOMPARE(p.repertoireConfiguration().absolutePath(), poste.windowsDir().absolutePath());
    p.evalueEtat();
    QCOMPARE(p.messageSynthese(), QStringLiteral("Le logiciel MRQ 1.40.10 n'est pas installé."));
}

void TestModele::verifieFichier_data()
{
    QTest::addColumn<QString>("repertoire");
    QTest::addColumn<QString>("contenu"); // "" : absent ; "pe" : PE versionné ; autre : texte
    QTest::addColumn<int>("etat");
    QTest::addColumn<QString>("commentaire");
    // Codes 5 and 6 share one message: 5 means that the directory is missing, 6 that it exists
    // without the file. Code 7 is a file that is there but yields no version.
    QTest::newRow("répertoire absent") << "absent"
                                       << "" << 5 << "Le fichier essai.dll est absent.";
    QTest::newRow("fichier absent") << "Windows"
                                    << "" << 6 << "Le fichier essai.dll est absent.";
    QTest::newRow("sans version") << "Windows"
                                  << "texte" << 7
                                  << "La version du fichier essai.dll n'a pas pu être récupérée.";
    QTest::newRow("correct") << "Windows"
                             << "pe" << 0 << "";
}

void TestModele::verifieFichier()
{
    QFETCH(QString, repertoire);
    QFETCH(QString, contenu);
    QFETCH(int, etat);
    QFETCH(QString, commentaire);
    PosteDeTravail poste;
    const QDir dir(QDir(poste.racine()).filePath(repertoire));
    // An empty contenu writes nothing, so the directory named absent is not created and the first
    // row gets 5 instead of 6.
    if (contenu == QLatin1String("pe"))
        QVERIFY(
            PosteDeTravail::fabriquePE(dir.filePath(QStringLiteral("essai.dll")), QStringLiteral("3.4.0.1")));
    else if (!contenu.isEmpty())
        poste.ecrit(dir.filePath(QStringLiteral("essai.dll")), contenu.toUtf8());
    Composant c(QStringLiteral("Essai"), QStringLiteral("essai.dll"), dir);
    QCOMPARE(c.verifieFichier(true), etat);
    QCOMPARE(c.etat(), etat);
    QCOMPARE(c.commentaire(), commentaire);
    if (etat == 0) {
        QCOMPARE(c.versionFichier(), QStringLiteral("3.4"));
        QCOMPARE(c.taille(), QString::number(QFileInfo(dir.filePath(QStringLiteral("essai.dll"))).size()));
        QCOMPARE(c.versionAffichee(), QStringLiteral("3.4"));
        // An explicitly set version takes precedence in versionAffichee over the one read from the
        // file.
        c.setVersion(QStringLiteral("9.9"));
        QCOMPARE(c.versionAffichee(), QStringLiteral("9.9"));
    } else {
        // This also holds for code 7: the text file exists and has a size, yet neither size nor
        // version is reported.
        QVERIFY(c.taille().isEmpty());
        QVERIFY(c.versionFichier().isEmpty());
    }
    QCOMPARE(c.cheminAcces(), dir.absoluteFilePath(QStringLiteral("essai.dll")));
}

void TestModele::suffixe()
{
    PosteDeTravail poste;
    QVERIFY(PosteDeTravail::fabriquePE(poste.windowsDir().filePath(QStringLiteral("a.dll")),
                                       QStringLiteral("1.2.0.0")));
    // The name lacks its extension, so verifieFichier(true) looks for a.dll and
    // verifieFichier(false) for a. The order matters: the false call drops the suffix, and a true
    // call after it would look for a alone.
    Composant c(QStringLiteral("A"), QStringLiteral("a"), poste.windowsDir());
    c.setSuffixe(QStringLiteral(".dll"));
    QCOMPARE(c.verifieFichier(true), 0);
    QCOMPARE(c.suffixe(), QStringLiteral(".dll"));
    // Sans suffixe : le nom seul, et le suffixe est oublié.
    QCOMPARE(c.verifieFichier(false), 6);
    QVERIFY(c.suffixe().isEmpty());
    QCOMPARE(c.commentaire(), QStringLiteral("Le fichier a est absent."));
    // Un suffixe vide vérifie le nom seul.
    Composant d(QStringLiteral("A"), QStringLiteral("a.dll"), poste.windowsDir());
    QCOMPARE(d.verifieFichier(true), 0);
}

void TestModele::fichierAbsent()
{
    PosteDeTravail poste;
    Fichier f(QStringLiteral("zerna.ini"), poste.windowsDir());
    // Code 6 covers both a missing file and one that cannot be opened; the comment tells them
    // apart.
    QCOMPARE(f.etat(), 6);
    QCOMPARE(f.commentaire(),
             QStringLiteral("Le fichier zerna.ini est absent du répertoire ") + poste.windowsDir().path());
    QVERIFY(f.lignes().isEmpty());
    QCOMPARE(f.cheminAcces(), poste.windowsDir().absoluteFilePath(QStringLiteral("zerna.ini")));
    // Un répertoire du même nom ne s'ouvre pas comme un fichier.
    poste.creeRepertoire(poste.windowsDir().filePath(QStringLiteral("dossier.log")));
    Fichier d(QStringLiteral("dossier.log"), poste.windowsDir());
    QCOMPARE(d.etat(), 6);
    QCOMPARE(d.commentaire(), QStringLiteral("Le fichier dossier.log ne s'ouvre pas (") +
                                  poste.windowsDir().path() + QLatin1Char(')'));
}

void TestModele::fichierLu_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QStringList>("lignes");
    // An empty file is read with success and gives no line at all, not one empty line.
    QTest::newRow("vide") << QByteArray() << QStringList{};
    QTest::newRow("tabulation") << QByteArray("a\tb\n") << QStringList{"a b"};
    QTest::newRow("fins CRLF") << QByteArray("un\r\ndeux\r\n") << QStringList{"un", "deux"};
    QTest::newRow("sans fin de ligne finale") << QByteArray("un\ndeux") << QStringList{"un", "deux"};
    QTest::newRow("ligne vide gardée") << QByteArray("un\n\ndeux\n") << QStringList{"un", "", "deux"};
    // Control characters, 0x7f included, become one space each, so the line keeps its length.
    QTest::newRow("contrôles") << QByteArray("x\x01y\x1bz\x7f!\n") << QStringList{"x y z !"};
    QTest::newRow("UTF-8") << QByteArray("Démarrage réussi\n")
                           << QStringList{QStringLiteral("Démarrage réussi")};
    // 0xE9 followed by m is not valid UTF-8, so the bytes are taken as Windows-1252, where 0xE9 is
    // é and 0x80 is the euro sign.
    QTest::newRow("Windows-1252") << QByteArray("D\xe9marrage \x80 r\xe9ussi\n")
                                  << QStringList{QStringLiteral("Démarrage € réussi")};
}

void TestModele::fichierLu()
{
    QFETCH(QByteArray, contenu);
    QFETCH(QStringList, lignes);
    PosteDeTravail poste;
    poste.ecrit(poste.windowsDir().filePath(QStringLiteral("essai.log")), contenu);
    Fichier f(QStringLiteral("essai.log"), poste.windowsDir());
    QCOMPARE(f.etat(), 0);
    QVERIFY(f.commentaire().isEmpty());
    QCOMPARE(f.lignes(), lignes);
}

void TestModele::grosFichierGardeSaFin()
{
    PosteDeTravail poste;
    // The budget is static and outlives the previous tests; without the reset, part of it may
    // already be spent and the kept end would be shorter.
    Fichier::reinitialiseBudget();
    const QString chemin = poste.windowsDir().filePath(QStringLiteral("gros.log"));
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 100 bytes per line, 10000 lines per block and 50 blocks make 50,000,000 bytes; the last line
    // adds 15, so the file has 50,000,015.
    const QByteArray ligne = QByteArray(99, 'x') + '\n';
    QByteArray bloc;
    for (int i = 0; i < 10000; ++i)
        bloc += ligne;
    for (int i = 0; i < 50; ++i)
        f.write(bloc);
    f.write("derniere ligne\n");
    f.close();
    const qint64 taille = QFileInfo(chemin).size();

    Fichier g(QStringLiteral("gros.log"), poste.windowsDir());
    QCOMPARE(g.etat(), 0);
    const QStringList lignes = g.lignes();
    QVERIFY(lignes.size() > 2);
    QCOMPARE(lignes.last(), QStringLiteral("derniere ligne"));
    // Toutes les lignes gardées sont entières, et la première dit combien d'octets manquent.
    qint64 gardes = 0;
    // Index 0 is the marker, which is not in the file. The + 1 restores the line feed, and as the
    // text is ASCII one character is one byte, so gardes is the exact number of bytes kept.
    for (int i = 1; i < lignes.size(); ++i)
        gardes += lignes.at(i).size() + 1;
    QVERIFY(gardes <= Fichier::TAILLE_MAX);
    for (int i = 1; i < lignes.size() - 1; ++i)
        QCOMPARE(lignes.at(i).size(), 99);
    // A line cut where the kept part begins is dropped whole and counted as missing, so the figure
    // in the marker plus gardes gives the file size.
    QCOMPARE(lignes.first(),
             QStringLiteral("[... %1 octets du début du fichier non repris ...]").arg(taille - gardes));
}

void TestModele::budgetPartageParLesFichiersDUnDiagnostic()
{
    PosteDeTravail poste;
    const QByteArray ligne = QByteArray(63, 'j') + '\n';
    QByteArray contenu;
    // At three times TAILLE_MAX, a file is cut even when the whole budget is available, so its
    // first line is the marker that gardes skips.
    while (contenu.size() < 3 * Fichier::TAILLE_MAX)
        contenu += ligne;
    for (int i = 0; i < 10; ++i)
        poste.ecrit(poste.windowsDir().filePath(QStringLiteral("j%1.log").arg(i)), contenu);
    poste.ecrit(poste.windowsDir().filePath(QStringLiteral("petit.ini")), "[S]\ncle=1\n");

    // Builds a new Fichier at each call, so measuring a file spends budget again: the order of the
    // calls below is part of the test.
    auto gardes = [&](const QString& nom) {
        const Fichier f(nom, poste.windowsDir());
        qint64 n = 0;
        for (const QString& l : f.lignes().mid(1))
            n += l.size() + 1;
        return n;
    };
    Fichier::reinitialiseBudget();
    qint64 total = 0;
    for (int i = 0; i < 10; ++i) {
        const qint64 g = gardes(QStringLiteral("j%1.log").arg(i));
        // The kept part may begin inside a line, which is then dropped; the lower bound allows for
        // that loss of up to one line of 64 bytes.
        QVERIFY(g <= Fichier::TAILLE_MAX);
        // Une fois le budget épuisé, chaque fichier garde encore sa dernière partie.
        QVERIFY2(g >= Fichier::TAILLE_MIN - ligne.size(), qPrintable(QString::number(g)));
        total += g;
    }
    // Once the budget is spent, a file may still exceed it by its guaranteed minimum, hence ten
    // times TAILLE_MIN for ten files.
    QVERIFY(total <= Fichier::BUDGET_DIAGNOSTIC + 10 * Fichier::TAILLE_MIN);
    QVERIFY(gardes(QStringLiteral("j9.log")) < Fichier::TAILLE_MAX / 2);
    // Un petit fichier est lu en entier même après les gros.
    const Fichier ini(QStringLiteral("petit.ini"), poste.windowsDir());
    QCOMPARE(ini.lignes(), (QStringList{"[S]", "cle=1"}));
    // Un nouveau diagnostic rend tout le budget.
    Fichier::reinitialiseBudget();
    QVERIFY(gardes(QStringLiteral("j0.log")) > Fichier::TAILLE_MAX - ligne.size() * 2);
}

void TestModele::peripheriquesEtTubesJamaisLus_data()
{
    QTest::addColumn<QString>("genre");
    QTest::newRow("lien vers /dev/zero : une lecture sans fin") << "zero";
    QTest::newRow("tube nommé sans écrivain : une ouverture qui bloque") << "tube";
    QTest::newRow("/dev/zero lui-même") << "dev";
}

void TestModele::peripheriquesEtTubesJamaisLus()
{
    QFETCH(QString, genre);
    PosteDeTravail poste;
    Fichier::reinitialiseBudget();
    QDir repertoire = poste.windowsDir();
    QString nom = QStringLiteral("trace.log");
    // /dev/zero is named by its own path here, outside the workstation; the other two kinds are
    // created as trace.log in the Windows directory.
    if (genre == QLatin1String("dev")) {
        repertoire = QDir(QStringLiteral("/dev"));
        nom = QStringLiteral("zero");
    } else {
        QVERIFY(PosteDeTravail::fabriqueHostile(repertoire.filePath(nom), genre));
    }
    // The capture starts before the Fichier is built, so that the message about the refused file
    // is caught.
    CaptureTrace trace;
    Fichier f(nom, repertoire);
    // A regression may show as a test that hangs instead of a failed comparison, since reading
    // /dev/zero has no end and opening a pipe without a writer waits.
    QCOMPARE(f.etat(), 6);
    QCOMPARE(f.commentaire(), QStringLiteral("Le fichier ") + nom + QStringLiteral(" ne s'ouvre pas (") +
                                  repertoire.path() + ')');
    QVERIFY(f.lignes().isEmpty());
    QVERIFY(trace.contient(repertoire.filePath(nom) + QStringLiteral(" non lu : pas un fichier ordinaire")));
}

void TestModele::fichierCreuxGeantGardeSaFin()
{
    // 4 Gio annoncés, presque tout en trou : seule la fin est lue.
    PosteDeTravail poste;
    Fichier::reinitialiseBudget();
    const QString chemin = poste.windowsDir().filePath(QStringLiteral("geant.log"));
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // resize gives the file its length without writing data. 4LL keeps the shift in 64 bits, where
    // 4 << 30 would overflow an int.
    QVERIFY(f.resize(4LL << 30));
    QVERIFY(f.seek(4LL << 30));
    // The leading line feed ends the long run of zero bytes, so the last line holds the text
    // alone.
    f.write("\nfin du journal\n");
    f.close();
    const Fichier g(QStringLiteral("geant.log"), poste.windowsDir());
    QCOMPARE(g.etat(), 0);
    // The marker and the last line: the zero bytes before the line feed belong to a line cut at
    // its start, which is dropped.
    QCOMPARE(g.lignes().size(), 2);
    QCOMPARE(g.lignes().last(), QStringLiteral("fin du journal"));
    QVERIFY(g.lignes().first().startsWith(QStringLiteral("[... ")));
}

// The main uses a QCoreApplication, so no display is needed. The .moc is included here because the
// Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestModele)
#include "TestModele.moc"
