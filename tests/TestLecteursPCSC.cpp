// Les lecteurs PC/SC à travers le client PC/SC de remplacement : chaque chemin de la liste, des
// états de carte et des textes d'anomalie.
#include "capturetrace.h"
#include "lecteur.h"
#include "pcsc.h"
#include "postedetravail.h"

#include "TestLecteursOutils.h"

#include <QtTest>

#include <climits>

namespace {

// Reads the call journal written by the simulated client, one call per line. An unreadable file
// gives an empty list, and dropping empty parts keeps the final line break from becoming a last
// entry, so last() is the last real event.
QStringList journal(const QString& chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Puts Lecteur in the state a serial probe would leave: its code, plus three recognisable texts. A
// text that still reads "précédent" after the call was not touched by the PC/SC probe.
void initialiseTextes(int code)
{
    Lecteur::codeAnomalie = code;
    Lecteur::messageN1 = QStringLiteral("N1 précédent");
    Lecteur::messageN2 = QStringLiteral("N2 précédent");
    Lecteur::messageN3 = QStringLiteral("N3 précédent");
}

} // namespace

// Checks the PC/SC probe at two levels: most tests call retreiveLecteursPCSC and look at the
// records and static texts, while a few drive PCSC directly for names, indexes and missing
// contexts. Each test builds its own PosteDeTravail first, then writes a scenario where the
// default one does not fit. Qt calls a _data slot before the slot it is named after, which then
// runs once per row.
class TestLecteursPCSC : public QObject {
    Q_OBJECT
private slots:
    void unLecteurSansCarteParDefaut();
    void echecs_data();
    void echecs();
    void lecteurDEchecSiSerieEnErreur_data();
    void lecteurDEchecSiSerieEnErreur();
    void deuxLecteursLePremierAvecCarte();
    void lecteurLKPIgnoreEtNonNumerote();
    void etatsDeCarte_data();
    void etatsDeCarte();
    void lecteurInconnuEtContexteAbsent();
    void nomsLusDansLaLongueur_data();
    void nomsLusDansLaLongueur();
    void listeSansNomLaisseLeCode();
    void contexteLibereEtBibliothequeDechargee_data();
    void contexteLibereEtBibliothequeDechargee();
};

void TestLecteursPCSC::unLecteurSansCarteParDefaut()
{
    // No scenario is written, so the simulated client offers its default: one reader with no card
    // in it.
    PosteDeTravail poste;
    initialiseTextes(31);
    QList<Lecteur*> lecteurs;
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 0);
    // The five fields are description, name, state 0, number 1 and card state 16, the value for an
    // empty reader.
    QCOMPARE(decrit(lecteurs), QStringList{"Lecteur \"Lecteur de test 00 00\"|Lecteur PC/SC n°1|0|1|16"});
    // Success in PC/SC clears the 31 left by the serial probe along with N1 and N2, while N3 keeps
    // its old text.
    QCOMPARE(Lecteur::codeAnomalie, 0);
    QVERIFY(Lecteur::messageN1.isEmpty());
    QVERIFY(Lecteur::messageN2.isEmpty());
    QCOMPARE(Lecteur::messageN3, QStringLiteral("N3 précédent"));
    qDeleteAll(lecteurs);
}

void TestLecteursPCSC::echecs_data()
{
    QTest::addColumn<QString>("bibliotheque"); // vide : le client de remplacement complet
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("messageN1");
    QTest::addColumn<QString>("messageN2");
    QTest::addColumn<QString>("messageN3");

    const QString usb = QString::fromUtf8(MESSAGE_USB);
    const QString support = QStringLiteral(" Veuillez contacter le support technique.");
    const QString branchement = QStringLiteral(" Vérifiez le branchement de vos lecteurs.");
    const QString lecteur = QStringLiteral("lecteur = Lecteur A\n");

    // A library that cannot be loaded is reported through the first function looked up in it, so
    // the text names SCardEstablishContext.
    const QString absente = QStringLiteral("winscard.dll: Erreur de chargement de SCardEstablishContext().");
    QTest::newRow("bibliothèque absente")
        << "/nulle/part/libpcsclite.so.1" << lecteur << 2 << usb << absente + support << absente;
    // Each of the next three libraries lacks one function, and the text must name that one. All
    // loading failures share code 2: N1 is the general text, N3 the technical one, and N2 the
    // technical one followed by the support advice.
    const QString liberation = QStringLiteral("winscard.dll: Erreur chargement de SCardReleaseContext().");
    QTest::newRow("sans SCardReleaseContext")
        << "libpcsc-simule-sans-liberation.so" << lecteur << 2 << usb << liberation + support << liberation;
    const QString liste = QStringLiteral("winscard.dll: Erreur chargement SCardListReaders().");
    QTest::newRow("sans SCardListReaders")
        << "libpcsc-simule-sans-liste.so" << lecteur << 2 << usb << liste + support << liste;
    const QString etat = QStringLiteral("winscard.dll: Erreur chargement SCardGetStatusChange().");
    QTest::newRow("sans SCardGetStatusChange")
        << "libpcsc-simule-sans-etat.so" << lecteur << 2 << usb << etat + support << etat;

    // When the context is refused the code is 19 and the PC/SC error appears as eight hexadecimal
    // digits, 0x8010001D here.
    const QString service = QStringLiteral("winscard.dll: SCardEstablishContext(). Erreur=0x8010001D.");
    QTest::newRow("gestionnaire arrêté") << QString() << lecteur + QStringLiteral("etablit = 0x8010001D\n")
                                         << 19 << usb << service + support << service;
    const QString interne = QStringLiteral("winscard.dll: SCardEstablishContext(). Erreur=0x80100001.");
    QTest::newRow("contexte refusé") << QString() << QStringLiteral("etablit = 0x80100001\n") << 19 << usb
                                     << interne + support << interne;

    // Here N1 and N3 are the same text, and N2 adds the advice to check the connections rather
    // than to call support.
    const QString reconnu = QStringLiteral("Aucun lecteur PC/SC n'a été reconnu.");
    QTest::newRow("aucun lecteur") << QString() << QString() << 18 << reconnu << reconnu + branchement
                                   << reconnu;
    // A reader was announced but reading the names yields nothing. The code is 18 as above, with a
    // different text to tell the two cases apart.
    const QString connecte = QStringLiteral("Aucun lecteur PC/SC connecte.");
    QTest::newRow("lecteur indisponible à la lecture")
        << QString() << lecteur + QStringLiteral("liste = 0x80100017\n") << 18 << connecte
        << connecte + branchement << connecte;
    // A returned length of 1 leaves room for no more than the closing NUL of the list, so it
    // counts as no reader, just like 0.
    QTest::newRow("longueur rendue 1") << QString() << lecteur + QStringLiteral("liste.longueur = 1\n") << 18
                                       << connecte << connecte + branchement << connecte;
    QTest::newRow("longueur rendue 0") << QString() << lecteur + QStringLiteral("liste.longueur = 0\n") << 18
                                       << connecte << connecte + branchement << connecte;

    // With code 20 the user text N2 stays general, and N3 alone names the function and its error.
    const QString acces =
        QStringLiteral("Impossible d'accéder au lecteur PC/SC. Veuillez contacter le support technique.");
    QTest::newRow("erreur à la lecture des noms")
        << QString() << lecteur + QStringLiteral("liste = 0x80100001\n") << 20 << usb << acces
        << QStringLiteral("winscard.dll: SCardListReaders(). Erreur=0x80100001.");
    // The first call announces 4 bytes, but "Lecteur A" needs 11: nine characters, its NUL and the
    // NUL closing the list. The second call therefore fails with 0x80100008, the insufficient
    // buffer error.
    QTest::newRow("longueur demandée trop courte")
        << QString() << lecteur + QStringLiteral("demande.longueur = 4\n") << 20 << usb << acces
        << QStringLiteral("winscard.dll: SCardListReaders(). Erreur=0x80100008.");
}

void TestLecteursPCSC::echecs()
{
    QFETCH(QString, bibliotheque);
    QFETCH(QString, scenario);
    QFETCH(int, code);
    QFETCH(QString, messageN1);
    QFETCH(QString, messageN2);
    QFETCH(QString, messageN3);

    PosteDeTravail poste;
    // A name starting with / is used as it stands, and any other is resolved among the simulated
    // libraries. An empty one leaves the variable alone. This has to come before the call that
    // loads the library.
    if (bibliotheque.startsWith(QLatin1Char('/')))
        qputenv("VESKOR_PCSC", QFile::encodeName(bibliotheque));
    else if (!bibliotheque.isEmpty())
        qputenv("VESKOR_PCSC", QFile::encodeName(PosteDeTravail::simulateur(bibliotheque)));
    poste.ecritScenarioPCSC(scenario);
    // Starting from 0 matters for the empty list expected at the end: a serial code of 31 would
    // add an error record.
    initialiseTextes(0);
    QList<Lecteur*> lecteurs;
    QCOMPARE(retreiveLecteursPCSC(lecteurs), code);
    QCOMPARE(Lecteur::codeAnomalie, code);
    QCOMPARE(Lecteur::messageN1, messageN1);
    QCOMPARE(Lecteur::messageN2, messageN2);
    QCOMPARE(Lecteur::messageN3, messageN3);
    QVERIFY(lecteurs.isEmpty());
}

// Only code 31 makes a PC/SC failure add a record; 28 and 0 leave the list as it was.
void TestLecteursPCSC::lecteurDEchecSiSerieEnErreur_data()
{
    QTest::addColumn<int>("codeSerie");
    QTest::addColumn<bool>("enregistrement");
    QTest::newRow("aucun lecteur série") << 31 << true;
    QTest::newRow("nom de port incorrect") << 28 << false;
    QTest::newRow("lecteurs série présents") << 0 << false;
}

void TestLecteursPCSC::lecteurDEchecSiSerieEnErreur()
{
    QFETCH(int, codeSerie);
    QFETCH(bool, enregistrement);
    PosteDeTravail poste;
    poste.ecritScenarioPCSC(QStringLiteral("etablit = 0x8010001D\n"));
    initialiseTextes(codeSerie);
    // Stands for what the serial probe already listed. The PC/SC probe must add after it and never
    // replace it.
    QList<Lecteur*> lecteurs{
        new Lecteur(QStringLiteral("Lecteur COM1"), QStringLiteral("Lecteur LKP COM1"), 0, 1)};
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 19);
    QStringList attendus{"Lecteur COM1|Lecteur LKP COM1|0|1|1"};
    // The record takes messageN2 as set by the call just made, so it is read after it. Its state
    // is the serial code 31, not the 19 that the function returned.
    if (enregistrement)
        attendus << Lecteur::messageN2 + QStringLiteral("|Erreur PC/SC|31|0|1");
    QCOMPARE(decrit(lecteurs), attendus);
    qDeleteAll(lecteurs);
}

void TestLecteursPCSC::deuxLecteursLePremierAvecCarte()
{
    PosteDeTravail poste;
    // Each etat and atr line applies to the reader named above it. In 0x00010022 the low half 0x22
    // combines the changed bit 0x02 with the card present bit 0x20; 0x12 combines 0x02 with the
    // empty bit 0x10.
    poste.ecritScenarioPCSC(QStringLiteral("lecteur = Virtual PCD 00 00\n"
                                           "etat = 0x00010022   # compteur d'événements dans les bits hauts\n"
                                           "atr = 3B 95 13 81 01 80 73 FF 01 00 0B\n"
                                           "lecteur = Virtual PCD 00 01\n"
                                           "etat = 0x12\n"));
    initialiseTextes(31);
    CaptureTrace trace;
    QList<Lecteur*> lecteurs;
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 0);
    QCOMPARE(decrit(lecteurs), (QStringList{"Lecteur \"Virtual PCD 00 00\"|Lecteur PC/SC n°1|0|1|0",
                                            "Lecteur \"Virtual PCD 00 01\"|Lecteur PC/SC n°2|0|2|16"}));
    QCOMPARE(Lecteur::codeAnomalie, 0);
    QVERIFY(Lecteur::messageN1.isEmpty());
    QVERIFY(Lecteur::messageN2.isEmpty());
    QCOMPARE(Lecteur::messageN3, QStringLiteral("N3 précédent"));

    // The length 37 comes from two names of 17 characters, each with its NUL, plus the closing
    // NUL: 18 + 18 + 1. The states are traced without the event counter, hence "22" for
    // 0x00010022, and the ATR without spaces.
    const QStringList attendues{
        ">PCSC::retreive",
        ">PCSC::GetListeLecteur",
        ">>GetListeLecteur :  valeur du handle : m_handleSC 0",
        "\t Avant SCardEstablishContext()",
        "\t Avant AdressSCardListReaders() m_handleSC=0x5c5c0001",
        "\tGetListeLecteur, rc=0 ulLenReader=37",
        "Nombre de lecteurs PC/SC detectes : 2",
        "lecteur PC/SC [0] detecte : Virtual PCD 00 00",
        "lecteur PC/SC [1] detecte : Virtual PCD 00 01",
        "<PCSC::retreive",
        "\t EtatLecteur[Virtual PCD 00 00]=\"22\"",
        "\t Lecteur [Virtual PCD 00 00]\tCarte Presente",
        "\t ATR de la carte : \"3B951381018073FF01000B\"",
        "\t EtatLecteur[Virtual PCD 00 01]=\"12\"",
        "\t Lecteur [Virtual PCD 00 01]\tLecteur vide",
        "\t ATR de la carte : \"\"",
    };
    // Each search starts after the previous match, so the lines must appear in this order, though
    // others may come between them. Whole lines are compared, tabs included.
    const QStringList lignes = trace.lignes();
    int depuis = 0;
    for (const QString& a : attendues) {
        const int i = lignes.indexOf(a, depuis);
        QVERIFY2(i >= 0, qPrintable(QStringLiteral("ligne de trace absente ou hors d'ordre : ") + a));
        depuis = i + 1;
    }
    qDeleteAll(lecteurs);
}

void TestLecteursPCSC::lecteurLKPIgnoreEtNonNumerote()
{
    PosteDeTravail poste;
    // The journal goes into the directory of this PosteDeTravail, so it holds the calls of this
    // test alone.
    const QString j = QDir(poste.racine()).filePath(QStringLiteral("journal"));
    poste.ecritScenarioPCSC(QStringLiteral("journal = %1\nlecteur = Lecteur A\nlecteur = Lecteur LKP COM1\n"
                                           "etat = 0x22\nlecteur = Lecteur B\netat = 0x22\n")
                                .arg(j));
    initialiseTextes(0);
    QList<Lecteur*> lecteurs;
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 0);
    // The serial reader is second in the PC/SC list but takes no number, so Lecteur B is n°2 and
    // not n°3. Lecteur A has no etat line and shows as empty, 16.
    QCOMPARE(decrit(lecteurs), (QStringList{"Lecteur \"Lecteur A\"|Lecteur PC/SC n°1|0|1|16",
                                            "Lecteur \"Lecteur B\"|Lecteur PC/SC n°2|0|2|0"}));
    // Le lecteur série n'est même pas interrogé.
    const QStringList appels = journal(j);
    // Readers are queried one at a time with a zero delay, so the call returns the current state
    // without waiting for a change.
    QVERIFY(appels.contains(QStringLiteral("SCardGetStatusChange delai=0 lecteurs=1 nom=Lecteur A")));
    QVERIFY(appels.contains(QStringLiteral("SCardGetStatusChange delai=0 lecteurs=1 nom=Lecteur B")));
    QVERIFY(!appels.join(QLatin1Char('\n')).contains(QLatin1String("nom=Lecteur LKP")));
    qDeleteAll(lecteurs);
}

void TestLecteursPCSC::etatsDeCarte_data()
{
    // Holds a whole scenario line, so a row can set either the reader state or the error code of
    // the request. The last column says whether the ATR must be traced.
    QTest::addColumn<QString>("etat");
    QTest::addColumn<int>("etatCarte");
    QTest::addColumn<QString>("traceAttendue");
    QTest::addColumn<bool>("atr");
    QTest::newRow("carte présente") << "etat = 0x22" << 0 << "\t Lecteur [L]\tCarte Presente" << true;
    QTest::newRow("lecteur vide") << "etat = 0x12" << 16 << "\t Lecteur [L]\tLecteur vide" << true;
    QTest::newRow("état indisponible")
        << "etat = 0x0A" << 4 << "\t Lecteur [L]\tEtat inconnu [SCARD_STATE_UNAVAILABLE]" << true;
    // 0x2A has both the present bit 0x20 and the unavailable bit 0x08. Present is tested first, so
    // the result is 0 instead of 4.
    QTest::newRow("présente l'emporte") << "etat = 0x2A" << 0 << "\t Lecteur [L]\tCarte Presente" << true;
    // 0x06 contains the unknown bit 0x04. The result is 4, as for an unavailable reader, but the
    // ATR is not traced.
    QTest::newRow("lecteur inconnu") << "etat = 0x06" << 4 << "\t Lecteur [L] debranche ou plus reference"
                                     << false;
    // With the changed bit alone, none of the known states applies and the result stays 0, the
    // same value as for a card present. The trace check is what covers the state itself.
    QTest::newRow("aucun état connu") << "etat = 0x02" << 0 << "\t EtatLecteur[L]=\"2\"" << true;
    // Only the low 16 bits count: 0xFFFF0012 is read as 0x12, an empty reader.
    QTest::newRow("compteur d'événements ignoré")
        << "etat = 0xFFFF0012" << 16 << "\t EtatLecteur[L]=\"12\"" << true;
    // When the request fails, its error code becomes the card state. The cast is needed because
    // 0x80100017 does not fit a positive int; it is stored as -2146435049.
    QTest::newRow("lecteur débranché")
        << "code = 0x80100017" << static_cast<int>(0x80100017u) << "\t Aucun lecteur de branche" << false;
    // This trace line shows the error in decimal: 2148532234 is 0x8010000A.
    QTest::newRow("erreur de la requête") << "code = 0x8010000A" << static_cast<int>(0x8010000Au)
                                          << "\t Erreur SCardGetStatusChange, rc=2148532234" << false;
}

void TestLecteursPCSC::etatsDeCarte()
{
    QFETCH(QString, etat);
    QFETCH(int, etatCarte);
    QFETCH(QString, traceAttendue);
    QFETCH(bool, atr);
    PosteDeTravail poste;
    // The atr line is present for every row, so a missing ATR in the trace comes from the path
    // taken and not from the scenario.
    poste.ecritScenarioPCSC(QStringLiteral("lecteur = L\natr = 3B02AABB\n") + etat + QLatin1Char('\n'));
    CaptureTrace trace;
    QList<Lecteur*> lecteurs;
    // A failed state request does not fail the probe: the call still returns 0 and the reader is
    // listed with state 0. The error shows only in its card state.
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 0);
    QCOMPARE(lecteurs.size(), 1);
    QCOMPARE(lecteurs.first()->etatCarte(), etatCarte);
    QCOMPARE(lecteurs.first()->etat(), 0);
    QVERIFY2(trace.contient(traceAttendue), qPrintable(trace.lignes().join(QLatin1Char('\n'))));
    // Compares both ways: rows with false require the ATR line to be absent.
    QCOMPARE(trace.contient(QStringLiteral("\t ATR de la carte : \"3B02AABB\"")), atr);
    // The closing trace line is expected on the error paths as well.
    QVERIFY(trace.contient(QStringLiteral("<PCSC::TestReader")));
    qDeleteAll(lecteurs);
}

void TestLecteursPCSC::lecteurInconnuEtContexteAbsent()
{
    PosteDeTravail poste;
    {
        // The inner block destroys this PCSC before the next one is created, so the second case
        // starts with no context of its own.
        PCSC pcsc;
        QCOMPARE(pcsc.retreive(), 0u);
        QCOMPARE(pcsc.nombreLecteurs(), 1);
        QCOMPARE(QString::fromLatin1(pcsc.nomLecteur(0)), QStringLiteral("Lecteur de test 00 00"));
        // An index past the end or below zero gives a null pointer, so valid indexes run from 0 to
        // nombreLecteurs() - 1.
        QVERIFY(pcsc.nomLecteur(1) == nullptr);
        QVERIFY(pcsc.nomLecteur(-1) == nullptr);
        // A name the service does not know is no request error: the call succeeds and the unknown
        // state gives 4.
        QCOMPARE(pcsc.TestReader("Lecteur disparu"), 4u);
    }
    {
        // Sans contexte, la requête est faite quand même ; l'erreur qu'elle rend est le résultat.
        PCSC pcsc;
        // Loads the library without calling retreive, which is the step that obtains a context.
        QCOMPARE(pcsc.ChargerLibrairieRM_PCSC(), 0u);
        CaptureTrace trace;
        QCOMPARE(pcsc.TestReader("Lecteur de test 00 00"), 0x80100003u);
        QVERIFY(trace.contient(
            QStringLiteral("\t SCardEstablishContext non initialise, impossible d'effectuer tests d'etat")));
    }
}

void TestLecteursPCSC::nomsLusDansLaLongueur_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("noms");
    // As a list these names take 21 bytes: 10 for each with its NUL, plus the closing NUL. The
    // lengths below are chosen around that figure.
    const QString deux = QStringLiteral("lecteur = Lecteur A\nlecteur = Lecteur B\n");
    QTest::newRow("longueur exacte") << deux << QStringList{"Lecteur A", "Lecteur B"};
    // The returned length goes far beyond what was allocated, so reading has to stop at the buffer
    // and not at that length.
    QTest::newRow("longueur rendue plus grande que le tampon")
        << deux + QStringLiteral("liste.longueur = 100000\n") << QStringList{"Lecteur A", "Lecteur B"};
    // Twelve bytes hold "Lecteur A", its NUL and the two letters "Le". The cut name is dropped
    // instead of being listed in part.
    QTest::newRow("longueur rendue coupant le second nom")
        << deux + QStringLiteral("liste.longueur = 12\n") << QStringList{"Lecteur A"};
    // Twenty bytes keep the NUL of each name and lose only the one closing the list, so both names
    // are complete.
    QTest::newRow("sans le NUL final")
        << deux + QStringLiteral("liste.longueur = 20\n") << QStringList{"Lecteur A", "Lecteur B"};
    // 0x100000000 is one more than 32 bits can hold and would become 0 if cut to that size. The
    // names must still be read.
    QTest::newRow("longueur demandée démesurée")
        << deux + QStringLiteral("demande.longueur = 0x100000000\n") << QStringList{"Lecteur A", "Lecteur B"};
    // An error from the first call, the one asking for the length, does not stop the probe; the
    // result of the second call decides.
    QTest::newRow("erreur de la demande non examinée")
        << deux + QStringLiteral("demande = 0x80100001\n") << QStringList{"Lecteur A", "Lecteur B"};
    // A name of 300 characters must come back whole, so no shorter fixed size may be imposed on
    // names.
    const QString long_(300, QLatin1Char('N'));
    QTest::newRow("nom long") << QStringLiteral("lecteur = ") + long_ + QLatin1Char('\n')
                              << QStringList{long_};
}

void TestLecteursPCSC::nomsLusDansLaLongueur()
{
    QFETCH(QString, scenario);
    QFETCH(QStringList, noms);
    PosteDeTravail poste;
    poste.ecritScenarioPCSC(scenario);
    // Uses PCSC directly because the records would wrap the names in a description and number
    // them.
    PCSC pcsc;
    QCOMPARE(pcsc.retreive(), 0u);
    QStringList lus;
    for (int i = 0; i < pcsc.nombreLecteurs(); ++i)
        lus << QString::fromLatin1(pcsc.nomLecteur(i));
    QCOMPARE(lus, noms);
}

void TestLecteursPCSC::listeSansNomLaisseLeCode()
{
    // Une liste réussie dont le premier nom est vide : aucun lecteur, le code de la sonde série reste.
    PosteDeTravail poste;
    poste.ecritScenarioPCSC(QStringLiteral("lecteur =\n"));
    // The 31 is the value to watch: with no reader listed and no error met, nothing replaces it.
    initialiseTextes(31);
    QList<Lecteur*> lecteurs;
    // The texts are cleared although the code stays 31, and no "Erreur PC/SC" record is added,
    // unlike when the context is refused with the same serial code.
    QCOMPARE(retreiveLecteursPCSC(lecteurs), 31);
    QCOMPARE(Lecteur::codeAnomalie, 31);
    QVERIFY(Lecteur::messageN1.isEmpty());
    QVERIFY(Lecteur::messageN2.isEmpty());
    QVERIFY(lecteurs.isEmpty());
}

void TestLecteursPCSC::contexteLibereEtBibliothequeDechargee_data()
{
    QTest::addColumn<QString>("scenario");
    // Tells whether a context was obtained and so must be released once. The rows leave the probe
    // at different points: after the readers, with no reader, on a listing error and before any
    // context.
    QTest::addColumn<bool>("contexte");
    QTest::newRow("liste réussie") << "lecteur = A\nlecteur = B\netat = 0x22\n" << true;
    QTest::newRow("aucun lecteur") << "" << true;
    QTest::newRow("lecture des noms en erreur") << "lecteur = A\nliste = 0x80100001\n" << true;
    QTest::newRow("contexte refusé") << "etablit = 0x8010001D\n" << false;
}

void TestLecteursPCSC::contexteLibereEtBibliothequeDechargee()
{
    QFETCH(QString, scenario);
    QFETCH(bool, contexte);
    PosteDeTravail poste;
    const QString j = QDir(poste.racine()).filePath(QStringLiteral("journal"));
    // The journal line comes first so that it stands before any reader and applies whatever the
    // row adds.
    poste.ecritScenarioPCSC(QStringLiteral("journal = ") + j + QLatin1Char('\n') + scenario);
    QList<Lecteur*> lecteurs;
    // The code is ignored on purpose, as it differs between rows; only the recorded calls matter
    // here.
    retreiveLecteursPCSC(lecteurs);
    qDeleteAll(lecteurs);

    const QStringList appels = journal(j);
    QVERIFY(!appels.isEmpty());
    QCOMPARE(appels.first(), QStringLiteral("SCardEstablishContext portee=0"));
    // Exactly one release, with the handle the simulated client handed out, or none when no
    // context was given.
    QCOMPARE(appels.count(QStringLiteral("SCardReleaseContext 0x5C5C0001")), contexte ? 1 : 0);
    if (contexte) {
        // Le contexte est rendu après le dernier test d'état.
        const int liberation = appels.indexOf(QStringLiteral("SCardReleaseContext 0x5C5C0001"));
        for (int i = liberation + 1; i < appels.size(); ++i)
            QVERIFY(!appels.at(i).startsWith(QLatin1String("SCard")));
    }
    // The unloading entry must be the very last, after the release, since the release function
    // lives in that library. It also shows that the library is unloaded by the time
    // retreiveLecteursPCSC returns.
    QCOMPARE(appels.last(), QStringLiteral("dechargement"));
}

QTEST_GUILESS_MAIN(TestLecteursPCSC)
#include "TestLecteursPCSC.moc"
