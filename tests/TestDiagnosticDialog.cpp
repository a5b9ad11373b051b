// La fenêtre d'attente : son formulaire, le lancement du moteur, le comptage des étapes du moteur et
// du réseau dans tous les ordres, et une fenêtre que l'utilisateur ne peut pas fermer.
#include "TestMainDialogOutils.h"
#include "diagnosticdialog.h"
#include "postedetravail.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QScreen>
#include <QWindow>
#include <QtTest>

using namespace outilsihm;

class TestDiagnosticDialog : public QObject {
    Q_OBJECT
private slots:
    void formulaire();
    void barreOccupeeJusquAuxAnnonces();
    void reseauLanceALaPremiereAnnonce();
    void finParComptage_data();
    void finParComptage();
    void etapeAvantTouteAnnonce();
    void moteurLanceUneFoisAffiche();
    void fermetureIgnoree();
};

void TestDiagnosticDialog::formulaire()
{
    ConstructeurFactice moteur;
    ReseauFactice reseau;
    DiagnosticDialog dialogue(&reseau, nullptr, &moteur);
    QCOMPARE(dialogue.objectName(), QStringLiteral("DiagnosticDialog"));
    QCOMPARE(dialogue.windowTitle(), QStringLiteral("Veuillez patienter ..."));
    QCOMPARE(dialogue.size(), QSize(571, 170));
    QCOMPARE(dialogue.styleSheet(), QStringLiteral("QDialog {\n\tbackground-color: white;\n}"));
    QCOMPARE(dialogue.cursor().shape(), Qt::WaitCursor);
    QVERIFY(dialogue.isModal());
    QVERIFY(!(dialogue.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(dialogue.windowFlags() & Qt::WindowContextHelpButtonHint));

    auto* texte = dialogue.findChild<QLabel*>(QStringLiteral("label"));
    QVERIFY(texte);
    QCOMPARE(texte->text(),
             QStringLiteral("Le logiciel \"Diagnostic  Ardenza\" (veskor) effectue un diagnostic du poste "
                            "de travail. Veuillez patienter quelques instants..."));
    QVERIFY(texte->wordWrap());
    auto* image = dialogue.findChild<QLabel*>(QStringLiteral("image"));
    QVERIFY(image);
    QCOMPARE(image->maximumSize(), QSize(160, 80));
    QVERIFY(image->hasScaledContents());
    QVERIFY(!image->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(image->pixmap(Qt::ReturnByValue).size(), QSize(321, 160));
    QVERIFY(dialogue.findChild<QLayout*>(QStringLiteral("gridLayout")));
    QVERIFY(dialogue.findChild<QLayout*>(QStringLiteral("horizontalLayout")));

    // Centrée sur l'écran principal.
    const QRect ecran = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(dialogue.pos(),
             QPoint(ecran.x() + ecran.width() / 2 - 571 / 2, ecran.y() + ecran.height() / 2 - 170 / 2));

    dialogue.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialogue));
    capture(&dialogue, QStringLiteral("DiagnosticDialog"));
}

void TestDiagnosticDialog::barreOccupeeJusquAuxAnnonces()
{
    ConstructeurFactice moteur;
    ReseauFactice reseau(2, ReseauFactice::Reponse::Retenue);
    DiagnosticDialog dialogue(&reseau, nullptr, &moteur);
    auto* barre = dialogue.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QVERIFY(barre);
    QCOMPARE(barre->minimum(), 0);
    QCOMPARE(barre->maximum(), 0);
    QCOMPARE(barre->value(), 0);

    emit moteur.addSequence(12);
    QCOMPARE(dialogue.nombreEtapes(), 13);
    QCOMPARE(barre->maximum(), 13);
    emit moteur.diagnosticInProgress();
    emit moteur.diagnosticInProgress();
    QCOMPARE(barre->value(), 2);
    emit moteur.addSequence(4);
    QCOMPARE(dialogue.nombreEtapes(), 17);
    QCOMPARE(barre->maximum(), 17);
}

void TestDiagnosticDialog::reseauLanceALaPremiereAnnonce()
{
    ConstructeurFactice moteur;
    ReseauFactice reseau(2, ReseauFactice::Reponse::Retenue);
    DiagnosticDialog dialogue(&reseau, nullptr, &moteur);
    QCOMPARE(reseau.tests(), 0);
    emit moteur.addSequence(12);
    // Le test du réseau annonce sa propre étape, qui ne relance pas de test.
    QCOMPARE(reseau.tests(), 1);
    emit moteur.addSequence(3);
    QCOMPARE(reseau.tests(), 1);
    QCOMPARE(dialogue.nombreEtapes(), 16);
}

void TestDiagnosticDialog::finParComptage_data()
{
    QTest::addColumn<int>("etapesMoteurAvantReseau");
    QTest::newRow("réseau avant la première étape du moteur") << 0;
    QTest::newRow("réseau au milieu du diagnostic") << 6;
    QTest::newRow("réseau juste avant la dernière étape du moteur") << 11;
    QTest::newRow("réseau après la dernière étape du moteur") << 12;
}

void TestDiagnosticDialog::finParComptage()
{
    QFETCH(int, etapesMoteurAvantReseau);
    ConstructeurFactice moteur;
    ReseauFactice reseau(2, ReseauFactice::Reponse::Retenue);
    DiagnosticDialog dialogue(&reseau, nullptr, &moteur);
    QSignalSpy fin(&dialogue, &DiagnosticDialog::diagnosticFinished);
    emit moteur.addSequence(12);

    int faites = 0;
    auto etapeMoteur = [&] {
        QCOMPARE(fin.count(), 0);
        emit moteur.diagnosticInProgress();
        ++faites;
    };
    for (int i = 0; i < etapesMoteurAvantReseau; ++i)
        etapeMoteur();
    // L'étape du réseau est faite par la fenêtre principale quand elle prend le résultat.
    QCOMPARE(fin.count(), 0);
    dialogue.diagnosticInProgress();
    ++faites;
    for (int i = etapesMoteurAvantReseau; i < 12; ++i)
        etapeMoteur();

    QCOMPARE(faites, 13);
    QCOMPARE(fin.count(), 1);
    QCOMPARE(dialogue.etapesFaites(), 13);
    QCOMPARE(dialogue.findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(), 13);
}

void TestDiagnosticDialog::etapeAvantTouteAnnonce()
{
    ConstructeurFactice moteur;
    ReseauFactice reseau(2, ReseauFactice::Reponse::Retenue);
    DiagnosticDialog dialogue(&reseau, nullptr, &moteur);
    QSignalSpy fin(&dialogue, &DiagnosticDialog::diagnosticFinished);
    // Rien n'est annoncé : 0 étape faite sur 0 ne termine rien, 1 sur 0 non plus.
    emit moteur.diagnosticInProgress();
    QCOMPARE(dialogue.etapesFaites(), 1);
    QCOMPARE(dialogue.nombreEtapes(), 0);
    QCOMPARE(fin.count(), 0);
}

void TestDiagnosticDialog::moteurLanceUneFoisAffiche()
{
    PosteDeTravail poste;
    ConstructeurFactice moteur;
    ReseauFactice reseau(2, ReseauFactice::Reponse::Differee);
    DiagnosticDialog dialogue(&reseau, nullptr, &moteur);
    // La fenêtre principale prend le résultat du réseau et fait son étape.
    connect(&reseau, &UpdateManager::httpFinish, &dialogue, &DiagnosticDialog::diagnosticInProgress);
    QSignalSpy fin(&dialogue, &DiagnosticDialog::diagnosticFinished);

    // Affichée sans demande : rien ne démarre.
    dialogue.show();
    QCoreApplication::processEvents();
    QCOMPARE(moteur.lancements(), 0);
    QVERIFY(!moteur.isRunning());
    dialogue.hide();

    dialogue.generateDiagnostic();
    QVERIFY(dialogue.isVisible());
    QVERIFY(fin.wait(30000));
    QCOMPARE(fin.count(), 1);
    QVERIFY(moteur.wait(30000));
    QCOMPARE(moteur.lancements(), 1);
    QCOMPARE(reseau.tests(), 1);

    // Ni une nouvelle demande ni un nouvel affichage ne relancent le moteur de cette fenêtre.
    dialogue.generateDiagnostic();
    dialogue.hide();
    dialogue.show();
    QCoreApplication::processEvents();
    QCOMPARE(moteur.lancements(), 1);
    QCOMPARE(fin.count(), 1);
}

void TestDiagnosticDialog::fermetureIgnoree()
{
    ConstructeurFactice moteur;
    ReseauFactice reseau(2, ReseauFactice::Reponse::Retenue);
    DiagnosticDialog dialogue(&reseau, nullptr, &moteur);
    dialogue.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialogue));

    // Alt+F4 : le système de fenêtres demande la fermeture.
    QVERIFY(dialogue.windowHandle());
    QVERIFY(!dialogue.windowHandle()->close());
    QVERIFY(dialogue.isVisible());

    QCloseEvent evenement;
    QApplication::sendEvent(&dialogue, &evenement);
    QVERIFY(!evenement.isAccepted());
    QVERIFY(!dialogue.close());
    QVERIFY(dialogue.isVisible());

    // Échap non plus.
    QTest::keyClick(&dialogue, Qt::Key_Escape);
    QVERIFY(dialogue.isVisible());
    capture(&dialogue, QStringLiteral("DiagnosticDialog-fermeture-ignoree"));
}

VESKOR_TEST_IHM_MAIN(TestDiagnosticDialog)
#include "TestDiagnosticDialog.moc"
