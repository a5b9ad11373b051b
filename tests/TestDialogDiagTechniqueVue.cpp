// La fenêtre du rapport technique avec son moteur HTML : la vue créée à la première apparition, un
// rapport réel rendu par la feuille de style et montré (capture dans <construction>/captures), ni
// script ni chargement distant, un rapport trop grand pour setHtml.
#include "TestRenduOutils.h"

#include "dialogdiagtechnique.h"
#include "fichier.h"
#include "postedetravail.h"
#include "produit.h"
#include "rapporttechnique.h"

#include <QApplication>
#include <QDomDocument>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTextCodec>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace outilsrendu;

namespace {

constexpr int ATTENTE_MS = 30000;

// Le texte affiché par la page, tel que le moteur le rend.
QString textePage(QWebEnginePage* page)
{
    struct Etat {
        QString texte;
        bool fini = false;
    };
    auto etat = std::make_shared<Etat>();
    page->toPlainText([etat](const QString& t) {
        etat->texte = t;
        etat->fini = true;
    });
    return QTest::qWaitFor([etat] { return etat->fini; }, ATTENTE_MS) ? etat->texte : QString();
}

bool contientCouleur(const QImage& image, QRgb couleur)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* ligne = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((ligne[x] & 0xFFFFFF) == (couleur & 0xFFFFFF))
                return true;
    }
    return false;
}

} // namespace

class TestDialogDiagTechniqueVue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void vueCreeeALaPremiereApparition();
    void rapportReelALEcran();
    void niScriptNiChargementDistant();
    void grandRapportLuDepuisSonFichier();

private:
    // Un seul poste pour tout le test : le moteur HTML garde l'environnement de son démarrage.
    std::unique_ptr<PosteDeTravail> m_poste;
};

void TestDialogDiagTechniqueVue::initTestCase()
{
    m_poste = std::make_unique<PosteDeTravail>();
    m_poste->creeRepertoire(QStringLiteral("maison"));
    const QString run = m_poste->creeRepertoire(QStringLiteral("run"));
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_poste->installeFeuilleDeStyle();
}

void TestDialogDiagTechniqueVue::cleanupTestCase()
{
    m_poste.reset();
}

void TestDialogDiagTechniqueVue::vueCreeeALaPremiereApparition()
{
    DialogDiagTechnique d;
    QVERIFY(!d.findChild<QWebEngineView*>());
    d.show();
    auto* vue = d.findChild<QWebEngineView*>(QStringLiteral("RapportWebView"));
    QVERIFY(vue);
    QCOMPARE(d.vueRapport(), vue);
    QCOMPARE(vue->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(vue->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QVERIFY(vue->isVisible());
    QCOMPARE(vue->parentWidget()->objectName(), QStringLiteral("emplacementRapport"));
    QVERIFY(!vue->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(vue->page()->profile()->isOffTheRecord());
    QTRY_COMPARE_WITH_TIMEOUT(vue->url(), QUrl(QStringLiteral("about:blank")), ATTENTE_MS);

    // Chaque demande remplace le rapport montré, dans la même vue.
    QSignalSpy chargement(vue, &QWebEngineView::loadFinished);
    d.afficheRapport(QStringLiteral("<html><body><h1>Deuxième rapport</h1></body></html>"), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!chargement.isEmpty(), ATTENTE_MS);
    QVERIFY(textePage(vue->page()).contains(QStringLiteral("Deuxième rapport")));
    d.hide();
    d.show();
    QCOMPARE(d.findChildren<QWebEngineView*>().size(), 1);
}

void TestDialogDiagTechniqueVue::rapportReelALEcran()
{
    RapportTechnique rapport;
    const QString phrase =
        QStringLiteral("Le lecteur « Virtual PCD 00 00 » ne répond pas à l'appel SCardConnect().");
    remplitRapport(rapport, *m_poste, {phrase});
    rapport.sauvegardeRapportTechnique(m_poste->journauxVeskor().filePath(QStringLiteral("rapport.html")));
    QCOMPARE(rapport.codeErreur(), 0);

    DialogDiagTechnique d;
    d.afficheRapport(rapport.rapportHtml(), rapport.cheminRapportHtml());
    d.resize(1100, 900);
    d.show();
    QVERIFY(d.vueRapport());
    QSignalSpy chargement(d.vueRapport(), &QWebEngineView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!chargement.isEmpty(), ATTENTE_MS);
    QVERIFY(chargement.first().first().toBool());

    // Les lettres accentuées à l'écran, dans le texte de la feuille de style comme dans les données.
    const QString texte = textePage(d.vueRapport()->page());
    QVERIFY2(texte.contains(QStringLiteral("Rapport de Diagnostic Ardenza (Veskor v1.32.02)")),
             qPrintable(texte.left(300)));
    for (const QString& attendu : {phrase, QStringLiteral("Synthèse : 1 anomalie"), phraseAccentuee(),
                                   QStringLiteral("Système d'exploitation 64 bits"), QStringLiteral("État")})
        QVERIFY2(texte.contains(attendu), qPrintable(attendu));
    QVERIFY(!texte.contains(QChar(QChar::ReplacementCharacter)));
    // Les fichiers sont repliés : leur contenu n'est pas dans le texte montré.
    QVERIFY(texte.contains(QStringLiteral("(300 lignes)")));
    QVERIFY(!texte.contains(QStringLiteral("Requête 2 traitée")));

    // La synthèse rouge et les états verts sont peints : la capture n'est plus blanche.
    QTRY_VERIFY_WITH_TIMEOUT(contientCouleur(d.grab().toImage(), qRgb(235, 31, 31)), ATTENTE_MS);
    const QImage image = d.grab().toImage();
    QVERIFY(contientCouleur(image, qRgb(122, 181, 29)));
    QDir construction(PosteDeTravail::construction());
    QVERIFY(construction.mkpath(QStringLiteral("captures")));
    const QString chemin = construction.filePath(QStringLiteral("captures/rapport-technique.png"));
    QVERIFY(image.save(chemin));
    QVERIFY(QFileInfo(chemin).size() > 0);
}

void TestDialogDiagTechniqueVue::niScriptNiChargementDistant()
{
    QTcpServer serveur;
    QVERIFY(serveur.listen(QHostAddress::LocalHost));
    const QString adresse = QStringLiteral("http://127.0.0.1:%1/").arg(serveur.serverPort());
    // Le script vient avant la feuille distante, qui sinon le retiendrait (le serveur ne répond pas).
    const QString html =
        QStringLiteral("<html><head><title>avant</title><script>document.title = 'script';</script>"
                       "<link rel=\"stylesheet\" href=\"%1style.css\"/></head>"
                       "<body><h1>Rapport</h1><img src=\"%1image.png\"/>"
                       "<iframe src=\"%1cadre.html\"></iframe></body></html>")
            .arg(adresse);

    DialogDiagTechnique d;
    d.afficheRapport(html, QString());
    d.show();
    QSignalSpy chargement(d.vueRapport(), &QWebEngineView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!chargement.isEmpty(), ATTENTE_MS);
    QTRY_COMPARE_WITH_TIMEOUT(d.vueRapport()->title(), QStringLiteral("avant"), ATTENTE_MS);
    QVERIFY(textePage(d.vueRapport()->page()).contains(QStringLiteral("Rapport")));
    QCoreApplication::processEvents();
    QVERIFY(!serveur.hasPendingConnections());

    // Témoin : la même page dans une vue ordinaire atteint bien le serveur et exécute le script.
    QWebEngineView ordinaire;
    ordinaire.setHtml(html, QUrl());
    QTRY_VERIFY_WITH_TIMEOUT(serveur.hasPendingConnections(), ATTENTE_MS);
    QTRY_COMPARE_WITH_TIMEOUT(ordinaire.title(), QStringLiteral("script"), ATTENTE_MS);
}

void TestDialogDiagTechniqueVue::grandRapportLuDepuisSonFichier()
{
    // Un journal de plusieurs dizaines de milliers de lignes : la page dépasse ce que setHtml
    // accepte, la vue lit rapport.html.
    RapportTechnique rapport;
    Fichier::reinitialiseBudget();
    remplitRapport(rapport, *m_poste, {QStringLiteral("Journal très long.")}, 25000);
    // D'un journal, seule la fin est gardée : plusieurs journaux longs font la grande page.
    Produit journaux(QStringLiteral("Journaux"), QString());
    for (int i = 0; i < 6; ++i) {
        const QString nom = QStringLiteral("long%1.log").arg(i);
        QString texte;
        for (int l = 0; l < 12000; ++l)
            texte += QStringLiteral("2024-03-05 10:00:%1 [INFO] Requête %2 traitée <PC/SC> & \"retour\"\n")
                         .arg(l % 60)
                         .arg(l);
        m_poste->ecrit(m_poste->windowsDir().filePath(nom), texte.toUtf8());
        journaux.ajouteFichierLog(new Fichier(nom, m_poste->windowsDir()));
    }
    rapport.ajouteProduit(&journaux);
    rapport.sauvegardeRapportTechnique(m_poste->journauxVeskor().filePath(QStringLiteral("rapport.html")));
    QCOMPARE(rapport.codeErreur(), 0);
    QVERIFY(rapport.rapportHtml().toUtf8().toPercentEncoding().size() > 2 * 1024 * 1024);

    DialogDiagTechnique d;
    d.afficheRapport(rapport.rapportHtml(), rapport.cheminRapportHtml());
    d.show();
    QSignalSpy chargement(d.vueRapport(), &QWebEngineView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!chargement.isEmpty(), ATTENTE_MS);
    QVERIFY(chargement.first().first().toBool());
    QCOMPARE(d.vueRapport()->url(), QUrl::fromLocalFile(rapport.cheminRapportHtml()));
    const QString texte = textePage(d.vueRapport()->page());
    QVERIFY(texte.contains(QStringLiteral("Journal très long.")));
    // Le journal dépasse ce que le modèle garde d'un fichier : sa fin seulement.
    const QDomElement journal =
        rapport.document().elementsByTagName(QStringLiteral("fichier")).at(0).toElement();
    const int lignes = journal.firstChildElement(QStringLiteral("donnee")).childNodes().count();
    QVERIFY(lignes > 1000 && lignes < 25000);
    QVERIFY(journal.firstChildElement(QStringLiteral("donnee")).firstChildElement().text().startsWith(
        QStringLiteral("[... ")));
    QVERIFY(texte.contains(QStringLiteral("zerna.log (%1 lignes)").arg(lignes)));
    QVERIFY(texte.contains(phraseAccentuee()));
}

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestDialogDiagTechniqueVue test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestDialogDiagTechniqueVue.moc"
