// La fenêtre principale sur un moteur factice : son formulaire tel que l'utilisateur le voit, le
// lien d'aide, le menu, les boutons du mode avancé et du rapport technique.
#include "TestMainDialogOutils.h"
#include "boitesdialogue.h"
#include "chemins.h"
#include "configuration.h"
#include "constantes.h"
#include "diagnosticdialog.h"
#include "dialogdiagavance.h"
#include "dialogdiagtechnique.h"
#include "lecteur.h"
#include "maindialog.h"
#include "postedetravail.h"
#include "qcustomtreeview.h"
#include "rapporttechnique.h"
#include "trace.h"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextDocument>
#include <QtTest>

#include <memory>

using namespace outilsihm;

namespace {

// The tests compare this text character for character with styleSheet(), so the tabs, the line
// breaks and the doubled quotes around the font name are all part of the expected value.
// Reindenting it makes formulaire() fail.
const char STYLE_FENETRE[] =
    "QDialog {\n\tbackground-color: rgb(255, 255, 255);\n}\n\nQGroupBox {\n\tborder-radius: "
    "20px;\n\tfont: bold 12pt \"\"MS Shell Dlg 2\"\";\n\tcolor:rgb(236, 237, 237);\n }\n\n"
    "QCustomTreeView{\n\tborder-radius: 20px;\n\tpadding-bottom:4ex;\n}";
// Style expected while the first diagnostic is still running. syntheseEtDetails() also expects its
// background, 122, 181, 29, in the palette of the box.
const char STYLE_SYNTHESE[] =
    "QGroupBox {\n\tbackground-color: rgb(122, 181, 29);\n\tborder: none;\n\tpadding-top:22px;\n"
    " }\n\n QGroupBox::title {\n\tpadding: 10px;\n }\n";
// Same shape as the summary style but with its own paddings: 32px instead of 22px above, 12px
// instead of 10px around the title.
const char STYLE_DETAILS[] =
    "QGroupBox {\n\tbackground-color: rgb(139, 174, 216);\n\tborder: none;\n\tpadding-top:32px;\n"
    " }\n QGroupBox::title {\n\tpadding: 12px;\n }\n";
const char STYLE_MENU[] = "QMenuBar {background-color:lightgray;} QMenuBar::item {background: lightgray} "
                          "QMenuBar::item:selected {background: #a8a8a8}";

// The margins are given in the order of getContentsMargins(): left, top, right, bottom. A failed
// check returns from this helper alone: the test is marked as failed, but the calling function
// carries on with its next line.
void verifieMarges(QLayout* l, int gauche, int haut, int droite, int bas)
{
    // A layout that was not found fails here instead of being dereferenced two lines below.
    QVERIFY(l);
    int g = -1, h = -1, d = -1, b = -1;
    l->getContentsMargins(&g, &h, &d, &b);
    // Comparing two lists checks the four sides with one assertion, and the failure message gives
    // the index of the first side that differs.
    QCOMPARE(QList<int>({g, h, d, b}), QList<int>({gauche, haut, droite, bas}));
}

// Holds a window together with the engine and network it works on. Tests declare their
// PosteDeTravail before it, so the simulated workstation outlives the window and the engine's
// thread.
struct Fenetre {
    // With the default arguments the window gets a null configuration, and the engine runs without
    // a filling function, so its lists stay empty.
    explicit Fenetre(const Configuration* configuration = nullptr,
                     ConstructeurFactice::Remplissage remplissage = ConstructeurFactice::Remplissage())
        : moteur(std::move(remplissage))
    {
        fenetre = std::make_unique<MainDialog>(&moteur, &reseau, configuration);
    }
    // Both conditions are needed: a first run keeps the window hidden until its end, whereas a
    // relaunch starts from a window already visible and is recognised by its progress dialog
    // alone. The wait processes events, which lets the signals of the engine's thread arrive. It
    // returns false after 30 seconds, so callers wrap it in QVERIFY.
    bool attendFin()
    {
        return QTest::qWaitFor([this] { return fenetre->isVisible() && !fenetre->diagnosticDialog(); },
                               30000);
    }
    template <typename T> T* enfant(const char* nom) const
    {
        return enfantDe<T>(fenetre.get(), QString::fromLatin1(nom));
    }

    // The order of these members matters. They are destroyed in reverse, so the window goes first,
    // while the engine and the network whose addresses it received still exist.
    ConstructeurFactice moteur;
    ReseauFactice reseau;
    std::unique_ptr<MainDialog> fenetre;
};

} // namespace

// Qt Test runs the private slots one by one. Each test builds its own workstation and window on
// the stack, so none depends on what an earlier one left behind. lienAide_data() is not a test but
// the table of rows for lienAide().
class TestMainDialogFormulaire : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void fenetre();
    void formulaire();
    void syntheseEtDetails();
    void boutonsEtLogos();
    void menu();
    void lienAide_data();
    void lienAide();
    void quitter();
    void echapNeFermePas();
    void modeAvance();
    void rapportTechniqueEnErreur();
    void rapportTechnique();
    void lignesDeLaTrace();
};

void TestMainDialogFormulaire::cleanup()
{
    // Qt Test calls this after each test, even a failed one. The hooks set by the report tests
    // capture a local list by reference, so a hook left in place would write to a list that no
    // longer exists.
    boites::retireCrochet();
}

// Looks at the window twice: as the constructor leaves it, before the test has processed any
// event, then once the diagnostic is over.
void TestMainDialogFormulaire::fenetre()
{
    PosteDeTravail poste;
    Fenetre f;
    MainDialog* w = f.fenetre.get();
    // Cachée tant que son premier diagnostic n'est pas fini.
    QVERIFY(!w->isVisible());
    QVERIFY(w->diagnosticDialog());
    QVERIFY(w->diagnosticDialog()->isVisible());
    // Repainting is suspended during the diagnostic and must be back once it ends, otherwise the
    // window would appear without its contents being drawn.
    QVERIFY(!w->updatesEnabled());
    QVERIFY(f.attendFin());
    QVERIFY(w->updatesEnabled());

    QCOMPARE(w->objectName(), QStringLiteral("MainDialog"));
    // The version is written out here, so changing the program's version number means changing
    // this text as well.
    QCOMPARE(w->windowTitle(), QStringLiteral("Diagnostic Ardenza version 1.32"));
    QVERIFY(w->isModal());
    QVERIFY(w->isSizeGripEnabled());
    QVERIFY(w->isWindow());
    const Qt::WindowFlags attendus = Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                                     Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint |
                                     Qt::WindowCloseButtonHint;
    // Qt ajoute de lui-même le menu système qui porte ces boutons.
    QCOMPARE(w->windowFlags() & ~(Qt::WindowType_Mask | Qt::WindowSystemMenuHint), attendus);
    QCOMPARE(w->size(), QSize(800, 600));
    const QRect ecran = QGuiApplication::primaryScreen()->geometry();
    // The window is centred on the whole primary screen, half its size being 400 by 300. On a 1920
    // x 1080 screen starting at 0, 0 this gives 960 - 400 = 560 and 540 - 300 = 240. Adding x()
    // and y() covers a primary screen that does not start at the origin.
    QCOMPARE(w->pos(), QPoint(ecran.x() + ecran.width() / 2 - 400, ecran.y() + ecran.height() / 2 - 300));
    capture(w, QStringLiteral("MainDialog-formulaire"));
}

// Does not wait for the diagnostic: the layouts are in place as soon as the window is constructed.
void TestMainDialogFormulaire::formulaire()
{
    PosteDeTravail poste;
    Fenetre f;
    QCOMPARE(f.fenetre->styleSheet(), QString::fromUtf8(STYLE_FENETRE));
    auto* grille = f.enfant<QGridLayout>("_3");
    QVERIFY(grille);
    QCOMPARE(grille->spacing(), 6);
    verifieMarges(grille, 0, 0, 0, 0);
    auto* menu = f.enfant<QHBoxLayout>("m_menuBarLayout");
    QVERIFY(menu);
    QCOMPARE(menu->spacing(), 0);
    QCOMPARE(menu->sizeConstraint(), QLayout::SetMaximumSize);
    verifieMarges(menu, 0, 0, 0, 0);
    auto* principal = f.enfant<QVBoxLayout>("horizontalLayout_2");
    QVERIFY(principal);
    QCOMPARE(principal->spacing(), 6);
    verifieMarges(principal, 9, 9, 9, 9);
    // getItemPosition() fills these four values, of which the row alone is checked. For an item
    // absent from the grid they stay as they were, so the first check would see -1 instead of 0
    // and the second 0 instead of 3.
    int ligne = -1, colonne = -1, l = 0, c = 0;
    grille->getItemPosition(grille->indexOf(menu), &ligne, &colonne, &l, &c);
    QCOMPARE(ligne, 0);
    grille->getItemPosition(grille->indexOf(principal), &ligne, &colonne, &l, &c);
    QCOMPARE(ligne, 3);

    // De haut en bas : espace 50 x 10, synthèse, par où commencer, espace, détails, boutons, trait,
    // logos.
    QCOMPARE(principal->count(), 8);
    // The count checked just above guarantees that indexes 0 to 7 exist; beyond the last item
    // itemAt() returns null.
    QVERIFY(principal->itemAt(0)->spacerItem());
    QCOMPARE(principal->itemAt(0)->sizeHint(), QSize(50, 10));
    QCOMPARE(principal->itemAt(1)->widget(), f.enfant<QWidget>("syntheseDiagnostic"));
    QCOMPARE(principal->itemAt(2)->widget(), f.enfant<QWidget>("parOuCommencer"));
    QVERIFY(principal->itemAt(3)->spacerItem());
    QCOMPARE(principal->itemAt(3)->sizeHint(), QSize(40, 20));
    // This spacer stretches sideways only. In a vertical layout it therefore takes its 20 pixels
    // of height and leaves the spare height to its neighbours.
    QCOMPARE(principal->itemAt(3)->expandingDirections(), Qt::Orientations(Qt::Horizontal));
    QCOMPARE(principal->itemAt(4)->widget(), f.enfant<QWidget>("detailsDiagnostic"));
    // The row of buttons is a nested layout, not a widget, so it is reached through layout();
    // widget() would return null for this item.
    QCOMPARE(principal->itemAt(5)->layout(), f.enfant<QLayout>("horizontalLayout"));
    QCOMPARE(principal->itemAt(6)->widget(), f.enfant<QWidget>("line"));
    QCOMPARE(principal->itemAt(7)->widget(), f.enfant<QWidget>("frame"));
    auto* trait = f.enfant<QFrame>("line");
    QCOMPARE(trait->frameShape(), QFrame::HLine);
    QCOMPARE(trait->frameShadow(), QFrame::Sunken);
}

// Checks the two boxes straight after construction, then waits for the end of the diagnostic to
// look at the tree view.
void TestMainDialogFormulaire::syntheseEtDetails()
{
    PosteDeTravail poste;
    Fenetre f;
    auto* synthese = f.enfant<QGroupBox>("syntheseDiagnostic");
    QVERIFY(synthese);
    // Avant la fin du premier diagnostic, le style du formulaire.
    QCOMPARE(synthese->styleSheet(), QString::fromUtf8(STYLE_SYNTHESE));
    QCOMPARE(synthese->title(), QStringLiteral("Synthèse du diagnostic"));
    QCOMPARE(synthese->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(synthese->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(synthese->font().family(), QStringLiteral("MS Shell Dlg 2"));
    QCOMPARE(synthese->font().pointSize(), 12);
    QVERIFY(synthese->font().bold());
    // The colours must hold in the three groups, so that the box looks the same when its window
    // loses the focus or is disabled. Text takes the colour of the window's style sheet,
    // backgrounds that of the box's own.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(synthese->palette().color(g, QPalette::WindowText), QColor(236, 237, 237));
        QCOMPARE(synthese->palette().color(g, QPalette::Text), QColor(236, 237, 237));
        QCOMPARE(synthese->palette().color(g, QPalette::Window), QColor(122, 181, 29));
        QCOMPARE(synthese->palette().color(g, QPalette::Base), QColor(122, 181, 29));
    }
    auto* lignes = f.enfant<QVBoxLayout>("_2");
    QVERIFY(lignes);
    // QCOMPARE requires both sides to have the same type, hence the cast from QGroupBox to
    // QWidget.
    QCOMPARE(lignes->parentWidget(), static_cast<QWidget*>(synthese));
    QCOMPARE(lignes->spacing(), 0);
    verifieMarges(lignes, 0, 10, 6, 6);

    auto* details = f.enfant<QGroupBox>("detailsDiagnostic");
    QVERIFY(details);
    QCOMPARE(details->title(), QStringLiteral("Détails du diagnostic"));
    QCOMPARE(details->styleSheet(), QString::fromUtf8(STYLE_DETAILS));
    auto* grille = f.enfant<QGridLayout>("_4");
    QVERIFY(grille);
    QCOMPARE(grille->parentWidget(), static_cast<QWidget*>(details));
    QCOMPARE(grille->spacing(), 6);
    verifieMarges(grille, 11, 11, 11, 11);

    QVERIFY(f.attendFin());
    // La vue de l'arbre est dans la boîte des détails, avec le modèle de la fenêtre.
    auto* vue = f.fenetre->findChild<QCustomTreeView*>();
    QVERIFY(vue);
    // indexOf() returns -1 for a widget the layout does not hold, so this proves that the view
    // sits in this grid and not merely somewhere in the window.
    QVERIFY(grille->indexOf(vue) >= 0);
    QCOMPARE(vue->model(), static_cast<QAbstractItemModel*>(f.fenetre->modele()));
}

void TestMainDialogFormulaire::boutonsEtLogos()
{
    PosteDeTravail poste;
    Fenetre f;
    auto* boutons = f.enfant<QHBoxLayout>("horizontalLayout");
    QVERIFY(boutons);
    QCOMPARE(boutons->spacing(), 6);
    QCOMPARE(boutons->count(), 8);
    // Expected row from left to right, an empty name standing for a stretching spacer. It has 8
    // entries like the count checked above, which keeps noms.at(i) within range in the loop.
    const QStringList noms{
        "", "", "buttonGenerateDiagnostic", "buttonModeAvance", "buttonAfficheRapport", "", "besoinaide", ""};
    for (int i = 0; i < boutons->count(); ++i) {
        QLayoutItem* e = boutons->itemAt(i);
        if (noms.at(i).isEmpty()) {
            QVERIFY(e->spacerItem());
            QCOMPARE(e->expandingDirections(), Qt::Orientations(Qt::Horizontal));
            QCOMPARE(e->sizeHint(), QSize(40, 20));
        } else {
            QVERIFY(e->widget());
            QCOMPARE(e->widget()->objectName(), noms.at(i));
        }
    }
    // The two spaces at each end of the button texts belong to the expected value.
    QCOMPARE(f.enfant<QPushButton>("buttonGenerateDiagnostic")->text(),
             QStringLiteral("  Relancer le diagnostic  "));
    QCOMPARE(f.enfant<QPushButton>("buttonModeAvance")->text(), QStringLiteral("  Ouvrir le mode avancé  "));
    QCOMPARE(f.enfant<QPushButton>("buttonAfficheRapport")->text(),
             QStringLiteral("  Afficher le rapport technique  "));

    auto* cadre = f.enfant<QFrame>("frame");
    QCOMPARE(cadre->frameShape(), QFrame::StyledPanel);
    QCOMPARE(cadre->frameShadow(), QFrame::Raised);
    auto* grille2 = f.enfant<QGridLayout>("gridLayout_2");
    QCOMPARE(grille2->spacing(), 0);
    verifieMarges(grille2, 0, 0, 0, 0);
    auto* logos = f.enfant<QGridLayout>("gridLayout_4");
    QVERIFY(logos);
    QCOMPARE(logos->horizontalSpacing(), 4);
    QCOMPARE(logos->verticalSpacing(), 0);
    // Gives the column of a named widget in the logo grid, or -1 if the grid does not hold it,
    // since the initial value is then left untouched.
    auto colonne = [&](const char* nom) {
        int l = -1, c = -1, ll = 0, cc = 0;
        logos->getItemPosition(logos->indexOf(f.enfant<QWidget>(nom)), &l, &c, &ll, &cc);
        return c;
    };
    QCOMPARE(colonne("logoDZ"), 0);
    QCOMPARE(colonne("labelvide"), 1);
    QCOMPARE(colonne("label_12"), 3);
    QVERIFY(f.enfant<QLabel>("labelvide")->text().isEmpty());
    QCOMPARE(f.enfant<QLabel>("label_12")->text(),
             QStringLiteral("<img src=\":/ressources/Ardenza.png\" /></a>"));
    QCOMPARE(f.enfant<QLabel>("label_12")->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(f.enfant<QLabel>("logoDZ")->text(),
             QStringLiteral("<img src=\":/ressources/logo HN.bmp\" /></a>"));
}

void TestMainDialogFormulaire::menu()
{
    PosteDeTravail poste;
    Fenetre f;
    auto* barre = enfantDe<QMenuBar>(f.fenetre.get(), QStringLiteral("menuBar"));
    QVERIFY(barre);
    QCOMPARE(barre->styleSheet(), QString::fromLatin1(STYLE_MENU));
    // Finding the bar in this layout shows that it was placed there by hand, above the rest of the
    // form.
    QVERIFY(f.enfant<QHBoxLayout>("m_menuBarLayout")->indexOf(barre) >= 0);
    QCOMPARE(barre->actions().size(), 1);
    QMenu* veskor = barre->actions().first()->menu();
    QVERIFY(veskor);
    QCOMPARE(veskor->title(), QStringLiteral("Veskor"));
    // Separators are written as "---" in the same list as the texts, so one comparison checks the
    // entries, their order and where the separators fall.
    QStringList entrees;
    for (const QAction* a : veskor->actions()) {
        entrees << (a->isSeparator() ? QStringLiteral("---") : a->text());
        QVERIFY(a->shortcut().isEmpty());
    }
    QCOMPARE(entrees, (QStringList{"Mettre à jour", "---", "A propos", "---", "Quitter"}));
    // The capture needs a visible window, and the window stays hidden until the diagnostic ends.
    QVERIFY(f.attendFin());
    capture(f.fenetre.get(), QStringLiteral("MainDialog-menu"));
}

// The first column is the address written to veskor.ini, the second the one the window must use.
// An empty first column means that the section is left out of the file.
void TestMainDialogFormulaire::lienAide_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("adresse");
    QTest::newRow("adresse par défaut")
        << QString() << QString::fromLatin1(Configuration::ADRESSE_AIDE_DEFAUT);
    QTest::newRow("adresse de veskor.ini") << "https://aide.exemple.test/veskor"
                                           << "https://aide.exemple.test/veskor";
    // The ampersand, quotes and angle brackets all have a meaning in HTML. Inserted as they stand,
    // the first quote would end the link's address early and the rest would show up as text in the
    // label.
    QTest::newRow("adresse avec & et guillemets") << "https://aide.exemple.test/?a=1&b=\"2\"><b>x</b>"
                                                  << "https://aide.exemple.test/?a=1&b=\"2\"><b>x</b>";
}

void TestMainDialogFormulaire::lienAide()
{
    QFETCH(QString, ini);
    QFETCH(QString, adresse);
    PosteDeTravail poste;
    // The file is written before the Configuration object is created, so that it is there to be
    // read. The leading line break ends the last line of the default contents, so the section
    // header starts on a line of its own.
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut() +
                         (ini.isEmpty() ? QString() : QStringLiteral("\r\n[LIENS]\r\naide=") + ini + "\r\n"));
    Configuration configuration;
    // Checking the configuration first tells a badly read address from a badly built label.
    QCOMPARE(configuration.adresseAide(), adresse);
    // The window receives a pointer, so the configuration is declared before it and outlives it.
    Fenetre f(&configuration);
    auto* aide = f.enfant<QLabel>("besoinaide");
    QVERIFY(aide);
    QCOMPARE(aide->toolTip(), QStringLiteral("Besoin d'aide : cliquez-moi"));
    QVERIFY(aide->openExternalLinks());
    QCOMPARE(aide->text(), QStringLiteral("<a href=\"") + adresse.toHtmlEscaped() +
                               QStringLiteral("\"><img src=\":/ressources/besoinaide.png\" /></a>"));
    // Le lien mène à l'adresse elle-même, et n'affiche que l'image.
    QCOMPARE(premierLien(aide->text()), adresse);
    // In plain text an image counts as one replacement character. Finding exactly that character
    // proves that no piece of the address spilled out of the link.
    QTextDocument document;
    document.setHtml(aide->text());
    QCOMPARE(document.toPlainText(), QString(QChar::ObjectReplacementCharacter));
}

void TestMainDialogFormulaire::quitter()
{
    PosteDeTravail poste;
    Fenetre f;
    QVERIFY(f.attendFin());
    auto* action = f.fenetre->findChild<QAction*>(QStringLiteral("actionQuitter"));
    QVERIFY(action);
    // trigger() calls the connected slots before it returns, so the result can be checked without
    // waiting.
    action->trigger();
    QVERIFY(!f.fenetre->isVisible());
}

// Échap ne ferme pas la fenêtre principale (et avec elle le programme) sans un mot ; la croix et
// "Quitter" le font.
void TestMainDialogFormulaire::echapNeFermePas()
{
    PosteDeTravail poste;
    Fenetre f;
    QVERIFY(f.attendFin());
    f.fenetre->activateWindow();
    // A key press goes to the target widget and climbs to its parents if nobody accepts it; a
    // QDialog then closes on Escape by default. The test therefore starts from the window itself,
    // from a button and from the tree view, which handle keys differently.
    for (QWidget* cible : {static_cast<QWidget*>(f.fenetre.get()),
                           static_cast<QWidget*>(f.enfant<QPushButton>("buttonModeAvance")),
                           static_cast<QWidget*>(f.fenetre->findChild<QCustomTreeView*>())}) {
        QVERIFY(cible);
        cible->setFocus();
        QTest::keyClick(cible, Qt::Key_Escape);
        QVERIFY(f.fenetre->isVisible());
    }
    // Escape is ignored, but an ordinary close request must still be accepted: close() returns
    // true only in that case.
    QVERIFY(f.fenetre->close());
    QVERIFY(!f.fenetre->isVisible());
}

void TestMainDialogFormulaire::modeAvance()
{
    PosteDeTravail poste;
    // The engine calls this function at each launch, after emptying its lists, so a relaunch
    // creates six new products. The last argument is the state: the three products with state 2
    // get no tab, the three with 0 or 1 get one.
    Fenetre f(nullptr, [](ConstructeurFactice& m) {
        m.produits() << new ProduitFactice(QStringLiteral("Zerna"),
                                           QStringLiteral("Gestionnaire d'accès aux lecteurs (Zerna)"), 0)
                     << new ProduitFactice(QStringLiteral("Korvel"),
                                           QStringLiteral("Serveur d'accès à Orbis (Korvel)"), 1)
                     << new ProduitFactice(QStringLiteral("Tessaro KPC"), QStringLiteral("Tessaro KPC"), 2);
        m.produitsMRQ() << new ProduitFactice(QStringLiteral("MRQ"),
                                              QStringLiteral("Fournitures Halvorn (MRQ)"), 2)
                        << new ProduitFactice(QStringLiteral("MRQ 1.40.9"),
                                              QStringLiteral("Fournitures Halvorn (MRQ)"), 0)
                        << new ProduitFactice(QStringLiteral("MRQ 1.40.10"),
                                              QStringLiteral("Fournitures Halvorn (MRQ)"), 2);
    });
    QVERIFY(f.attendFin());
    // The dialog already exists, hidden, once the diagnostic is over, and its tabs are filled
    // before the user opens it.
    auto* avance = f.fenetre->findChild<DialogDiagAvance*>();
    QVERIFY(avance);
    QVERIFY(!avance->isVisible());
    // Un onglet par produit présent : Zerna, Korvel et MRQ 1.40.9.
    QCOMPARE(avance->onglets()->count(), 3);
    QTest::mouseClick(f.enfant<QPushButton>("buttonModeAvance"), Qt::LeftButton);
    QVERIFY(avance->isVisible());
    QVERIFY(!avance->isModal());

    // Relancer refait les onglets, sans en garder.
    QTest::mouseClick(f.enfant<QPushButton>("buttonGenerateDiagnostic"), Qt::LeftButton);
    QVERIFY(f.attendFin());
    // Had the relaunch added its tabs to the old ones, there would be 6 here.
    QCOMPARE(avance->onglets()->count(), 3);
}

void TestMainDialogFormulaire::rapportTechniqueEnErreur()
{
    // Sans la feuille de style du rapport : un message, pas de fenêtre du rapport.
    PosteDeTravail poste;
    // Creates the directories without the style sheet, so that the missing sheet is what makes the
    // report fail.
    poste.creeRepertoiresVeskor();
    Fenetre f;
    QVERIFY(f.attendFin());
    QList<boites::Boite> vues;
    // The hook must be in place before the click. It answers Ok in place of the user and keeps a
    // copy of the box for the checks below.
    boites::repondAvec([&](const boites::Boite& b, QFileDialog*) {
        vues << b;
        return QMessageBox::Ok;
    });
    QTest::mouseClick(f.enfant<QPushButton>("buttonAfficheRapport"), Qt::LeftButton);
    QCOMPARE(vues.size(), 1);
    QCOMPARE(vues.first().genre, QStringLiteral("information"));
    QVERIFY(!vues.first().texte.isEmpty());
    // The user must see the engine's own error message, not another text written by the window.
    QCOMPARE(vues.first().texte, f.moteur.rapport()->messageErreur());
    // The report dialog exists even when the report fails, so its visibility is what has to be
    // checked, not its presence.
    auto* rapport = f.fenetre->findChild<DialogDiagTechnique*>();
    QVERIFY(rapport);
    QVERIFY(!rapport->isVisible());
}

void TestMainDialogFormulaire::rapportTechnique()
{
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    Fenetre f;
    QVERIFY(f.attendFin());
    QList<boites::Boite> vues;
    boites::repondAvec([&](const boites::Boite& b, QFileDialog*) {
        vues << b;
        return QMessageBox::Ok;
    });
    QTest::mouseClick(f.enfant<QPushButton>("buttonAfficheRapport"), Qt::LeftButton);
    // The message may be evaluated even when the check passes, so first() must not be called on an
    // empty list.
    QVERIFY2(vues.isEmpty(), qPrintable(vues.isEmpty() ? QString() : vues.first().texte));
    auto* rapport = f.fenetre->findChild<DialogDiagTechnique*>();
    QVERIFY(rapport);
    QVERIFY(rapport->isVisible());
    QVERIFY(!rapport->isModal());
    QCOMPARE(rapport->parentWidget(), static_cast<QWidget*>(f.fenetre.get()));
    // La fenêtre principale reste utilisable.
    QVERIFY(f.fenetre->isVisible());
}

// La trace telle que l'écrit le programme, lue dans son fichier : les textes fixes tels quels, de
// vraies tabulations, un blanc entre deux éléments, pas de guillemets autour d'un message.
void TestMainDialogFormulaire::lignesDeLaTrace()
{
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QString fichier = poste.journauxVeskor().filePath(QStringLiteral("traceVeskor.txt"));
    // The trace is emptied before the handler is installed, so the file holds the lines of this
    // test alone.
    trace::vide(false);
    // The previous handler is kept so that it can be put back once the lines have been produced.
    const QtMessageHandler precedent = trace::installe(false);
    {
        // This block ends before the handler is put back, so messages written while the window and
        // the reader are destroyed still reach the trace.
        Fenetre f;
        QVERIFY(f.attendFin());
        // The report fails here, as its style sheet was not installed, and this answers the
        // resulting box. The failure gives one of the lines expected below.
        boites::repondAvec([](const boites::Boite&, QFileDialog*) { return QMessageBox::Ok; });
        QTest::mouseClick(f.enfant<QPushButton>("buttonAfficheRapport"), Qt::LeftButton);
        // Called directly, like the reader's constructor on the next line, for the line it writes
        // to the trace.
        fichierExiste(QStringLiteral("zerna.ini"), poste.windowsDir());
        Lecteur lecteur(QStringLiteral("Lecteur PC/SC"), QStringLiteral("Virtual PCD 00 00"), 0, 1);
    }
    qInstallMessageHandler(precedent);

    QFile f(fichier);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray octets = f.readAll();
    // Searches for a backslash followed by the letter t, the sign of a tabulation written out as
    // text instead of a real one.
    QVERIFY(!octets.contains("\\t"));
    QStringList messages;
    // The first 17 bytes of a line come before the message and are dropped; this number has to
    // follow any change to the length of that prefix. Empty lines, such as the one after the last
    // line break, are skipped.
    for (const QByteArray& ligne : octets.split('\n')) {
        if (!ligne.isEmpty())
            messages << QString::fromLatin1(ligne.mid(17));
    }
    const QString xsl = poste.veskorCommun().filePath(QStringLiteral("rapportTechnique.xsl"));
    // contains() compares whole lines, so a missing space or an extra quote is enough to fail, but
    // the order of the lines is not checked.
    for (const QString& attendue :
         {QStringLiteral("message diagnostic : veskor n'a détecté aucune anomalie."),
          QStringLiteral("\t Repertoire= ") + poste.veskorCommun().absolutePath(),
          QStringLiteral("\tProblème d'accès au fichier ") + xsl + QLatin1Char('.'),
          QStringLiteral(">>fichierExiste<< zerna.ini dans ") + poste.windowsDir().path(),
          QStringLiteral("Lecteur : \"Virtual PCD 00 00\"")})
        QVERIFY2(messages.contains(attendue), qPrintable(attendue));
    // A leading quote alone is refused: quotes inside a message are allowed, as in the reader's
    // line above.
    for (const QString& m : qAsConst(messages))
        QVERIFY2(!m.startsWith(QLatin1Char('"')), qPrintable(m));
}

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
VESKOR_TEST_IHM_MAIN(TestMainDialogFormulaire)
#include "TestMainDialogFormulaire.moc"
