/*
 * Checks the diagnosis of the reader access manager, from the client and information components up
 * to the whole product. A typical test builds a workstation, puts a simulated library and its text
 * script in the Windows directory, runs the component, then compares its state, comment and
 * Ressource values with what is expected. The journal written by the library shows which calls it
 * received and with which arguments. Client tests usually call lireVersions before etatLecteurs,
 * which fills the resources in place. The delay between two busy answers is static, hence shared
 * by the tests, and is cut to one millisecond at the start.
 */
#include "capturetrace.h"
#include "composantzernaclient.h"
#include "composantzernainformation.h"
#include "fichier.h"
#include "postedetravail.h"
#include "processus.h"
#include "produitzerna.h"
#include "ressource.h"

#include <QtTest>

// Le gestionnaire d'accès aux lecteurs sur un poste construit, avec les stand-ins de zerclw32.dll et
// zerinw32.dll (qui notent dans un journal ce qu'ils reçoivent) et des fichiers PE pour le reste.
class TestZerna : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void lireVersions_data();
    void lireVersions();
    void lireVersionsSansFichier();
    void pointsEntreeAbsents_data();
    void pointsEntreeAbsents();
    void bibliothequeJamaisDuRepertoireCourant();
    void dechargeLibrairie();

    void chargeRessources_data();
    void chargeRessources();

    void seulesLesRessourcesEligibles();
    void reponsesDuLecteur_data();
    void reponsesDuLecteur();
    void ressourceOccupeePourDeBon();
    void attenteTotaleDesLecteursOccupes_data();
    void attenteTotaleDesLecteursOccupes();
    void arretDuParcours_data();
    void arretDuParcours();

    void produitComplet();
    void serveurArrete_data();
    void serveurArrete();
    void etatDuProduit_data();
    void etatDuProduit();
    void fichiersConfiguration_data();
    void fichiersConfiguration();
};

namespace {

// Version given to the fabricated PE files. versionFichier() is expected to keep its first two
// numbers only, "5.20".
const char VERSION_FICHIERS[] = "5.20.1.3";

// Scripts des stand-ins.
const char SCRIPT_VERSIONS[] = "version G520\n"
                               "entree 102 I102\n"
                               "entree 55 XXXX\n"
                               "entree 0 L000\n"
                               "entree 101 C101\n"
                               "entree 100 S100\n"
                               "entree 1 P001\n";

// Names the variant of a library that lacks one function: zerclw32 without Echange is
// zerclw32-sans-Echange.dll. An empty function name means the complete library.
QString nomFichierSimulateur(const QString& base, const QString& sansFonction)
{
    return sansFonction.isEmpty() ? base + QStringLiteral(".dll")
                                  : base + QStringLiteral("-sans-") + sansFonction + QStringLiteral(".dll");
}

bool simulateursConstruits()
{
    return QFile::exists(PosteDeTravail::simulateur(QStringLiteral("zerclw32.dll"))) &&
           QFile::exists(PosteDeTravail::simulateur(QStringLiteral("zerinw32.dll")));
}

// Copie un stand-in (ou une de ses variantes) sous son vrai nom dans le répertoire Windows, avec son script.
void installeSimulateur(const PosteDeTravail& poste, const QString& base, const QByteArray& script,
                        const QString& sansFonction = QString(), const QDir& repertoire = QDir())
{
    // A default QDir has the path ".", which serves here as "not given" and selects the Windows
    // directory. The current directory therefore has to be passed by its full path, as
    // bibliothequeJamaisDuRepertoireCourant does.
    const QDir dir = repertoire.path() == QLatin1String(".") ? poste.windowsDir() : repertoire;
    poste.copie(PosteDeTravail::simulateur(nomFichierSimulateur(base, sansFonction)),
                dir.filePath(base + QStringLiteral(".dll")));
    // The script sits beside the library under the same base name. The journal is found in the
    // same way, with its own extension.
    poste.ecrit(dir.filePath(base + QStringLiteral(".txt")), script);
}

// A failing QVERIFY marks the test as failed but returns only from this helper; the calling test
// goes on.
void installePE(const QString& chemin, const QString& version = QString::fromLatin1(VERSION_FICHIERS))
{
    QVERIFY(PosteDeTravail::fabriquePE(chemin, version));
}

// Reads the lines the library noted. A missing file gives an empty list, so a library that was
// never called and one that was never installed look the same to the tests.
QStringList journal(const PosteDeTravail& poste, const QString& base)
{
    QFile f(poste.windowsDir().filePath(base + QStringLiteral(".journal")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Keeps the calls to one function, in order. The space after the name prevents a function from
// matching another whose name merely begins the same way.
QStringList appels(const QStringList& lignes, const QString& fonction)
{
    QStringList r;
    for (const QString& l : lignes) {
        if (l.startsWith(fonction + QLatin1Char(' ')))
            r << l;
    }
    return r;
}

// Valeur d'un champ clé=valeur d'une ligne du journal (avant la flèche : ce qui a été reçu).
QString recu(const QString& ligne, const QString& cle)
{
    // Only the part before the arrow is searched, because a key may appear on both sides. In
    // "OuvrirSession session=0 -> session=1", asking for session gives 0, the value received. The
    // equals sign is part of the comparison, so longueur does not pick up longueurReponse.
    const QString avant = ligne.section(QStringLiteral(" -> "), 0, 0);
    for (const QString& mot : avant.split(QLatin1Char(' '))) {
        if (mot.startsWith(cle + QLatin1Char('=')))
            return mot.mid(cle.size() + 1);
    }
    return QString();
}

// Gives one entry per line, an empty one where the key is missing, so positions still match those
// of the calls.
QStringList recus(const QStringList& lignes, const QString& cle)
{
    QStringList r;
    for (const QString& l : lignes)
        r << recu(l, cle);
    return r;
}

// Joins what describes a resource, in the order of the constructor arguments: name, alias, lad,
// pad, channel index, channel type, connection type, protocol. The expected strings of the tests
// follow this order.
QString decrit(const Ressource* r)
{
    return QStringList{r->nom(),
                       r->alias(),
                       QString::number(r->lad()),
                       QString::number(r->pad()),
                       QString::number(r->indexCanal()),
                       QString::number(r->typeCanal()),
                       QString::number(r->typeConnexion()),
                       QString::number(r->protocole())}
        .join(QLatin1Char('|'));
}

// Joins what a reading fills in: reading state, counter, presence, voltage. 0/0/0/0 is a resource
// left as constructed; 0/255/255/255 is one that was passed over or whose reading failed before
// the exchange.
QString valeursLues(const Ressource* r)
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(r->etatLecture())
        .arg(r->compteur())
        .arg(r->etatPresence())
        .arg(r->etatTension());
}

// Ce qu'un processus zersvw32.exe lancé par un autre test fausserait.
bool serveurLanceAilleurs()
{
    // Processes are looked up by name on the whole machine, so a server launched by another test
    // would be counted too.
    Processus p(QStringLiteral("zersvw32.exe"));
    return p.compte() != 0;
}

// Lists what installeZerna puts on the workstation; the default is a complete product. The two
// "Sans" fields name a function the library must lack. For a protocol version, null means no file,
// while empty but not null means a file without a version. etatDuProduit fills the structure by
// position, so the order of the fields matters.
struct InstallationZerna {
    bool client = true;
    QString clientSans;
    bool information = true;
    QString informationSans;
    bool zerna = true;
    bool serveur = true;
    QString versionLKP = QString::fromLatin1(VERSION_FICHIERS); // nul : absent
    QString versionPCSC = QString::fromLatin1(VERSION_FICHIERS);
};

// One serial resource that meets the conditions for being queried, and one PC/SC resource that
// does not: its lad is 0, its protocol is 1 and its alias differs from its name.
const char SCRIPT_RESSOURCES[] = "ressource LECT1 LECT1 1 0 1 1 0 0\n"
                                 "ressource PCSC0 Lecteur 0 0 0 2 1 1\n";

void installeZerna(const PosteDeTravail& poste, const InstallationZerna& i)
{
    const QDir w = poste.windowsDir();
    // The client script also answers for LECT1 with 000305, which the tests read as 1/5/1/1.
    if (i.client)
        installeSimulateur(poste, QStringLiteral("zerclw32"),
                           QByteArray(SCRIPT_VERSIONS) + "ressource LECT1 reponse=000305\n", i.clientSans);
    if (i.information)
        installeSimulateur(poste, QStringLiteral("zerinw32"), SCRIPT_RESSOURCES, i.informationSans);
    if (i.zerna)
        installePE(w.filePath(QStringLiteral("zernaw32.dll")));
    if (i.serveur)
        installePE(w.filePath(QStringLiteral("zersvw32.exe")));
    if (!i.versionLKP.isNull())
        installePE(w.filePath(QStringLiteral("zerlkw32.dll")), i.versionLKP);
    if (!i.versionPCSC.isNull())
        installePE(w.filePath(QStringLiteral("zerpcw32.dll")), i.versionPCSC);
}

// Finds a component by its name. The result is null when there is none, so the caller checks it
// before use; the component still belongs to the product.
const Composant* composant(const ProduitZerna& p, const QString& nom)
{
    for (const Composant* c : p.composants()) {
        if (c->nom() == nom)
            return c;
    }
    return nullptr;
}

} // namespace

void TestZerna::initTestCase()
{
    // A skip in initTestCase makes Qt Test skip the whole class, which would be unable to run
    // without these libraries.
    if (!simulateursConstruits())
        QSKIP("stand-ins zerclw32.dll et zerinw32.dll non construits (cible simulateurs_zerna)");
    // Une seconde entre deux réponses « occupé » en production ; une milliseconde ici.
    QCOMPARE(ComposantZernaClient::attenteOccupe(), 1000);
    // The production value is compared just above, before it is replaced here; in the other order
    // that check would see the test value.
    ComposantZernaClient::setAttenteOccupe(1);
}

// Qt Test calls this after each test function and data row. The delay is static, so a test that
// changed it would otherwise slow down those that follow.
void TestZerna::cleanup()
{
    ComposantZernaClient::setAttenteOccupe(1);
}

// ------------------------------------------------------------------ versions

void TestZerna::lireVersions_data()
{
    // Each row gives a script for the library, then the state, comment and six versions expected.
    // A version that the library does not supply is expected to be empty.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("etat");
    QTest::addColumn<QString>("commentaire");
    QTest::addColumn<QStringList>("versions"); // globale, LKP, PCSC, serveur, client, information

    // Entries are recognised by their code, not by their place: 0 is the LKP protocol, 1 the PCSC
    // protocol, 100 the server, 101 the client and 102 the information library. Code 55 matches
    // none of them and is ignored.
    QTest::newRow("ordre quelconque, code inconnu ignoré")
        << QByteArray(SCRIPT_VERSIONS) << 0 << QString()
        << QStringList{"G520", "L000", "P001", "S100", "C101", "I102"};
    // Nine entries with unknown codes, 70 to 78, push code 101 to the tenth place and code 100 to
    // the eleventh. The library announces 12 entries, but the table holds 10: C110 is read and
    // S111 is not, so the server version stays empty.
    QByteArray dix = "version G521\n";
    for (int i = 0; i < 9; ++i)
        dix += "entree 7" + QByteArray::number(i) + " ZZZZ\n";
    dix += "entree 101 C110\nentree 100 S111\nnombre 12\n";
    QTest::newRow("nombre annoncé au-delà de 10 : coupé à la table")
        << dix << 0 << QString() << QStringList{"G521", "", "", "", "C110", ""};
    QTest::newRow("table vide") << QByteArray("version G522\n") << 0 << QString()
                                << QStringList{"G522", "", "", "", "", ""};
    // The entries are present in the script, yet a failing call must leave the six versions empty.
    // The code returned by the library appears in hexadecimal in the comment.
    QTest::newRow("LireVersion en erreur")
        << QByteArray(SCRIPT_VERSIONS) + "statut LireVersion 0x1f\n"
        << 8 << QStringLiteral("LireVersion() ne fonctionne pas. Erreur=0x1f")
        << QStringList{"", "", "", "", "", ""};
}

void TestZerna::lireVersions()
{
    QFETCH(QByteArray, script);
    QFETCH(int, etat);
    QFETCH(QString, commentaire);
    QFETCH(QStringList, versions);
    PosteDeTravail poste;
    installeSimulateur(poste, QStringLiteral("zerclw32"), script);
    ComposantZernaClient client(QStringLiteral("client"), QStringLiteral("zerclw32.dll"), poste.windowsDir());
    QCOMPARE(client.lireVersions(), etat);
    QCOMPARE(client.etat(), etat);
    QCOMPARE(client.commentaire(), commentaire);
    QCOMPARE(
        (QStringList{client.versionGlobale(), client.versionProtocoleLKP(), client.versionProtocolePCSC(),
                     client.versionServeur(), client.versionClient(), client.versionInformation()}),
        versions);
    // Expected in every row, even where LireVersion fails: the version of the file does not depend
    // on the success of the call.
    QCOMPARE(client.versionFichier(), QStringLiteral("5.20"));
    // La bibliothèque reçoit la capacité de la table.
    const QStringList lv = appels(journal(poste, QStringLiteral("zerclw32")), QStringLiteral("LireVersion"));
    QCOMPARE(lv.size(), 1);
    QCOMPARE(recu(lv.first(), QStringLiteral("nombre")), QStringLiteral("10"));
}

// With no library in the Windows directory, the state is 6 and the versions stay empty.
void TestZerna::lireVersionsSansFichier()
{
    PosteDeTravail poste;
    ComposantZernaClient client(QStringLiteral("client"), QStringLiteral("zerclw32.dll"), poste.windowsDir());
    QCOMPARE(client.lireVersions(), 6);
    QCOMPARE(client.commentaire(), QStringLiteral("Le fichier zerclw32.dll est absent."));
    QVERIFY(client.versionGlobale().isEmpty());
    QVERIFY(client.versionClient().isEmpty());
}

// ------------------------------------------------------------------ points d'entrée absents

void TestZerna::pointsEntreeAbsents_data()
{
    // One row per required function. The comments are compared exactly, and their wording and
    // punctuation vary from one function to the next, so they are written out in full.
    QTest::addColumn<QString>("bibliotheque");
    QTest::addColumn<QString>("fonction");
    QTest::addColumn<QString>("commentaire");

    QTest::newRow("LireVersion") << "zerclw32"
                                 << "LireVersion"
                                 << QStringLiteral("La fonction LireVersion() n'est pas accessible.");
    QTest::newRow("OuvrirSession") << "zerclw32"
                                   << "OuvrirSession"
                                   << QStringLiteral("La fonction OuvrirSession() n'est pas accessible");
    QTest::newRow("DebutExclusivite")
        << "zerclw32"
        << "DebutExclusivite" << QStringLiteral("La fonction DebutExclusivite() n'est pas accessible.");
    QTest::newRow("Echange") << "zerclw32"
                             << "Echange" << QStringLiteral("La fonction Echange() n'est pas accessible.");
    QTest::newRow("FinExclusivite") << "zerclw32"
                                    << "FinExclusivite"
                                    << QStringLiteral("FinExclusivite() n'est pas accessible.");
    QTest::newRow("FermerSession") << "zerclw32"
                                   << "FermerSession"
                                   << QStringLiteral("FermerSession() n'est pas accessible.");
    QTest::newRow("DonneNombreRessources")
        << "zerinw32"
        << "DonneNombreRessources" << QStringLiteral("DonneNombreRessources() n'est pas accessible.");
    QTest::newRow("DonneTableRessources")
        << "zerinw32"
        << "DonneTableRessources" << QStringLiteral("DonneTableRessources() n'est pas accessible.");
}

// Installs the library without one function and expects state 2 with the matching comment. For
// zerinw32 the missing function shows up in chargeRessources; for zerclw32, in lireVersions or,
// when that gives 0, in etatLecteurs.
void TestZerna::pointsEntreeAbsents()
{
    QFETCH(QString, bibliotheque);
    QFETCH(QString, fonction);
    QFETCH(QString, commentaire);
    PosteDeTravail poste;
    // Both libraries get the same combined script, since only one of the two is installed in a
    // row.
    installeSimulateur(poste, bibliotheque, QByteArray(SCRIPT_VERSIONS) + SCRIPT_RESSOURCES, fonction);

    // Une ressource éligible, avec ses valeurs de construction.
    QList<Ressource*> ressources{
        new Ressource(QStringLiteral("LECT1"), QStringLiteral("LECT1"), 1, 0, 1, 1, 0, 0)};
    int etat = 0;
    QString obtenu;
    if (bibliotheque == QLatin1String("zerinw32")) {
        ComposantZernaInformation information(QStringLiteral("information"), QStringLiteral("zerinw32.dll"),
                                              poste.windowsDir());
        etat = information.chargeRessources(ressources);
        obtenu = information.commentaire();
    } else {
        ComposantZernaClient client(QStringLiteral("client"), QStringLiteral("zerclw32.dll"),
                                    poste.windowsDir());
        etat = client.lireVersions();
        if (etat == 0)
            etat = client.etatLecteurs(ressources);
        obtenu = client.commentaire();
        QCOMPARE(client.etat(), etat);
    }
    QCOMPARE(etat, 2);
    QCOMPARE(obtenu, commentaire);
    // Rien n'est demandé aux lecteurs et la liste reste telle quelle.
    QVERIFY(appels(journal(poste, QStringLiteral("zerclw32")), QStringLiteral("OuvrirSession")).isEmpty());
    // The check comes before any change: with FermerSession missing, no session is opened although
    // OuvrirSession exists, and the resource keeps its constructed values. A session that could
    // not be closed is therefore never started.
    QCOMPARE(ressources.size(), 1);
    QCOMPARE(ressources.first()->nom(), QStringLiteral("LECT1"));
    QCOMPARE(valeursLues(ressources.first()), QStringLiteral("0/0/0/0"));
    qDeleteAll(ressources);
}

void TestZerna::bibliothequeJamaisDuRepertoireCourant()
{
    PosteDeTravail poste;
    // Dans le répertoire Windows, un zerclw32.dll qui n'est pas chargeable ici (un PE) ; dans le
    // répertoire courant, le stand-in : il ne doit jamais être pris.
    installePE(poste.windowsDir().filePath(QStringLiteral("zerclw32.dll")));
    const QDir courant(poste.creeRepertoire(QStringLiteral("courant")));
    installeSimulateur(poste, QStringLiteral("zerclw32"), SCRIPT_VERSIONS, QString(), courant);
    // The current directory belongs to the whole process. It is restored before the comparisons,
    // because a failing QCOMPARE leaves the function at once and the following tests would run in
    // the wrong directory.
    const QString avant = QDir::currentPath();
    QVERIFY(QDir::setCurrent(courant.path()));
    ComposantZernaClient client(QStringLiteral("client"), QStringLiteral("zerclw32.dll"), poste.windowsDir());
    const int etat = client.lireVersions();
    QDir::setCurrent(avant);
    QCOMPARE(etat, 2);
    QCOMPARE(client.commentaire(), QStringLiteral("La fonction LireVersion() n'est pas accessible."));
    // The library writes its journal beside itself, so the absence of that file is a second sign
    // that the copy in the current directory received no call.
    QVERIFY(!QFile::exists(courant.filePath(QStringLiteral("zerclw32.journal"))));
}

// Follows the library through two loads. lireVersions leaves it loaded for the calls that come
// next, so only dechargeLibrairie releases it. etatLecteurs then works without another
// lireVersions, and a second release is needed after it.
void TestZerna::dechargeLibrairie()
{
    PosteDeTravail poste;
    installeSimulateur(poste, QStringLiteral("zerclw32"), SCRIPT_VERSIONS);
    const QString chemin = poste.windowsDir().filePath(QStringLiteral("zerclw32.dll"));
    ComposantZernaClient client(QStringLiteral("client"), QStringLiteral("zerclw32.dll"), poste.windowsDir());
    QVERIFY(!PosteDeTravail::bibliothequeChargee(chemin));
    QCOMPARE(client.lireVersions(), 0);
    QVERIFY(PosteDeTravail::bibliothequeChargee(chemin));
    client.dechargeLibrairie();
    QVERIFY(!PosteDeTravail::bibliothequeChargee(chemin));
    // Rechargée à la recherche suivante.
    QList<Ressource*> ressources{
        new Ressource(QStringLiteral("LECT1"), QStringLiteral("LECT1"), 1, 0, 1, 1, 0, 0)};
    QCOMPARE(client.etatLecteurs(ressources), 0);
    QCOMPARE(ressources.first()->etatLecture(), 1);
    client.dechargeLibrairie();
    QVERIFY(!PosteDeTravail::bibliothequeChargee(chemin));
    qDeleteAll(ressources);
}

// ------------------------------------------------------------------ table des ressources

void TestZerna::chargeRessources_data()
{
    // The last two columns are the resources expected in the list, in the format of decrit, and
    // the capacity passed to DonneTableRessources, empty when that function must not be called.
    QTest::addColumn<bool>("installee");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("etat");
    QTest::addColumn<QString>("commentaire");
    QTest::addColumn<QStringList>("ressources");
    QTest::addColumn<QString>("alloue"); // nombre d'entrées données à DonneTableRessources

    // The resource already in the list before the call. A successful reading replaces it; the
    // error rows expect to find it untouched.
    const QStringList ancienne{"ANCIEN|ANCIEN|9|9|9|9|9|9"};
    // Different values in each column would reveal two swapped fields. Hexadecimal values come
    // back in decimal, 0x1234 as 4660 and 0x0102 as 258, and 0xffff as 65535 shows that the field
    // is read unsigned. The alias "-" of COM3 gives an empty string.
    QTest::newRow("table lue champ par champ")
        << true
        << QByteArray("ressource LECT1 LECT1 1 2 3 4 0x1234 0\n"
                      "ressource PCSC0 Lecteur 0 255 0 7 0xffff 0x0102\n"
                      "ressource COM3 - 200 0 3 1 0 0\n")
        << 0 << QString()
        << QStringList{"LECT1|LECT1|1|2|3|4|4660|0", "PCSC0|Lecteur|0|255|0|7|65535|258",
                       "COM3||200|0|3|1|0|0"}
        << "3";
    // Names that fill their nine bytes have no terminator. Reading has to stop at the ninth byte,
    // otherwise the name would run on into the alias.
    QTest::newRow("nom et alias sans NUL : leurs 9 octets")
        << true << QByteArray("brute 4e4555464f43544554414c4941534c4f4e47050001010000000000\n") << 0
        << QString() << QStringList{"NEUFOCTET|ALIASLONG|5|0|1|1|0|0"} << "1";
    // Room was made for two entries, so only two are read although the library claims to have
    // returned five.
    QTest::newRow("nombre rendu au-delà de l'alloué : coupé")
        << true << QByteArray("ressource A A 1 0 1 1 0 0\nressource B B 2 0 2 1 0 0\nrendu 5\n") << 0
        << QString() << QStringList{"A|A|1|0|1|1|0|0", "B|B|2|0|2|1|0|0"} << "2";
    // The opposite case: of the two entries allocated, only the one the library says it returned
    // is kept.
    QTest::newRow("nombre rendu en deçà")
        << true << QByteArray("ressource A A 1 0 1 1 0 0\nressource B B 2 0 2 1 0 0\nrendu 1\n") << 0
        << QString() << QStringList{"A|A|1|0|1|1|0|0"} << "2";
    // An empty table is a success, unlike an error: the old resource disappears.
    // DonneTableRessources is still called, with a capacity of 0.
    QTest::newRow("table vide : liste vidée")
        << true << QByteArray() << 0 << QString() << QStringList{} << "0";
    // The count comes first. When it fails, the table is not requested at all, hence the empty
    // last column; in the next row the table is requested and fails, hence "1".
    QTest::newRow("DonneNombreRessources en erreur")
        << true << QByteArray("ressource A A 1 0 1 1 0 0\nstatut DonneNombreRessources 0x12\n") << 8
        << QStringLiteral("DonneNombreRessources() ne fonctionne pas. Erreur=0x12") << ancienne << "";
    QTest::newRow("DonneTableRessources en erreur")
        << true << QByteArray("ressource A A 1 0 1 1 0 0\nstatut DonneTableRessources 0x300\n") << 8
        << QStringLiteral("DonneTableRessources() ne fonctionne pas. Erreur=0x300") << ancienne << "1";
    QTest::newRow("bibliothèque absente")
        << false << QByteArray() << 6 << QStringLiteral("Le fichier zerinw32.dll est absent.") << ancienne
        << "";
}

void TestZerna::chargeRessources()
{
    QFETCH(bool, installee);
    QFETCH(QByteArray, script);
    QFETCH(int, etat);
    QFETCH(QString, commentaire);
    QFETCH(QStringList, ressources);
    QFETCH(QString, alloue);
    PosteDeTravail poste;
    if (installee)
        installeSimulateur(poste, QStringLiteral("zerinw32"), script);
    QList<Ressource*> liste{
        new Ressource(QStringLiteral("ANCIEN"), QStringLiteral("ANCIEN"), 9, 9, 9, 9, 9, 9)};
    ComposantZernaInformation information(QStringLiteral("information"), QStringLiteral("zerinw32.dll"),
                                          poste.windowsDir());
    // The list is passed in and modified in place. The return value and etat() must agree, as must
    // the comment.
    QCOMPARE(information.chargeRessources(liste), etat);
    QCOMPARE(information.etat(), etat);
    QCOMPARE(information.commentaire(), commentaire);
    QStringList lues;
    for (const Ressource* r : qAsConst(liste)) {
        lues << decrit(r);
        // Reading the table does not query the readers, so a resource that comes from it still has
        // its initial values. Those of ANCIEN are not looked at.
        if (r->nom() != QLatin1String("ANCIEN"))
            QCOMPARE(valeursLues(r), QStringLiteral("0/0/0/0"));
    }
    QCOMPARE(lues, ressources);
    const QStringList table =
        appels(journal(poste, QStringLiteral("zerinw32")), QStringLiteral("DonneTableRessources"));
    if (alloue.isEmpty()) {
        QVERIFY(table.isEmpty());
    } else {
        QCOMPARE(table.size(), 1);
        QCOMPARE(recu(table.first(), QStringLiteral("alloue")), alloue);
    }
    // La bibliothèque n'est chargée que le temps de la lecture.
    QVERIFY(
        !PosteDeTravail::bibliothequeChargee(poste.windowsDir().filePath(QStringLiteral("zerinw32.dll"))));
    qDeleteAll(liste);
}

// ------------------------------------------------------------------ état des lecteurs

void TestZerna::seulesLesRessourcesEligibles()
{
    PosteDeTravail poste;
    // LECT6 is given a session and an identifier of its own, 9 and 42, so that the values passed
    // on to later calls can be told apart from the defaults, 1 and 101.
    installeSimulateur(poste, QStringLiteral("zerclw32"),
                       "ressource LECT1 reponse=000305\n"
                       "ressource LECT6 session=9 identifiant=42 reponse=0001ff\n");
    // To be queried, a resource needs a name equal to its alias, case included, a lad other than 0
    // and protocol 0. The four in the middle each break one of these conditions.
    QList<Ressource*> ressources{
        new Ressource(QStringLiteral("LECT1"), QStringLiteral("LECT1"), 1, 0, 1, 1, 0, 0),
        new Ressource(QStringLiteral("LECT2"), QStringLiteral("AUTRE"), 2, 0, 2, 1, 0, 0), // alias différent
        new Ressource(QStringLiteral("LECT3"), QStringLiteral("LECT3"), 3, 0, 3, 1, 0, 1), // protocole PC/SC
        new Ressource(QStringLiteral("LECT4"), QStringLiteral("LECT4"), 0, 0, 4, 1, 0, 0), // lad nul
        new Ressource(QStringLiteral("lect5"), QStringLiteral("LECT5"), 5, 0, 5, 1, 0, 0), // casse différente
        new Ressource(QStringLiteral("LECT6"), QStringLiteral("LECT6"), 6, 0, 6, 1, 0, 0)};
    ComposantZernaClient client(QStringLiteral("client"), QStringLiteral("zerclw32.dll"), poste.windowsDir());
    QCOMPARE(client.lireVersions(), 0);
    QCOMPARE(client.etatLecteurs(ressources), 0);
    QVERIFY(client.commentaire().isEmpty());

    QStringList valeurs;
    for (const Ressource* r : qAsConst(ressources))
        valeurs << valeursLues(r);
    // The four ineligible resources do not keep 0/0/0/0: they are marked 0/255/255/255. For LECT6
    // the reply 0001ff gives presence without voltage and a counter of -1.
    QCOMPARE(valeurs, (QStringList{"1/5/1/1", "0/255/255/255", "0/255/255/255", "0/255/255/255",
                                   "0/255/255/255", "1/-1/1/0"}));

    const QStringList j = journal(poste, QStringLiteral("zerclw32"));
    const QStringList ouvertures = appels(j, QStringLiteral("OuvrirSession"));
    // The journal proves that only the two eligible resources were opened, in the order of the
    // list.
    QCOMPARE(recus(ouvertures, QStringLiteral("ressource")), (QStringList{"LECT1", "LECT6"}));
    QCOMPARE(recus(ouvertures, QStringLiteral("application")),
             (QStringList{"NKA_LireComCarte", "NKA_LireComCarte"}));
    QCOMPARE(recus(ouvertures, QStringLiteral("session")), (QStringList{"0", "0"}));
    QCOMPARE(recus(ouvertures, QStringLiteral("octet")), (QStringList{"0", "0"}));
    const QStringList debuts = appels(j, QStringLiteral("DebutExclusivite"));
    // The session numbers returned by OuvrirSession, 1 and 9, reappear here, whereas the
    // identifier is still 0 because this call is the one that supplies it.
    QCOMPARE(recus(debuts, QStringLiteral("texte")), (QStringList{"1:2", "9:2"}));
    QCOMPARE(recus(debuts, QStringLiteral("identifiant")), (QStringList{"0", "0"}));
    const QStringList echanges = appels(j, QStringLiteral("Echange"));
    QCOMPARE(recus(echanges, QStringLiteral("session")), (QStringList{"1", "9"}));
    QCOMPARE(recus(echanges, QStringLiteral("valeur")), (QStringList{"0xffff", "0xffff"}));
    // The middle byte follows the resource: 01 for LECT1, 06 for LECT6. Their lad and channel
    // index are equal, so this test does not tell which of the two is used.
    QCOMPARE(recus(echanges, QStringLiteral("commande")), (QStringList{"000116", "000616"}));
    QCOMPARE(recus(echanges, QStringLiteral("longueur")), (QStringList{"3", "3"}));
    QCOMPARE(recus(echanges, QStringLiteral("longueurReponse")), (QStringList{"64", "64"}));
    // The end of exclusivity and the closing must use the identifier received for that very
    // session, 101 or 42, and not the 0 sent at the start.
    QCOMPARE(recus(appels(j, QStringLiteral("FinExclusivite")), QStringLiteral("identifiant")),
             (QStringList{"101", "42"}));
    const QStringList fermetures = appels(j, QStringLiteral("FermerSession"));
    QCOMPARE(recus(fermetures, QStringLiteral("session")), (QStringList{"1", "9"}));
    QCOMPARE(recus(fermetures, QStringLiteral("identifiant")), (QStringList{"101", "42"}));
    qDeleteAll(ressources);
}

void TestZerna::reponsesDuLecteur_data()
{
    // The options complete the script line of LECT1. The result is the one lireEtatLecteurLAD
    // returns for the session; etatLecteurs itself returns 0 in every row.
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<uint>("resultat");
    QTest::addColumn<QString>("valeurs");       // etatLecture/compteur/presence/tension
    QTest::addColumn<QString>("nombresAppels"); // appels reçus : Debut, Echange, Fin, Fermer

    // The reply has three bytes. The first, 00, is the status. The second, 03, has the lowest bit
    // set for presence and the next one for voltage. The third, 05, is the counter.
    QTest::newRow("présence, tension, compteur 5") << QByteArray("reponse=000305") << 0u << "1/5/1/1"
                                                   << "1111";
    // The counter is a signed byte: ff is -1, 7f is 127 and 80 is -128. This differs from the 255
    // of a resource that was not read.
    QTest::newRow("compteur 0xFF : -1") << QByteArray("reponse=0000ff") << 0u << "1/-1/0/0"
                                        << "1111";
    QTest::newRow("tension sans présence") << QByteArray("reponse=00027f") << 0u << "1/127/0/1"
                                           << "1111";
    QTest::newRow("compteur 0x80 : -128") << QByteArray("reponse=000180") << 0u << "1/-128/1/0"
                                          << "1111";
    // The exchange took place, so the reading state is 1, but a status byte other than 00 makes
    // the rest of the reply unusable: the three values stay at 255 and the session gives 0xF0FF.
    QTest::newRow("octet d'état non nul") << QByteArray("reponse=010305") << 0xF0FFu << "1/255/255/255"
                                          << "1111";
    // 0x0400 gives reading state 2 instead of an ordinary failure. The exclusivity had been
    // obtained and the session opened, so both are still released.
    QTest::newRow("Echange 0x0400 : lecteur muet")
        << QByteArray("echange=0x0400") << 0x0400u << "2/255/255/255"
        << "1111";
    // The same code when opening also gives state 2, but with no session there is nothing to
    // release, and none of the four functions is called.
    QTest::newRow("OuvrirSession 0x0400 : lecteur muet")
        << QByteArray("ouvrir=0x0400") << 0x0400u << "2/255/255/255"
        << "0000";
    QTest::newRow("OuvrirSession en erreur : rien à fermer")
        << QByteArray("ouvrir=0x12") << 0x12u << "0/255/255/255"
        << "0000";
    // Without exclusivity there is neither an exchange nor a FinExclusivite, yet the session was
    // opened and has to be closed: one call to the first function and one to the last.
    QTest::newRow("exclusivité refusée : session fermée")
        << QByteArray("debut=0x33") << 0x33u << "0/255/255/255"
        << "1001";
    // Two busy answers and then a grant make three calls to DebutExclusivite; the rest runs once,
    // as usual.
    QTest::newRow("occupée deux fois puis accordée")
        << QByteArray("occupe=2 reponse=000305") << 0u << "1/5/1/1"
        << "3111";
    // An error while releasing arrives after the reply was read, so the values are kept; it still
    // becomes the result, and FermerSession is called all the same.
    QTest::newRow("FinExclusivite en erreur") << QByteArray("reponse=000305 fin=0x21") << 0x21u << "1/5/1/1"
                                              << "1111";
    QTest::newRow("FermerSession en erreur") << QByteArray("reponse=000305 fermer=0x22") << 0x22u << "1/5/1/1"
                                             << "1111";
    // Three calls fail and the first error, 0x11, is the one returned. The two later failures
    // neither replace it nor stop the release.
    QTest::newRow("l'erreur d'Echange prime")
        << QByteArray("echange=0x11 fin=0x21 fermer=0x22") << 0x11u << "1/255/255/255"
        << "1111";
}

void TestZerna::reponsesDuLecteur()
{
    QFETCH(QByteArray, options);
    QFETCH(uint, resultat);
    QFETCH(QString, valeurs);
    QFETCH(QString, nombresAppels);
    PosteDeTravail poste;
    installeSimulateur(poste, QStringLiteral("zerclw32"), "ressource LECT1 " + options + "\n");
    ComposantZernaClient client(QStringLiteral("client"), QStringLiteral("zerclw32.dll"), poste.windowsDir());
    QCOMPARE(client.lireVersions(), 0);

    QList<Ressource*> ressources{
        new Ressource(QStringLiteral("LECT1"), QStringLiteral("LECT1"), 1, 0, 1, 1, 0, 0)};
    QCOMPARE(client.etatLecteurs(ressources), 0);
    QCOMPARE(valeursLues(ressources.first()), valeurs);
    // Read before the second session below, which adds its own calls to the same journal. The four
    // counts are written side by side, one digit each, which works because they stay under 10.
    const QStringList j = journal(poste, QStringLiteral("zerclw32"));
    const QString nombres = QString::number(appels(j, QStringLiteral("DebutExclusivite")).size()) +
                            QString::number(appels(j, QStringLiteral("Echange")).size()) +
                            QString::number(appels(j, QStringLiteral("FinExclusivite")).size()) +
                            QString::number(appels(j, QStringLiteral("FermerSession")).size());
    QCOMPARE(nombres, nombresAppels);

    // Le résultat de la session elle-même.
    Ressource seule(QStringLiteral("LECT1"), QStringLiteral("LECT1"), 1, 0, 1, 1, 0, 0);
    // etatLecteurs hides the result of a session, so the same exchange is run once more directly
    // to obtain it.
    QCOMPARE(uint(client.lireEtatLecteurLAD(&seule)), resultat);
    // Une session en erreur n'est pas une anomalie du composant.
    QCOMPARE(client.etat(), 0);
    qDeleteAll(ressources);
}

void TestZerna::ressourceOccupeePourDeBon()
{
    // With the production delay of one second, the repeated tries would keep this test waiting for
    // many seconds.
    QCOMPARE(ComposantZernaClient::attenteOccupe(), 1);
    PosteDeTravail poste;
    // A thousand busy answers are more than the test can use up, so the resource never becomes
    // free.
    installeSimulateur(poste, QStringLiteral("zerclw32"), "ressource LECT1 occupe=1000 reponse=000305\n");
    ComposantZernaClient client(QStringLiteral("client"), QStringLiteral("zerclw32.dll"), poste.windowsDir());
    QCOMPARE(client.lireVersions(), 0);
    QList<Ressource*> ressources{
        new Ressource(QStringLiteral("LECT1"), QStringLiteral("LECT1"), 1, 0, 1, 1, 0, 0)};
    QCOMPARE(client.etatLecteurs(ressources), 0);
    QCOMPARE(valeursLues(ressources.first()), QStringLiteral("0/255/255/255"));

    const QStringList j = journal(poste, QStringLiteral("zerclw32"));
    // After ten requests the resource is given up: no exchange, no end of exclusivity, but the
    // session opened beforehand is closed once. The reading state stays 0, as for other failures
    // before the exchange.
    QCOMPARE(appels(j, QStringLiteral("DebutExclusivite")).size(), 10);
    QVERIFY(appels(j, QStringLiteral("Echange")).isEmpty());
    QVERIFY(appels(j, QStringLiteral("FinExclusivite")).isEmpty());
    const QStringList fermetures = appels(j, QStringLiteral("FermerSession"));
    QCOMPARE(fermetures.size(), 1);
    QCOMPARE(recu(fermetures.first(), QStringLiteral("session")), QStringLiteral("1"));

    Ressource seule(QStringLiteral("LECT1"), QStringLiteral("LECT1"), 1, 0, 1, 1, 0, 0);
    QCOMPARE(uint(client.lireEtatLecteurLAD(&seule)), 4u);
    qDeleteAll(ressources);
}

void TestZerna::attenteTotaleDesLecteursOccupes_data()
{
    // initTestCase sets each wait to 1 ms, so the total in milliseconds is also the number of
    // waits allowed.
    QTest::addColumn<int>("totalMs");
    QTest::addColumn<int>("demandes"); // appels de DebutExclusivite sur les trois ressources
    QTest::addColumn<int>("abandons"); // sessions abandonnées faute d'attente permise
    // 15 attentes permises : dix pour la première, cinq pour la deuxième (puis un dernier essai
    // sans attente), aucune pour la troisième (un essai).
    QTest::newRow("15 attentes de 1 ms") << 15 << 10 + 6 + 1 << 2;
    // With nothing left to wait for, each resource still gets one request, which makes three
    // requests and three sessions abandoned.
    QTest::newRow("aucune attente permise") << 0 << 1 + 1 + 1 << 3;
    // Three resources with ten requests each make 30. They stop at their own limit, not at the
    // shared total, so no abandonment is traced. For the same reason the 15 ms row counts two
    // abandonments and not three.
    QTest::newRow("de quoi attendre pour toutes") << 1000 << 30 << 0;
}

void TestZerna::attenteTotaleDesLecteursOccupes()
{
    // Un seul total d'attente pour tout le diagnostic, quel que soit le nombre de lecteurs occupés.
    QFETCH(int, totalMs);
    QFETCH(int, demandes);
    QFETCH(int, abandons);
    PosteDeTravail poste;
    installeSimulateur(poste, QStringLiteral("zerclw32"),
                       "ressource LECT1 occupe=1000 reponse=000305\nressource LECT2 occupe=1000 "
                       "reponse=000305\nressource LECT3 occupe=1000 reponse=000305\n");
    ComposantZernaClient client(QStringLiteral("client"), QStringLiteral("zerclw32.dll"), poste.windowsDir());
    // The total has to be set before etatLecteurs, which spends it over the whole list and not
    // once per resource.
    client.setAttenteOccupeTotaleMs(totalMs);
    QCOMPARE(client.lireVersions(), 0);
    QList<Ressource*> ressources;
    for (const char* nom : {"LECT1", "LECT2", "LECT3"})
        ressources << new Ressource(QLatin1String(nom), QLatin1String(nom), 1, 0, 1, 1, 0, 0);
    // Created before the run so that the abandonment messages are captured as they are traced.
    CaptureTrace trace;
    QCOMPARE(client.etatLecteurs(ressources), 0);
    const QStringList j = journal(poste, QStringLiteral("zerclw32"));
    QCOMPARE(appels(j, QStringLiteral("DebutExclusivite")).size(), demandes);
    // Chaque session est fermée, chaque lecteur reste non lu.
    QCOMPARE(appels(j, QStringLiteral("FermerSession")).size(), 3);
    for (const Ressource* r : qAsConst(ressources))
        QCOMPARE(valeursLues(r), QStringLiteral("0/255/255/255"));
    QCOMPARE(trace.compte(QStringLiteral("attente des lecteurs occupés épuisée")), abandons);
    qDeleteAll(ressources);
}

void TestZerna::arretDuParcours_data()
{
    // Code 0x0200 ends the whole run, whichever function returns it. The second column shows how
    // far B had got: not read after a refused opening, state 1 without values after a failed
    // exchange, fully read when only the closing failed.
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QString>("valeursB");

    QTest::newRow("OuvrirSession 0x0200") << QByteArray("ouvrir=0x0200") << "0/255/255/255";
    QTest::newRow("Echange 0x0200") << QByteArray("echange=0x0200") << "1/255/255/255";
    QTest::newRow("FermerSession 0x0200") << QByteArray("reponse=000305 fermer=0x200") << "1/5/1/1";
}

void TestZerna::arretDuParcours()
{
    QFETCH(QByteArray, options);
    QFETCH(QString, valeursB);
    PosteDeTravail poste;
    installeSimulateur(poste, QStringLiteral("zerclw32"),
                       "ressource A reponse=000305\nressource B " + options +
                           "\nressource C reponse=000305\n");
    ComposantZernaClient client(QStringLiteral("client"), QStringLiteral("zerclw32.dll"), poste.windowsDir());
    QCOMPARE(client.lireVersions(), 0);
    // D is not eligible. In a complete run it would be marked 0/255/255/255, so finding it at
    // 0/0/0/0 shows that the loop itself stopped, not just the opening of sessions.
    QList<Ressource*> ressources{new Ressource(QStringLiteral("A"), QStringLiteral("A"), 1, 0, 1, 1, 0, 0),
                                 new Ressource(QStringLiteral("B"), QStringLiteral("B"), 2, 0, 2, 1, 0, 0),
                                 new Ressource(QStringLiteral("C"), QStringLiteral("C"), 3, 0, 3, 1, 0, 0),
                                 new Ressource(QStringLiteral("D"), QStringLiteral("X"), 4, 0, 4, 1, 0, 0)};
    // Stopping early is not an error of the component: the result is still 0, and A keeps what was
    // read before the stop.
    QCOMPARE(client.etatLecteurs(ressources), 0);
    QCOMPARE(valeursLues(ressources.at(0)), QStringLiteral("1/5/1/1"));
    QCOMPARE(valeursLues(ressources.at(1)), valeursB);
    // Les ressources suivantes gardent leurs valeurs de construction.
    QCOMPARE(valeursLues(ressources.at(2)), QStringLiteral("0/0/0/0"));
    QCOMPARE(valeursLues(ressources.at(3)), QStringLiteral("0/0/0/0"));
    QCOMPARE(recus(appels(journal(poste, QStringLiteral("zerclw32")), QStringLiteral("OuvrirSession")),
                   QStringLiteral("ressource")),
             (QStringList{"A", "B"}));
    qDeleteAll(ressources);
}

// ------------------------------------------------------------------ produit

void TestZerna::produitComplet()
{
    PosteDeTravail poste;
    installeZerna(poste, InstallationZerna());
    // The server has to be running before the diagnosis: a server that is installed but stopped
    // would put its component in state 16 and the product in state 1.
    poste.lanceProcessus(QStringLiteral("zersvw32.exe"));
    ProduitZerna produit(QStringLiteral("Zerna"),
                         QStringLiteral("Gestionnaire d'accès aux lecteurs (Zerna)"));
    QCOMPARE(produit.repertoireServeur().absolutePath(), poste.windowsDir().absolutePath());
    QCOMPARE(produit.executeDiagnostic(), 0);
    QCOMPARE(produit.etat(), 0);
    QVERIFY(produit.commentaire().isEmpty());
    QVERIFY(produit.messageSynthese().isEmpty());
    QCOMPARE(produit.version(), QStringLiteral("G520"));

    // Composants are compared in order, which the positions used below rely on. The versions come
    // from LireVersion and not from the files; zernaw32.dll takes the global version, which is
    // also that of the product.
    QStringList composants;
    for (const Composant* c : produit.composants()) {
        composants << c->nom() + QLatin1Char('|') + c->fichier() + QLatin1Char('|') + c->version() +
                          QLatin1Char('|') + QString::number(c->etat());
        QCOMPARE(c->cheminRepertoire(), poste.windowsDir().absolutePath());
        QCOMPARE(c->versionFichier(), QStringLiteral("5.20"));
        QVERIFY(!c->taille().isEmpty());
    }
    QCOMPARE(composants,
             (QStringList{"client|zerclw32.dll|C101|0", "zerna|zernaw32.dll|G520|0",
                          "serveur|zersvw32.exe|S100|0", "information|zerinw32.dll|I102|0",
                          "protocole LKP|zerlkw32.dll|L000|0", "protocole PCSC|zerpcw32.dll|P001|0"}));
    // The two libraries that are actually called must be represented by their specialised classes,
    // at positions 0 and 3.
    QVERIFY(dynamic_cast<ComposantZernaClient*>(produit.composants().at(0)));
    QVERIFY(dynamic_cast<ComposantZernaInformation*>(produit.composants().at(3)));

    // La table des ressources, et l'état du seul lecteur série éligible.
    QCOMPARE(produit.ressources().size(), 2);
    QCOMPARE(decrit(produit.ressources().at(0)), QStringLiteral("LECT1|LECT1|1|0|1|1|0|0"));
    QCOMPARE(valeursLues(produit.ressources().at(0)), QStringLiteral("1/5/1/1"));
    QCOMPARE(decrit(produit.ressources().at(1)), QStringLiteral("PCSC0|Lecteur|0|0|0|2|1|1"));
    QCOMPARE(valeursLues(produit.ressources().at(1)), QStringLiteral("0/255/255/255"));

    QCOMPARE(produit.processus().size(), 1);
    QCOMPARE(produit.processus().first()->nom(), QStringLiteral("zersvw32.exe"));
    // At least one and not exactly one, since the count may include a server launched by another
    // test on the machine.
    QVERIFY(produit.processus().first()->nombre() >= 1);
    // La bibliothèque cliente est déchargée à la fin du diagnostic.
    QVERIFY(
        !PosteDeTravail::bibliothequeChargee(poste.windowsDir().filePath(QStringLiteral("zerclw32.dll"))));
}

void TestZerna::serveurArrete_data()
{
    // The server is stopped in both rows; what changes is whether something else is wrong. On its
    // own, it suggests a restart. Next to another anomaly, the installation message takes over.
    QTest::addColumn<bool>("autreAnomalie");
    QTest::addColumn<QString>("commentaire");
    QTest::addColumn<QString>("synthese");

    QTest::newRow("seule anomalie : logiciel inactif")
        << false
        << QStringLiteral("Le logiciel est inactif. Un redémarrage du poste peut résoudre le problème.")
        << QStringLiteral("Le logiciel Zerna ne fonctionne pas correctement.");
    QTest::newRow("avec une autre anomalie : installation")
        << true
        << QStringLiteral(
               "Problème d'installation. \"Ouvrir le mode avancé\" et réparer avec l'installeur du logiciel.")
        << QStringLiteral("Le logiciel Zerna n'est pas correctement installé.");
}

void TestZerna::serveurArrete()
{
    QFETCH(bool, autreAnomalie);
    QFETCH(QString, commentaire);
    QFETCH(QString, synthese);
    // A server running elsewhere would be taken for that of the product, and the state 16 expected
    // here would not appear.
    if (serveurLanceAilleurs())
        QSKIP("un processus zersvw32.exe d'un autre test tourne sur la machine");
    PosteDeTravail poste;
    InstallationZerna installation;
    // A client library without LireVersion supplies the second anomaly while its file is still
    // there.
    if (autreAnomalie)
        installation.clientSans = QStringLiteral("LireVersion");
    installeZerna(poste, installation);
    ProduitZerna produit(QStringLiteral("Zerna"),
                         QStringLiteral("Gestionnaire d'accès aux lecteurs (Zerna)"));
    const int etat = produit.executeDiagnostic();
    // Checked a second time because a server may have started since the first look. It comes
    // before the comparisons, so that such a run is skipped and not reported as a failure.
    if (serveurLanceAilleurs())
        QSKIP("un processus zersvw32.exe d'un autre test a démarré pendant le diagnostic");
    QCOMPARE(etat, 1);
    const Composant* serveur = composant(produit, QStringLiteral("serveur"));
    QVERIFY(serveur);
    // 16 is the state of a component that is installed but not running. The process is still
    // recorded, with a count of 0.
    QCOMPARE(serveur->etat(), 16);
    QCOMPARE(serveur->commentaire(), QStringLiteral("Le composant Zerna n'est pas lancé."));
    QCOMPARE(produit.processus().size(), 1);
    QCOMPARE(produit.processus().first()->nombre(), 0);
    QCOMPARE(produit.commentaire(), commentaire);
    QCOMPARE(produit.messageSynthese(), synthese);
}

void TestZerna::etatDuProduit_data()
{
    // The case number selects the installation in etatDuProduit. The six states follow the order
    // of the components: client, zerna, server, information, LKP protocol, PCSC protocol.
    QTest::addColumn<int>("cas");
    QTest::addColumn<int>("etat");
    QTest::addColumn<QString>("commentaire");
    QTest::addColumn<QString>("synthese");
    QTest::addColumn<QString>("etats"); // états des six composants

    const QString incorrect = QStringLiteral(
        "Problème d'installation. \"Ouvrir le mode avancé\" et réparer avec l'installeur du logiciel.");
    const QString syntheseIncorrect = QStringLiteral("Le logiciel Zerna n'est pas correctement installé.");
    // One missing protocol is accepted: its component has state 6, but the product stays at 0 with
    // no message. Only the lack of both makes the installation incorrect.
    QTest::newRow("protocole série absent") << 0 << 0 << QString() << QString() << "0 0 0 0 6 0";
    QTest::newRow("protocole PC/SC absent") << 1 << 0 << QString() << QString() << "0 0 0 0 0 6";
    QTest::newRow("deux protocoles absents") << 2 << 1 << incorrect << syntheseIncorrect << "0 0 0 0 6 6";
    // A protocol file without a version gets state 7 and does not make up for the missing one, so
    // the product is in state 1 as if both were absent.
    QTest::newRow("protocole série absent, PC/SC sans version")
        << 3 << 1 << incorrect << syntheseIncorrect << "0 0 0 0 6 7";
    // Product state 2, absent, is expected when none of the six files is there; a single missing
    // library, as in case 6, gives state 1.
    QTest::newRow("tout absent") << 4 << 2 << QStringLiteral("Le logiciel est absent.")
                                 << QStringLiteral("Le logiciel Zerna n'est pas installé.") << "6 6 6 6 6 6";
    // When the directory itself is missing, the components have state 5 and not 6, but the product
    // draws the same conclusion.
    QTest::newRow("répertoire Windows absent")
        << 5 << 2 << QStringLiteral("Le logiciel est absent.")
        << QStringLiteral("Le logiciel Zerna n'est pas installé.") << "5 5 5 5 5 5";
    QTest::newRow("bibliothèque cliente absente")
        << 6 << 1 << incorrect << syntheseIncorrect << "6 0 0 0 0 0";
    QTest::newRow("information sans DonneTableRessources")
        << 7 << 1 << incorrect << syntheseIncorrect << "0 0 0 2 0 0";
}

void TestZerna::etatDuProduit()
{
    QFETCH(int, cas);
    QFETCH(int, etat);
    QFETCH(QString, commentaire);
    QFETCH(QString, synthese);
    QFETCH(QString, etats);
    if (cas == 5 && PosteDeTravail::posteReel())
        QSKIP("sous Windows, le répertoire Windows est celui du système : le test ne peut pas le retirer");
    PosteDeTravail poste;
    InstallationZerna i;
    switch (cas) {
    case 0:
        i.versionLKP = QString();
        break;
    case 1:
        i.versionPCSC = QString();
        break;
    case 2:
        i.versionLKP = QString();
        i.versionPCSC = QString();
        break;
    case 3:
        i.versionLKP = QString();
        // An empty literal is not null, so installeZerna still creates the file, without a
        // version. QString() would leave it out, as in case 2.
        i.versionPCSC = QStringLiteral("");
        break;
    case 4:
    case 5:
        // Null versions are needed here as well as the false flags, otherwise the two protocol
        // files would still be created.
        i = InstallationZerna{false, QString(), false, QString(), false, false, QString(), QString()};
        break;
    case 6:
        i.client = false;
        break;
    case 7:
        i.informationSans = QStringLiteral("DonneTableRessources");
        break;
    }
    installeZerna(poste, i);
    // The directory is removed after the installation step and before the product is built, so the
    // diagnosis finds a workstation without it.
    if (cas == 5)
        QVERIFY(QDir(poste.windowsDir()).removeRecursively());
    // Launched whenever the server is installed, so that a stopped server does not add an anomaly
    // to the one under test.
    if (i.serveur)
        poste.lanceProcessus(QStringLiteral("zersvw32.exe"));
    ProduitZerna produit(QStringLiteral("Zerna"),
                         QStringLiteral("Gestionnaire d'accès aux lecteurs (Zerna)"));
    QCOMPARE(produit.executeDiagnostic(), etat);
    QStringList obtenus;
    for (const Composant* c : produit.composants())
        obtenus << QString::number(c->etat());
    QCOMPARE(obtenus.join(QLatin1Char(' ')), etats);
    QCOMPARE(produit.etat(), etat);
    QCOMPARE(produit.commentaire(), commentaire);
    QCOMPARE(produit.messageSynthese(), synthese);
    // Le processus serveur est toujours enregistré.
    QCOMPARE(produit.processus().size(), 1);
    if (cas == 6) {
        // Sans bibliothèque cliente : aucune version, aucun lecteur interrogé.
        QVERIFY(produit.version().isEmpty());
        // The versions all come from the client library: without it they are empty even for the
        // components whose files are present.
        for (const Composant* c : produit.composants())
            QVERIFY(c->version().isEmpty());
        // The information library does not depend on the client: the table is read, and its
        // resources keep their initial values because no reader could be queried.
        QCOMPARE(produit.ressources().size(), 2);
        QCOMPARE(valeursLues(produit.ressources().first()), QStringLiteral("0/0/0/0"));
    }
    // A library that lacks one of its functions yields no resource, and the product's list stays
    // empty.
    if (cas == 7)
        QVERIFY(produit.ressources().isEmpty());
}

void TestZerna::fichiersConfiguration_data()
{
    // The last two columns go together: directories in the order of the list, and the state of
    // zerna.ini in each. State 6 marks a place that is searched but holds no file.
    QTest::addColumn<int>("windows");
    QTest::addColumn<bool>("profilWindows");      // un sous-répertoire "Windows" dans le profil
    QTest::addColumn<bool>("virtualStore");       // la copie VirtualStore existe, avec son zerna.ini
    QTest::addColumn<QStringList>("repertoires"); // relatifs à la racine du poste
    QTest::addColumn<QList<int>>("etats");

    using W = PosteDeTravail::Windows;
    const QString vs = QStringLiteral("Users/utilisateur/AppData/Local/VirtualStore/Windows");
    // XP has a single place, without a VirtualStore entry; the rows for Seven and Dix add one,
    // even when no copy exists there.
    QTest::newRow("XP") << int(W::XP) << false << false << QStringList{"Windows"} << QList<int>{0};
    QTest::newRow("Seven, poste de travail")
        << int(W::Seven) << false << false << QStringList{"Windows", vs} << QList<int>{0, 6};
    QTest::newRow("Seven, copie VirtualStore")
        << int(W::Seven) << false << true << QStringList{"Windows", vs} << QList<int>{0, 0};
    // The profile has its own Windows directory here, and it is not listed: on a workstation only
    // the real Windows directory and its VirtualStore copy count.
    QTest::newRow("Dix, poste de travail")
        << int(W::Dix) << true << false << QStringList{"Windows", vs} << QList<int>{0, 6};
    // On this server the file in the real Windows directory is not listed although the test always
    // writes it. The copy in the profile takes its place when there is one, as the next row shows.
    QTest::newRow("serveur 2008 R2 sans Windows dans le profil")
        << int(W::Serveur2008R2) << false << false << QStringList{vs} << QList<int>{6};
    QTest::newRow("serveur 2008 R2 avec Windows dans le profil")
        << int(W::Serveur2008R2) << true << false << QStringList{"Users/utilisateur/Windows", vs}
        << QList<int>{0, 6};
    // A 2003 server has no VirtualStore entry, so without a Windows directory in the profile the
    // list is empty.
    QTest::newRow("serveur 2003 sans Windows dans le profil")
        << int(W::Serveur2003) << false << false << QStringList{} << QList<int>{};
    QTest::newRow("serveur 2003 avec Windows dans le profil")
        << int(W::Serveur2003) << true << false << QStringList{"Documents and Settings/utilisateur/Windows"}
        << QList<int>{0};
}

void TestZerna::fichiersConfiguration()
{
    QFETCH(int, windows);
    QFETCH(bool, profilWindows);
    QFETCH(bool, virtualStore);
    QFETCH(QStringList, repertoires);
    QFETCH(QList<int>, etats);
    // On a real Windows only the rows for Seven are run; the others are skipped.
    if (PosteDeTravail::posteReel() &&
        static_cast<PosteDeTravail::Windows>(windows) != PosteDeTravail::Windows::Seven)
        QSKIP("sous Windows, la version est celle du système : le test ne peut pas la choisir");
    PosteDeTravail poste(static_cast<PosteDeTravail::Windows>(windows));
    // The files are written before the product is built and examined. This one is always present,
    // so its absence from a result comes from the choice of places and not from a missing file.
    poste.ecrit(poste.windowsDir().filePath(QStringLiteral("zerna.ini")), "[ZERNA]\r\nTrace=1\r\n");
    if (profilWindows)
        poste.ecrit(poste.profil().filePath(QStringLiteral("Windows/zerna.ini")), "[ZERNA]\r\nTrace=2\r\n");
    if (virtualStore)
        poste.ecrit(poste.localAppData().filePath(QStringLiteral("VirtualStore/Windows/zerna.ini")),
                    "[ZERNA]\r\nTrace=3\r\n");
    ProduitZerna produit(QStringLiteral("Zerna"),
                         QStringLiteral("Gestionnaire d'accès aux lecteurs (Zerna)"));
    produit.executeDiagnostic();

    QStringList obtenus;
    QList<int> etatsObtenus;
    // Paths are made relative to the root of the workstation, whose location may differ from one
    // run to the next. Order matters in both final comparisons.
    for (const Fichier* f : produit.fichiersInis()) {
        QCOMPARE(f->nom(), QStringLiteral("zerna.ini"));
        obtenus << QDir(poste.racine()).relativeFilePath(f->cheminRepertoire());
        etatsObtenus << f->etat();
        // A file that was found has its two lines, the section and the key. The count is not
        // checked for a missing file.
        if (f->etat() == 0)
            QCOMPARE(f->lignes().size(), 2);
    }
    QCOMPARE(obtenus, repertoires);
    QCOMPARE(etatsObtenus, etats);
}

// Starts the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestZerna)
#include "TestZerna.moc"
