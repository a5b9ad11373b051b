// La fenêtre du rapport technique : le formulaire, la limite du commentaire,
// "Envoyer" et "Enregistrer" (le sélecteur de répertoire et les boîtes répondent par le crochet).
#include "boitesdialogue.h"
#include "configuration.h"
#include "dialogdiagtechnique.h"
#include "postedetravail.h"
#include "vuerapport.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Opens without text mode, so line endings and Latin-1 bytes reach the comparisons unchanged. A
// file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray litOctets(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Ce qu'une copie doit contenir : les lignes de la source, chacune avec sa fin de ligne (la copie
// garde l'indentation du rapport), `insere` au bout de la première ligne qui contient "<h1>".
QByteArray copieAttendue(const QByteArray& source, const QByteArray& insere)
{
    // A source ending in a newline splits into a last empty piece, which must go or the expected
    // copy would gain a blank line. "a\nb\n" and "a\nb" therefore both give "a\nb\n".
    QList<QByteArray> lignes = source.split('\n');
    if (!lignes.isEmpty() && lignes.last().isEmpty())
        lignes.removeLast();
    QByteArray r;
    bool fait = false;
    for (const QByteArray& ligne : qAsConst(lignes)) {
        r += ligne;
        // The flag keeps the insertion to the first matching line. When no line holds the tag,
        // `insere` is dropped and the result is the source alone.
        if (!fait && ligne.contains("<h1>")) {
            r += insere;
            fait = true;
        }
        r += '\n';
    }
    return r;
}

// Répond aux boîtes à la place d'une personne : le sélecteur choisit `repertoire` (vide : il est
// annulé) ; toutes les boîtes vues sont gardées.
class Reponses {
public:
    // The hook captures `this`, so the object must stay in place for as long as boxes can open.
    // The tests declare it after the dialog, so it is destroyed first and the hook goes before the
    // dialog does.
    Reponses()
    {
        boites::repondAvec([this](const boites::Boite& b, QFileDialog* selecteur) {
            // Recorded before any answer is chosen, so a cancelled selector is also found in
            // `vues`.
            vues << b;
            if (b.genre != QLatin1String("selecteur"))
                return QMessageBox::Ok;
            // Runs before the selection below, so the callback sees the selector as the dialog
            // under test prepared it.
            if (inspecte)
                inspecte(*selecteur);
            // An empty `repertoire` is the initial state: a test that sets nothing gets a
            // cancelled selector.
            if (repertoire.isEmpty())
                return QMessageBox::Cancel;
            selecteur->selectFile(repertoire);
            return QMessageBox::Ok;
        });
    }
    // Without this, a box opened later would call a lambda whose `this` no longer exists.
    ~Reponses() { boites::retireCrochet(); }

    // Gives the kinds in order of appearance. Comparing the whole list checks the order and also
    // fails on an unexpected extra box.
    QStringList genres() const
    {
        QStringList r;
        for (const boites::Boite& b : vues)
            r << b.genre;
        return r;
    }

    QList<boites::Boite> vues;
    QString repertoire;
    // Optional: an empty function is skipped by the hook.
    std::function<void(QFileDialog&)> inspecte;
};

// Frappe `texte` au clavier, accents compris (QTest::keyClicks ne connaît que l'ASCII).
void tape(QWidget* w, const QString& texte)
{
    // A newline is sent as the Return key so that the widget makes its own line break. For other
    // characters the text argument carries the real character, while the key code comes from its
    // uppercase form: 'é' is sent with code U+00C9 and text "é". The loop works on UTF-16 units,
    // so a character outside the basic plane would be sent as two events.
    for (const QChar c : texte) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(w, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
    }
}

// Searches the whole tree below `parent`, and both the object name and the type must match,
// otherwise the result is null. Renaming a widget in the form therefore means changing the strings
// used here.
template <typename T> T* enfant(const QWidget* parent, const char* nom)
{
    return parent->findChild<T*>(QLatin1String(nom));
}

} // namespace

// Qt Test runs the private slots in declaration order. A slot with a `_data` partner is run once
// per row, and each run builds its own dialog, so no field content passes from one row to the
// next.
class TestDialogDiagTechnique : public QObject {
    Q_OBJECT
private slots:
    void formulaire();
    void commentaireLimite_data();
    void commentaireLimite();
    void envoyer_data();
    void envoyer();
    void entreeDansLeNumeroNEnvoiePas();
    void selecteurDeRepertoire_data();
    void selecteurDeRepertoire();
    void enregistre_data();
    void enregistre();
    void enregistreSansTitre();
    void annulationNEnregistreRien();
    void cibleNonInscriptible_data();
    void cibleNonInscriptible();
    void sourceIllisible();
    void memeNomRemplace();

private:
    // Kept as a function because the lookup happens at run time and relies on the source path
    // recorded in `main`. The result is empty if the file is not found.
    static QString rapportCourt() { return QFINDTESTDATA("donnees/rapport/rapport-court.html"); }
};

// Checks a dialog that has just been built and is not shown: window properties first, then the
// grid from top to bottom, then the nesting inside the group box, and last the texts and styles.
void TestDialogDiagTechnique::formulaire()
{
    DialogDiagTechnique d;
    QCOMPARE(d.objectName(), QStringLiteral("DialogDiagTechnique"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Consultation"));
    QCOMPARE(d.size(), QSize(731, 452));
    QVERIFY(d.isSizeGripEnabled());
    QVERIFY(d.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(!d.isModal());
    // Style sheets are compared character by character, so tabs, blank lines and the trailing
    // space before the brace all count.
    QCOMPARE(d.styleSheet(), QStringLiteral("QGroupBox {\n\n\tcolor:rgb(11,114,181);\n\n }"));

    auto* grille = enfant<QGridLayout>(&d, "gridLayout_3");
    QVERIFY(grille);
    QCOMPARE(grille->columnCount(), 1);
    auto* groupe = enfant<QGroupBox>(&d, "groupBox_2");
    QVERIFY(groupe);
    QCOMPARE(groupe->title(), QString());
    QCOMPARE(groupe->styleSheet(),
             QStringLiteral(
                 "QGroupBox {\n\n\tbackground-color: rgb(139, 174, 216);\n\n\tborder: none;\n\n"
                 "\tpadding-top:10px;\n\n\tborder-radius: 20px;\n\n\tfont: bold 12pt \"\"MS Shell Dlg 2\"\";"
                 "\n\n\tcolor:rgb(236, 237, 237);\n\n\n\n }"));
    QCOMPARE(grille->itemAtPosition(0, 0)->widget(), groupe);
    auto* ligne = enfant<QFrame>(&d, "line");
    QCOMPARE(grille->itemAtPosition(1, 0)->widget(), ligne);
    QCOMPARE(ligne->frameShape(), QFrame::HLine);
    QCOMPARE(ligne->frameShadow(), QFrame::Sunken);
    // La vue du rapport, en bas, prend toute la place qui reste ; vide avant le premier rapport.
    auto* vue = enfant<VueRapport>(&d, "RapportWebView");
    QVERIFY(vue);
    // The accessor must return the very widget placed in the form, not another instance.
    QCOMPARE(d.vueRapport(), vue);
    QCOMPARE(grille->itemAtPosition(2, 0)->widget(), vue);
    QCOMPARE(vue->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(vue->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QVERIFY(vue->isReadOnly());
    // With this option off, the text browser does not hand clicked links to the desktop's own
    // browser.
    QVERIFY(!vue->openExternalLinks());
    QVERIFY(vue->toPlainText().isEmpty());

    QCOMPARE(groupe->layout()->objectName(), QStringLiteral("gridLayout"));
    // Asking for the base class accepts whatever kind of layout bears the name; the checks below
    // depend on the nesting, not on the concrete class.
    QLayout* vertical = enfant<QLayout>(groupe, "verticalLayout");
    QLayout* vertical2 = enfant<QLayout>(groupe, "verticalLayout_2");
    QVERIFY(vertical && vertical2);
    // The expected nesting is verticalLayout, then verticalLayout_2, which stacks the row of
    // number and buttons, the comment label and the comment editor.
    QCOMPARE(vertical->itemAt(0)->layout(), vertical2);
    auto* horizontal = enfant<QHBoxLayout>(groupe, "horizontalLayout");
    QCOMPARE(vertical2->itemAt(0)->layout(), horizontal);
    QCOMPARE(vertical2->itemAt(1)->widget(), enfant<QLabel>(&d, "labelCommentaire"));
    QCOMPARE(vertical2->itemAt(2)->widget(), enfant<QTextEdit>(&d, "commentaire"));

    // The row holds the label, the number field, two springs and the two buttons. The count comes
    // first so that the indexes used below exist.
    QCOMPARE(horizontal->count(), 6);
    QCOMPARE(horizontal->itemAt(0)->widget(), enfant<QLabel>(&d, "label"));
    QCOMPARE(horizontal->itemAt(1)->widget(), enfant<QLineEdit>(&d, "numIncident"));
    // Both springs expand horizontally, which keeps the buttons apart from the number field when
    // the window widens. `spacerItem()` is null for an item that holds a widget, hence the check
    // before it is used.
    for (int i : {2, 3}) {
        QSpacerItem* espace = horizontal->itemAt(i)->spacerItem();
        QVERIFY(espace);
        QCOMPARE(espace->sizeHint(), QSize(40, 20));
        QCOMPARE(espace->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
    QCOMPARE(horizontal->itemAt(4)->widget(), enfant<QPushButton>(&d, "pushButtonEnvoyer"));
    QCOMPARE(horizontal->itemAt(5)->widget(), enfant<QPushButton>(&d, "pushButtonEnregistrer"));

    const QString styleLibelle =
        QStringLiteral("\tfont: bold 12pt \"\"MS Shell Dlg 2\"\";\n\n\tcolor:rgb(236, 237, 237);");
    QCOMPARE(enfant<QLabel>(&d, "label")->text(), QStringLiteral("N° de ticket :"));
    QCOMPARE(enfant<QLabel>(&d, "label")->styleSheet(), styleLibelle);
    QCOMPARE(enfant<QLabel>(&d, "labelCommentaire")->text(), QStringLiteral("Commentaire"));
    QCOMPARE(enfant<QLabel>(&d, "labelCommentaire")->styleSheet(), styleLibelle);
    QCOMPARE(enfant<QPushButton>(&d, "pushButtonEnvoyer")->text(), QStringLiteral("Envoyer"));
    QCOMPARE(enfant<QPushButton>(&d, "pushButtonEnregistrer")->text(), QStringLiteral("Enregistrer"));
    QCOMPARE(enfant<QLineEdit>(&d, "numIncident")->focusPolicy(), Qt::WheelFocus);
    // The cursor is read on the viewport because a text editor is a scroll area and its viewport
    // is what lies under the mouse.
    QCOMPARE(enfant<QTextEdit>(&d, "commentaire")->viewport()->cursor().shape(), Qt::IBeamCursor);
    // The comment editor must be a plain text editor: if it were a browser too, this count would
    // be 2.
    QCOMPARE(d.findChildren<QTextBrowser*>().size(), 1);
}

// Each row gives the starting text, the cursor position, the input and how it arrives, then the
// text and cursor expected after the cut at 500 characters.
void TestDialogDiagTechnique::commentaireLimite_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("curseur");
    QTest::addColumn<QString>("saisie");
    QTest::addColumn<bool>("colle");
    QTest::addColumn<QString>("attendu");
    QTest::addColumn<int>("curseurAttendu");

    QString six;
    // Each turn adds one digit and nine fixed characters, so 60 turns give 600. The changing digit
    // makes a cut at the wrong place visible, and the 'é' shows that characters are counted, not
    // encoded bytes.
    for (int i = 0; i < 60; ++i)
        six += QStringLiteral("%1é-lignes ").arg(i % 10);
    QCOMPARE(six.size(), 600);
    const QString plein = six.left(500);
    const QString quatre = QString(400, QLatin1Char('q'));
    const QString deux = QString(200, QLatin1Char('d'));
    QTest::newRow("600 caractères saisis") << QString() << 0 << six << false << six.left(500) << 500;
    QTest::newRow("600 caractères collés") << QString() << 0 << six << true << six.left(500) << 500;
    QTest::newRow("saisie au bout d'un commentaire plein") << plein << 500 << "x" << false << plein << 500;
    // Typing "Z" at 100 in a full text makes 501 characters. The last one is lost, not the one
    // just typed, and the cursor moves on to 101.
    QTest::newRow("saisie au milieu d'un commentaire plein")
        << plein << 100 << "Z" << false << (plein.left(100) + QLatin1Char('Z') + plein.mid(100)).left(500)
        << 101;
    // 400 characters plus 200 pasted at position 10 make 600. What remains is 10 'q', 200 'd' and
    // 290 'q', and the cursor stays just after the pasted part, at 10 + 200 = 210.
    QTest::newRow("collé au milieu, curseur gardé")
        << quatre << 10 << deux << true << (quatre.left(10) + deux + quatre.mid(10)).left(500) << 210;
    // The line break counts as one character: 300 + 1 + 199 = 500, so 101 of the 300 'b' are cut.
    QTest::newRow("collé sur deux lignes") << QString() << 0 << (QString(300, 'a') + '\n' + QString(300, 'b'))
                                           << true << (QString(300, 'a') + '\n' + QString(199, 'b')) << 500;
    QTest::newRow("sous la limite") << QStringLiteral("abc") << 3 << QStringLiteral("déf") << false
                                    << QStringLiteral("abcdéf") << 6;
}

void TestDialogDiagTechnique::commentaireLimite()
{
    QFETCH(QString, initial);
    QFETCH(int, curseur);
    QFETCH(QString, saisie);
    QFETCH(bool, colle);
    QFETCH(QString, attendu);
    QFETCH(int, curseurAttendu);
    DialogDiagTechnique d;
    auto* editeur = enfant<QTextEdit>(&d, "commentaire");
    // Setting the plain text also clears the undo history, so the undo at the end of the test can
    // concern nothing but the paste.
    editeur->setPlainText(initial);
    // `textCursor()` returns a copy; moving it has no effect on the editor until it is set back.
    QTextCursor c = editeur->textCursor();
    c.setPosition(curseur);
    editeur->setTextCursor(c);
    if (colle) {
        // Goes through the application's real clipboard and the platform's paste shortcut, so the
        // test follows the same path as a user's paste and replaces the clipboard content.
        QApplication::clipboard()->setText(saisie);
        QTest::keySequence(editeur, QKeySequence::Paste);
    } else {
        tape(editeur, saisie);
    }
    QCOMPARE(editeur->toPlainText(), attendu);
    QCOMPARE(editeur->textCursor().position(), curseurAttendu);
    if (colle) {
        // La coupe fait partie du collage : une seule annulation rend le texte d'avant.
        editeur->undo();
        QCOMPARE(editeur->toPlainText(), initial);
    }
}

// The rows cover three origins of the address: a configuration handed to the dialog, no
// configuration handed over but a veskor.ini present, and neither of them.
void TestDialogDiagTechnique::envoyer_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("configurationDonnee");
    QTest::addColumn<QString>("adresse");
    QTest::newRow("configuration de l'application")
        << PosteDeTravail::veskorIniParDefaut() << true << "support@exemple.test";
    QTest::newRow("lue dans veskor.ini")
        << "[MAJ]\r\nurl=http://x\r\n[SAV]\r\ncourriel=assistance@exemple.test\r\n"
        << false << "assistance@exemple.test";
    QTest::newRow("sans veskor.ini : adresse par défaut")
        << QString() << false << QString::fromLatin1(Configuration::COURRIEL_SUPPORT_DEFAUT);
}

void TestDialogDiagTechnique::envoyer()
{
    QFETCH(QString, ini);
    QFETCH(bool, configurationDonnee);
    QFETCH(QString, adresse);
    PosteDeTravail poste;
    // The file is written before the configuration and the dialog are built, so that either can
    // read it. An empty `ini` means that the test writes no file.
    if (!ini.isEmpty())
        poste.ecritVeskorIni(ini);
    // Declared before the dialog, which receives its address, so it outlives the dialog. In rows
    // where `configurationDonnee` is false it is built but not passed.
    const Configuration configuration;
    DialogDiagTechnique d(nullptr, configurationDonnee ? &configuration : nullptr);
    Reponses reponses;
    enfant<QPushButton>(&d, "pushButtonEnvoyer")->click();
    // A single box is expected: the button explains how to send the report and opens no directory
    // selector.
    QCOMPARE(reponses.genres(), QStringList{QStringLiteral("apropos")});
    QCOMPARE(reponses.vues.first().titre, QStringLiteral(" Envoi du Rapport Ardenza"));
    QCOMPARE(reponses.vues.first().texte,
             QStringLiteral("<p>Adresse d'envoi du rapport : ") + adresse +
                 QStringLiteral(
                     "<p>Dans cette version de l'outil, vous devez enregistrer le rapport, puis insérer "
                     "le fichier ainsi créé en pièce jointe d'un message électronique."));
}

// Entrée dans "N° de ticket" termine la saisie : elle n'envoie rien et n'enregistre rien.
void TestDialogDiagTechnique::entreeDansLeNumeroNEnvoiePas()
{
    PosteDeTravail poste;
    DialogDiagTechnique d;
    Reponses reponses;
    // The dialog is really shown because a QDialog settles its default button when it appears, and
    // that button is what Return would press.
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* numero = enfant<QLineEdit>(&d, "numIncident");
    numero->setFocus();
    tape(numero, QStringLiteral("INC-42"));
    // Return and the keypad's Enter are distinct key codes, and a QDialog reacts to both, so both
    // are tried.
    QTest::keyClick(numero, Qt::Key_Return);
    QTest::keyClick(numero, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY2(reponses.vues.isEmpty(), qPrintable(reponses.genres().join(QLatin1Char(' '))));
    QCOMPARE(numero->text(), QStringLiteral("INC-42"));
    // Still visible, so Return has not accepted or closed the dialog either.
    QVERIFY(d.isVisible());
    for (const char* nom : {"pushButtonEnvoyer", "pushButtonEnregistrer"})
        QVERIFY(!enfant<QPushButton>(&d, nom)->isDefault());
}

void TestDialogDiagTechnique::selecteurDeRepertoire_data()
{
    QTest::addColumn<bool>("mesDocuments");
    QTest::newRow("HOMEPATH avec Mes documents") << true;
    QTest::newRow("sans HOMEPATH : le répertoire personnel") << false;
}

void TestDialogDiagTechnique::selecteurDeRepertoire()
{
    QFETCH(bool, mesDocuments);
    PosteDeTravail poste;
    const QString maison = poste.creeRepertoire(QStringLiteral("maison"));
    const QString documents = poste.creeRepertoire(QStringLiteral("profil/Mes documents"));
    // The variable points to the parent directory, "profil"; the selector is expected to open in
    // its "Mes documents" subdirectory. Both directories exist in both rows, so the choice depends
    // on the variable and not on what is on disk.
    if (mesDocuments)
        qputenv("HOMEPATH", QFile::encodeName(poste.racine() + QStringLiteral("/profil")));
    DialogDiagTechnique d;
    d.afficheRapport(QStringLiteral("<h1>x</h1>"), rapportCourt());
    Reponses reponses;
    bool vu = false;
    // A failed check in this lambda leaves only the lambda: the failure is recorded but the test
    // body goes on. `vu` is set first and checked afterwards, since without it the test could pass
    // with none of these checks run.
    reponses.inspecte = [&](QFileDialog& s) {
        vu = true;
        QCOMPARE(s.parentWidget(), static_cast<QWidget*>(&d));
        QCOMPARE(s.directory().absolutePath(), mesDocuments ? documents : maison);
        QCOMPARE(s.acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(s.fileMode(), QFileDialog::Directory);
        QVERIFY(s.testOption(QFileDialog::ShowDirsOnly));
        QCOMPARE(s.labelText(QFileDialog::LookIn), QStringLiteral("Rechercher dans"));
        QCOMPARE(s.labelText(QFileDialog::FileName), QStringLiteral("Nom du répertoire"));
        QCOMPARE(s.labelText(QFileDialog::FileType), QStringLiteral("Type de fichier"));
        QCOMPARE(s.labelText(QFileDialog::Accept), QStringLiteral("Sélectionner"));
        QCOMPARE(s.labelText(QFileDialog::Reject), QStringLiteral("Quitter"));
    };
    const QDateTime avant = QDateTime::currentDateTime();
    enfant<QPushButton>(&d, "pushButtonEnregistrer")->click();
    const QDateTime apres = QDateTime::currentDateTime();
    QVERIFY(vu);
    // No `repertoire` was set, so the selector is cancelled and no result box may follow.
    QCOMPARE(reponses.genres(), QStringList{QStringLiteral("selecteur")});
    // The title ends with the file name to be written, for example Veskor_20240305_101200.html.
    // The captured part is the time stamp.
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral(
                "^Sélection du répertoire de sauvegarde du rapport Veskor_(\\d{8}_\\d{6})\\.html$"))
            .match(reponses.vues.first().titre);
    QVERIFY2(m.hasMatch(), qPrintable(reponses.vues.first().titre));
    const QDateTime horodatage = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd_HHmmss"));
    // The stamp has whole seconds, so the lower bound is rounded down to the second. A click at
    // 10:12:00.700 is stamped 10:12:00, which would otherwise seem earlier than `avant`.
    QVERIFY(horodatage >= avant.addMSecs(-avant.time().msec()) && horodatage <= apres);
}

// `insere` holds the exact bytes expected after the title line, in ISO-8859-1: 0xb0 for '°', 0xe9
// for 'é'. Empty fields add nothing, not even an empty paragraph.
void TestDialogDiagTechnique::enregistre_data()
{
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("commentaire");
    QTest::addColumn<QByteArray>("insere");
    QTest::newRow("numéro et commentaire vides") << QString() << QString() << QByteArray();
    QTest::newRow("numéro seul") << "INC-2024-0042" << QString()
                                 << QByteArray("<P>N\xb0 incident : INC-2024-0042</P>");
    // The literal is split after \xe9 because a hexadecimal escape takes every hexadecimal digit
    // that follows; the 'b' of "branché" would be read as part of it.
    QTest::newRow("commentaire seul") << QString() << "Lecteur débranché"
                                      << QByteArray("<P>Lecteur d\xe9"
                                                    "branch\xe9</P>");
    // The number comes before the comment, and each line of the comment gets its own paragraph.
    QTest::newRow("commentaire de deux lignes et numéro")
        << "42"
        << "Première ligne\nSeconde ligne"
        << QByteArray("<P>N\xb0 incident : 42</P><P>Premi\xe8re ligne</P><P>Seconde ligne</P>");
    // Both fields are escaped, so typed markup appears as text in the saved report instead of
    // being interpreted.
    QTest::newRow("balisage échappé") << "<b>7</b>"
                                      << "a & b <script>alert(1)</script>\n\"c\""
                                      << QByteArray("<P>N\xb0 incident : &lt;b&gt;7&lt;/b&gt;</P><P>a &amp; "
                                                    "b &lt;script&gt;alert(1)&lt;/script&gt;"
                                                    "</P><P>&quot;c&quot;</P>");
    // Characters that ISO-8859-1 lacks become decimal references: '€' is U+20AC, hence 8364, and
    // 'œ' is U+0153, hence 339. The emoji must give the single reference 128512, not one for each
    // half of its surrogate pair. '°' exists in the encoding and stays one byte.
    QTest::newRow("hors ISO-8859-1") << "n°5 €" << QStringLiteral("œuvre ") + QString::fromUcs4(U"\U0001F600")
                                     << QByteArray("<P>N\xb0 incident : n\xb0"
                                                   "5 &#8364;</P><P>&#339;uvre &#128512;</P>");
}

void TestDialogDiagTechnique::enregistre()
{
    QFETCH(QString, numero);
    QFETCH(QString, commentaire);
    QFETCH(QByteArray, insere);
    PosteDeTravail poste;
    const QString repertoire = poste.creeRepertoire(QStringLiteral("sauvegardes"));
    DialogDiagTechnique d;
    // The HTML shown differs on purpose from the file's content: the comparison below then proves
    // that the copy is made from the file and not from the view.
    d.afficheRapport(QStringLiteral("<h1>x</h1>"), rapportCourt());
    enfant<QLineEdit>(&d, "numIncident")->setText(numero);
    enfant<QTextEdit>(&d, "commentaire")->setPlainText(commentaire);
    Reponses reponses;
    reponses.repertoire = repertoire;
    enfant<QPushButton>(&d, "pushButtonEnregistrer")->click();

    QCOMPARE(reponses.genres(), (QStringList{"selecteur", "information"}));
    const QStringList enregistres = QDir(repertoire).entryList(QDir::Files);
    QCOMPARE(enregistres.size(), 1);
    const QString nom = enregistres.first();
    // The name announced in the selector's title must be the one of the file actually written.
    QVERIFY(reponses.vues.first().titre.endsWith(nom));
    const QString cible = QDir::toNativeSeparators(QDir(repertoire).filePath(nom));
    QCOMPARE(reponses.vues.at(1).titre, QStringLiteral("Enregistrement"));
    QCOMPARE(reponses.vues.at(1).texte, QStringLiteral("Le rapport ") + nom +
                                            QStringLiteral(" est enregistré dans le répertoire suivant : ") +
                                            cible + QLatin1Char('.'));
    const QByteArray source = litOctets(rapportCourt());
    // Makes sure that the sample really contains accented Latin-1 bytes; without them, a copy that
    // re-encoded the text could pass unnoticed.
    QVERIFY(source.contains("a \xe9t\xe9 v\xe9rifi\xe9"));
    QCOMPARE(litOctets(cible), copieAttendue(source, insere));
    // Les champs restent remplis pour le prochain enregistrement.
    QCOMPARE(enfant<QLineEdit>(&d, "numIncident")->text(), numero);
}

void TestDialogDiagTechnique::enregistreSansTitre()
{
    PosteDeTravail poste;
    const QString source = QFINDTESTDATA("donnees/rapport/rapport-sans-titre.html");
    const QString cible = QDir(poste.racine()).filePath(QStringLiteral("copie.html"));
    // `copieRapport` returns an empty string on success, as the comparison shows. With no title
    // line, the number and the comment are left out and this is not reported as an error.
    QCOMPARE(
        DialogDiagTechnique::copieRapport(source, cible, QStringLiteral("42"), QStringLiteral("commentaire")),
        QString());
    QCOMPARE(litOctets(cible), copieAttendue(litOctets(source), QByteArray()));
    QVERIFY(!litOctets(cible).contains("42"));
}

void TestDialogDiagTechnique::annulationNEnregistreRien()
{
    PosteDeTravail poste;
    const QString repertoire = poste.creeRepertoire(QStringLiteral("sauvegardes"));
    DialogDiagTechnique d;
    d.afficheRapport(QStringLiteral("<h1>x</h1>"), rapportCourt());
    enfant<QLineEdit>(&d, "numIncident")->setText(QStringLiteral("42"));
    // `repertoire` is left empty here, so the hook cancels. The directory created above serves
    // only to check that nothing was written there.
    Reponses reponses;
    enfant<QPushButton>(&d, "pushButtonEnregistrer")->click();
    QCOMPARE(reponses.genres(), QStringList{QStringLiteral("selecteur")});
    QVERIFY(QDir(repertoire).entryList(QDir::Files).isEmpty());
    QVERIFY(QDir(poste.racine() + QStringLiteral("/maison")).entryList(QDir::Files).isEmpty());
}

void TestDialogDiagTechnique::cibleNonInscriptible_data()
{
    QTest::addColumn<QString>("repertoire");
    // "fichier" is a marker, not a path: the test replaces it with the path of a file it creates,
    // so the target's parent is not a directory.
    QTest::newRow("un fichier à la place du répertoire") << "fichier";
    // En lecture seule même pour root.
    QTest::newRow("répertoire en lecture seule") << "/proc";
}

void TestDialogDiagTechnique::cibleNonInscriptible()
{
    QFETCH(QString, repertoire);
    PosteDeTravail poste;
    if (repertoire == QLatin1String("fichier"))
        repertoire = poste.ecrit(QStringLiteral("fichier"), "pas un répertoire");
    else if (!QFileInfo(repertoire).isDir())
        QSKIP("pas de /proc sur ce système");
    DialogDiagTechnique d;
    d.afficheRapport(QStringLiteral("<h1>x</h1>"), rapportCourt());
    Reponses reponses;
    reponses.repertoire = repertoire;
    enfant<QPushButton>(&d, "pushButtonEnregistrer")->click();
    QCOMPARE(reponses.genres(), (QStringList{"selecteur", "avertissement"}));
    QCOMPARE(reponses.vues.at(1).titre, QStringLiteral("Enregistrement"));
    // The name holds the time of the click and cannot be known beforehand, so it is taken from the
    // title as the last piece after a space.
    const QString nom = reponses.vues.first().titre.section(QLatin1Char(' '), -1);
    const QString cible = QDir::toNativeSeparators(QDir(repertoire).filePath(nom));
    // Only the start is compared, which leaves the end of the message free.
    QVERIFY2(reponses.vues.at(1).texte.startsWith(
                 QStringLiteral("Le rapport n'a pas été enregistré dans le fichier ") + cible +
                 QStringLiteral(" : il ne peut pas être créé")),
             qPrintable(reponses.vues.at(1).texte));
    QVERIFY(!QFile::exists(cible));
}

void TestDialogDiagTechnique::sourceIllisible()
{
    PosteDeTravail poste;
    const QString repertoire = poste.creeRepertoire(QStringLiteral("sauvegardes"));
    // Neither the "log" directory nor the file is created, so the report's path is valid in form
    // but cannot be read.
    const QString absent = QDir(poste.racine()).filePath(QStringLiteral("log/rapport.html"));
    DialogDiagTechnique d;
    d.afficheRapport(QStringLiteral("<h1>x</h1>"), absent);
    Reponses reponses;
    reponses.repertoire = repertoire;
    enfant<QPushButton>(&d, "pushButtonEnregistrer")->click();
    QCOMPARE(reponses.genres(), (QStringList{"selecteur", "avertissement"}));
    QVERIFY2(reponses.vues.at(1).texte.endsWith(QStringLiteral(" : le rapport affiché (") +
                                                QDir::toNativeSeparators(absent) +
                                                QStringLiteral(") ne peut pas être lu.")),
             qPrintable(reponses.vues.at(1).texte));
    // A failure to read the source must leave no empty or partial file in the chosen directory.
    QVERIFY(QDir(repertoire).entryList(QDir::Files).isEmpty());
}

void TestDialogDiagTechnique::memeNomRemplace()
{
    // Deux enregistrements dans la même seconde portent le même nom : le second remplace le premier.
    PosteDeTravail poste;
    // A fixed name stands for two saves in the same second, without depending on the clock.
    const QString cible = QDir(poste.racine()).filePath(QStringLiteral("Veskor_20240305_101200.html"));
    QCOMPARE(DialogDiagTechnique::copieRapport(rapportCourt(), cible, QStringLiteral("1"),
                                               QStringLiteral("premier")),
             QString());
    QCOMPARE(DialogDiagTechnique::copieRapport(rapportCourt(), cible, QString(), QStringLiteral("second")),
             QString());
    // The expected content starts again from the source with the second comment alone: number "1"
    // and "premier" must be gone, so the file is rewritten whole and not extended.
    QCOMPARE(litOctets(cible), copieAttendue(litOctets(rapportCourt()), "<P>second</P>"));
    QCOMPARE(QDir(poste.racine()).entryList({QStringLiteral("Veskor_*")}, QDir::Files).size(), 1);
}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Closing a dialog during a test must not ask the application to quit, which could end the
    // event loops of later tests.
    QApplication::setQuitOnLastWindowClosed(false);
    TestDialogDiagTechnique test;
    // Records the source directory that the sample file lookup uses; it has to come before the
    // tests are run.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestDialogDiagTechnique.moc"
