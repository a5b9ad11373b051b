// Le mode avancé : un onglet par logiciel présent, son en-tête, ses tables, et les trois clics
// (réparation par l'installeur, ouverture d'un journal ou d'un fichier ini dans l'éditeur).
#include "captures.h"
#include "composant.h"
#include "constantes.h"
#include "dialogdiagavance.h"
#include "dialogtexteditor.h"
#include "fichier.h"
#include "generaltab.h"
#include "installation.h"
#include "postedetravail.h"
#include "processus.h"
#include "produit.h"
#include "textescoupes.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Exercises the advanced-mode dialog from outside: tests build products on a simulated
// workstation, hand them to the dialog with ajouteProduit, then look up widgets by object name and
// compare their text, icons, grid positions and flags. PosteDemo writes the files first and then
// builds products whose components point at them, so a product's state follows from what was
// written. The products stay owned by the test through unique_ptr, and the dialog receives raw
// pointers. Click tests show the window before sending mouse or key events, record Qt messages
// with Trace, and check the order of the recorded lines. Repair tests also replace PATH, so that
// the msiexec found there is under their control.
const QString CODE_ZERNA = QStringLiteral("{3F2A9C41-7B1D-4E8A-9C52-1D0E6B7A8F93}");
// Must differ from CODE_ZERNA: reparation tells from the code written in the journal which tab's
// repair was launched.
const QString CODE_TESSARO = QStringLiteral("{A0B1C2D3-E4F5-4A6B-8C7D-9E0F1A2B3C4D}");

// Enregistre l'image de `fenetre` sous <construction>/captures/<nom>.png.
void capture(QWidget* fenetre, const QString& nom)
{
    // A failed QVERIFY marks the running test as failed but returns from this helper alone, so the
    // calling test carries on with its next line.
    QVERIFY(!enregistreCapture(fenetre, nom).isEmpty());
}

// Les lignes de trace écrites pendant la vie de l'objet.
class Trace {
public:
    // Starts from an empty list, so a test reads the messages emitted after this point. The list
    // is shared by all instances: creating a second Trace while one is alive would wipe the lines
    // of the first.
    Trace()
    {
        lignes().clear();
        // qInstallMessageHandler returns the handler it replaces. It is kept so that the
        // destructor can put it back, otherwise messages of later tests would still end up in this
        // list.
        m_precedent = qInstallMessageHandler(&Trace::recoit);
    }
    ~Trace() { qInstallMessageHandler(m_precedent); }
    // Static because the message handler is a plain function with no object to write to. The list
    // is created on first use and outlives each Trace, which is why the constructor has to clear
    // it.
    static QStringList& lignes()
    {
        static QStringList l;
        return l;
    }
    // Looks for the text anywhere in a line, whereas indice wants it at the start. Use this one
    // when the position of the line does not matter.
    bool contient(const QString& texte) const
    {
        for (const QString& l : lignes()) {
            if (l.contains(texte))
                return true;
        }
        return false;
    }
    // Gives the index of the first line that starts with the text, or -1 when there is none. Tests
    // compare these indexes to prove that one trace was written before another, so they also have
    // to rule out -1.
    int indice(const QString& debut) const
    {
        for (int i = 0; i < lignes().size(); ++i) {
            if (lignes().at(i).startsWith(debut))
                return i;
        }
        return -1;
    }

private:
    // Keeps the text and drops the type and the context, so a warning and a debug message look the
    // same in the list. Nothing is passed on to the previous handler while a Trace is alive.
    static void recoit(QtMsgType, const QMessageLogContext&, const QString& message) { lignes() << message; }
    QtMessageHandler m_precedent = nullptr;
};

// Un PATH remplacé le temps d'un test.
class Path {
public:
    // The old value is read in the initializer list, before the body overwrites the variable. The
    // object needs a name in the test: an unnamed temporary would restore PATH at the end of its
    // own statement.
    explicit Path(const QString& valeur) : m_ancien(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(valeur));
    }
    ~Path() { qputenv("PATH", m_ancien); }

private:
    QByteArray m_ancien;
};

// Un produit rempli par le test : les liens n'ont pas d'accesseur d'écriture dans le modèle.
class ProduitEssai : public Produit {
public:
    using Produit::Produit;
    // An empty link is accepted with a non-empty label, and lignesDeLiens relies on that to check
    // that the label stays hidden as well. The tests call it before ajouteProduit, so the tab is
    // built with the links in place.
    void fixeLiens(const QString& libelle1, const QString& lien1, const QString& libelle2,
                   const QString& lien2)
    {
        m_libelleLien1 = libelle1;
        m_lien1 = lien1;
        m_libelleLien2 = libelle2;
        m_lien2 = lien2;
    }
};

// Un poste de démonstration : le gestionnaire d'accès aux lecteurs installé et correct, la suite
// de services carte à moitié installée, le serveur d'accès local absent, la bibliothèque
// cryptographique présente.
class PosteDemo {
public:
    // What is not written matters as much as what is: nkbw32.dll is left out, which puts MRQ in
    // state 1, the Korvel directory is never made, which puts Korvel in state 2, and
    // zerna_trace.log is missing, which gives the absent row of the log table.
    PosteDemo()
    {
        const QDir sys = poste.systeme();
        const QDir win = poste.windowsDir();
        PosteDeTravail::fabriquePE(sys.filePath(QStringLiteral("zernaw32.dll")), QStringLiteral("5.20.1.3"));
        PosteDeTravail::fabriquePE(sys.filePath(QStringLiteral("zerclw32.dll")), QStringLiteral("5.20.1.3"));
        PosteDeTravail::fabriquePE(sys.filePath(QStringLiteral("zersvw32.exe")), QStringLiteral("5.20.0.7"));
        // Written with CRLF line ends, which is why clicsSurLesFichiers turns them into LF before
        // comparing the file with the text shown by the editor.
        poste.ecrit(win.filePath(QStringLiteral("zerna.ini")),
                    "[Zerna]\r\nPort=COM1\r\n; lecteur du cabinet\r\nNom=Lecteur de l'accueil\r\n");
        poste.ecrit(win.filePath(QStringLiteral("zerna.log")),
                    "12/03 09:14:02 Démarrage du serveur\n12/03 09:14:03 Lecteur prêt sur COM1\n");
        const QDir mrq(poste.creeRepertoire(QStringLiteral("Program Files/ombrelis/MRQ")));
        PosteDeTravail::fabriquePE(mrq.filePath(QStringLiteral("nkaw32.dll")), QStringLiteral("1.40.9.2"));
        poste.ecrit(mrq.filePath(QStringLiteral("halvorn.ini")), "[MRQ]\nVersion=1.40.9\n");
    }

    // Components are checked and added before evalueEtat, so the state is worked out from the full
    // set. Objects made with new are handed to the product and not deleted here. Pass another code
    // to change what the repair cell of the first installation row works with.
    std::unique_ptr<ProduitEssai> zerna(const QStringList& processus = {},
                                        const QString& code = CODE_ZERNA) const
    {
        auto p = std::make_unique<ProduitEssai>(QStringLiteral("Zerna"),
                                                QStringLiteral("Gestionnaire d'accès aux lecteurs (Zerna)"));
        const QDir sys = poste.systeme();
        auto* client =
            new Composant(QStringLiteral("Bibliothèque cliente"), QStringLiteral("zerclw32.dll"), sys);
        client->verifieFichier(false);
        client->setVersion(QStringLiteral("5.20.1.3"));
        p->ajouteComposant(client);
        auto* info =
            new Composant(QStringLiteral("Bibliothèque d'information"), QStringLiteral("zernaw32.dll"), sys);
        info->verifieFichier(false);
        p->ajouteComposant(info);
        auto* serveur = new Composant(QStringLiteral("Serveur"), QStringLiteral("zersvw32.exe"), sys);
        serveur->verifieFichier(false);
        p->ajouteComposant(serveur);
        p->evalueEtat();
        p->setVersion(QStringLiteral("5.20.1.3"));
        p->ajouteFichierIni(new Fichier(QStringLiteral("zerna.ini"), poste.windowsDir()));
        p->ajouteFichierLog(new Fichier(QStringLiteral("zerna.log"), poste.windowsDir()));
        // This file is not written by the constructor, so row 1 of the log table is the absent
        // case, next to the existing zerna.log in row 0.
        p->ajouteFichierLog(new Fichier(QStringLiteral("zerna_trace.log"), poste.windowsDir()));
        for (const QString& nom : processus) {
            auto* pr = new Processus(nom);
            // Counted while the product is being built, so a test has to start its processes
            // before it calls zerna().
            pr->compte();
            p->ajouteProcessus(pr);
        }
        p->ajouteInstallation(new Installation(QStringLiteral("Zerna"), QStringLiteral("5.20.1"), code,
                                               QStringLiteral("{0C8E2B7A-1F3D-4C5E-8A9B-7D6E5F4A3B2C}"),
                                               QStringLiteral("C:\\Program Files\\ombrelis\\Zerna")));
        // No product code here: the second row of the installers table shows a dash instead of the
        // repair icon, and its entry in productCodes is an empty string.
        p->ajouteInstallation(new Installation(QStringLiteral("Zerna Outils"), QStringLiteral("5.20.1"),
                                               QString(), QString(),
                                               QStringLiteral("C:\\Program Files\\ombrelis\\Outils")));
        return p;
    }

    // One component has its file and the other does not, which is what makes the state 1, between
    // the complete product (0) and the absent one (2).
    std::unique_ptr<ProduitEssai> mrq() const
    {
        auto p = std::make_unique<ProduitEssai>(QStringLiteral("MRQ 1.40.9"),
                                                QStringLiteral("Suite de services carte (MRQ 1.40.9)"));
        const QDir rep(poste.racine() + QStringLiteral("/Program Files/ombrelis/MRQ"));
        auto* nka = new Composant(QStringLiteral("Noyau"), QStringLiteral("nkaw32.dll"), rep);
        nka->verifieFichier(false);
        // The first component has a table and no comment, so its description cell reads "Table =
        // TAB_NKA 14". The second has no file, and the comment about that fills its cell instead.
        nka->setTable(QStringLiteral("TAB_NKA 14"));
        p->ajouteComposant(nka);
        auto* nkb = new Composant(QStringLiteral("Tarification"), QStringLiteral("nkbw32.dll"), rep);
        nkb->verifieFichier(false);
        p->ajouteComposant(nkb);
        p->evalueEtat();
        p->ajouteFichierIni(new Fichier(QStringLiteral("halvorn.ini"), rep));
        return p;
    }

    // The single component points into a directory that is never created, so nothing of the
    // product is found and its state is 2, the value the main window skips.
    std::unique_ptr<ProduitEssai> korvel() const
    {
        auto p =
            std::make_unique<ProduitEssai>(QStringLiteral("Korvel"), QStringLiteral("Serveur d'accès local"));
        auto* c = new Composant(QStringLiteral("Serveur"), QStringLiteral("korvel.exe"),
                                QDir(poste.racine() + QStringLiteral("/Program Files/ombrelis/Korvel")));
        c->verifieFichier(false);
        p->ajouteComposant(c);
        p->evalueEtat();
        return p;
    }

    // Its component borrows zernaw32.dll, already written for Zerna, so the file exists and the
    // state is 0 without one more file on the workstation.
    std::unique_ptr<ProduitEssai> tessaro() const
    {
        auto p = std::make_unique<ProduitEssai>(QStringLiteral("Tessaro KPC"),
                                                QStringLiteral("Bibliothèque cryptographique (Tessaro KPC)"));
        auto* c = new Composant(QStringLiteral("Bibliothèque PKCS#11"), QStringLiteral("zernaw32.dll"),
                                poste.systeme());
        c->verifieFichier(false);
        p->ajouteComposant(c);
        p->evalueEtat();
        p->setVersion(QStringLiteral("2.6"));
        p->ajouteInstallation(new Installation(QStringLiteral("MEROVA"), QStringLiteral("2.6"), CODE_TESSARO,
                                               QString(), QStringLiteral("C:\\Program Files\\MEROVA")));
        return p;
    }

    // Public, since tests use it directly to ask for paths, create directories, write files and
    // start processes.
    PosteDeTravail poste;
};

// Null when the index has no page or the page is not a GeneralTab, since QTabWidget::widget
// returns null out of range and qobject_cast accepts null.
GeneralTab* onglet(DialogDiagAvance& d, int i)
{
    return qobject_cast<GeneralTab*>(d.onglets()->widget(i));
}

// The marker text makes a missing label fail the comparison with a readable message instead of a
// null dereference, and keeps it distinct from a label that exists but is empty.
QString texteLabel(QWidget* onglet, const char* nom)
{
    auto* l = onglet->findChild<QLabel*>(QString::fromLatin1(nom));
    return l ? l->text() : QStringLiteral("<absent>");
}

// Clic de souris au centre d'une cellule, l'onglet étant montré.
void clique(DialogDiagAvance& d, QTableWidget* table, int ligne, int colonne)
{
    // Climbs from the table to the tab that holds it and makes that tab current, because the cells
    // of a hidden page cannot be clicked as a user would. The change of tab stays in place
    // afterwards, and reparation checks it through currentIndex.
    for (QWidget* w = table; w; w = w->parentWidget()) {
        if (auto* o = qobject_cast<GeneralTab*>(w))
            d.onglets()->setCurrentWidget(o);
    }
    const QModelIndex index = table->model()->index(ligne, colonne);
    // Has to come before visualRect, which gives the rectangle for the present scroll position:
    // the centre of a cell scrolled out of view would lie outside the viewport.
    table->scrollTo(index);
    // Sent to the viewport and not to the table, because item views receive their mouse events
    // there and visualRect is expressed in its coordinates.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(index).center());
}

// Au clavier : la cellule devient la cellule courante, puis Entrée.
void entree(DialogDiagAvance& d, QTableWidget* table, int ligne, int colonne)
{
    // Same climb as in clique: the page must be the current one for its table to take the focus.
    for (QWidget* w = table; w; w = w->parentWidget()) {
        if (auto* o = qobject_cast<GeneralTab*>(w))
            d.onglets()->setCurrentWidget(o);
    }
    table->setFocus();
    // Enter carries no position, so the key acts on the current cell. It has to be set before the
    // key is sent.
    table->setCurrentCell(ligne, colonne);
    QTest::keyClick(table, Qt::Key_Return);
}

// Lets one data table run the same expectations by mouse and by keyboard, through its "clavier"
// column.
void active(DialogDiagAvance& d, QTableWidget* table, int ligne, int colonne, bool clavier)
{
    if (clavier)
        entree(d, table, ligne, colonne);
    else
        clique(d, table, ligne, colonne);
}

// Lignes et colonnes à la taille de leur contenu, quelles que soient la police et la résolution.
void verifieAjusteeAuContenu(QTableView* table)
{
    // The resize mode is compared rather than widths in pixels, which would change with the font.
    for (int c = 0; c < table->model()->columnCount(); ++c)
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(c), QHeaderView::ResizeToContents);
    // Section 0 has to exist, so the table needs at least one row. The tables checked in these
    // tests have two or three.
    QCOMPARE(table->verticalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
}

// A file that cannot be opened reads as empty. reparation relies on this: while it waits for the
// journal, a file not yet created counts as "nothing written so far" and the polling goes on.
QByteArray lit(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot named after a test with the
// suffix _data is not a test: it fills the table of rows for which that test is repeated, each
// time with a new fixture built in its body.
class TestDialogDiagAvance : public QObject {
    Q_OBJECT
private slots:
    void formulaire();
    void seulsLesProduitsPresentsOntUnOnglet();
    void iconeDuVerdict_data();
    void iconeDuVerdict();
    void resumeDesProcessus_data();
    void resumeDesProcessus();
    void lignesDeLiens();
    void tableDesComposants();
    void tablesDesFichiers();
    void tableDesInstalleurs();
    void codeProduit_data();
    void codeProduit();
    void reparation_data();
    void reparation();
    void reparationSansInstalleur();
    void clicsSurLesFichiers_data();
    void clicsSurLesFichiers();
    void nouveauDiagnosticGardeLesEditeurs();
};

// Checks the dialog before it receives a product: names, size, style and an empty tab widget. The
// style sheet is compared character by character, blank lines included, so reformatting it in the
// dialog breaks this test.
void TestDialogDiagAvance::formulaire()
{
    DialogDiagAvance d;
    QCOMPARE(d.objectName(), QStringLiteral("DialogDiagAvance"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Mode avancé"));
    QCOMPARE(d.size(), QSize(657, 568));
    QVERIFY(d.windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(d.styleSheet(),
             QStringLiteral(
                 "QGroupBox {\n\nborder: none;\n\npadding-top:10px;\n\n\n\n\n\ncolor:rgb(11,114,181);\n\n"
                 "font: bold 10pt \"MS Shell Dlg 2\"; }\n\n\n\nQTabWidget{\n\n\tborder: 1px solid black;"
                 "\n\n\tborder-radius: 20px;\n\n}\n\n\n\n"));
    QVERIFY(d.findChild<QGridLayout*>(QStringLiteral("gridLayout")));
    auto* vertical = d.findChild<QVBoxLayout*>(QStringLiteral("verticalLayout"));
    QVERIFY(vertical);
    auto* onglets = d.findChild<QTabWidget*>(QStringLiteral("tabInfoTech"));
    QVERIFY(onglets);
    QCOMPARE(onglets, d.onglets());
    QCOMPARE(vertical->indexOf(onglets), 0);
    QCOMPARE(onglets->count(), 0);
    // -1 is the index QTabWidget reports when it has no page.
    QCOMPARE(onglets->currentIndex(), -1);
    d.show();
    // The picture is taken once the window system has really shown the window, so that layout and
    // painting are done.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    capture(&d, QStringLiteral("DialogDiagAvance_vide"));
}

void TestDialogDiagAvance::seulsLesProduitsPresentsOntUnOnglet()
{
    PosteDemo demo;
    auto zerna = demo.zerna();
    auto korvel = demo.korvel();
    auto tessaro = demo.tessaro();
    auto mrq = demo.mrq();
    // The three states in use: 0 when each component is found, 2 when none is, 1 in between. The
    // tab filter below rests on the value 2.
    QCOMPARE(zerna->etat(), 0);
    QCOMPARE(korvel->etat(), 2);
    QCOMPARE(mrq->etat(), 1);

    DialogDiagAvance d;
    // Ce que fait la fenêtre principale après chaque diagnostic : les produits absents sont passés.
    auto remplit = [&] {
        // Without this first step a second call would add three tabs to the three already there.
        d.videOnglets();
        for (Produit* p : {static_cast<Produit*>(zerna.get()), static_cast<Produit*>(korvel.get()),
                           static_cast<Produit*>(tessaro.get()), static_cast<Produit*>(mrq.get())}) {
            // The filter belongs to the caller. ajouteProduit itself does not skip an absent
            // product: iconeDuVerdict gives it Korvel in state 2 and gets a tab.
            if (p->etat() != 2)
                d.ajouteProduit(p);
        }
    };
    remplit();
    QTabWidget* onglets = d.onglets();
    // Four products go in and Korvel is skipped, which leaves three tabs in the order of the list:
    // Zerna, Tessaro KPC, MRQ 1.40.9.
    QCOMPARE(onglets->count(), 3);
    QCOMPARE(onglets->tabText(0), QStringLiteral("Zerna"));
    QCOMPARE(onglets->tabText(1), QStringLiteral("Tessaro KPC"));
    QCOMPARE(onglets->tabText(2), QStringLiteral("MRQ 1.40.9"));
    QCOMPARE(onglets->tabShape(), QTabWidget::Triangular);
    for (int i = 0; i < onglets->count(); ++i) {
        QVERIFY(onglet(d, i));
        // Two steps up, because QTabWidget keeps its pages in an internal stacked widget, which is
        // itself the child of the tab widget.
        QCOMPARE(onglet(d, i)->parentWidget()->parentWidget(), onglets);
    }

    // Un nouveau diagnostic remplace tous les onglets ; les anciens sont détruits.
    QPointer<QWidget> ancien = onglets->widget(0);
    remplit();
    QCOMPARE(onglets->count(), 3);
    // No event loop runs between remplit and this check, so the old tabs have to be deleted at
    // once: with deleteLater the pointer would still be set here.
    QVERIFY(ancien.isNull());
    d.videOnglets();
    QCOMPARE(onglets->count(), 0);

    remplit();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    onglets->setCurrentIndex(0);
    capture(&d, QStringLiteral("DialogDiagAvance_Zerna"));
    onglets->setCurrentIndex(2);
    capture(&d, QStringLiteral("DialogDiagAvance_MRQ"));
}

// An empty image name means that no icon label may exist. The expected state is in the table too,
// so a fixture that drifts is reported before the icon is looked at.
void TestDialogDiagAvance::iconeDuVerdict_data()
{
    QTest::addColumn<QString>("produit");
    QTest::addColumn<int>("etat");
    QTest::addColumn<QString>("image");
    QTest::newRow("correct : ok.png") << "zerna" << 0 << QString::fromLatin1(veskor::IMAGE_CORRECT);
    QTest::newRow("anomalie : no.png") << "mrq" << 1 << QString::fromLatin1(veskor::IMAGE_DEFAUT);
    QTest::newRow("absent : aucune icône") << "korvel" << 2 << QString();
    // Same state as Zerna, yet no icon is expected: the state alone does not decide, the product
    // counts as well.
    QTest::newRow("Tessaro KPC : jamais d'icône") << "tessaro" << 0 << QString();
}

void TestDialogDiagAvance::iconeDuVerdict()
{
    QFETCH(QString, produit);
    QFETCH(int, etat);
    QFETCH(QString, image);
    PosteDemo demo;
    // A name that matches none of the three comparisons falls through to Tessaro, so a new data
    // row needs its own branch here.
    std::unique_ptr<ProduitEssai> p = produit == QLatin1String("zerna")    ? demo.zerna()
                                      : produit == QLatin1String("mrq")    ? demo.mrq()
                                      : produit == QLatin1String("korvel") ? demo.korvel()
                                                                           : demo.tessaro();
    QCOMPARE(p->etat(), etat);
    DialogDiagAvance d;
    d.ajouteProduit(p.get());
    GeneralTab* o = onglet(d, 0);
    auto* icone = o->findChild<QLabel*>(QStringLiteral("labelIcone"));
    if (image.isEmpty()) {
        // The label must not have been created at all. One that exists without a picture would
        // fail.
        QVERIFY(!icone);
    } else {
        QVERIFY(icone);
        // Pixmaps have no comparison by content, so both sides are converted to QImage, which
        // compares pixels.
        QCOMPARE(icone->pixmap(Qt::ReturnByValue).toImage(), QPixmap(image).toImage());
        auto* grille = o->findChild<QGridLayout*>(QStringLiteral("gridLayoutEntete"));
        int ligne = -1, colonne = -1, hauteur = 0, largeur = 0;
        // Fills row, column, row span and column span in that order. The expected 1, 1, 2, 1 means
        // row 1, column 1, two rows high and one wide, so the icon stands beside both the version
        // line and the process line.
        grille->getItemPosition(grille->indexOf(icone), &ligne, &colonne, &hauteur, &largeur);
        QCOMPARE(QList<int>({ligne, colonne, hauteur, largeur}), QList<int>({1, 1, 2, 1}));
    }
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    capture(&d, QStringLiteral("DialogDiagAvance_icone_") + produit);
}

void TestDialogDiagAvance::resumeDesProcessus_data()
{
    // {A} et {B} : deux noms d'exécutables propres à ce test, que nul autre processus de la machine
    // ne porte (le compte se fait sur toute la machine).
    QTest::addColumn<QStringList>("lances");
    QTest::addColumn<QStringList>("processus");
    QTest::addColumn<QString>("resume");
    // With no process to watch, the label shows a dash rather than staying empty.
    QTest::newRow("aucun processus") << QStringList() << QStringList() << "-";
    // Two copies are started but the product watches the name once, so the summary has one entry
    // with the count 2.
    QTest::newRow("un processus deux fois")
        << QStringList{"{A}", "{A}"} << QStringList{"{A}"} << "{A} (actif 2 fois)";
    QTest::newRow("actif et inactif")
        << QStringList{"{A}"} << QStringList{"{A}", "{B}"} << "{A} (actif 1 fois), {B} (inactif)";
    QTest::newRow("inactif seul") << QStringList() << QStringList{"{B}"} << "{B} (inactif)";
}

// The processes are started first, then the product is built and counts them, then the tab shows
// the result. Swapping the first two steps would make running programs appear as inactive.
void TestDialogDiagAvance::resumeDesProcessus()
{
    QFETCH(QStringList, lances);
    QFETCH(QStringList, processus);
    QFETCH(QString, resume);
    // The process number makes the names unique to this run. With 4321, {A} becomes zsv4321a.exe
    // and {B} becomes ztk4321b.exe.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    auto nomme = [&](QString texte) {
        return texte.replace(QLatin1String("{A}"), QStringLiteral("zsv%1a.exe").arg(pid))
            .replace(QLatin1String("{B}"), QStringLiteral("ztk%1b.exe").arg(pid));
    };
    for (QString& nom : lances)
        nom = nomme(nom);
    for (QString& nom : processus)
        nom = nomme(nom);
    // The expected text goes through the same replacement as the two lists, so the three stay in
    // step whatever the process number is.
    resume = nomme(resume);
    PosteDemo demo;
    // The running state is checked before the product is built, so a program that failed to start
    // is reported here and not as a wrong count later.
    for (const QString& nom : lances)
        QCOMPARE(demo.poste.lanceProcessus(nom)->state(), QProcess::Running);
    auto zerna = demo.zerna(processus);
    DialogDiagAvance d;
    d.ajouteProduit(zerna.get());
    GeneralTab* o = onglet(d, 0);
    QCOMPARE(texteLabel(o, "labelTitreProcessus"), QStringLiteral("Processus : "));
    QCOMPARE(texteLabel(o, "labelProcessus"), resume);
    QCOMPARE(texteLabel(o, "labelTitreVersion"), QStringLiteral("Version Installée : "));
    QCOMPARE(texteLabel(o, "labelVersion"), QStringLiteral("5.20.1.3"));
    auto* grille = o->findChild<QGridLayout*>(QStringLiteral("gridLayoutEntete"));
    QVERIFY(grille);
    // Returns x = column and y = row, the reverse of the grid's own order. QPoint(3, 2) therefore
    // means row 2, column 3.
    auto position = [&](const char* nom) {
        int ligne = -1, colonne = -1, h = 0, l = 0;
        grille->getItemPosition(grille->indexOf(o->findChild<QLabel*>(QString::fromLatin1(nom))), &ligne,
                                &colonne, &h, &l);
        return QPoint(colonne, ligne);
    };
    QCOMPARE(position("labelTitreVersion"), QPoint(2, 1));
    QCOMPARE(position("labelVersion"), QPoint(3, 1));
    QCOMPARE(position("labelTitreProcessus"), QPoint(2, 2));
    QCOMPARE(position("labelProcessus"), QPoint(3, 2));
    QCOMPARE(grille->rowMinimumHeight(0), 10);
    QCOMPARE(grille->columnStretch(0), 5);
    // Column 5 takes most of the spare width, 100 parts against 5 for column 0, which keeps titles
    // and values close together on the left.
    QCOMPARE(grille->columnStretch(5), 100);
    for (const char* titre : {"labelTitreVersion", "labelTitreProcessus"})
        QCOMPARE(o->findChild<QLabel*>(QString::fromLatin1(titre))->styleSheet(),
                 QStringLiteral("QLabel {font: bold 10pt MS Shell Dlg 2;color:rgb(11,114,181); }"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    capture(&d, QStringLiteral("DialogDiagAvance_processus_%1").arg(QTest::currentDataTag()));
}

// Three tabs for three cases: no link at all, the second link alone, and both links.
void TestDialogDiagAvance::lignesDeLiens()
{
    PosteDemo demo;
    auto sans = demo.zerna();
    auto un = demo.zerna();
    // The first label is filled but its link is empty, the case where showing the label alone
    // would leave a title with nothing after it.
    un->fixeLiens(QStringLiteral("Orbis : "), QString(), QStringLiteral("Aide en ligne : "),
                  fragmentLien(QStringLiteral("https://aide.exemple.test/zerna")));
    auto deux = demo.zerna();
    deux->fixeLiens(QStringLiteral("Portail : "), fragmentLien(QStringLiteral("https://orbis.exemple.test")),
                    QStringLiteral("Aide en ligne : "),
                    fragmentLien(QStringLiteral("https://aide.exemple.test/zerna")));
    DialogDiagAvance d;
    d.ajouteProduit(sans.get());
    d.ajouteProduit(un.get());
    d.ajouteProduit(deux.get());

    // The four labels must be missing, not just empty. QVERIFY2 prints the name of the one that
    // was found.
    for (const char* nom : {"labelLibelleLien1", "labelLien1", "labelLibelleLien2", "labelLien2"})
        QVERIFY2(!onglet(d, 0)->findChild<QLabel*>(QString::fromLatin1(nom)), nom);
    // Un titre n'est montré qu'avec son lien.
    QVERIFY(!onglet(d, 1)->findChild<QLabel*>(QStringLiteral("labelLibelleLien1")));
    QVERIFY(!onglet(d, 1)->findChild<QLabel*>(QStringLiteral("labelLien1")));
    QCOMPARE(texteLabel(onglet(d, 1), "labelLibelleLien2"), QStringLiteral("Aide en ligne : "));

    GeneralTab* o = onglet(d, 2);
    auto* grille = o->findChild<QGridLayout*>(QStringLiteral("gridLayoutEntete"));
    // Expected values by link: the label and the link share a row, row 1 for the first link and
    // row 2 for the second.
    const struct {
        const char* titre;
        const char* lien;
        int ligne;
        QString libelle;
        QString adresse;
    } attendus[] = {{"labelLibelleLien1", "labelLien1", 1, QStringLiteral("Portail : "),
                     QStringLiteral("https://orbis.exemple.test")},
                    {"labelLibelleLien2", "labelLien2", 2, QStringLiteral("Aide en ligne : "),
                     QStringLiteral("https://aide.exemple.test/zerna")}};
    for (const auto& a : attendus) {
        auto* titre = o->findChild<QLabel*>(QString::fromLatin1(a.titre));
        auto* lien = o->findChild<QLabel*>(QString::fromLatin1(a.lien));
        QVERIFY(titre);
        QVERIFY(lien);
        QCOMPARE(titre->text(), a.libelle);
        QCOMPARE(titre->styleSheet(),
                 QStringLiteral("QLabel {font: bold 10pt MS Shell Dlg 2;color:rgb(11,114,181); }"));
        // With this flag QLabel opens a clicked link by itself. The rich text format below is
        // needed too, otherwise the markup would be shown as plain text.
        QVERIFY(lien->openExternalLinks());
        QCOMPARE(lien->textFormat(), Qt::RichText);
        // Looks for the address inside its href attribute, so the rest of the markup made by
        // fragmentLien can change without breaking the test.
        QVERIFY(lien->text().contains(QStringLiteral("href=\"") + a.adresse + QLatin1Char('"')));
        int ligne = -1, colonne = -1, h = 0, l = 0;
        const int it = grille->indexOf(titre);
        grille->getItemPosition(it, &ligne, &colonne, &h, &l);
        QCOMPARE(QPoint(colonne, ligne), QPoint(5, a.ligne));
        // The mask drops the vertical part of the alignment, which is left free here.
        QCOMPARE(grille->itemAt(it)->alignment() & Qt::AlignHorizontal_Mask, Qt::Alignment(Qt::AlignRight));
        grille->getItemPosition(grille->indexOf(lien), &ligne, &colonne, &h, &l);
        QCOMPARE(QPoint(colonne, ligne), QPoint(6, a.ligne));
    }
    d.onglets()->setCurrentIndex(2);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    capture(&d, QStringLiteral("DialogDiagAvance_liens"));
}

void TestDialogDiagAvance::tableDesComposants()
{
    PosteDemo demo;
    auto mrq = demo.mrq();
    auto zerna = demo.zerna();
    DialogDiagAvance d;
    // Zerna is added first, so it is tab 0 and MRQ is tab 1, whatever the order in which the two
    // products were built.
    d.ajouteProduit(zerna.get());
    d.ajouteProduit(mrq.get());

    auto* groupe = onglet(d, 0)->findChild<QGroupBox*>(QStringLiteral("groupBoxComposants"));
    QVERIFY(groupe);
    QCOMPARE(groupe->title(), QStringLiteral("Composants installés"));
    auto* vue = groupe->findChild<QTableView*>(QStringLiteral("tableComposants"));
    QVERIFY(vue);
    auto* modele = qobject_cast<QStandardItemModel*>(vue->model());
    QVERIFY(modele);
    QCOMPARE(modele->columnCount(), 4);
    QStringList entetes;
    for (int c = 0; c < 4; ++c)
        entetes << modele->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(entetes, QStringList({"Composant", "Version", "Description", "Chemin d'accès"}));
    QCOMPARE(modele->rowCount(), 3);
    const QString chemin = demo.poste.systeme().absoluteFilePath(QStringLiteral("zerclw32.dll"));
    // Version déclarée par le composant, sinon celle de sa ressource.
    QCOMPARE(modele->item(0, 0)->text(), QStringLiteral("Bibliothèque cliente"));
    QCOMPARE(modele->item(0, 1)->text(), QStringLiteral("5.20.1.3"));
    QCOMPARE(modele->item(1, 1)->text(), QStringLiteral("5.20"));
    QCOMPARE(modele->item(2, 1)->text(), QStringLiteral("5.20"));
    QCOMPARE(modele->item(0, 2)->text(), QString());
    QCOMPARE(modele->item(0, 3)->text(), chemin);
    // The tooltip repeats the path in full.
    QCOMPARE(modele->item(0, 3)->toolTip(), chemin);
    // Each cell is checked by itself, because in a QStandardItemModel the right to edit is a flag
    // of the item.
    for (int l = 0; l < modele->rowCount(); ++l) {
        for (int c = 0; c < 4; ++c)
            QVERIFY(!(modele->item(l, c)->flags() & Qt::ItemIsEditable));
    }
    QVERIFY(vue->verticalHeader()->isHidden());
    verifieAjusteeAuContenu(vue);

    // Suite de services carte : la table quand le commentaire est vide, le commentaire sinon.
    auto* modeleMrq = qobject_cast<QStandardItemModel*>(
        onglet(d, 1)->findChild<QTableView*>(QStringLiteral("tableComposants"))->model());
    QCOMPARE(modeleMrq->item(0, 2)->text(), QStringLiteral("Table = TAB_NKA 14"));
    QCOMPARE(modeleMrq->item(1, 2)->text(), QStringLiteral("Le fichier nkbw32.dll est absent."));
    // A missing file has no version to read and none was declared, so the cell stays empty.
    QCOMPARE(modeleMrq->item(1, 1)->text(), QString());

    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The MRQ tab is brought to the front before looking for cut texts, as it holds the longest
    // description, the one about the absent file.
    d.onglets()->setCurrentIndex(1);
    const QStringList coupes = textesCoupes(&d);
    // textesCoupes returns the texts that do not fit, so an empty list is success. When it is not
    // empty, the failure message lists them one per line.
    QVERIFY2(coupes.isEmpty(), qPrintable(coupes.join('\n')));
    capture(&d, QStringLiteral("DialogDiagAvance_composants"));
}

void TestDialogDiagAvance::tablesDesFichiers()
{
    PosteDemo demo;
    auto zerna = demo.zerna();
    zerna->ajouteFichierIni(new Fichier(QStringLiteral("zernaold.ini"), demo.poste.windowsDir()));
    DialogDiagAvance d;
    d.ajouteProduit(zerna.get());
    GeneralTab* o = onglet(d, 0);

    auto* fichiers = o->findChild<QGroupBox*>(QStringLiteral("groupBoxFichiers"));
    QVERIFY(fichiers);
    QCOMPARE(fichiers->title(), QStringLiteral("Fichiers (pour lire, cliquez sur l'icône correspondant)"));
    for (const char* nom : {"groupBoxLog", "groupBoxIni"}) {
        // Searched from the outer group and not from the tab, which also proves that both groups
        // lie inside it.
        auto* g = fichiers->findChild<QGroupBox*>(QString::fromLatin1(nom));
        QVERIFY2(g, nom);
        QCOMPARE(g->styleSheet(),
                 QStringLiteral(
                     "QGroupBox {padding-left:0ex;padding-bottom:0ex;font: bold 8pt MS Shell Dlg 2; }"));
    }
    QCOMPARE(fichiers->findChild<QGroupBox*>(QStringLiteral("groupBoxLog"))->title(), QStringLiteral("Log"));
    QCOMPARE(fichiers->findChild<QGroupBox*>(QStringLiteral("groupBoxIni"))->title(), QStringLiteral("Ini"));

    QTableWidget* log = o->tableFicLog();
    QTableWidget* ini = o->tableFicIni();
    QCOMPARE(log->objectName(), QStringLiteral("tableFicLog"));
    QCOMPARE(ini->objectName(), QStringLiteral("tableFicIni"));
    QCOMPARE(log->parentWidget()->objectName(), QStringLiteral("groupBoxLog"));
    QCOMPARE(ini->parentWidget()->objectName(), QStringLiteral("groupBoxIni"));
    for (QTableWidget* t : {log, ini}) {
        QCOMPARE(t->columnCount(), 3);
        QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("Fichier"));
        QCOMPARE(t->horizontalHeaderItem(1)->text(), QStringLiteral("Chemin d'accès"));
        QCOMPARE(t->horizontalHeaderItem(2)->text(), QStringLiteral("Description"));
        verifieAjusteeAuContenu(t);
    }
    const QString cheminLog = demo.poste.windowsDir().absoluteFilePath(QStringLiteral("zerna.log"));
    const QString cheminIni = demo.poste.windowsDir().absoluteFilePath(QStringLiteral("zerna.ini"));
    // Icons cannot be compared directly, so the expected one is rendered at 16 pixels and turned
    // into an image. The cells below are rendered the same way.
    const QImage loupe = QIcon(QStringLiteral(":/ressources/icone_loupe.png")).pixmap(16).toImage();

    QCOMPARE(log->rowCount(), 2);
    QCOMPARE(log->item(0, 0)->text(), QStringLiteral("zerna.log"));
    QCOMPARE(log->item(0, 0)->icon().pixmap(16).toImage(), loupe);
    QCOMPARE(log->item(0, 1)->text(), cheminLog);
    // Le chemin entier se lit aussi dans la bulle du nom et du chemin.
    QCOMPARE(log->item(0, 0)->toolTip(), cheminLog);
    QCOMPARE(log->item(0, 1)->toolTip(), cheminLog);
    QCOMPARE(log->item(0, 2)->text(), QString());
    QCOMPARE(log->item(1, 0)->text(), QStringLiteral("zerna_trace.log"));
    // The icon is the sign that a file can be opened, so an absent file has none.
    QVERIFY(log->item(1, 0)->icon().isNull());
    QCOMPARE(log->item(1, 2)->text(), QStringLiteral("Fichier absent"));
    // The list runs parallel to the rows: entry 1 belongs to row 1. An absent file keeps its place
    // with a marker, because leaving it out would shift the paths of the rows after it.
    QCOMPARE(o->cheminsLogs(), QStringList({cheminLog, QStringLiteral("FICHIER ABSENT")}));

    QCOMPARE(ini->rowCount(), 2);
    QCOMPARE(ini->item(0, 0)->icon().pixmap(16).toImage(), loupe);
    QCOMPARE(ini->item(0, 2)->text(), QString());
    QCOMPARE(ini->item(1, 0)->text(), QStringLiteral("zernaold.ini"));
    QVERIFY(ini->item(1, 0)->icon().isNull());
    QCOMPARE(ini->item(1, 2)->text(), QStringLiteral("Fichier absent"));
    QCOMPARE(o->cheminsInis(), QStringList({cheminIni, QStringLiteral("FICHIER ABSENT")}));

    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QStringList coupes = textesCoupes(&d);
    QVERIFY2(coupes.isEmpty(), qPrintable(coupes.join('\n')));
    capture(&d, QStringLiteral("DialogDiagAvance_fichiers"));
}

void TestDialogDiagAvance::tableDesInstalleurs()
{
    PosteDemo demo;
    auto zerna = demo.zerna();
    DialogDiagAvance d;
    d.ajouteProduit(zerna.get());
    GeneralTab* o = onglet(d, 0);
    auto* groupe = o->findChild<QGroupBox*>(QStringLiteral("groupBoxInstalleurs"));
    QVERIFY(groupe);
    QCOMPARE(groupe->title(), QStringLiteral("Installeurs"));
    QTableWidget* t = o->tableInstalleurs();
    QCOMPARE(t->objectName(), QStringLiteral("tableInstalleurs"));
    QCOMPARE(t->parentWidget(), groupe);
    QStringList entetes;
    for (int c = 0; c < t->columnCount(); ++c)
        entetes << t->horizontalHeaderItem(c)->text();
    QCOMPARE(entetes, QStringList({"Nom", "Version", "Réparer", "Répertoire d'installation"}));
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("Zerna"));
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("5.20.1"));
    QCOMPARE(t->item(0, 3)->text(), QStringLiteral("C:\\Program Files\\ombrelis\\Zerna"));
    QCOMPARE(t->item(0, 2)->text(), QString());
    QCOMPARE(t->item(0, 2)->icon().pixmap(16).toImage(),
             QIcon(QStringLiteral(":/ressources/icone_reparer.png")).pixmap(16).toImage());
    // Without a product code there is nothing to give to the installer, so a dash replaces the
    // icon.
    QCOMPARE(t->item(1, 2)->text(), QStringLiteral("-"));
    QVERIFY(t->item(1, 2)->icon().isNull());
    // Compared as an exact set, so a flag added or lost makes the test fail. ItemIsEditable is the
    // one deliberately missing from the list.
    const Qt::ItemFlags figees = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
                                 Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate;
    // La cellule "Réparer" agit au clic : elle ne se modifie pas plus que les autres.
    for (int l = 0; l < 2; ++l) {
        for (int c = 0; c < 4; ++c)
            QCOMPARE(t->item(l, c)->flags(), figees);
    }
    // One entry per row, with an empty string where there is no code, so that the row clicked can
    // serve directly as the index.
    QCOMPARE(o->productCodes(), QStringList({CODE_ZERNA, QString()}));
    QVERIFY(t->verticalHeader()->isHidden());
    QCOMPARE(t->item(0, 3)->toolTip(), QStringLiteral("C:\\Program Files\\ombrelis\\Zerna"));
    verifieAjusteeAuContenu(t);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QStringList coupes = textesCoupes(&d);
    QVERIFY2(coupes.isEmpty(), qPrintable(coupes.join('\n')));
    capture(&d, QStringLiteral("DialogDiagAvance_installeurs"));
}

void TestDialogDiagAvance::codeProduit_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("valide");
    QTest::newRow("GUID entre accolades") << CODE_ZERNA << true;
    // Letter case does not matter: a code in lower case is accepted as it is.
    QTest::newRow("minuscules") << CODE_ZERNA.toLower() << true;
    QTest::newRow("vide") << QString() << false;
    // The full code has 38 characters. Taking 36 from position 1 removes the two braces and leaves
    // the rest intact.
    QTest::newRow("sans accolades") << CODE_ZERNA.mid(1, 36) << false;
    // The fourth group has three digits, 9C5, instead of four.
    QTest::newRow("groupe trop court") << "{3F2A9C41-7B1D-4E8A-9C5-1D0E6B7A8F93}" << false;
    QTest::newRow("lettre hors hexadécimal") << "{3F2A9C41-7B1D-4E8A-9C52-1D0E6B7A8F9G}" << false;
    // A valid code followed by more text has to be refused: the string is passed to msiexec as an
    // argument, and the check must cover it to the end.
    QTest::newRow("option ajoutée") << CODE_ZERNA + " /qn" << false;
    QTest::newRow("commande ajoutée") << CODE_ZERNA + "&calc.exe" << false;
    // A pattern closed with a plain $ also matches just before a final line feed, so this row
    // fails unless the check is tied to the real end of the string.
    QTest::newRow("saut de ligne final") << CODE_ZERNA + "\n" << false;
    QTest::newRow("blanc devant") << " " + CODE_ZERNA << false;
}

// Called on the class, without a window, so the rule on codes is tested apart from the clicks.
void TestDialogDiagAvance::codeProduit()
{
    QFETCH(QString, code);
    QFETCH(bool, valide);
    QCOMPARE(DialogDiagAvance::estCodeProduit(code), valide);
}

// An empty "trace" adds no expectation. Column 2 is the repair cell. A missing code is ignored
// without a message, while an invalid one leaves a trace.
void TestDialogDiagAvance::reparation_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("colonne");
    QTest::addColumn<bool>("lance");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<bool>("clavier");
    QTest::newRow("code produit : réparation") << CODE_ZERNA << 2 << true << "réparation lancée" << false;
    QTest::newRow("sans code : rien") << QString() << 2 << false << "" << false;
    QTest::newRow("code invalide : rien")
        << CODE_ZERNA + " /qn" << 2 << false << "code produit invalide" << false;
    QTest::newRow("autre colonne : rien") << CODE_ZERNA << 0 << false << "" << false;
    QTest::newRow("répertoire : rien") << CODE_ZERNA << 3 << false << "" << false;
    // Entrée sur une cellule fait ce que fait le clic.
    QTest::newRow("Entrée, code produit : réparation")
        << CODE_ZERNA << 2 << true << "réparation lancée" << true;
    QTest::newRow("Entrée, autre colonne : rien") << CODE_ZERNA << 0 << false << "" << true;
}

// Un msiexec de remplacement dans PATH note chaque appel, un argument entre chevrons par argument.
void TestDialogDiagAvance::reparation()
{
    QFETCH(QString, code);
    QFETCH(int, colonne);
    QFETCH(bool, lance);
    QFETCH(QString, trace);
    QFETCH(bool, clavier);
    PosteDemo demo;
    const QString bin = demo.poste.creeRepertoire(QStringLiteral("bin"));
    const QString journal = demo.poste.racine() + QStringLiteral("/msiexec.txt");
    // Each call appends one line to the journal. A repair of CODE_ZERNA gives
    // </fpecms><{3F2A9C41-7B1D-4E8A-9C52-1D0E6B7A8F93}>, and the brackets show where each argument
    // starts and ends, so two arguments glued into one would be noticed.
    const QString script = demo.poste.ecrit(
        QStringLiteral("bin/msiexec"),
        QStringLiteral(
            "#!/bin/sh\n{ for a in \"$@\"; do printf '<%s>' \"$a\"; done; printf '\\n'; } >> '%1'\n")
            .arg(journal)
            .toUtf8());
    // Without the execute permission the script would not be found as a program in PATH.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Placed in front, so this msiexec is found before another one. The old PATH is read while the
    // argument is being built, before the constructor replaces it.
    const Path path(bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));

    auto zerna = demo.zerna({}, code);
    auto tessaro = demo.tessaro();
    DialogDiagAvance d;
    d.resize(900, 800);
    d.ajouteProduit(zerna.get());
    d.ajouteProduit(tessaro.get());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    // Created after the window is shown, so the messages of construction and display are not in
    // the list.
    Trace t;
    active(d, onglet(d, 0)->tableInstalleurs(), 0, colonne, clavier);
    QVERIFY(t.contient(QStringLiteral("src\\ihm\\dialogdiagavance:tableCellClicked:")));
    const int position = t.indice(QStringLiteral("src\\ihm\\dialogdiagavance:tableCellClicked:"));
    // The prefix ends with a number that moves when the dialog's source is edited, so any run of
    // digits is accepted.
    QVERIFY(QRegularExpression(QStringLiteral("^src\\\\ihm\\\\dialogdiagavance:tableCellClicked:\\d+$"))
                .match(Trace::lignes().at(position))
                .hasMatch());
    // value() returns an empty string past the end, so a missing line gives a failed comparison
    // instead of an assertion.
    QCOMPARE(Trace::lignes().value(position + 1), QStringLiteral("Row = 0 Col = %1").arg(colonne));
    if (!trace.isEmpty())
        QVERIFY2(t.contient(trace), qPrintable(Trace::lignes().join('\n')));
    if (lance) {
        // The installer runs as a separate process, so the journal is polled until the line
        // arrives or the delay runs out. The comparison covers the whole file: a second launch
        // already recorded would not match.
        QTRY_COMPARE_WITH_TIMEOUT(lit(journal), QStringLiteral("</fpecms><%1>\n").arg(code).toUtf8(),
                                  PosteDeTravail::ATTENTE_MS);
    } else {
        // An empty journal alone would prove little, since a launch might simply be slow to write.
        // The missing trace is checked first, then a second click known to launch a repair gives
        // the journal something to wait for.
        QVERIFY(!t.contient(QStringLiteral("réparation lancée")));
        // Témoin : la réparation de l'onglet suivant est la seule à arriver dans le journal.
        clique(d, onglet(d, 1)->tableInstalleurs(), 0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(lit(journal), QStringLiteral("</fpecms><%1>\n").arg(CODE_TESSARO).toUtf8(),
                                  PosteDeTravail::ATTENTE_MS);
    }
    // The witness click moved to tab 1 through clique. When the repair was launched there was no
    // second click, and tab 0 is still current.
    QCOMPARE(d.onglets()->currentIndex(), lance ? 0 : 1);
    d.onglets()->setCurrentIndex(0);
    capture(&d, QStringLiteral("DialogDiagAvance_reparation_%1").arg(QTest::currentDataTag()));
}

void TestDialogDiagAvance::reparationSansInstalleur()
{
    PosteDemo demo;
    // The old PATH is not appended this time: the single directory is empty, so no msiexec can be
    // found.
    const Path path(demo.poste.creeRepertoire(QStringLiteral("bin-vide")));
    auto zerna = demo.zerna();
    DialogDiagAvance d;
    d.resize(900, 800);
    d.ajouteProduit(zerna.get());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    Trace t;
    // Row 0 has a valid code, so the refusal can come from the missing program and not from the
    // check on the code.
    clique(d, onglet(d, 0)->tableInstalleurs(), 0, 2);
    QVERIFY2(t.contient(QStringLiteral("msiexec) introuvable, réparation non lancée")),
             qPrintable(Trace::lignes().join('\n')));
    QVERIFY(t.contient(QStringLiteral("src\\ihm\\dialogdiagavance:tableCellClicked:")));
    capture(&d, QStringLiteral("DialogDiagAvance_sans_msiexec"));
}

// An empty "fichier" means that no editor may open. That covers the cells outside column 0 and row
// 1, whose file is absent in both tables.
void TestDialogDiagAvance::clicsSurLesFichiers_data()
{
    QTest::addColumn<bool>("ini");
    QTest::addColumn<int>("ligne");
    QTest::addColumn<int>("colonne");
    QTest::addColumn<QString>("fichier");
    QTest::addColumn<bool>("clavier");
    QTest::newRow("journal : icône") << false << 0 << 0 << "zerna.log" << false;
    QTest::newRow("ini : icône") << true << 0 << 0 << "zerna.ini" << false;
    QTest::newRow("journal : chemin") << false << 0 << 1 << "" << false;
    QTest::newRow("journal : description") << false << 0 << 2 << "" << false;
    QTest::newRow("ini : chemin") << true << 0 << 1 << "" << false;
    QTest::newRow("ini : description") << true << 0 << 2 << "" << false;
    QTest::newRow("journal absent") << false << 1 << 0 << "" << false;
    QTest::newRow("ini absent") << true << 1 << 0 << "" << false;
    // Entrée sur une cellule fait ce que fait le clic.
    QTest::newRow("Entrée, journal : fichier") << false << 0 << 0 << "zerna.log" << true;
    QTest::newRow("Entrée, ini : fichier") << true << 0 << 0 << "zerna.ini" << true;
    QTest::newRow("Entrée, ini : chemin") << true << 0 << 1 << "" << true;
    QTest::newRow("Entrée, ini absent") << true << 1 << 0 << "" << true;
}

void TestDialogDiagAvance::clicsSurLesFichiers()
{
    QFETCH(bool, ini);
    QFETCH(int, ligne);
    QFETCH(int, colonne);
    QFETCH(QString, fichier);
    QFETCH(bool, clavier);
    PosteDemo demo;
    auto zerna = demo.zerna();
    // Gives the ini table its absent row 1, needed by the rows "ini absent"; the log table already
    // has one.
    zerna->ajouteFichierIni(new Fichier(QStringLiteral("zernaold.ini"), demo.poste.windowsDir()));
    DialogDiagAvance d;
    d.resize(900, 800);
    d.ajouteProduit(zerna.get());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    Trace t;
    GeneralTab* o = onglet(d, 0);
    active(d, ini ? o->tableFicIni() : o->tableFicLog(), ligne, colonne, clavier);

    // Entrée, action, position, cellule, sortie.
    const QString slot =
        ini ? QStringLiteral("tableFicIniCellClicked") : QStringLiteral("tableFicLogCellClicked");
    // From here on this name hides the helper function entree, so the keyboard action has to be
    // done before, through active.
    const int entree = t.indice(QStringLiteral(">DialogDiagAvance::") + slot);
    const int position = t.indice(QStringLiteral("src\\ihm\\dialogdiagavance:") + slot + QLatin1Char(':'));
    const int sortie = t.indice(QStringLiteral("<DialogDiagAvance::") + slot);
    // The upper bound is position + 1 because the line with the row and the column follows the
    // position and must also come before the exit line.
    QVERIFY2(entree >= 0 && entree < position && position + 1 < sortie,
             qPrintable(Trace::lignes().join('\n')));
    QCOMPARE(Trace::lignes().value(position + 1),
             QStringLiteral("Row = %1 Col = %2").arg(ligne).arg(colonne));

    // The editors are looked up as descendants of the dialog, so one opened with another parent
    // would not be found.
    const QList<DialogTextEditor*> editeurs = d.findChildren<DialogTextEditor*>();
    if (fichier.isEmpty()) {
        QVERIFY(editeurs.isEmpty());
        QVERIFY(!t.contient(QStringLiteral("ouverture fichier")));
        capture(&d, QStringLiteral("DialogDiagAvance_clic_%1").arg(QTest::currentDataTag()));
        return;
    }
    QCOMPARE(editeurs.size(), 1);
    DialogTextEditor* editeur = editeurs.first();
    const QString chemin = demo.poste.windowsDir().absoluteFilePath(fichier);
    const int ouverture =
        t.indice(QStringLiteral("\t ouverture fichier %1=%2").arg(ini ? "ini" : "log", chemin));
    // The file is announced after the entry into the slot and before the position, so the opening
    // belongs to this click.
    QVERIFY2(entree < ouverture && ouverture < position, qPrintable(Trace::lignes().join('\n')));
    QCOMPARE(editeur->parentWidget(), &d);
    QVERIFY(editeur->isModal());
    // The click has already returned and the editor is still on screen: it is modal, but opening
    // it does not block the caller. A blocking exec() would have held up the test at the click.
    QVERIFY(editeur->isVisible());
    QVERIFY(editeur->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(editeur->windowTitle(), chemin);
    // toPlainText separates lines with LF alone, so the CRLF of zerna.ini is converted before
    // comparing. zerna.log already uses LF and is unchanged by the replacement.
    QCOMPARE(editeur->findChild<QTextEdit*>(QStringLiteral("m_textEdit"))->toPlainText(),
             QString::fromUtf8(lit(chemin)).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    QVERIFY(QTest::qWaitForWindowExposed(editeur));
    capture(editeur, QStringLiteral("DialogTextEditor_depuis_mode_avance_") + fichier);

    // Fermé sans modification : détruit, rien ne change.
    QPointer<DialogTextEditor> garde(editeur);
    QVERIFY(editeur->close());
    // Deletion on close is deferred to the event loop, hence the wait. From the close onwards,
    // garde is the pointer to use, as editeur may refer to a destroyed object.
    QTRY_VERIFY(garde.isNull());
}

// An open editor must survive a new diagnosis, although the tab it was opened from and the product
// behind it are both gone.
void TestDialogDiagAvance::nouveauDiagnosticGardeLesEditeurs()
{
    PosteDemo demo;
    auto zerna = demo.zerna();
    DialogDiagAvance d;
    d.resize(900, 800);
    d.ajouteProduit(zerna.get());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    clique(d, onglet(d, 0)->tableFicIni(), 0, 0);
    QPointer<DialogTextEditor> editeur = d.findChild<DialogTextEditor*>();
    QVERIFY(editeur);
    QPointer<QWidget> ancien = onglet(d, 0);

    // Les produits sont détruits au diagnostic suivant : l'onglet n'en gardait rien.
    zerna.reset();
    auto nouveau = demo.zerna();
    d.videOnglets();
    d.ajouteProduit(nouveau.get());
    // The old tab is already destroyed here, without a turn of the event loop.
    QVERIFY(ancien.isNull());
    QCOMPARE(d.onglets()->count(), 1);
    // The editor is a child of the dialog and not of the tab, so deleting the tab does not take it
    // along.
    QVERIFY(editeur);
    QVERIFY(editeur->isVisible());
    capture(editeur, QStringLiteral("DialogTextEditor_apres_nouveau_diagnostic"));
    capture(&d, QStringLiteral("DialogDiagAvance_apres_nouveau_diagnostic"));
    editeur->close();
}

// Supplies main() with the application object and runs the slots. The .moc file has to be included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestDialogDiagAvance)
#include "TestDialogDiagAvance.moc"
