// L'éditeur de fichiers du mode avancé : chargement, question à la fermeture, sauvegarde horodatée
// du texte chargé, enregistrement qui garde la forme du fichier, arrêt du serveur Zerna.
#include "boitesdialogue.h"
#include "captures.h"
#include "chemins.h"
#include "dialogtexteditor.h"
#include "postedetravail.h"
#include "processus.h"

#include <QGridLayout>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTextEdit>
#include <QtTest>

#include <unistd.h>

namespace {

const QString QUESTION = QStringLiteral("Voulez-vous enregistrer vos modifications ?");
const QString QUESTION_ZERNA =
    QStringLiteral("Voulez-vous enregistrer vos modifications et arrêter les processus Zerna ?");

// A QVERIFY that fails in a helper returns from the helper only: the test is marked as failed, but
// the caller carries on with its next line.
void capture(QWidget* fenetre, const QString& nom)
{
    QVERIFY(!enregistreCapture(fenetre, nom).isEmpty());
}

// Répond aux boîtes à la place d'une personne et garde ce qu'elles ont montré.
class Reponses {
public:
    // The hook keeps the address of this object, so it must stay in place until its destructor
    // removes the hook. Tests declare it before the editor when both are local, so it is still
    // answering when the editor is destroyed.
    explicit Reponses(QMessageBox::StandardButton reponse = QMessageBox::Yes)
    {
        boites::repondAvec([this, reponse](const boites::Boite& b, QFileDialog*) {
            vues << b;
            // Only questions get the chosen answer. Other boxes, such as the warning after a
            // failed save, are acknowledged with Ok.
            return b.genre == QLatin1String("question") ? reponse : QMessageBox::Ok;
        });
    }
    ~Reponses() { boites::retireCrochet(); }
    // In order of appearance, which lets a test check that the warning came after the question.
    QList<boites::Boite> vues;
};

// Posée dans l'environnement d'un cas relancé dans son propre espace de processus.
const char ESPACE_PRIVE[] = "VESKOR_ESPACE_PROCESSUS";

// unshare quand il peut créer un espace de processus privé (il faut en avoir le droit), sinon vide.
QString commandeEspacePrive()
{
    // A static initialised by a lambda: the trial runs once per process and its result, even an
    // empty one, serves all the rows of iniZerna().
    static const QString commande = [] {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            return QString();
        QProcess essai;
        // Finding the program is not enough, since creating the namespace may be forbidden. The
        // harmless command "true" is therefore really run with the same options as the later test.
        essai.start(unshare, {QStringLiteral("--pid"), QStringLiteral("--fork"),
                              QStringLiteral("--mount-proc"), QStringLiteral("true")});
        const bool possible =
            essai.waitForFinished(-1) && essai.exitStatus() == QProcess::NormalExit && essai.exitCode() == 0;
        return possible ? unshare : QString();
    }();
    return commande;
}

// Opened without text mode, so the line endings come back as the bytes on disk. A file that is
// missing or unreadable gives an empty array, like an empty file; comparisons with non-empty
// contents tell them apart.
QByteArray lit(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Les sauvegardes horodatées présentes : <répertoire>/<horodatage>/<fichier>.
QStringList sauvegardes(const QDir& repertoire)
{
    QStringList r;
    // Eight digits, an underscore, six digits: 20240305_100000 is accepted. Other folders are
    // passed over, which matters when the directory searched is the general temporary one.
    const QRegularExpression horodatage(QStringLiteral("^\\d{8}_\\d{6}$"));
    for (const QString& d : repertoire.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!horodatage.match(d).hasMatch())
            continue;
        for (const QString& f : QDir(repertoire.filePath(d)).entryList(QDir::Files))
            r << repertoire.filePath(d + QLatin1Char('/') + f);
    }
    return r;
}

// The text zone is reached by its object name, which the form must keep.
QTextEdit* zoneTexte(DialogTextEditor& e)
{
    return e.findChild<QTextEdit*>(QStringLiteral("m_textEdit"));
}

// Ajoute du texte à la fin, comme une personne qui tape.
void ajouteALaFin(DialogTextEditor& e, const QString& texte)
{
    QTextEdit* zone = zoneTexte(e);
    zone->setFocus();
    zone->moveCursor(QTextCursor::End);
    // textCursor() returns a copy taken at the position just set, but inserting through it still
    // changes the document. A "\n" in the text starts a new paragraph.
    zone->textCursor().insertText(texte);
}

} // namespace

// Each test sets up its own workstation and so works on its own files. The methods ending in _data
// supply rows, and QtTest runs the method of the same name once per row. Dialog boxes are answered
// by a hook for the whole program, so only one Reponses may be active at a time.
class TestDialogTextEditor : public QObject {
    Q_OBJECT
private slots:
    void formulaireEtChargement_data();
    void formulaireEtChargement();
    void fermetureSansModificationNeDemandeRien();
    void texteRetabliDemandeQuandMeme_data();
    void texteRetabliDemandeQuandMeme();
    void sauvegardePuisEnregistrement_data();
    void sauvegardePuisEnregistrement();
    void sauvegardeDansTempSansRepertoireVeskor();
    void iniZerna_data();
    void iniZerna();
    void fichierAbsentCreeALEnregistrement();
    void echecDEnregistrementGardeLesModifications_data();
    void echecDEnregistrementGardeLesModifications();
};

void TestDialogTextEditor::formulaireEtChargement_data()
{
    // The column names and types must match the QFETCH calls of the test exactly. Line endings
    // travel as int, which avoids declaring the enumeration to the meta-type system.
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QByteArray>("encodage");
    QTest::addColumn<int>("fins");
    // Les fichiers de la suite sont dans le codage 8 bits de Windows : un fichier tout en ASCII le
    // reste ; seul un fichier qui contient de l'UTF-8, ou qui le dit par sa marque, est en UTF-8.
    QTest::newRow("ini CRLF en ASCII")
        << QByteArray("[Zerna]\r\nPort=COM1\r\n") << "[Zerna]\nPort=COM1\n"
        << QByteArray("Windows-1252") << int(DialogTextEditor::FinsDeLigne::CRLF);
    // The three bytes of the mark decide the encoding but are not part of the text shown.
    QTest::newRow("ASCII avec marque UTF-8")
        << QByteArray("\xEF\xBB\xBF[Zerna]\nPort=COM1\n") << "[Zerna]\nPort=COM1\n"
        << QByteArray("UTF-8") << int(DialogTextEditor::FinsDeLigne::LF);
    // Without a single line break there is nothing to deduce a style from, hence the native
    // endings; the row without a final line end further down follows the same rule.
    QTest::newRow("vide") << QByteArray() << QString() << QByteArray("Windows-1252")
                          << int(DialogTextEditor::FinsDeLigne::Natives);
    QTest::newRow("journal UTF-8") << QByteArray("Démarrage du serveur\nLecteur prêt\n")
                                   << "Démarrage du serveur\nLecteur prêt\n"
                                   << QByteArray("UTF-8") << int(DialogTextEditor::FinsDeLigne::LF);
    // The literal is cut after \xe9 because a hexadecimal escape swallows every hex digit that
    // follows, and the "d" of "dical" is one. A lone E9 followed by "d" is not valid UTF-8, so the
    // file is read as Windows-1252.
    QTest::newRow("ini Windows-1252")
        << QByteArray("[Cabinet]\r\nNom=Cabinet m\xe9"
                      "dical\r\n")
        << "[Cabinet]\nNom=Cabinet médical\n"
        << QByteArray("Windows-1252") << int(DialogTextEditor::FinsDeLigne::CRLF);
    QTest::newRow("une ligne sans fin")
        << QByteArray("Port=COM1") << "Port=COM1" << QByteArray("Windows-1252")
        << int(DialogTextEditor::FinsDeLigne::Natives);
    // Un texte qui commence par une balise reste du texte : rien n'est interprété comme du HTML.
    QTest::newRow("balises") << QByteArray("<html><b>trace</b>\n&amp;\n") << "<html><b>trace</b>\n&amp;\n"
                             << QByteArray("Windows-1252") << int(DialogTextEditor::FinsDeLigne::LF);
}

void TestDialogTextEditor::formulaireEtChargement()
{
    QFETCH(QByteArray, contenu);
    QFETCH(QString, texte);
    QFETCH(QByteArray, encodage);
    QFETCH(int, fins);
    PosteDeTravail poste;
    const QString chemin = poste.ecrit(poste.windowsDir().filePath(QStringLiteral("zerna.ini")), contenu);
    DialogTextEditor e(chemin);
    QCOMPARE(e.objectName(), QStringLiteral("DialogTextEditor"));
    QCOMPARE(e.size(), QSize(655, 494));
    QCOMPARE(e.windowTitle(), chemin);
    QVERIFY(e.windowFlags() & Qt::WindowMaximizeButtonHint);
    auto* grille = e.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
    QVERIFY(grille);
    QTextEdit* zone = zoneTexte(e);
    QVERIFY(zone);
    // The text zone must be the first item of the grid.
    QCOMPARE(grille->indexOf(zone), 0);
    QCOMPARE(zone->toPlainText(), texte);
    QCOMPARE(e.texteCharge(), texte);
    // Filling the zone at loading must not count as a modification, otherwise every closing would
    // ask its question.
    QVERIFY(!e.modifie());
    QCOMPARE(e.encodage(), encodage);
    QCOMPARE(int(e.finsDeLigne()), fins);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    capture(&e, QStringLiteral("DialogTextEditor_%1").arg(QTest::currentDataTag()));
}

void TestDialogTextEditor::fermetureSansModificationNeDemandeRien()
{
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QByteArray contenu("[Zerna]\r\nPort=COM1\r\n");
    const QString chemin = poste.ecrit(poste.windowsDir().filePath(QStringLiteral("zerna.ini")), contenu);
    // If a question appeared by mistake it would be answered and recorded: the test would fail on
    // the list below instead of hanging.
    Reponses reponses;
    DialogTextEditor e(chemin);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    // Se déplacer et sélectionner ne modifie rien.
    QTest::keyClick(zoneTexte(e), Qt::Key_End, Qt::ControlModifier);
    // Shift+Home selects the line, which moves the cursor and changes the selection without
    // touching the text.
    QTest::keyClick(zoneTexte(e), Qt::Key_Home, Qt::ShiftModifier);
    QVERIFY(!e.modifie());
    capture(&e, QStringLiteral("DialogTextEditor_sans_modification"));
    QVERIFY(e.close());
    QVERIFY(reponses.vues.isEmpty());
    QVERIFY(!e.isVisible());
    // The comparison is on bytes, so a rewrite that only changed line endings would be seen.
    QCOMPARE(lit(chemin), contenu);
    QVERIFY(sauvegardes(repertoireSauvegarde()).isEmpty());
}

void TestDialogTextEditor::texteRetabliDemandeQuandMeme_data()
{
    // The two answers are crossed with the two ways of leaving, by close() and by the Escape key.
    QTest::addColumn<int>("reponse");
    QTest::addColumn<bool>("parEchap");
    QTest::newRow("fermeture, non") << int(QMessageBox::No) << false;
    QTest::newRow("fermeture, oui") << int(QMessageBox::Yes) << false;
    QTest::newRow("Échap, non") << int(QMessageBox::No) << true;
    QTest::newRow("Échap, oui") << int(QMessageBox::Yes) << true;
}

void TestDialogTextEditor::texteRetabliDemandeQuandMeme()
{
    QFETCH(int, reponse);
    QFETCH(bool, parEchap);
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QByteArray contenu("[MRQ]\nVersion=1.40.9\n");
    const QString chemin = poste.ecrit(poste.windowsDir().filePath(QStringLiteral("halvorn.ini")), contenu);
    Reponses reponses(static_cast<QMessageBox::StandardButton>(reponse));
    // Allocated on the heap because the window deletes itself on closing. The QPointer becomes
    // null at that moment, and this is how the test observes it.
    auto* e = new DialogTextEditor(chemin);
    e->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DialogTextEditor> garde(e);
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e));
    QTextEdit* zone = zoneTexte(*e);
    zone->setFocus();
    zone->moveCursor(QTextCursor::End);
    QTest::keyClicks(zone, QStringLiteral("x"));
    QVERIFY(e->modifie());
    // The backspace brings back the loaded text to the letter, yet modifie() stays true: the flag
    // records that an edit took place, not that the text differs.
    QTest::keyClick(zone, Qt::Key_Backspace);
    QCOMPARE(zone->toPlainText(), e->texteCharge());
    QVERIFY(e->modifie());
    capture(e, QStringLiteral("DialogTextEditor_texte_retabli_%1").arg(QTest::currentDataTag()));

    // Escape is sent to the text zone, which has the focus, and has to reach the window. Both
    // routes must ask the question once, and only once.
    if (parEchap)
        QTest::keyClick(zone, Qt::Key_Escape);
    else
        QVERIFY(e->close());
    QCOMPARE(reponses.vues.size(), 1);
    QCOMPARE(reponses.vues.first().genre, QStringLiteral("question"));
    QCOMPARE(reponses.vues.first().titre, QStringLiteral("Quittez?"));
    QCOMPARE(reponses.vues.first().texte, QUESTION);
    // Deletion on close is deferred to the event loop, so the test polls; e must not be used
    // afterwards.
    QTRY_VERIFY(garde.isNull());
    QCOMPARE(lit(chemin), contenu);
    // Oui : le texte chargé est sauvegardé, puis réécrit tel quel.
    QCOMPARE(sauvegardes(repertoireSauvegarde()).size(), reponse == QMessageBox::Yes ? 1 : 0);
}

void TestDialogTextEditor::sauvegardePuisEnregistrement_data()
{
    // "enregistre" is the file expected after closing, "sauvegarde" the timestamped copy. The copy
    // holds the loaded text plus one line ending: "Port=COM1" is copied as "Port=COM1\n", and a
    // text that already ends with a line break ends with two.
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("ajout");
    QTest::addColumn<QByteArray>("enregistre");
    QTest::addColumn<QByteArray>("sauvegarde");
    QTest::newRow("LF sans fin de ligne finale")
        << QByteArray("[Zerna]\nPort=COM1") << "\nVitesse=9600"
        << QByteArray("[Zerna]\nPort=COM1\nVitesse=9600") << QByteArray("[Zerna]\nPort=COM1\n");
    // The saved file itself receives no extra ending: it stops at "Vitesse=9600", as typed.
    QTest::newRow("LF avec fin de ligne finale")
        << QByteArray("[Zerna]\nPort=COM1\n") << "Vitesse=9600"
        << QByteArray("[Zerna]\nPort=COM1\nVitesse=9600") << QByteArray("[Zerna]\nPort=COM1\n\n");
    // The "\n" typed in the editor is written as CRLF, and the ending added to the copy follows
    // the same form.
    QTest::newRow("CRLF") << QByteArray("[Zerna]\r\nPort=COM1\r\n") << "Vitesse=9600\n"
                          << QByteArray("[Zerna]\r\nPort=COM1\r\nVitesse=9600\r\n")
                          << QByteArray("[Zerna]\r\nPort=COM1\r\n\r\n");
    QTest::newRow("UTF-8") << QByteArray("Nom=Cabinet médical\n") << "Ville=Orléans\n"
                           << QByteArray("Nom=Cabinet médical\nVille=Orléans\n")
                           << QByteArray("Nom=Cabinet médical\n\n");
    // The mark is written back at the head of both the saved file and the copy.
    QTest::newRow("UTF-8 avec marque") << QByteArray("\xEF\xBB\xBFNom=Cabinet médical\n") << "Ville=Orléans"
                                       << QByteArray("\xEF\xBB\xBFNom=Cabinet médical\nVille=Orléans")
                                       << QByteArray("\xEF\xBB\xBFNom=Cabinet médical\n\n");
    // In Windows-1252 "é" is the byte E9 and "€" the byte 80. The literals are cut before "dical"
    // and "ans" because "d" and "a" would extend the hexadecimal escape.
    QTest::newRow("Windows-1252 CRLF") << QByteArray("Nom=Cabinet m\xe9"
                                                     "dical\r\n")
                                       << "Ville=Orléans €"
                                       << QByteArray("Nom=Cabinet m\xe9"
                                                     "dical\r\nVille=Orl\xe9"
                                                     "ans \x80")
                                       << QByteArray("Nom=Cabinet m\xe9"
                                                     "dical\r\n\r\n");
    // Un "é" tapé dans un fichier tout en ASCII est écrit E9, comme le relisent les programmes de la
    // suite, et non C3 A9 ("Ã©" pour eux).
    QTest::newRow("ASCII, é tapé") << QByteArray("[Cabinet]\r\nNom=Cabinet\r\n") << "Ville=Orléans"
                                   << QByteArray("[Cabinet]\r\nNom=Cabinet\r\nVille=Orl\xe9"
                                                 "ans")
                                   << QByteArray("[Cabinet]\r\nNom=Cabinet\r\n\r\n");
    // Same typed text as in the row above, but the mark makes the file UTF-8, so "é" is written as
    // C3 A9.
    QTest::newRow("ASCII avec marque UTF-8, é tapé")
        << QByteArray("\xEF\xBB\xBFNom=Cabinet\n") << "Ville=Orléans"
        << QByteArray("\xEF\xBB\xBFNom=Cabinet\nVille=Orl\xc3\xa9"
                      "ans")
        << QByteArray("\xEF\xBB\xBFNom=Cabinet\n\n");
    // C2 A0 is the no-break space in UTF-8. toPlainText() turns it into an ordinary space, so a
    // text taken that way would silently change the file on saving.
    QTest::newRow("espace insécable gardé")
        << QByteArray("Nom=Dr\xc2\xa0Martin\n") << "x" << QByteArray("Nom=Dr\xc2\xa0Martin\nx")
        << QByteArray("Nom=Dr\xc2\xa0Martin\n\n");
}

void TestDialogTextEditor::sauvegardePuisEnregistrement()
{
    QFETCH(QByteArray, contenu);
    QFETCH(QString, ajout);
    QFETCH(QByteArray, enregistre);
    QFETCH(QByteArray, sauvegarde);
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QString chemin = poste.ecrit(poste.windowsDir().filePath(QStringLiteral("halvorn.ini")), contenu);
    const QDir repertoire = repertoireSauvegarde();
    // Once the veskor directories exist, the copies go to veskor/backup; without them they go
    // elsewhere, as the next test shows.
    QCOMPARE(repertoire.absolutePath(), poste.ombrelisLocal().filePath(QStringLiteral("veskor/backup")));
    Reponses reponses;
    DialogTextEditor e(chemin);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    ajouteALaFin(e, ajout);
    capture(&e, QStringLiteral("DialogTextEditor_enregistrement_%1").arg(QTest::currentDataTag()));
    // One second of margin on either side of the closing, during which the copy is made.
    const QDateTime avant = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY(e.close());
    const QDateTime apres = QDateTime::currentDateTime().addSecs(1);
    // A single box was shown: the question. A failed save would have added a warning.
    QCOMPARE(reponses.vues.size(), 1);
    QCOMPARE(lit(chemin), enregistre);
    const QStringList copies = sauvegardes(repertoire);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(QFileInfo(copies.first()).fileName(), QStringLiteral("halvorn.ini"));
    QCOMPARE(lit(copies.first()), sauvegarde);
    const QDateTime horodatage =
        QDateTime::fromString(QFileInfo(copies.first()).dir().dirName(), QStringLiteral("yyyyMMdd_HHmmss"));
    QVERIFY(horodatage.isValid());
    // The folder name carries whole seconds only, so the milliseconds are removed from the lower
    // bound: 10:00:04.700 becomes 10:00:04.000 before the comparison.
    QVERIFY(horodatage >= avant.addMSecs(-avant.time().msec()) && horodatage <= apres);
    // Remplacé par renommage : aucun fichier temporaire ne reste à côté.
    QCOMPARE(poste.windowsDir().entryList({QStringLiteral("halvorn.ini*")}, QDir::Files),
             QStringList{QStringLiteral("halvorn.ini")});
}

void TestDialogTextEditor::sauvegardeDansTempSansRepertoireVeskor()
{
    // creeRepertoiresVeskor() is deliberately not called here: with no veskor directory, the copy
    // has to land in the temporary one.
    PosteDeTravail poste;
    const QString chemin = poste.ecrit(poste.windowsDir().filePath(QStringLiteral("halvorn.ini")), "[MRQ]\n");
    Reponses reponses;
    DialogTextEditor e(chemin);
    ajouteALaFin(e, QStringLiteral("Version=1.40.10"));
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    capture(&e, QStringLiteral("DialogTextEditor_sauvegarde_dans_TEMP"));
    QVERIFY(e.close());
    const QStringList copies = sauvegardes(poste.temp());
    QCOMPARE(copies.size(), 1);
    // The loaded "[MRQ]\n" plus one line ending; the text typed since is only in the saved file.
    QCOMPARE(lit(copies.first()), QByteArray("[MRQ]\n\n"));
    QCOMPARE(lit(chemin), QByteArray("[MRQ]\nVersion=1.40.10"));
}

void TestDialogTextEditor::iniZerna_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("reponse");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("arrete");
    // Étiquettes en ASCII : elles désignent aussi le cas sur la ligne de commande de l'espace privé.
    QTest::newRow("zerna.ini oui") << "zerna.ini" << int(QMessageBox::Yes) << QUESTION_ZERNA << true;
    // Answering no leaves both the file and the server alone, even though the question mentions
    // the processes.
    QTest::newRow("zerna.ini non") << "zerna.ini" << int(QMessageBox::No) << QUESTION_ZERNA << false;
    // The name is compared with its case: this spelling and the next get the ordinary question,
    // are saved, and stop nothing.
    QTest::newRow("Zerna.ini") << "Zerna.ini" << int(QMessageBox::Yes) << QUESTION << false;
    QTest::newRow("ZERNA.INI") << "ZERNA.INI" << int(QMessageBox::Yes) << QUESTION << false;
}

// The test runs in two stages. The first launch starts this same program again for the current
// row, inside a private process space, and judges its output. The second, recognised by the
// environment variable, carries out the case itself. Where no private space can be created, the
// case runs directly, unless it would stop a process of the machine.
void TestDialogTextEditor::iniZerna()
{
    QFETCH(QString, nom);
    QFETCH(int, reponse);
    QFETCH(QString, question);
    QFETCH(bool, arrete);
    // Le serveur est arrêté par son nom, sur toute la machine : chaque cas tourne dans un espace de
    // processus privé, où seuls ses propres processus sont visibles.
    if (!qEnvironmentVariableIsSet(ESPACE_PRIVE)) {
        const QString unshare = commandeEspacePrive();
        if (!unshare.isEmpty()) {
            QProcess cas;
            QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
            // This variable makes the relaunched program skip this branch; without it, each launch
            // would start another.
            environnement.insert(QString::fromLatin1(ESPACE_PRIVE), QStringLiteral("1"));
            cas.setProcessEnvironment(environnement);
            // Errors are merged into the output so that a failure shows everything the inner run
            // wrote.
            cas.setProcessChannelMode(QProcess::MergedChannels);
            // --pid creates the process space, --fork makes the test a child inside it, and
            // --mount-proc gives it a /proc that lists only that space. The last argument,
            // "iniZerna:" followed by the row name, is the QtTest syntax for running a single row.
            cas.start(unshare, {QStringLiteral("--pid"), QStringLiteral("--fork"),
                                QStringLiteral("--mount-proc"), QCoreApplication::applicationFilePath(),
                                QStringLiteral("iniZerna:") + QString::fromLatin1(QTest::currentDataTag())});
            QVERIFY(cas.waitForFinished(-1));
            const QByteArray sortie = cas.readAll();
            QVERIFY2(cas.exitStatus() == QProcess::NormalExit && cas.exitCode() == 0, sortie.constData());
            // An exit code of zero is not enough, since a skipped test gives it too. The PASS line
            // proves that this row was really run.
            QVERIFY2(sortie.contains("PASS   : TestDialogTextEditor::iniZerna(" +
                                     QByteArray(QTest::currentDataTag())),
                     sortie.constData());
            // The case has been judged in the inner run, so the outer one does not repeat it.
            return;
        }
        // Without isolation, stopping by name would reach any process so called, so the case gives
        // way if one is already running.
        if (Processus(QStringLiteral("zersvw32.exe")).compte() > 0)
            QSKIP(
                "un processus zersvw32.exe étranger au test tourne et aucun espace de processus privé n'est "
                "possible : le test l'arrêterait");
    }
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QString chemin = poste.ecrit(poste.windowsDir().filePath(nom), "[Zerna]\r\nPort=COM1\r\n");
    // Two processes are started: the server concerned, and another one that must survive in every
    // row.
    QProcess* serveur = poste.lanceProcessus(QStringLiteral("zersvw32.exe"));
    QProcess* autre = poste.lanceProcessus(QStringLiteral("zertkw32.exe"));
    // Exactly one, so the counts taken after the closing concern this process alone.
    QCOMPARE(Processus(QStringLiteral("zersvw32.exe")).compte(), 1);

    Reponses reponses(static_cast<QMessageBox::StandardButton>(reponse));
    DialogTextEditor e(chemin);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    ajouteALaFin(e, QStringLiteral("Port=COM2\n"));
    capture(&e, QStringLiteral("DialogTextEditor_%1").arg(QTest::currentDataTag()));
    QVERIFY(e.close());
    QCOMPARE(reponses.vues.size(), 1);
    QCOMPARE(reponses.vues.first().texte, question);
    if (arrete) {
        // The process may take a moment to end, hence the polling. In the opposite case the state
        // is read straight after close().
        QTRY_COMPARE_WITH_TIMEOUT(serveur->state(), QProcess::NotRunning, PosteDeTravail::ATTENTE_MS);
    } else {
        QCOMPARE(serveur->state(), QProcess::Running);
        QCOMPARE(Processus(QStringLiteral("zersvw32.exe")).compte(), 1);
    }
    QCOMPARE(autre->state(), QProcess::Running);
    // The file began with CRLF endings, so the line added with "\n" is written with CRLF too; with
    // the answer no, the original bytes remain.
    QCOMPARE(lit(chemin), QByteArray(reponse == QMessageBox::Yes ? "[Zerna]\r\nPort=COM1\r\nPort=COM2\r\n"
                                                                 : "[Zerna]\r\nPort=COM1\r\n"));
}

void TestDialogTextEditor::fichierAbsentCreeALEnregistrement()
{
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QString chemin = poste.windowsDir().filePath(QStringLiteral("nouveau.ini"));
    // The test has meaning only if the file does not exist yet: the path is built but nothing is
    // written to it.
    QVERIFY(!QFile::exists(chemin));
    Reponses reponses;
    DialogTextEditor e(chemin);
    QCOMPARE(zoneTexte(e)->toPlainText(), QString());
    // A missing file opens as an empty text and is not in itself a modification.
    QVERIFY(!e.modifie());
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QTextEdit* zone = zoneTexte(e);
    zone->setFocus();
    QTest::keyClicks(zone, QStringLiteral("[Cabinet]"));
    // The Return key goes through the editor like a real key press; with no existing file to
    // imitate, the break is saved as LF.
    QTest::keyClick(zone, Qt::Key_Return);
    QTest::keyClicks(zone, QStringLiteral("Port=COM3"));
    capture(&e, QStringLiteral("DialogTextEditor_fichier_absent"));
    QVERIFY(e.close());
    QCOMPARE(reponses.vues.size(), 1);
    QCOMPARE(lit(chemin), QByteArray("[Cabinet]\nPort=COM3"));
    const QStringList copies = sauvegardes(repertoireSauvegarde());
    QCOMPARE(copies.size(), 1);
    // The loaded text was empty, so the copy contains just the line ending that is added to every
    // copy.
    QCOMPARE(lit(copies.first()), QByteArray("\n"));
}

void TestDialogTextEditor::echecDEnregistrementGardeLesModifications_data()
{
    // "cas" selects the damage done in the test, which compares it with the same literal words;
    // "message" is the fragment the warning must contain.
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QString>("ajout");
    QTest::addColumn<QString>("message");
    QTest::newRow("répertoire disparu")
        << "disparu"
        << "Port=COM2"
        << "n'a pas pu être enregistré ; vos modifications restent dans l'éditeur.";
    QTest::newRow("fichier en lecture seule")
        << "lecture seule"
        << "Port=COM2"
        << "n'a pas pu être enregistré ; vos modifications restent dans "
           "l'éditeur.";
    // "Ω" has no code in Windows-1252. The save must be refused rather than replace the character,
    // and the message names the encoding.
    QTest::newRow("caractère hors Windows-1252") << "encodage"
                                                 << "Nom=Ωmega"
                                                 << "Le texte contient des caractères que l'encodage du "
                                                    "fichier (Windows-1252) ne peut pas représenter.";
}

void TestDialogTextEditor::echecDEnregistrementGardeLesModifications()
{
    QFETCH(QString, cas);
    QFETCH(QString, ajout);
    QFETCH(QString, message);
    // Root ignores the permission bits, so the save would succeed. The check comes before anything
    // is created.
    if (cas == QLatin1String("lecture seule") && geteuid() == 0)
        QSKIP("l'administrateur écrit dans un fichier en lecture seule : ce cas demande un utilisateur "
              "ordinaire");
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    // The byte E9 makes the editor load this file as Windows-1252, which the row with "Ω" depends
    // on.
    const QByteArray contenu("[Cabinet]\r\nNom=Cabinet m\xe9"
                             "dical\r\n");
    const QString chemin = poste.ecrit(QStringLiteral("conf/cabinet.ini"), contenu);
    Reponses reponses;
    // With deletion on close set, a window that wrongly accepted the closing would disappear, and
    // garde would show it.
    auto* e = new DialogTextEditor(chemin);
    e->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DialogTextEditor> garde(e);
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e));
    // The damage is done after loading, so that the opening succeeds and the save alone fails.
    if (cas == QLatin1String("disparu"))
        QVERIFY(QDir(poste.racine() + QStringLiteral("/conf")).removeRecursively());
    else if (cas == QLatin1String("lecture seule"))
        QVERIFY(QFile::setPermissions(chemin, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ajouteALaFin(*e, ajout);
    const QString edite = zoneTexte(*e)->toPlainText();

    // close() returns false when the window refuses the close event.
    QVERIFY(!e->close());
    // Two boxes in order: the question, answered yes, then the warning that follows the failed
    // save.
    QCOMPARE(reponses.vues.size(), 2);
    QCOMPARE(reponses.vues.at(0).genre, QStringLiteral("question"));
    QCOMPARE(reponses.vues.at(1).genre, QStringLiteral("avertissement"));
    QCOMPARE(reponses.vues.at(1).titre, QStringLiteral("Enregistrement impossible"));
    QVERIFY2(reponses.vues.at(1).texte.contains(message), qPrintable(reponses.vues.at(1).texte));
    QVERIFY(reponses.vues.at(1).texte.contains(QDir::toNativeSeparators(chemin)));
    QVERIFY(garde);
    QVERIFY(e->isVisible());
    // The flag must survive the failure, otherwise the next closing would drop the text without
    // asking.
    QVERIFY(e->modifie());
    QCOMPARE(zoneTexte(*e)->toPlainText(), edite);
    if (cas != QLatin1String("disparu"))
        QCOMPARE(lit(chemin), contenu);
    capture(e, QStringLiteral("DialogTextEditor_echec_%1").arg(QTest::currentDataTag()));

    // Une seconde fermeture repose la question ; "Non" abandonne les modifications.
    reponses.vues.clear();
    // Replaces the hook set by Reponses, which answered yes and would run into the same failure
    // again. The list is still the one in reponses, and its destructor removes this hook as well.
    boites::repondAvec([&reponses](const boites::Boite& b, QFileDialog*) {
        reponses.vues << b;
        return QMessageBox::No;
    });
    QVERIFY(e->close());
    // Just the question: answering no attempts no save, so no warning follows.
    QCOMPARE(reponses.vues.size(), 1);
    QTRY_VERIFY(garde.isNull());
}

// The generated main() passes the command line to QtTest, which iniZerna() relies on to relaunch a
// single row of this program.
QTEST_MAIN(TestDialogTextEditor)
#include "TestDialogTextEditor.moc"
