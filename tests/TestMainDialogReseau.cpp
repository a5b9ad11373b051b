// Le test du réseau vu de la fenêtre principale : le vrai gestionnaire de mise à jour contre un
// serveur HTTP sur la boucle locale, un moteur factice dont le test tient la dernière étape ; la
// ligne de mise à jour, l'ordre des résultats, le menu "Mettre à jour" et les liens "veskor:".
#include "TestMainDialogOutils.h"
#include "boitesdialogue.h"
#include "configuration.h"
#include "diagnosticdialog.h"
#include "maindialog.h"
#include "postedetravail.h"
#include "qcustomtreeview.h"
#include "updatedialog.h"

#include <QAction>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace outilsihm;

namespace {

const char VERSION_PLUS_RECENTE[] = "1.33.00\r\nveskor-1.33.00.msi\r\n";
const char LIGNE_MISE_A_JOUR[] = "- Une mise à jour du logiciel veskor est disponible.";
const char LIGNE_AUCUNE_ANOMALIE[] = "- veskor n'a détecté aucune anomalie.";
const char STYLE_VERT[] = "QGroupBox{background-color: rgb(122, 181, 29);border: "
                          "none;padding-top:22px;}QGroupBox::title {padding: 10px}";

// Un poste dont veskor.ini désigne le serveur de mise à jour, la fenêtre sur un moteur factice.
struct Banc {
    explicit Banc(const QByteArray& version) : serveur(version)
    {
        poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(serveur.url()));
        configuration = std::make_unique<Configuration>();
        reseau = std::make_unique<UpdateManager>(nullptr, configuration.get());
    }
    ~Banc()
    {
        fenetre.reset();
        moteur.libereDerniereEtape();
    }
    void ouvre() { fenetre = std::make_unique<MainDialog>(&moteur, reseau.get(), configuration.get()); }
    QProgressBar* barre() const
    {
        return fenetre->diagnosticDialog()
                   ? fenetre->diagnosticDialog()->findChild<QProgressBar*>(QStringLiteral("progressBar"))
                   : nullptr;
    }

    PosteDeTravail poste;
    ServeurMiseAJour serveur;
    std::unique_ptr<Configuration> configuration;
    std::unique_ptr<UpdateManager> reseau;
    ConstructeurFactice moteur;
    std::unique_ptr<MainDialog> fenetre;
};

QStringList boitesVues(const std::function<void()>& action)
{
    QStringList vues;
    boites::repondAvec([&](const boites::Boite& b, QFileDialog*) {
        vues << b.genre + QLatin1Char('|') + b.texte;
        return QMessageBox::Ok;
    });
    action();
    boites::retireCrochet();
    return vues;
}

} // namespace

class TestMainDialogReseau : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void miseAJourEnPremiereLigne();
    void ordreDeTabulation();
    void reseauApresLaDerniereEtapeDuMoteur();
    void reseauAvantLaDerniereEtapeDuMoteur();
    void serveurQuiNeRepondJamais();
    void resultatReseauPrisUneFois();
    void menuMettreAJour_data();
    void menuMettreAJour();
};

void TestMainDialogReseau::initTestCase()
{
    // Le serveur de la boucle locale est joint directement.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(v);
}

void TestMainDialogReseau::miseAJourEnPremiereLigne()
{
    Banc b(VERSION_PLUS_RECENTE);
    QVERIFY(b.serveur.ecoute());
    b.ouvre();
    QVERIFY(attendFinDiagnostic(b.fenetre.get()));
    QCOMPARE(b.serveur.requetes(), 1);
    QVERIFY(b.reseau->majDisponible());
    QCOMPARE(textesSynthese(b.fenetre.get()),
             (QStringList{QString::fromUtf8(LIGNE_MISE_A_JOUR), QString::fromUtf8(LIGNE_AUCUNE_ANOMALIE)}));
    // Le résultat du réseau ne colore pas la synthèse.
    QCOMPARE(enfantDe<QGroupBox>(b.fenetre.get(), QStringLiteral("syntheseDiagnostic"))->styleSheet(),
             QString::fromLatin1(STYLE_VERT));
    // La ligne de mise à jour est un lien qui la lance.
    QCOMPARE(premierLien(libellesSynthese(b.fenetre.get()).first()), QStringLiteral("veskor:/mettreajour"));
    QVERIFY(premierLien(libellesSynthese(b.fenetre.get()).last()).isEmpty());
    capture(b.fenetre.get(), QStringLiteral("MainDialog-mise-a-jour-disponible"));

    // Le lien, comme le menu, demande confirmation avant de télécharger ; "Annuler" n'en lance rien.
    for (const bool parLeLien : {true, false}) {
        QString titre;
        QTimer::singleShot(0, b.fenetre.get(), [&titre] {
            if (QWidget* modale = QApplication::activeModalWidget()) {
                titre = modale->windowTitle();
                qobject_cast<QDialog*>(modale)->reject();
            }
        });
        if (parLeLien)
            QDesktopServices::openUrl(QUrl(premierLien(libellesSynthese(b.fenetre.get()).first())));
        else
            b.fenetre->findChild<QAction*>(QStringLiteral("actionMettreAJour"))->trigger();
        QCOMPARE(titre, QStringLiteral("Confirmation"));
        auto* miseAJour = b.fenetre->findChild<UpdateDialog*>();
        QVERIFY(miseAJour);
        QVERIFY(!miseAJour->isVisible());
        QVERIFY(!miseAJour->telechargementEnCours());
    }
}

// Tab parcourt la fenêtre dans l'ordre de l'écran, de haut en bas puis de gauche à droite : le lien
// de mise à jour de la synthèse, l'arbre, les trois boutons, le lien d'aide ; Entrée sur le lien de
// mise à jour fait ce que fait le clic.
void TestMainDialogReseau::ordreDeTabulation()
{
    Banc b(VERSION_PLUS_RECENTE);
    b.ouvre();
    MainDialog* w = b.fenetre.get();
    QVERIFY(attendFinDiagnostic(w));
    QVERIFY(b.reseau->majDisponible());
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));

    QLabel* lien = nullptr;
    for (QLabel* l : w->findChildren<QLabel*>()) {
        if (l->isVisible() && l->text().contains(QLatin1String("veskor:/mettreajour")))
            lien = l;
    }
    QVERIFY(lien);
    const QList<QWidget*> attendus{lien,
                                   w->findChild<QCustomTreeView*>(),
                                   enfantDe<QPushButton>(w, QStringLiteral("buttonGenerateDiagnostic")),
                                   enfantDe<QPushButton>(w, QStringLiteral("buttonModeAvance")),
                                   enfantDe<QPushButton>(w, QStringLiteral("buttonAfficheRapport")),
                                   enfantDe<QLabel>(w, QStringLiteral("besoinaide"))};
    for (QWidget* a : attendus)
        QVERIFY(a && a->isVisible() && (a->focusPolicy() & Qt::TabFocus));

    // Un libellé à lien garde le focus au premier Tab, qui met le lien en évidence : seuls les
    // changements de widget comptent.
    lien->setFocus(Qt::TabFocusReason);
    QList<QWidget*> parcourus{w->focusWidget()};
    for (int i = 0; i < 3 * attendus.size() && parcourus.size() <= attendus.size(); ++i) {
        QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
        if (w->focusWidget() != parcourus.last())
            parcourus << w->focusWidget();
    }
    auto noms = [](const QList<QWidget*>& l) {
        QStringList r;
        for (const QWidget* x : l)
            r << (x ? QString::fromLatin1(x->metaObject()->className()) + QLatin1Char(' ') + x->objectName()
                    : QStringLiteral("aucun"));
        return r;
    };
    // Le dernier Tab revient au premier.
    QCOMPARE(noms(parcourus), noms(attendus + QList<QWidget*>{lien}));
    QCOMPARE(parcourus, attendus + QList<QWidget*>{lien});
    for (int i = 1; i < attendus.size(); ++i) {
        const QRect avant(attendus.at(i - 1)->mapTo(w, QPoint()), attendus.at(i - 1)->size());
        const QRect apres(attendus.at(i)->mapTo(w, QPoint()), attendus.at(i)->size());
        const bool dessous = apres.top() >= avant.bottom();
        const bool aDroiteSurLaMemeLigne = apres.top() < avant.bottom() && apres.left() >= avant.right();
        QVERIFY2(dessous || aDroiteSurLaMemeLigne, qPrintable(attendus.at(i)->objectName()));
    }

    QString titre;
    QTimer::singleShot(0, w, [&titre] {
        if (QWidget* modale = QApplication::activeModalWidget()) {
            titre = modale->windowTitle();
            qobject_cast<QDialog*>(modale)->reject();
        }
    });
    // Tab jusqu'au lien, qui passe en évidence, puis Entrée.
    QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
    QCOMPARE(w->focusWidget(), lien);
    QTest::keyClick(lien, Qt::Key_Return);
    QCOMPARE(titre, QStringLiteral("Confirmation"));
}

void TestMainDialogReseau::reseauApresLaDerniereEtapeDuMoteur()
{
    Banc b(VERSION_PLUS_RECENTE);
    b.serveur.retient(true);
    b.ouvre();
    QVERIFY(b.moteur.wait(30000));
    // Les douze étapes du moteur sont comptées, pas celle du réseau : la fenêtre attend.
    QTRY_VERIFY_WITH_TIMEOUT(b.barre() && b.barre()->value() == 12, PosteDeTravail::ATTENTE_MS);
    QCOMPARE(b.barre()->maximum(), 13);
    QTRY_COMPARE_WITH_TIMEOUT(b.serveur.requetes(), 1, PosteDeTravail::ATTENTE_MS);
    QVERIFY(b.fenetre->diagnosticDialog()->isVisible());
    QVERIFY(!b.fenetre->isVisible());
    QVERIFY(libellesSynthese(b.fenetre.get()).isEmpty());

    b.serveur.libere();
    QVERIFY(attendFinDiagnostic(b.fenetre.get(), 30000));
    QCOMPARE(textesSynthese(b.fenetre.get()),
             (QStringList{QString::fromUtf8(LIGNE_MISE_A_JOUR), QString::fromUtf8(LIGNE_AUCUNE_ANOMALIE)}));
}

void TestMainDialogReseau::reseauAvantLaDerniereEtapeDuMoteur()
{
    Banc b(VERSION_PLUS_RECENTE);
    b.moteur.retientDerniereEtape(true);
    b.ouvre();
    // Onze étapes du moteur et celle du réseau : la dernière du moteur manque encore.
    QTRY_VERIFY_WITH_TIMEOUT(b.barre() && b.barre()->value() == 12, 30000);
    QCOMPARE(b.barre()->maximum(), 13);
    QCOMPARE(b.serveur.requetes(), 1);
    QVERIFY(!b.fenetre->isVisible());
    QVERIFY(b.fenetre->diagnosticDialog()->isVisible());
    // La ligne de mise à jour est déjà posée, la synthèse du moteur pas encore.
    QCOMPARE(textesSynthese(b.fenetre.get()), QStringList{QString::fromUtf8(LIGNE_MISE_A_JOUR)});

    b.moteur.libereDerniereEtape();
    QVERIFY(attendFinDiagnostic(b.fenetre.get(), 30000));
    QCOMPARE(textesSynthese(b.fenetre.get()),
             (QStringList{QString::fromUtf8(LIGNE_MISE_A_JOUR), QString::fromUtf8(LIGNE_AUCUNE_ANOMALIE)}));
}

void TestMainDialogReseau::serveurQuiNeRepondJamais()
{
    // Le serveur accepte la requête et n'y répond jamais : la fenêtre attend le résultat du réseau,
    // que le délai de veskor.ini donne en échec ; le diagnostic finit et le menu le dit.
    Banc b(VERSION_PLUS_RECENTE);
    b.serveur.retient(true);
    b.poste.ecritVeskorIni(
        PosteDeTravail::veskorIniParDefaut(b.serveur.url(), QStringLiteral("delaiVerification=3")));
    b.reseau.reset();
    b.configuration = std::make_unique<Configuration>();
    QCOMPARE(b.configuration->limites().verificationMajMs, 3000);
    b.reseau = std::make_unique<UpdateManager>(nullptr, b.configuration.get());
    b.ouvre();
    QVERIFY(b.moteur.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(b.barre() && b.barre()->value() == 12, PosteDeTravail::ATTENTE_MS);
    QTRY_COMPARE_WITH_TIMEOUT(b.serveur.requetes(), 1, PosteDeTravail::ATTENTE_MS);
    QVERIFY(b.fenetre->diagnosticDialog()->isVisible());
    QVERIFY(!b.fenetre->isVisible());

    QVERIFY(attendFinDiagnostic(b.fenetre.get(), 30000));
    QCOMPARE(b.reseau->etat(), 2);
    QCOMPARE(textesSynthese(b.fenetre.get()), QStringList{QString::fromUtf8(LIGNE_AUCUNE_ANOMALIE)});
    auto* action = b.fenetre->findChild<QAction*>(QStringLiteral("actionMettreAJour"));
    QVERIFY(action);
    QCOMPARE(boitesVues([&] { action->trigger(); }),
             QStringList{QStringLiteral("information|L'accès à internet ne fonctionne pas.")});
}

void TestMainDialogReseau::resultatReseauPrisUneFois()
{
    Banc b(VERSION_PLUS_RECENTE);
    b.ouvre();
    QVERIFY(attendFinDiagnostic(b.fenetre.get()));
    QSignalSpy etapes(b.fenetre.get(), &MainDialog::diagnosticInProgress);
    b.fenetre->ajouteSyntheseReseau(0);
    emit b.reseau->httpFinish(0);
    QCOMPARE(etapes.count(), 0);
    QCOMPARE(libellesSynthese(b.fenetre.get()).size(), 2);

    // Un nouveau diagnostic prend de nouveau son résultat.
    QTest::mouseClick(enfantDe<QPushButton>(b.fenetre.get(), QStringLiteral("buttonGenerateDiagnostic")),
                      Qt::LeftButton);
    QVERIFY(attendFinDiagnostic(b.fenetre.get()));
    QCOMPARE(b.serveur.requetes(), 2);
    QCOMPARE(textesSynthese(b.fenetre.get()),
             (QStringList{QString::fromUtf8(LIGNE_MISE_A_JOUR), QString::fromUtf8(LIGNE_AUCUNE_ANOMALIE)}));
}

void TestMainDialogReseau::menuMettreAJour_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("message");
    QTest::newRow("logiciel à jour") << QByteArray("1.32.02\r\nveskor-1.32.02.msi\r\n")
                                     << "Le logiciel est à jour";
    QTest::newRow("version plus ancienne")
        << QByteArray("1.32.01\r\nveskor-1.32.01.msi\r\n") << "Le logiciel est à jour";
    QTest::newRow("fichier de version incomplet")
        << QByteArray("1.33.00 seulement\r\n") << "Le serveur de mise à jour veskor n'est pas disponible.";
    QTest::newRow("fichier de version introuvable")
        << QByteArray() << "L'accès à internet ne fonctionne pas.";
}

void TestMainDialogReseau::menuMettreAJour()
{
    QFETCH(QByteArray, version);
    QFETCH(QString, message);
    Banc b(version);
    b.ouvre();
    QVERIFY(attendFinDiagnostic(b.fenetre.get()));
    QVERIFY(!b.reseau->majDisponible());
    // Sans mise à jour, pas de ligne de mise à jour.
    QCOMPARE(textesSynthese(b.fenetre.get()), QStringList{QString::fromUtf8(LIGNE_AUCUNE_ANOMALIE)});

    auto* action = b.fenetre->findChild<QAction*>(QStringLiteral("actionMettreAJour"));
    QVERIFY(action);
    const QString attendue = QStringLiteral("information|") + message;
    QCOMPARE(boitesVues([&] { action->trigger(); }), QStringList{attendue});
    // Un lien "veskor:" du chemin /mettreajour fait la même chose ; tout autre lien du schéma rien.
    QCOMPARE(boitesVues([] { QDesktopServices::openUrl(QUrl(QStringLiteral("veskor:/mettreajour"))); }),
             QStringList{attendue});
    QCOMPARE(boitesVues([] { QDesktopServices::openUrl(QUrl(QStringLiteral("veskor:/autre"))); }),
             QStringList());
    QCOMPARE(boitesVues([] { QDesktopServices::openUrl(QUrl(QStringLiteral("veskor:/mettreajour/plus"))); }),
             QStringList());
    QCOMPARE(boitesVues([] { QDesktopServices::openUrl(QUrl(QStringLiteral("veskor:mettreajour"))); }),
             QStringList());
}

VESKOR_TEST_IHM_MAIN(TestMainDialogReseau)
#include "TestMainDialogReseau.moc"
