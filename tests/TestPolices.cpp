// Les fenêtres avec les polices par défaut de Debian (DejaVu), à 96 ppp et à 120 ppp (QT_FONT_DPI=120,
// le 125 % de Windows) : la fenêtre principale après un vrai diagnostic d'un poste complet, le mode
// avancé et la fenêtre de mise à jour ne coupent aucun texte. Leurs captures vont dans
// <construction>/captures (scripts/captures.sh les copie dans docs/captures).
#include "TestMainDialogOutils.h"
#include "captures.h"
#include "configuration.h"
#include "dialogdiagavance.h"
#include "maindialog.h"
#include "postedetravail.h"
#include "qcustomtreeview.h"
#include "serveuracceslocal.h"
#include "textescoupes.h"
#include "updatedialog.h"
#include "updatemanager.h"

#include <QFontInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace outilsihm;

namespace {

// The suffix is taken from the window's own logical DPI, so at 120 a capture name ends in
// "-120dpi" and runs at different resolutions do not overwrite each other's images.
QString suffixe(const QWidget* fenetre)
{
    return QStringLiteral("-%1dpi").arg(fenetre->logicalDpiY());
}

// A failing QVERIFY2 returns from this helper only: the test is marked as failed, but the caller
// goes on, so the capture showing the cut text is still attempted. The message lists the window's
// object name, then one cut text per line.
void verifieEntier(const QWidget* fenetre)
{
    const QStringList coupes = textesCoupes(fenetre);
    QVERIFY2(coupes.isEmpty(),
             qPrintable(fenetre->objectName() + QStringLiteral(" :\n") + coupes.join('\n')));
}

void enregistre(QWidget* fenetre, const QString& nom)
{
    QVERIFY(!enregistreCapture(fenetre, nom + suffixe(fenetre)).isEmpty());
}

} // namespace

// Qt Test runs initTestCase before the other slots and skips them if it fails, so they can rely on
// the certificates and the font having been checked.
class TestPolices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fenetrePrincipaleEtModeAvance();
    void miseAJour();

private:
    std::unique_ptr<CertificatsDeTest> m_certificats;
};

void TestPolices::initTestCase()
{
    const QString manquants = simulateursManquants();
    QVERIFY2(manquants.isEmpty(), qPrintable(QStringLiteral("stand-ins non construits : ") + manquants));
    // The servers used here are local; a proxy inherited from the environment could divert the
    // requests meant for them.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(v);
    m_certificats = std::make_unique<CertificatsDeTest>();
    // An unset or non-numeric variable reads as 0, and the resolution check is then skipped. With
    // 120, a fresh widget must really report 120, otherwise the run would measure the wrong size.
    const int voulue = qEnvironmentVariableIntValue("QT_FONT_DPI");
    QWidget temoin;
    if (voulue > 0)
        QCOMPARE(temoin.logicalDpiY(), voulue);
    // La police du bureau Debian, pas une police de remplacement sans métrique.
    QVERIFY2(QFontInfo(temoin.font()).family().startsWith(QLatin1String("DejaVu")),
             qPrintable(QFontInfo(temoin.font()).family()));
}

void TestPolices::fenetrePrincipaleEtModeAvance()
{
    ServeurMiseAJour miseAJour{QByteArrayLiteral("1.33.00\r\nVeskor-1.33.00.msi\r\n")};
    QVERIFY(miseAJour.ecoute());
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(miseAJour.url()));
    const QString defaut = installePosteComplet(poste);
    QVERIFY2(defaut.isEmpty(), qPrintable(defaut));
    serveur.script(QStringLiteral("reponse"), reponseKorvel());
    DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());

    // The window receives pointers to the three objects declared before it. Locals are destroyed
    // in reverse order, so the window goes first; keep this order of declaration.
    Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    UpdateManager reseau(nullptr, &configuration);
    MainDialog fenetre(&moteur, &reseau, &configuration);
    QVERIFY(attendFinDiagnostic(&fenetre));
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre, PosteDeTravail::ATTENTE_MS));
    // Collapsed branches show none of their rows, so the tree is opened fully and pending events
    // are processed before texts are measured.
    fenetre.findChild<QCustomTreeView*>()->expandAll();
    QCoreApplication::processEvents();
    verifieEntier(&fenetre);
    enregistre(&fenetre, QStringLiteral("fenetre-principale"));

    auto* avance = fenetre.findChild<DialogDiagAvance*>();
    QVERIFY(avance);
    QTest::mouseClick(enfantDe<QPushButton>(&fenetre, QStringLiteral("buttonModeAvance")), Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(avance, PosteDeTravail::ATTENTE_MS));
    QVERIFY(avance->onglets()->count() >= 3);
    // Going from the last tab down to 0 (2, 1, 0 with three tabs) shows each page before checking
    // it and ends on the first, the only one captured.
    for (int i = avance->onglets()->count() - 1; i >= 0; --i) {
        avance->onglets()->setCurrentIndex(i);
        QCoreApplication::processEvents();
        verifieEntier(avance);
        if (i == 0)
            enregistre(avance, QStringLiteral("mode-avance"));
    }
}

void TestPolices::miseAJour()
{
    PosteDeTravail poste;
    Configuration configuration;
    UpdateManager reseau(nullptr, &configuration);
    UpdateDialog dialogue(nullptr, &reseau);
    auto* pages = dialogue.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    QVERIFY(pages);
    // Pages and titles are set by hand, so both states of the dialog are shown without running an
    // update.
    const struct {
        int page;
        const char* titre;
        const char* capture;
    } cas[] = {{0, "Confirmation", "mise-a-jour-confirmation"}, {1, "Veskor-1.33.00.msi", "mise-a-jour"}};
    for (const auto& c : cas) {
        pages->setCurrentIndex(c.page);
        dialogue.setWindowTitle(QLatin1String(c.titre));
        dialogue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogue, PosteDeTravail::ATTENTE_MS));
        QCoreApplication::processEvents();
        verifieEntier(&dialogue);
        enregistre(&dialogue, QLatin1String(c.capture));
        // Hiding the dialog makes the next turn show it again, with its new page and title already
        // in place.
        dialogue.hide();
    }
}

// Sans Qt::AA_Use96Dpi des autres tests des fenêtres : la résolution est celle que donne QT_FONT_DPI.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The windows of one test disappear before the next test starts; their closing must not ask
    // the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    TestPolices test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestPolices.moc"
