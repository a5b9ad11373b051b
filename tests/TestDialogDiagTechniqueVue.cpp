// La fenêtre du rapport technique avec sa vue : un rapport réel rendu par la feuille de style et
// montré (capture dans <construction>/captures), chaque demande qui remplace la précédente, rien de
// chargé hors du rapport et des ressources du programme, les liens vers les sections, un grand
// rapport.
#include "TestRenduOutils.h"

#include "capturetrace.h"
#include "dialogdiagtechnique.h"
#include "fichier.h"
#include "postedetravail.h"
#include "produit.h"
#include "rapporttechnique.h"
#include "vuerapport.h"

#include <QApplication>
#include <QDomDocument>
#include <QImage>
#include <QScrollBar>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <memory>

using namespace outilsrendu;

namespace {

// Compares exact colours with the alpha byte masked off on both sides, so an opaque qRgb() value
// matches whatever the fourth byte of the pixel holds. A pixel blended by antialiasing does not
// count: the colour must be painted solid somewhere. An empty image gives false.
bool contientCouleur(const QImage& image, QRgb couleur)
{
    // The conversion guarantees four bytes per pixel, which the cast of each scan line to QRgb
    // below depends on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* ligne = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((ligne[x] & 0xFFFFFF) == (couleur & 0xFFFFFF))
                return true;
    }
    return false;
}

// Le point de la vue au milieu du premier texte `texte` du document, quand il est à l'écran.
QPoint pointDuTexte(VueRapport* vue, const QString& texte)
{
    // The search starts at the top of the document, so the first occurrence wins. A text that is
    // absent gives a null cursor, reported as (-1, -1), a point outside the view.
    const QTextCursor trouve = vue->document()->find(texte);
    if (trouve.isNull())
        return QPoint(-1, -1);
    QTextCursor milieu(vue->document());
    // A selection from 10 to 17 gives position 13. cursorRect() answers in viewport coordinates
    // for the current scroll position, so the point must be computed again after any scrolling.
    milieu.setPosition((trouve.selectionStart() + trouve.selectionEnd()) / 2);
    return vue->cursorRect(milieu).center();
}

void clique(VueRapport* vue, const QPoint& point)
{
    // A scroll area receives its mouse events on the viewport, not on the widget itself, and
    // pointDuTexte() gives its points in those same coordinates. Processing the events afterwards
    // runs whatever the click has queued.
    QTest::mouseClick(vue->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QCoreApplication::processEvents();
}

} // namespace

// The tests share one workstation and nothing else: each builds its own window and, where it needs
// one, its own report. Files written to the station by one test are still there for the next.
class TestDialogDiagTechniqueVue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void chaqueDemandeRemplaceLaPrecedente();
    void rapportReelALEcran();
    void rienNEstChargeHorsDuRapport();
    void liensVersLesSections();
    void grandRapport();

private:
    std::unique_ptr<PosteDeTravail> m_poste;
};

void TestDialogDiagTechniqueVue::initTestCase()
{
    // The style sheet has to be in place before a test saves a report, since the page shown is
    // rendered through it.
    m_poste = std::make_unique<PosteDeTravail>();
    m_poste->installeFeuilleDeStyle();
}

void TestDialogDiagTechniqueVue::cleanupTestCase()
{
    // Releases the station while the test run is still going, rather than when the test object
    // leaves main().
    m_poste.reset();
}

void TestDialogDiagTechniqueVue::chaqueDemandeRemplaceLaPrecedente()
{
    DialogDiagTechnique d;
    d.show();
    // This pointer is kept to the end of the test: after hide() and show() the window must still
    // return the same view, with its text.
    VueRapport* vue = d.vueRapport();
    QVERIFY(vue && vue->isVisible());
    QVERIFY(vue->toPlainText().isEmpty());
    d.afficheRapport(QStringLiteral("<html><body><h1>Premier rapport</h1></body></html>"), QString());
    QCOMPARE(vue->toPlainText(), QStringLiteral("Premier rapport"));
    d.afficheRapport(QStringLiteral("<html><body><h1>Deuxième rapport</h1></body></html>"), QString());
    // The comparison is on the whole text, so it also proves that the first report is gone rather
    // than followed by the second.
    QCOMPARE(vue->toPlainText(), QStringLiteral("Deuxième rapport"));
    d.hide();
    d.show();
    QCOMPARE(d.vueRapport(), vue);
    QCOMPARE(vue->toPlainText(), QStringLiteral("Deuxième rapport"));
}

void TestDialogDiagTechniqueVue::rapportReelALEcran()
{
    RapportTechnique rapport;
    // The only anomaly given to the report, which is why the summary looked for below reads "1
    // anomalie". Its accents and quotation marks must come through to the screen unchanged.
    const QString phrase =
        QStringLiteral("Le lecteur « Virtual PCD 00 00 » ne répond pas à l'appel SCardConnect().");
    remplitRapport(rapport, *m_poste, {phrase});
    // The report is saved before its HTML and its path are handed to the window, and the error
    // code is checked first so that a rendering failure is not mistaken for a display failure.
    rapport.sauvegardeRapportTechnique(m_poste->journauxVeskor().filePath(QStringLiteral("rapport.html")));
    QCOMPARE(rapport.codeErreur(), 0);

    DialogDiagTechnique d;
    d.afficheRapport(rapport.rapportHtml(), rapport.cheminRapportHtml());
    // grab() paints only what the window shows, not the whole scrolled document, so this size
    // decides which parts of the report can supply the colours searched for further down.
    d.resize(1100, 900);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    // Les lettres accentuées à l'écran, dans le texte de la feuille de style comme dans les données.
    const QString texte = d.vueRapport()->toPlainText();
    QVERIFY2(texte.contains(QStringLiteral("Rapport de Diagnostic Ardenza (Veskor v1.32.02)")),
             qPrintable(texte.left(300)));
    for (const QString& attendu : {phrase, QStringLiteral("Synthèse : 1 anomalie"), phraseAccentuee(),
                                   QStringLiteral("Système d'exploitation 64 bits"), QStringLiteral("État"),
                                   QStringLiteral("Produits"), QStringLiteral("Poste de travail"),
                                   QStringLiteral("zerna.log (300 lignes)")})
        QVERIFY2(texte.contains(attendu), qPrintable(attendu));
    // U+FFFD takes the place of bytes that could not be decoded, so its absence covers the whole
    // page and not just the phrases listed above.
    QVERIFY(!texte.contains(QChar(QChar::ReplacementCharacter)));
    // Le titre est un titre, les sections ont chacune leur ancre.
    QVERIFY(d.vueRapport()
                ->document()
                ->find(QStringLiteral("Rapport de Diagnostic Ardenza"))
                .blockFormat()
                .headingLevel() == 1);
    // Anchors leave no trace in the plain text of the view, so they are looked for in the HTML
    // source.
    for (const QString& ancre :
         {QStringLiteral("synthese"), QStringLiteral("produit-1"), QStringLiteral("poste")})
        QVERIFY2(rapport.rapportHtml().contains(QStringLiteral("id=\"%1\"").arg(ancre)), qPrintable(ancre));

    // La synthèse rouge et les états verts sont peints.
    const QImage image = d.grab().toImage();
    // Both colours must match to the unit: a change of shade in the style sheet has to be repeated
    // here.
    QVERIFY(contientCouleur(image, qRgb(235, 31, 31)));
    QVERIFY(contientCouleur(image, qRgb(122, 181, 29)));
    QDir construction(PosteDeTravail::construction());
    QVERIFY(construction.mkpath(QStringLiteral("captures")));
    const QString chemin = construction.filePath(QStringLiteral("captures/rapport-technique.png"));
    QVERIFY(image.save(chemin));
    QVERIFY(QFileInfo(chemin).size() > 0);
}

void TestDialogDiagTechniqueVue::rienNEstChargeHorsDuRapport()
{
    // The server listens on a port chosen by the system and never accepts anything: a single
    // request from the view would stay visible as a pending connection.
    QTcpServer serveur;
    QVERIFY(serveur.listen(QHostAddress::LocalHost));
    const QString adresse = QStringLiteral("http://127.0.0.1:%1/").arg(serveur.serverPort());
    // Une vraie image sur le disque, qu'un navigateur ordinaire afficherait.
    QImage rouge(8, 8, QImage::Format_RGB32);
    // This red acts as a marker. If the image were painted anywhere in the window, the pixel
    // search at the end would find it.
    rouge.fill(qRgb(200, 0, 0));
    const QString fichier = m_poste->profil().filePath(QStringLiteral("image.png"));
    QVERIFY(rouge.save(fichier));
    const QString urlFichier = QUrl::fromLocalFile(fichier).toString();
    // One style sheet and four images: by network, by file URL, by relative name, and from the
    // program's resources. The two-argument arg() replaces everything in one pass, so percent
    // signs in the file URL are not taken for place markers.
    const QString html =
        QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1style.css\"/></head>"
                       "<body><h1>Rapport</h1><img src=\"%1image.png\"/><img src=\"%2\"/>"
                       "<img src=\"image.png\"/><img src=\":/ressources/ok.png\"/></body></html>")
            .arg(adresse, urlFichier);

    // Created before the window so that refusals traced during the first layout are counted too.
    CaptureTrace trace;
    DialogDiagTechnique d;
    // The folder that really holds image.png is made a search path: the relative name would then
    // be found by ordinary resolution, and its absence can only come from a refusal.
    d.vueRapport()->setSearchPaths({m_poste->profil().absolutePath()});
    d.afficheRapport(html, QString());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Gives the server a chance to notice a connection before hasPendingConnections() is read.
    QCoreApplication::processEvents();
    QVERIFY(d.vueRapport()->toPlainText().contains(QStringLiteral("Rapport")));
    QVERIFY(!serveur.hasPendingConnections());
    QTextDocument* document = d.vueRapport()->document();
    for (const QString& refuse :
         {adresse + QStringLiteral("image.png"), urlFichier, QStringLiteral("image.png")}) {
        // The document is asked for the resource directly, which does not depend on what was
        // painted. A refused image may be null (0 x 0) or a single pixel; the real one, 8 x 8,
        // would fail the check.
        const QImage image =
            qvariant_cast<QImage>(document->resource(QTextDocument::ImageResource, QUrl(refuse)));
        QVERIFY2(image.width() <= 1 && image.height() <= 1, qPrintable(refuse));
        QVERIFY2(trace.compte(refuse) > 0, qPrintable(refuse));
    }
    QVERIFY(trace.commencePar(QStringLiteral(">>DialogDiagTechnique : chargement refusé<<")));
    QVERIFY(!contientCouleur(d.grab().toImage(), qRgb(200, 0, 0)));
    // Les images du programme lui-même restent permises.
    QVERIFY(!document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral(":/ressources/ok.png")))
                 .isNull());
}

void TestDialogDiagTechniqueVue::liensVersLesSections()
{
    RapportTechnique rapport;
    remplitRapport(rapport, *m_poste, {QStringLiteral("Une anomalie.")});
    rapport.sauvegardeRapportTechnique(m_poste->journauxVeskor().filePath(QStringLiteral("rapport.html")));
    QCOMPARE(rapport.codeErreur(), 0);
    DialogDiagTechnique d;
    d.afficheRapport(rapport.rapportHtml(), rapport.cheminRapportHtml());
    // A low window makes the report overflow. Without a scroll range, the scroll bar value could
    // not move and the link would prove nothing.
    d.resize(900, 500);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    VueRapport* vue = d.vueRapport();
    QScrollBar* barre = vue->verticalScrollBar();
    QVERIFY(barre->maximum() > 0);

    // Le nom d'un produit, dans le sommaire, mène à sa section : elle vient en haut de la vue.
    const QString nom = rapport.document()
                            .elementsByTagName(QStringLiteral("produit"))
                            .at(0)
                            .firstChildElement(QStringLiteral("nom"))
                            .text();
    QVERIFY(!nom.isEmpty());
    // Back at the top, the first occurrence of the name, the one in the table of contents, is on
    // screen and can be clicked.
    barre->setValue(0);
    const QPoint lien = pointDuTexte(vue, nom);
    // Checked before the click, so that a badly aimed point fails here and not as a link that does
    // nothing.
    QVERIFY2(vue->anchorAt(lien).startsWith(QLatin1Char('#')), qPrintable(vue->anchorAt(lien)));
    CaptureTrace trace;
    clique(vue, lien);
    // Polls instead of reading once, which leaves the view time to scroll.
    QTRY_VERIFY(barre->value() > 0);
    QCOMPARE(trace.compte(QStringLiteral("chargement refusé")), 0);
    QVERIFY(vue->toPlainText().contains(QStringLiteral("Rapport de Diagnostic Ardenza")));

    // Un lien hors du rapport (réseau, fichier) ne mène nulle part : le rapport reste montré.
    const QString distant = QStringLiteral("http://127.0.0.1:9/ailleurs.html");
    const QString local =
        QUrl::fromLocalFile(m_poste->profil().filePath(QStringLiteral("autre.html"))).toString();
    // The target file really exists: if "Autre page" does not appear, it is not for want of a page
    // to open.
    m_poste->ecrit(m_poste->profil().filePath(QStringLiteral("autre.html")), "<h1>Autre page</h1>");
    d.afficheRapport(
        QStringLiteral("<h1>Rapport</h1><p><a href=\"%1\">distant</a></p><p><a href=\"%2\">local</a></p>")
            .arg(distant, local),
        QString());
    for (const QString& texteLien : {QStringLiteral("distant"), QStringLiteral("local")}) {
        clique(vue, pointDuTexte(vue, texteLien));
        QVERIFY(vue->toPlainText().startsWith(QStringLiteral("Rapport")));
        QVERIFY(!vue->toPlainText().contains(QStringLiteral("Autre page")));
    }
    // The trace opened before the first click is still recording, so each refused address must
    // have been written to it.
    QVERIFY(trace.compte(distant) > 0);
    QVERIFY(trace.compte(local) > 0);
}

void TestDialogDiagTechniqueVue::grandRapport()
{
    // Plusieurs journaux longs font une page de plusieurs mégaoctets : elle est montrée entière.
    RapportTechnique rapport;
    // A static call: the budget belongs to the class and not to one report, so it is reset before
    // this test loads its large logs.
    Fichier::reinitialiseBudget();
    remplitRapport(rapport, *m_poste, {QStringLiteral("Journal très long.")}, 25000);
    Produit journaux(QStringLiteral("Journaux"), QString());
    for (int i = 0; i < 6; ++i) {
        const QString nom = QStringLiteral("long%1.log").arg(i);
        QString texte;
        // Each of the six files gets 12 000 lines. The last has l = 11999, so its seconds are
        // 11999 % 60 = 59 and its text "Requête 11999", which is searched for at the end. The
        // characters <, >, & and the quotation marks must be escaped in the HTML to reappear as
        // they are in the view.
        for (int l = 0; l < 12000; ++l)
            texte += QStringLiteral("2024-03-05 10:00:%1 [INFO] Requête %2 traitée <PC/SC> & \"retour\"\n")
                         .arg(l % 60)
                         .arg(l);
        m_poste->ecrit(m_poste->windowsDir().filePath(nom), texte.toUtf8());
        journaux.ajouteFichierLog(new Fichier(nom, m_poste->windowsDir()));
    }
    // Added before the save; the HTML is produced from what the report holds at that moment.
    rapport.ajouteProduit(&journaux);
    rapport.sauvegardeRapportTechnique(m_poste->journauxVeskor().filePath(QStringLiteral("rapport.html")));
    QCOMPARE(rapport.codeErreur(), 0);
    // Makes sure that the page is really large, above 2 097 152 characters, before its display is
    // judged.
    QVERIFY(rapport.rapportHtml().size() > 2 * 1024 * 1024);

    DialogDiagTechnique d;
    d.afficheRapport(rapport.rapportHtml(), rapport.cheminRapportHtml());
    d.show();
    const QString texte = d.vueRapport()->toPlainText();
    QVERIFY(texte.contains(QStringLiteral("Journal très long.")));
    QVERIFY(texte.contains(phraseAccentuee()));
    // Le journal dépasse ce que le modèle garde d'un fichier : sa fin seulement.
    const QDomElement journal =
        rapport.document().elementsByTagName(QStringLiteral("fichier")).at(0).toElement();
    // One child node stands for one line kept. The exact number is not fixed here: it only has to
    // lie between 1000 and 25000, and the view must announce the same number.
    const int lignes = journal.firstChildElement(QStringLiteral("donnee")).childNodes().count();
    QVERIFY(lignes > 1000 && lignes < 25000);
    QVERIFY(texte.contains(QStringLiteral("zerna.log (%1 lignes)").arg(lignes)));
    QVERIFY(texte.contains(QStringLiteral("Requête 11999 traitée <PC/SC> & \"retour\"")));
}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // By default the application is asked to quit when its last window closes, while later tests
    // still need it.
    QApplication::setQuitOnLastWindowClosed(false);
    TestDialogDiagTechniqueVue test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestDialogDiagTechniqueVue.moc"
