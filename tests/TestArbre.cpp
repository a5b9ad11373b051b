// L'arbre des détails de la fenêtre principale, construit à partir d'un diagnostic dont le test écrit
// les résultats, sous l'œil de QAbstractItemModelTester ; la vue et ses flèches.
#include "TestMainDialogOutils.h"
#include "lecteur.h"
#include "maindialog.h"
#include "navigateur.h"
#include "portcom.h"
#include "postedetravail.h"
#include "qcustomtreeview.h"
#include "textescoupes.h"

#include <QAbstractItemModelTester>
#include <QGridLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QtTest>

#include <memory>

using namespace outilsihm;

namespace {

// "ok", "no" selon l'image de l'icône, "-" sans icône.
QString icone(const QStandardItem* e)
{
    // A missing cell and a cell without an icon both give "-", so a caller can pass the result of
    // child() or item() without testing it first.
    if (!e || e->icon().isNull())
        return QStringLiteral("-");
    // Both sides of the comparison go through QIcon and pixmap() at 32 x 32, so they undergo the
    // same scaling and can be compared pixel by pixel.
    const QImage image = e->icon().pixmap(QSize(32, 32)).toImage();
    if (image == QIcon(QStringLiteral(":/ressources/ok.png")).pixmap(QSize(32, 32)).toImage())
        return QStringLiteral("ok");
    if (image == QIcon(QStringLiteral(":/ressources/no.png")).pixmap(QSize(32, 32)).toImage())
        return QStringLiteral("no");
    // An icon that is neither of the two gives "?", a value no test expects, so the comparison
    // fails and shows it.
    return QStringLiteral("?");
}

// Une ligne : ses quatre textes et l'icône de la colonne "Etat", séparés par '|'.
QString ligne(const QStandardItem* parent, int rang)
{
    // With Zerna correct, the texts are the description, "G520" and two empty strings, and the
    // icon is "ok": the result ends in "|G520|||ok". Five fields are always written, which keeps
    // the empty ones visible.
    QStringList r;
    for (int c = 0; c < 4; ++c) {
        const QStandardItem* e = parent->child(rang, c);
        // A cell that does not exist reads "<aucun>" and not an empty text: the two cases stay
        // distinct in a failure message.
        r << (e ? e->text() : QStringLiteral("<aucun>"));
    }
    r << icone(parent->child(rang, 2));
    return r.join(QLatin1Char('|'));
}

// Direct children only, in model order, without going down further. Comparing the whole list
// therefore checks the number of rows and their order as well as their contents.
QStringList lignes(const QStandardItem* parent)
{
    QStringList r;
    for (int i = 0; i < parent->rowCount(); ++i)
        r << ligne(parent, i);
    return r;
}

// Produits décrits par "nom|description|état|version|commentaire".
QList<Produit*> fabriqueProduits(const QStringList& descriptions)
{
    // The products are created with new and nothing here keeps them: the returned list is the only
    // access to them until the caller appends it to one of the engine's lists.
    QList<Produit*> r;
    for (const QString& d : descriptions) {
        const QStringList p = d.split(QLatin1Char('|'));
        // The first three fields are required, since at() does not accept an index out of range;
        // version and comment may be left out, value() then gives an empty string. A state that is
        // not a number would become 0, the state of a correct product.
        r << new ProduitFactice(p.at(0), p.at(1), p.at(2).toInt(), p.value(3), p.value(4));
    }
    return r;
}

// The order counts: the data rows replace one product by its index (0 Zerna, 1 Korvel, 2 Tessaro
// KPC) and the expected rows of the tree follow the same order. The tree shows the second field,
// the description, not the name.
const QStringList PRODUITS_CORRECTS{QStringLiteral("Zerna|Gestionnaire d'accès aux lecteurs (Zerna)|0|G520|"),
                                    QStringLiteral("Korvel|Serveur d'accès à Orbis (Korvel)|0|2.0.3|"),
                                    QStringLiteral("Tessaro KPC|Tessaro KPC|0|-|")};

// Three products are returned whatever the argument: the first "presents" ones have state 0, the
// others state 2. With 1, "MRQ" is present and the two numbered versions are absent; with 0, all
// three are there but absent.
QStringList mrq(int presents)
{
    QStringList r;
    const QStringList noms{QStringLiteral("MRQ"), QStringLiteral("MRQ 1.40.9"),
                           QStringLiteral("MRQ 1.40.10")};
    // The parentheses around the conditional are needed, because + binds more tightly than < and
    // ?:.
    for (int i = 0; i < 3; ++i)
        r << noms.at(i) + QStringLiteral("|Fournitures Halvorn (MRQ)|") + (i < presents ? "0" : "2") +
                 QStringLiteral("|1.40|");
    return r;
}

// La fenêtre principale sur un moteur factice, après son premier diagnostic.
struct Fenetre {
    // The filler is handed to the engine, which runs it again for each diagnostic;
    // relanceRemplaceLArbre relies on this to change the results between two runs.
    explicit Fenetre(ConstructeurFactice::Remplissage remplissage) : moteur(std::move(remplissage)) {}
    // To be called before any other method: the window does not exist until then, and racine(),
    // vue() and capture() dereference it. The result is false if the diagnostic does not finish in
    // time, hence the QVERIFY around each call.
    bool demarre()
    {
        fenetre = std::make_unique<MainDialog>(&moteur, &reseau, nullptr);
        // The tester is attached before the wait, so it watches the changes the model goes through
        // during it, and a broken model rule fails the running test. The model is its parent and
        // deletes it, which is why the raw pointer is never deleted here.
        testeur = new QAbstractItemModelTester(
            fenetre->modele(), QAbstractItemModelTester::FailureReportingMode::QtTest, fenetre->modele());
        return attendFin();
    }
    bool attendFin()
    {
        // Finished means two things together: the main window is visible and the diagnostic dialog
        // is gone. qWaitFor keeps processing events meanwhile and gives up after 30 seconds.
        return QTest::qWaitFor([this] { return fenetre->isVisible() && !fenetre->diagnosticDialog(); },
                               30000);
    }
    // Column 0 carries the children of a root; its verdict icon is in column 2 of the same row,
    // which the tests read with modele()->item(rang, 2).
    QStandardItem* racine(int rang) const { return fenetre->modele()->item(rang, 0); }
    QCustomTreeView* vue() const { return fenetre->findChild<QCustomTreeView*>(); }
    void capture(const QString& nom)
    {
        // The view stays expanded after the capture, so this call belongs at the end of a test.
        vue()->expandAll();
        // The qualified name is required: inside the structure, plain "capture" would find this
        // method and not the function that takes a widget.
        outilsihm::capture(fenetre.get(), nom);
    }

    // The declaration order sets the order of destruction: the window, declared after the engine
    // and the network whose addresses it receives, is destroyed before them.
    PosteDeTravail poste;
    ConstructeurFactice moteur;
    ReseauFactice reseau;
    std::unique_ptr<MainDialog> fenetre;
    QAbstractItemModelTester* testeur = nullptr;
};

QString nomCapture()
{
    // Only spaces are replaced: "un lecteur en défaut" gives "Arbre-un-lecteur-en-défaut". The
    // name does not include the test function, so two data rows with the same tag in different
    // functions would share one capture name.
    return QStringLiteral("Arbre-") +
           QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
}

// La vue avec ses dessins accessibles au test.
class VueEssai : public QCustomTreeView {
public:
    using QCustomTreeView::drawBranches;
    using QCustomTreeView::drawRow;
    using QCustomTreeView::viewOptions;
    // The explicit QTreeView:: skips any redefinition of drawRow in QCustomTreeView and gives the
    // reference drawing. drawBranches remains virtual and is the same in both cases, so a
    // difference between the two images comes from drawRow alone.
    void dessinBase(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const
    {
        QTreeView::drawRow(p, o, i);
    }
};

} // namespace

// Up to bulleDUnTexteDuPoste, each test fills a fake engine, lets the real window build its tree,
// then reads it back as text lines. The last three work on the view alone with a small model of
// their own. Qt Test pairs a "_data" slot with the slot of the same name and runs the latter once
// per data row, with a new window each time.
class TestArbre : public QObject {
    Q_OBJECT
private slots:
    void racinesEtEntetes();
    void lignesDesLogiciels_data();
    void lignesDesLogiciels();
    void resumeMRQ_data();
    void resumeMRQ();
    void lignesDuMateriel_data();
    void lignesDuMateriel();
    void portsCOMSansInformationsSysteme();
    void relanceRemplaceLArbre();
    void bulleDUnTexteDuPoste();
    void styleDeLaVue();
    void flecheSeulementAuPremierNiveau();
    void brancheSansDessin();
};

void TestArbre::racinesEtEntetes()
{
    Fenetre f([](ConstructeurFactice& m) {
        m.produits() << fabriqueProduits(PRODUITS_CORRECTS);
        m.produitsMRQ() << fabriqueProduits(mrq(0));
    });
    QVERIFY(f.demarre());
    QStandardItemModel* modele = f.fenetre->modele();
    QCOMPARE(modele->columnCount(), 4);
    QCOMPARE(modele->rowCount(), 3);
    const QStringList entetes{"Produit", "Version", "Etat", "Description"};
    for (int c = 0; c < 4; ++c) {
        const QStandardItem* e = modele->horizontalHeaderItem(c);
        QVERIFY(e);
        QCOMPARE(e->text(), entetes.at(c));
        QVERIFY(e->font().bold());
        // "Description", aussi large que ses textes, a son titre à gauche pour qu'il reste en vue.
        QCOMPARE(e->textAlignment(),
                 c == 3 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(e->sizeHint(), QSize(200, 30));
    }
    const QStringList racines{"Etat des logiciels", "Informations système", "Etat du matériel"};
    for (int r = 0; r < 3; ++r) {
        const QStandardItem* e = f.racine(r);
        QCOMPARE(e->text(), racines.at(r));
        QCOMPARE(e->sizeHint(), QSize(200, 36));
        QVERIFY(e->font().bold());
        QCOMPARE(e->textAlignment(), Qt::Alignment(Qt::AlignCenter));
        QVERIFY(!e->isEditable());
    }
    // Les deux racines à verdict portent une icône, pas "Informations système" (une seule cellule).
    QCOMPARE(icone(modele->item(0, 2)), QStringLiteral("ok"));
    // These cells must not exist at all: item() returns null for them, whereas a cell with an
    // empty text would return an item.
    QVERIFY(!modele->item(1, 1) && !modele->item(1, 2) && !modele->item(1, 3));
    QCOMPARE(icone(modele->item(2, 2)), QStringLiteral("ok"));

    QCustomTreeView* vue = f.vue();
    QVERIFY(vue);
    QCOMPARE(vue->model(), modele);
    QVERIFY(vue->alternatingRowColors());
    // 290 et 50 pixels au moins ; plus quand un nom ou un en-tête le demande (textesCoupes).
    QVERIFY(vue->columnWidth(0) >= 290);
    QVERIFY(vue->columnWidth(2) >= 50);
    // The rows are opened so that the children's texts are laid out when cut texts are looked for,
    // then closed again.
    vue->expandAll();
    const QStringList coupes = textesCoupes(f.fenetre.get());
    QVERIFY2(coupes.isEmpty(), qPrintable(coupes.join('\n')));
    vue->collapseAll();
    QCOMPARE(vue->parentWidget(), enfantDe<QWidget>(f.fenetre.get(), QStringLiteral("detailsDiagnostic")));
    // indexOf returns -1 for a widget that is not in the layout; having the right parent would not
    // be enough to prove the view is placed there.
    QVERIFY(enfantDe<QGridLayout>(f.fenetre.get(), QStringLiteral("_4"))->indexOf(vue) >= 0);

    // La colonne "Version" des logiciels est centrée ; aucune cellule n'est modifiable.
    const QStandardItem* logiciels = f.racine(0);
    // Each software row has its four cells, even when their text is empty: the loop dereferences
    // child(i, c) without testing it.
    for (int i = 0; i < logiciels->rowCount(); ++i) {
        QCOMPARE(logiciels->child(i, 1)->textAlignment(), Qt::Alignment(Qt::AlignCenter));
        for (int c = 0; c < 4; ++c)
            QVERIFY(!logiciels->child(i, c)->isEditable());
    }
    f.capture(QStringLiteral("Arbre-racines"));
}

void TestArbre::lignesDesLogiciels_data()
{
    // The order and types of these columns must match the values streamed into each newRow, and
    // the names those of the QFETCH calls.
    QTest::addColumn<QStringList>("produits");
    QTest::addColumn<QStringList>("navigateurs"); // "nom|version|défaut (0 ou 1)"
    QTest::addColumn<QStringList>("attendues");
    QTest::addColumn<QString>("verdict");

    // These two prefixes end just before the icon field, so adding "ok" completes the row.
    // mrqAucun is already complete: one summary row for all the MRQ installations, without an
    // icon.
    const QString zerna = QStringLiteral("Gestionnaire d'accès aux lecteurs (Zerna)|G520|||");
    const QString korvel = QStringLiteral("Serveur d'accès à Orbis (Korvel)|2.0.3|||");
    const QString mrqAucun = QStringLiteral("Founitures Halvorn(MRQ)|-||Aucun produit détecté.|-");

    QTest::newRow("tout correct") << PRODUITS_CORRECTS << QStringList()
                                  << QStringList{zerna + "ok", korvel + "ok",
                                                 "Tessaro KPC|-||Un produit détecté.|-", mrqAucun}
                                  << "ok";
    // State 2 gives "Aucun produit détecté." in place of the product's own comment. Neither this
    // row nor its state reaches the verdict, which stays "ok".
    QTest::newRow("Tessaro KPC absent, sans icône ni verdict")
        << QStringList{PRODUITS_CORRECTS.at(0), PRODUITS_CORRECTS.at(1),
                       "Tessaro KPC|Tessaro KPC|2|-|Le logiciel est absent."}
        << QStringList()
        << QStringList{zerna + "ok", korvel + "ok", "Tessaro KPC|-||Aucun produit détecté.|-", mrqAucun}
        << "ok";
    // State 1 counts as present for Tessaro KPC: the text is the same as for state 0, and the
    // comment "Problème" appears nowhere in the row.
    QTest::newRow("Tessaro KPC en anomalie : présent, sans verdict")
        << QStringList{PRODUITS_CORRECTS.at(0), PRODUITS_CORRECTS.at(1),
                       "Tessaro KPC|Tessaro KPC|1|-|Problème"}
        << QStringList()
        << QStringList{zerna + "ok", korvel + "ok", "Tessaro KPC|-||Un produit détecté.|-", mrqAucun} << "ok";
    // For Zerna and Korvel, on the other hand, the comment is shown as the description, and a
    // single product in default is enough to turn the root to "no" although Korvel is correct.
    QTest::newRow("Zerna absent")
        << QStringList{"Zerna|Gestionnaire d'accès aux lecteurs (Zerna)|2||Le logiciel est absent.",
                       PRODUITS_CORRECTS.at(1), PRODUITS_CORRECTS.at(2)}
        << QStringList()
        << QStringList{"Gestionnaire d'accès aux lecteurs (Zerna)|||Le logiciel est absent.|no",
                       korvel + "ok", "Tessaro KPC|-||Un produit détecté.|-", mrqAucun}
        << "no";
    // State 1 gives "no" here, like state 2 for Zerna above; the version "?" is shown as it
    // stands.
    QTest::newRow("Korvel muet") << QStringList{PRODUITS_CORRECTS.at(0),
                                                "Korvel|Serveur d'accès à Orbis (Korvel)|1|?|Le logiciel ne "
                                                "répond pas. Vérifiez que Korvel est "
                                                "bien lancé.",
                                                PRODUITS_CORRECTS.at(2)}
                                 << QStringList()
                                 << QStringList{zerna + "ok",
                                                "Serveur d'accès à Orbis (Korvel)|?||Le logiciel ne répond "
                                                "pas. Vérifiez que Korvel est bien "
                                                "lancé.|no",
                                                "Tessaro KPC|-||Un produit détecté.|-", mrqAucun}
                                 << "no";
    // Browsers come after the four fixed rows, in the order of the engine's list. They have no
    // icon, and only the default one has a description.
    QTest::newRow("navigateurs, dont celui par défaut")
        << PRODUITS_CORRECTS << QStringList{"Mozilla Firefox|115.0|1", "Internet Explorer|11.0|0"}
        << QStringList{zerna + "ok",
                       korvel + "ok",
                       "Tessaro KPC|-||Un produit détecté.|-",
                       mrqAucun,
                       "Mozilla Firefox|115.0||Par défaut.|-",
                       "Internet Explorer|11.0|||-"}
        << "ok";
}

void TestArbre::lignesDesLogiciels()
{
    QFETCH(QStringList, produits);
    QFETCH(QStringList, navigateurs);
    QFETCH(QStringList, attendues);
    QFETCH(QString, verdict);
    // Captured by value, the data belongs to the filler itself, which the engine runs later,
    // during the diagnostic.
    Fenetre f([=](ConstructeurFactice& m) {
        m.produits() << fabriqueProduits(produits);
        m.produitsMRQ() << fabriqueProduits(mrq(0));
        for (const QString& n : navigateurs) {
            const QStringList p = n.split(QLatin1Char('|'));
            m.navigateurs() << new Navigateur(p.at(0), p.at(1), p.at(2) == QLatin1String("1"));
        }
    });
    QVERIFY(f.demarre());
    QCOMPARE(lignes(f.racine(0)), attendues);
    QCOMPARE(icone(f.fenetre->modele()->item(0, 2)), verdict);
    // La description est aussi la bulle des lignes à verdict.
    const QStandardItem* zerna = f.racine(0)->child(0, 3);
    // Most data rows compare two empty strings here; "Zerna absent" is the one that checks a real
    // text, "Le logiciel est absent."
    QCOMPARE(zerna->toolTip(), zerna->text());
    f.capture(nomCapture());
}

void TestArbre::resumeMRQ_data()
{
    // The wording depends on how many installations have a state other than absent: a fixed
    // sentence for 0, the singular for 1, then the number itself from 2 upwards.
    QTest::addColumn<int>("presents");
    QTest::addColumn<QString>("resume");
    QTest::newRow("aucune installation") << 0 << "Aucun produit détecté.";
    QTest::newRow("une installation") << 1 << "un produit détecté.";
    QTest::newRow("deux installations") << 2 << "2 produits détectés.";
    QTest::newRow("trois installations") << 3 << "3 produits détectés.";
}

void TestArbre::resumeMRQ()
{
    QFETCH(int, presents);
    QFETCH(QString, resume);
    Fenetre f([=](ConstructeurFactice& m) {
        m.produits() << fabriqueProduits(PRODUITS_CORRECTS);
        m.produitsMRQ() << fabriqueProduits(mrq(presents));
    });
    QVERIFY(f.demarre());
    // Row 3, because the three products take rows 0 to 2. With two installations present the whole
    // line is "Founitures Halvorn(MRQ)|-||2 produits détectés.|-": three products supplied, but a
    // single row.
    QCOMPARE(ligne(f.racine(0), 3),
             QStringLiteral("Founitures Halvorn(MRQ)|-||") + resume + QStringLiteral("|-"));
    // Les installations de la suite ne donnent pas de verdict aux logiciels.
    QCOMPARE(icone(f.fenetre->modele()->item(0, 2)), QStringLiteral("ok"));
    f.capture(nomCapture());
}

void TestArbre::lignesDuMateriel_data()
{
    QTest::addColumn<QStringList>("lecteurs"); // "nom|description|état|numéro"
    QTest::addColumn<QStringList>("cartes");
    QTest::addColumn<QStringList>("attendues");
    QTest::addColumn<QString>("verdict");

    // Without reader or card, the root has no children and its verdict is still "ok": an absence
    // of hardware is not a defect.
    QTest::newRow("aucun lecteur ni carte") << QStringList() << QStringList() << QStringList() << "ok";
    QTest::newRow("lecteurs corrects")
        << QStringList{"Lecteur LKP COM1|Lecteur COM1|0|1", "Lecteur de test 00 00|Lecteur PC/SC n°1|0|1"}
        << QStringList()
        << QStringList{"Lecteur LKP COM1|||Lecteur COM1|ok", "Lecteur de test 00 00|||Lecteur PC/SC n°1|ok"}
        << "ok";
    QTest::newRow("un lecteur en défaut")
        << QStringList{"Lecteur LKP COM1|Lecteur COM1|0|1", "Lecteur LKP COM2|Lecteur absent|1|0"}
        << QStringList()
        << QStringList{"Lecteur LKP COM1|||Lecteur COM1|ok", "Lecteur LKP COM2|||Lecteur absent|no"} << "no";
    // State 31 gives the same "no" as state 1 in the row above.
    QTest::newRow("erreur LKP") << QStringList{"Erreur LKP|Aucun lecteur LKP n'a été reconnu. Vérifiez le "
                                               "branchement de vos lecteurs.|31|0"}
                                << QStringList()
                                << QStringList{"Erreur LKP|||Aucun lecteur LKP n'a été reconnu. Vérifiez le "
                                               "branchement de vos lecteurs.|no"}
                                << "no";
    QTest::newRow("cartes seules : jamais de défaut")
        << QStringList()
        << QStringList{"Carte présente dans le lecteur PC/SC n°1", "Carte présente dans le lecteur LKP COM1"}
        << QStringList{"Carte n°1|||Carte présente dans le lecteur PC/SC n°1|ok",
                       "Carte n°2|||Carte présente dans le lecteur LKP COM1|ok"}
        << "ok";
    // Cards are numbered from 1 on their own count, even when reader rows come before them, and
    // the "ok" of a card does not erase the "no" left by a reader.
    QTest::newRow("lecteur en défaut puis carte")
        << QStringList{"Lecteur LKP COM2|Lecteur absent|1|0"}
        << QStringList{"Carte présente dans le lecteur PC/SC n°1"}
        << QStringList{"Lecteur LKP COM2|||Lecteur absent|no",
                       "Carte n°1|||Carte présente dans le lecteur PC/SC n°1|ok"}
        << "no";
}

void TestArbre::lignesDuMateriel()
{
    QFETCH(QStringList, lecteurs);
    QFETCH(QStringList, cartes);
    QFETCH(QStringList, attendues);
    QFETCH(QString, verdict);
    Fenetre f([=](ConstructeurFactice& m) {
        m.produits() << fabriqueProduits(PRODUITS_CORRECTS);
        for (const QString& l : lecteurs) {
            const QStringList p = l.split(QLatin1Char('|'));
            // The data strings start with the name, while Lecteur takes the description first:
            // hence p.at(1) before p.at(0).
            m.lecteurs() << new Lecteur(p.at(1), p.at(0), p.at(2).toInt(), p.at(3).toInt());
        }
        for (const QString& c : cartes)
            m.cartes() << new QString(c);
    });
    QVERIFY(f.demarre());
    QCOMPARE(f.racine(2)->text(), QStringLiteral("Etat du matériel"));
    // The reader's number, the fourth field of the data, does not appear in the row: only the
    // name, the description and the icon are compared.
    QCOMPARE(lignes(f.racine(2)), attendues);
    QCOMPARE(icone(f.fenetre->modele()->item(2, 2)), verdict);
    // Le matériel ne touche pas au verdict des logiciels.
    QCOMPARE(icone(f.fenetre->modele()->item(0, 2)), QStringLiteral("ok"));
    f.capture(nomCapture());
}

void TestArbre::portsCOMSansInformationsSysteme()
{
    // The number passed third (1, 12) has no column of its own. The rows keep the order of the
    // list and have no icon, since a port has no verdict.
    Fenetre f([](ConstructeurFactice& m) {
        m.produits() << fabriqueProduits(PRODUITS_CORRECTS);
        m.portsCOM() << new PortCOM(QStringLiteral("Port COM1"),
                                    QStringLiteral("Port de communication (COM1)"), 1)
                     << new PortCOM(QStringLiteral("Port COM12"), QStringLiteral("USB Serial Port (COM12)"),
                                    12);
    });
    QVERIFY(f.demarre());
    QCOMPARE(f.racine(1)->text(), QStringLiteral("Informations système"));
    // Pas d'informations système dans ce diagnostic : seules les lignes des ports.
    QCOMPARE(lignes(f.racine(1)), (QStringList{"Port COM1|||Port de communication (COM1)|-",
                                               "Port COM12|||USB Serial Port (COM12)|-"}));
}

void TestArbre::relanceRemplaceLArbre()
{
    // Captured by reference so that the second run of the filler sees the new value, and declared
    // before f so that it outlives the engine holding the filler.
    int tour = 0;
    Fenetre f([&tour](ConstructeurFactice& m) {
        m.produits() << fabriqueProduits(PRODUITS_CORRECTS);
        // Three installations, then one: the summary row must change from one diagnostic to the
        // next.
        m.produitsMRQ() << fabriqueProduits(mrq(tour == 0 ? 3 : 1));
        if (tour == 0)
            m.lecteurs() << new Lecteur(QStringLiteral("Lecteur absent"), QStringLiteral("Lecteur LKP COM2"),
                                        1, 0);
        m.cartes() << new QString(QStringLiteral("Carte présente dans le lecteur PC/SC n°1"));
    });
    QVERIFY(f.demarre());
    QCOMPARE(icone(f.fenetre->modele()->item(2, 2)), QStringLiteral("no"));
    // The reader in default and the card; the second diagnostic will leave only the card.
    QCOMPARE(f.racine(2)->rowCount(), 2);

    // To be changed before the click, which starts the second run of the filler.
    tour = 1;
    auto* bouton = enfantDe<QPushButton>(f.fenetre.get(), QStringLiteral("buttonGenerateDiagnostic"));
    QTest::mouseClick(bouton, Qt::LeftButton);
    // qWaitFor tests its condition before waiting: the click must already have opened the
    // diagnostic dialog, or the wait would end at once on the old tree.
    QVERIFY(f.attendFin());
    QCOMPARE(f.moteur.lancements(), 2);
    QCOMPARE(f.fenetre->modele()->rowCount(), 3);
    // Three products and the MRQ summary. If the new results were added to the old ones there
    // would be 8 rows here, and 6 roots above.
    QCOMPARE(f.racine(0)->rowCount(), 4);
    QCOMPARE(ligne(f.racine(0), 3), QStringLiteral("Founitures Halvorn(MRQ)|-||un produit détecté.|-"));
    // Le défaut du lecteur du premier diagnostic ne reste pas.
    QCOMPARE(lignes(f.racine(2)), QStringList{"Carte n°1|||Carte présente dans le lecteur PC/SC n°1|ok"});
    QCOMPARE(icone(f.fenetre->modele()->item(2, 2)), QStringLiteral("ok"));
}

void TestArbre::bulleDUnTexteDuPoste()
{
    Fenetre f([](ConstructeurFactice& m) {
        m.produits() << fabriqueProduits(PRODUITS_CORRECTS);
        m.lecteurs() << new Lecteur(QStringLiteral("<b>Lecteur</b> <img src=\"/etc/x.png\"> & co"),
                                    QStringLiteral("Lecteur <i>PC/SC</i>"), 0, 1);
    });
    QVERIFY(f.demarre());
    const QStandardItem* description = f.racine(2)->child(0, 3);
    QCOMPARE(description->text(), QStringLiteral("<b>Lecteur</b> <img src=\"/etc/x.png\"> & co"));
    // La bulle montre le texte lui-même, pas son interprétation HTML.
    QTextDocument rendu;
    // setHtml reads the bubble as rich text. Escaped markup comes back as the literal characters
    // and equals the description; unescaped, the tags would disappear from the plain text and the
    // comparison would fail.
    rendu.setHtml(description->toolTip());
    QCOMPARE(rendu.toPlainText().trimmed(), description->text());
    // No raw image tag may remain, as rich text would treat it as an image to load from the given
    // path.
    QVERIFY(!description->toolTip().contains(QLatin1String("<img")));
}

void TestArbre::styleDeLaVue()
{
    // La feuille de style doit être lisible par Qt, sinon elle n'est jamais appliquée.
    static QStringList avertissements;
    // Static because the message handler is a plain function pointer: its lambda can capture
    // nothing and reaches only variables of static duration. The list therefore survives the call,
    // hence the clear().
    avertissements.clear();
    // The destructor puts the previous handler back even when a QVERIFY leaves the function early.
    // Until then messages are not passed on: warnings are stored, the rest is dropped.
    struct Capture {
        Capture()
            : precedent(
                  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
                      if (type == QtWarningMsg)
                          avertissements << m;
                  }))
        {
        }
        ~Capture() { qInstallMessageHandler(precedent); }
        QtMessageHandler precedent;
    } capture;

    // Created after the handler is installed, so that a warning raised at any point from the
    // constructor to grab() is caught.
    QCustomTreeView vue;
    QCOMPARE(
        vue.styleSheet(),
        QStringLiteral("selection-background-color: rgb(139, 174, 216);border-radius: 20px;border:20px;"));
    QStandardItemModel modele;
    modele.appendRow(new QStandardItem(QStringLiteral("Etat des logiciels")));
    vue.setModel(&modele);
    vue.show();
    QVERIFY(QTest::qWaitForWindowExposed(&vue));
    vue.grab();
    // La couleur de sélection de la feuille est celle de la vue.
    QCOMPARE(vue.palette().color(QPalette::Active, QPalette::Highlight), QColor(139, 174, 216));
    // Only warnings containing "stylesheet" make the test fail, but the failure message lists all
    // those received.
    QVERIFY2(avertissements.filter(QStringLiteral("stylesheet")).isEmpty(),
             qPrintable(avertissements.join('\n')));
}

void TestArbre::flecheSeulementAuPremierNiveau()
{
    QStandardItemModel modele;
    auto* racine = new QStandardItem(QStringLiteral("Etat du matériel"));
    // This root has an imposed height of 36 pixels, the other keeps the default one: the arrow is
    // checked on both.
    racine->setSizeHint(QSize(200, 36));
    racine->appendRow(
        {new QStandardItem(QStringLiteral("Lecteur")), new QStandardItem(QStringLiteral("1.0"))});
    modele.appendRow(racine);
    modele.appendRow(new QStandardItem(QStringLiteral("Informations système")));
    VueEssai vue;
    vue.setModel(&modele);
    vue.resize(400, 300);
    vue.show();
    QVERIFY(QTest::qWaitForWindowExposed(&vue));
    // Before any drawing of the child: visualRect() returns an empty rectangle for a row whose
    // parent is collapsed.
    vue.expand(modele.index(0, 0));

    // Draws one row alone on a white image the size of the viewport, with the view's own drawRow
    // or with the ordinary one. Everything else is identical, so the two images can be compared
    // directly.
    auto dessine = [&](const QModelIndex& index, bool base) {
        QStyleOptionViewItem option = vue.viewOptions();
        const QRect r = vue.visualRect(index);
        // visualRect() covers a single cell, indented in column 0; a row is drawn over the whole
        // width, from x = 0.
        option.rect = QRect(0, r.y(), vue.viewport()->width(), r.height());
        QImage image(vue.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        if (base)
            vue.dessinBase(&p, option, index);
        else
            vue.drawRow(&p, option, index);
        // The painter must release the image before it is returned.
        p.end();
        return image;
    };
    // Builds the expected image: the ordinary drawing, taken by value so the original is left
    // untouched, with the arrow on top. The scaling is done in the same two steps, height of the
    // row and then 15 wide, because a single smooth scaling would not give the same pixels.
    auto avecFleche = [&](QImage image, const QModelIndex& index, const QString& fleche) {
        const QRect r = vue.visualRect(index);
        QPixmap pixmap = QPixmap(fleche)
                             .scaledToHeight(r.height(), Qt::SmoothTransformation)
                             .scaledToWidth(15, Qt::SmoothTransformation);
        QPainter p(&image);
        p.drawPixmap(QPoint(0, r.y()), pixmap);
        return image;
    };

    // Une ligne enfant : exactement le dessin d'une vue ordinaire.
    const QModelIndex enfant = modele.index(0, 0, modele.index(0, 0));
    QVERIFY(enfant.isValid());
    QCOMPARE(dessine(enfant, false), dessine(enfant, true));

    // Une racine ouverte porte la flèche vers le bas, une racine fermée la flèche à droite, 15 x 15.
    const QModelIndex ouverte = modele.index(0, 0);
    const QModelIndex fermee = modele.index(1, 0);
    // Both scalings keep the proportions, so a square image goes from 36 x 36 to 15 x 15; any
    // other size would mean the source is not square.
    QCOMPARE(
        QPixmap(QStringLiteral(":/ressources/gray-arrow.png")).scaledToHeight(36).scaledToWidth(15).size(),
        QSize(15, 15));
    const QImage ouverteDessinee = dessine(ouverte, false);
    // Proves the arrow is really visible: with a fully transparent image, the comparison that
    // follows would succeed without showing anything.
    QVERIFY(ouverteDessinee != dessine(ouverte, true));
    QCOMPARE(ouverteDessinee,
             avecFleche(dessine(ouverte, true), ouverte, QStringLiteral(":/ressources/gray-arrow-down.png")));
    // This root has no children and still carries the right arrow: level and open state decide,
    // not the presence of children.
    QCOMPARE(dessine(fermee, false),
             avecFleche(dessine(fermee, true), fermee, QStringLiteral(":/ressources/gray-arrow.png")));

    // Refermer la racine change sa flèche au dessin suivant.
    vue.collapse(ouverte);
    QCOMPARE(dessine(ouverte, false),
             avecFleche(dessine(ouverte, true), ouverte, QStringLiteral(":/ressources/gray-arrow.png")));
    vue.expandAll();
    capture(&vue, QStringLiteral("QCustomTreeView"));
}

void TestArbre::brancheSansDessin()
{
    QStandardItemModel modele;
    auto* racine = new QStandardItem(QStringLiteral("Etat des logiciels"));
    racine->appendRow(new QStandardItem(QStringLiteral("Zerna")));
    modele.appendRow(racine);
    VueEssai vue;
    vue.setModel(&modele);
    vue.resize(300, 200);
    vue.expandAll();
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // QImage shares its data until written to: the painter opened on "image" detaches it, and this
    // copy stays white.
    const QImage blanche = image;
    QPainter p(&image);
    // An open root, then its child just below, each in its own 40 x 36 rectangle: the two cases
    // where an ordinary view may draw an indicator or branch lines.
    vue.drawBranches(&p, QRect(0, 0, 40, 36), modele.index(0, 0));
    vue.drawBranches(&p, QRect(0, 36, 40, 36), modele.index(0, 0, modele.index(0, 0)));
    p.end();
    QCOMPARE(image, blanche);
}

VESKOR_TEST_IHM_MAIN(TestArbre)
#include "TestArbre.moc"
