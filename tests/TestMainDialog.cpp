// La fenêtre principale sur de vrais diagnostics de postes construits : sans anomalie, avec cinq
// anomalies, avec une mise à jour, et "Relancer le diagnostic". Chaque diagnostic complet interroge
// le serveur d'accès local sur 127.0.0.1:1943.
#include "TestMainDialogOutils.h"
#include "boitesdialogue.h"
#include "changements.h"
#include "configuration.h"
#include "constantes.h"
#include "diagnosticbuilder.h"
#include "diagnosticdialog.h"
#include "dialogdiagavance.h"
#include "maindialog.h"
#include "navigateur.h"
#include "postedetravail.h"
#include "qcustomtreeview.h"
#include "rapporttechnique.h"
#include "serveuracceslocal.h"
#include "updatemanager.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace outilsihm;

namespace {

const char STYLE_VERT[] = "QGroupBox{background-color: rgb(122, 181, 29);border: "
                          "none;padding-top:22px;}QGroupBox::title {padding: 10px}";
const char STYLE_ROUGE[] = "QGroupBox{background-color: rgb(235, 31, 31);border: "
                           "none;padding-top:22px;}QGroupBox::title {padding: 10px}";
const char LIGNE_AUCUNE_ANOMALIE[] = "- veskor n'a détecté aucune anomalie.";

// Le moteur, le gestionnaire de mise à jour et la fenêtre d'un poste, dans l'ordre où l'application
// les crée ; la configuration est lue quand le poste est prêt.
struct Banc {
    void ouvre()
    {
        configuration = std::make_unique<Configuration>();
        moteur = std::make_unique<DiagnosticBuilder>(nullptr, configuration.get());
        reseau = std::make_unique<UpdateManager>(nullptr, configuration.get());
        fenetre = std::make_unique<MainDialog>(moteur.get(), reseau.get(), configuration.get());
    }
    ~Banc()
    {
        fenetre.reset();
        moteur.reset();
    }
    QString style() const
    {
        return enfantDe<QGroupBox>(fenetre.get(), QStringLiteral("syntheseDiagnostic"))->styleSheet();
    }
    QStandardItem* racine(int rang) const { return fenetre->modele()->item(rang, 0); }
    QStringList colonne(int racine, int c) const
    {
        QStringList r;
        const QStandardItem* e = this->racine(racine);
        for (int i = 0; i < e->rowCount(); ++i)
            r << (e->child(i, c) ? e->child(i, c)->text() : QString());
        return r;
    }
    void capture(const QString& nom)
    {
        fenetre->findChild<QCustomTreeView*>()->expandAll();
        outilsihm::capture(fenetre.get(), nom);
    }

    std::unique_ptr<Configuration> configuration;
    std::unique_ptr<DiagnosticBuilder> moteur;
    std::unique_ptr<UpdateManager> reseau;
    std::unique_ptr<MainDialog> fenetre;
};

QString syntheses(const DiagnosticBuilder& moteur)
{
    return moteur.syntheses().join(QStringLiteral(" / "));
}

// Compte les apparitions de la fenêtre principale pendant qu'un diagnostic est en cours.
class GardeAffichage : public QObject {
public:
    explicit GardeAffichage(MainDialog* fenetre) : m_fenetre(fenetre) { fenetre->installEventFilter(this); }
    int affichagesPendantDiagnostic() const { return m_pendant; }
    int affichages() const { return m_affichages; }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (objet == m_fenetre && evenement->type() == QEvent::Show) {
            ++m_affichages;
            if (m_fenetre->diagnosticDialog())
                ++m_pendant;
        }
        return false;
    }

private:
    MainDialog* m_fenetre;
    int m_pendant = 0;
    int m_affichages = 0;
};

// Un navigateur dont l'exécutable n'a pas de version lisible tant qu'il n'est pas posé.
const char NOM_NAVIGATEUR_BALISE[] = "<b>Navigo</b> & Cie";

void ajouteNavigateurBalise(PosteDeTravail& poste, const QString& executable)
{
    QString chemin = executable + QStringLiteral(",0");
    chemin.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    poste.ajouteRegistre(
        QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\NAVIGO.EXE]\r\n"
                       "@=\"<b>Navigo</b> & Cie\"\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\NAVIGO.EXE\\"
                       "DefaultIcon]\r\n@=\"%1\"\r\n\r\n")
            .arg(chemin));
}

} // namespace

// Poste complet, veskor.ini désignant `urlMiseAJour`, et le serveur d'accès local lancé.
#define PREPARE_POSTE_COMPLET(poste, serveur, urlMiseAJour)                                                  \
    do {                                                                                                     \
        (poste).ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(urlMiseAJour));                            \
        const QString defaut_ = installePosteComplet(poste);                                                 \
        QVERIFY2(defaut_.isEmpty(), qPrintable(defaut_));                                                    \
        (serveur).script(QStringLiteral("reponse"), reponseKorvel());                                        \
        DEMARRE_SERVEUR(serveur, *m_certificats, m_certificats->localhost());                                \
    } while (false)

class TestMainDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sansAnomalie();
    void cinqAnomalies();
    void miseAJourSansAnomalie();
    void relancerLeDiagnostic();

private:
    std::unique_ptr<CertificatsDeTest> m_certificats;
};

void TestMainDialog::initTestCase()
{
    const QString manquants = simulateursManquants();
    QVERIFY2(manquants.isEmpty(), qPrintable(QStringLiteral("stand-ins non construits : ") + manquants));
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(v);
    m_certificats = std::make_unique<CertificatsDeTest>();
}

void TestMainDialog::sansAnomalie()
{
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    PREPARE_POSTE_COMPLET(poste, serveur, QStringLiteral("http://127.0.0.1:9/veskor"));
    Banc a;
    a.ouvre();
    QVERIFY(attendFinDiagnostic(a.fenetre.get()));
    QVERIFY2(a.moteur->syntheses().isEmpty(), qPrintable(syntheses(*a.moteur)));

    QCOMPARE(a.style(), QString::fromLatin1(STYLE_VERT));
    QCOMPARE(libellesSynthese(a.fenetre.get()), QStringList{QString::fromUtf8(LIGNE_AUCUNE_ANOMALIE)});

    // L'arbre du poste : les logiciels, le système et le matériel trouvés.
    QCOMPARE(a.fenetre->modele()->rowCount(), 3);
    QCOMPARE(a.colonne(0, 0),
             (QStringList{"Gestionnaire d'accès aux lecteurs (Zerna)", "Serveur d'accès à Orbis (Korvel)",
                          "Tessaro KPC", "Founitures Halvorn(MRQ)", "Mozilla Firefox"}));
    QCOMPARE(a.colonne(0, 1),
             (QStringList{"G520", "2.0.3", "-", "-", a.moteur->navigateurs().first()->version()}));
    QCOMPARE(a.colonne(0, 3),
             (QStringList{"", "", "Un produit détecté.", "Aucun produit détecté.", "Par défaut."}));
    QCOMPARE(a.colonne(1, 0), (QStringList{"Processeur", "Nom", "Version", "Service Pack", "Type", "GUID",
                                           "Windows Installeur", "Port COM1"}));
    QCOMPARE(a.colonne(1, 3).at(1), QStringLiteral("Microsoft Windows"));
    QCOMPARE(a.colonne(2, 0).size(), a.moteur->lecteurs().size() + a.moteur->cartes().size());
    QVERIFY(a.colonne(2, 0).contains(QStringLiteral("Lecteur LKP COM1")));
    QVERIFY(a.colonne(2, 0).contains(QStringLiteral("Carte n°1")));

    // Un onglet du mode avancé par logiciel présent : Zerna, Korvel et Tessaro KPC.
    QCOMPARE(a.fenetre->findChild<DialogDiagAvance*>()->onglets()->count(), 3);
    a.capture(QStringLiteral("MainDialog-sans-anomalie"));
}

void TestMainDialog::cinqAnomalies()
{
    // Rien d'installé et un gestionnaire de cartes à puce arrêté : les lecteurs deux fois, Zerna,
    // Korvel et Tessaro KPC.
    // Le serveur de mise à jour retient sa réponse : le diagnostic ne peut pas finir avant elle.
    ServeurMiseAJour miseAJour{QByteArray()};
    miseAJour.retient(true);
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(miseAJour.url()));
    poste.ecritScenarioPCSC(QStringLiteral("etablit = 0x8010001D\n"));
    Banc a;
    a.ouvre();

    // Une demande de fermeture du système de fenêtres (Alt+F4) pendant le diagnostic ne change rien.
    QPointer<DiagnosticDialog> attente = a.fenetre->diagnosticDialog();
    QVERIFY(attente);
    QVERIFY(QTest::qWaitForWindowExposed(attente));
    QTRY_COMPARE(miseAJour.requetes(), 1);
    QVERIFY(attente);
    QVERIFY(!attente->windowHandle()->close());
    QVERIFY(attente->isVisible());
    QVERIFY(!a.fenetre->isVisible());
    QVERIFY(a.moteur->wait(120000));
    QCoreApplication::processEvents();
    QVERIFY(attente && attente->isVisible());

    miseAJour.libere();
    QVERIFY(attendFinDiagnostic(a.fenetre.get()));
    const QStringList toutes = a.moteur->syntheses();
    QVERIFY2(toutes.size() == 5, qPrintable(syntheses(*a.moteur)));
    QCOMPARE(a.style(), QString::fromLatin1(STYLE_ROUGE));
    QStringList attendues;
    for (int i = 0; i < 3; ++i)
        attendues << QStringLiteral("- ") + toutes.at(i);
    QCOMPARE(textesSynthese(a.fenetre.get()), attendues);
    QVERIFY(toutes.contains(QStringLiteral("Le logiciel Zerna n'est pas installé.")));
    QVERIFY(toutes.contains(QStringLiteral("Le logiciel Tessaro KPC n'est pas installé.")));
    QVERIFY(toutes.contains(QStringLiteral("Le logiciel Korvel ne répond pas.")));

    // Les logiciels et le matériel sont en défaut ; Tessaro KPC absent n'a pas d'icône.
    QCOMPARE(a.colonne(0, 3).at(2), QStringLiteral("Aucun produit détecté."));
    QVERIFY(a.racine(0)->child(2, 2)->icon().isNull());
    QVERIFY(!a.racine(0)->child(0, 2)->icon().isNull());
    QCOMPARE(a.fenetre->findChild<DialogDiagAvance*>()->onglets()->count(), 1);
    a.capture(QStringLiteral("MainDialog-cinq-anomalies"));
}

void TestMainDialog::miseAJourSansAnomalie()
{
    ServeurMiseAJour miseAJour("1.33.00\r\nveskor-1.33.00.msi\r\n");
    QVERIFY(miseAJour.ecoute());
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    PREPARE_POSTE_COMPLET(poste, serveur, miseAJour.url());
    Banc a;
    a.ouvre();
    QVERIFY(attendFinDiagnostic(a.fenetre.get()));
    QVERIFY2(a.moteur->syntheses().isEmpty(), qPrintable(syntheses(*a.moteur)));
    QVERIFY(a.reseau->majDisponible());
    QCOMPARE(textesSynthese(a.fenetre.get()),
             (QStringList{QStringLiteral("- Une mise à jour du logiciel veskor est disponible."),
                          QString::fromUtf8(LIGNE_AUCUNE_ANOMALIE)}));
    QCOMPARE(a.style(), QString::fromLatin1(STYLE_VERT));
    a.capture(QStringLiteral("MainDialog-mise-a-jour-sans-anomalie"));
}

void TestMainDialog::relancerLeDiagnostic()
{
    PosteDeTravail poste;
    ServeurAccesLocal serveur;
    PREPARE_POSTE_COMPLET(poste, serveur, QStringLiteral("http://127.0.0.1:9/veskor"));
    // Premier diagnostic : un navigateur au nom balisé dont la version ne peut pas être lue.
    const QString navigo = poste.programmes().absoluteFilePath(QStringLiteral("Navigo/navigo.exe"));
    ajouteNavigateurBalise(poste, navigo);
    Banc a;
    a.ouvre();
    QVERIFY(attendFinDiagnostic(a.fenetre.get()));
    QCOMPARE(a.moteur->syntheses().size(), 1);
    const QString message = a.moteur->syntheses().first();
    QVERIFY2(message.contains(QLatin1String(NOM_NAVIGATEUR_BALISE)), qPrintable(message));
    QCOMPARE(a.style(), QString::fromLatin1(STYLE_ROUGE));
    // Le nom venu du poste est affiché tel quel, jamais interprété.
    QCOMPARE(libellesSynthese(a.fenetre.get()), QStringList{QStringLiteral("- ") + message.toHtmlEscaped()});
    QCOMPARE(textesSynthese(a.fenetre.get()), QStringList{QStringLiteral("- ") + message});
    const int lignesLogiciels = a.racine(0)->rowCount();
    QVERIFY(a.colonne(0, 0).contains(QLatin1String(NOM_NAVIGATEUR_BALISE)));
    a.capture(QStringLiteral("MainDialog-avant-relance"));

    // Le navigateur est réparé, puis "Relancer le diagnostic".
    QVERIFY(PosteDeTravail::fabriquePE(navigo, QStringLiteral("2.1.0.0")));
    GardeAffichage garde(a.fenetre.get());
    QTest::mouseClick(enfantDe<QPushButton>(a.fenetre.get(), QStringLiteral("buttonGenerateDiagnostic")),
                      Qt::LeftButton);
    QVERIFY(!a.fenetre->isVisible());
    QVERIFY(a.fenetre->diagnosticDialog());
    QVERIFY(a.fenetre->diagnosticDialog()->isVisible());
    // Un second clic pendant le diagnostic ne lance rien de plus.
    DiagnosticDialog* attente = a.fenetre->diagnosticDialog();
    a.fenetre->generateDiagnostic();
    QCOMPARE(a.fenetre->diagnosticDialog(), attente);

    QVERIFY(attendFinDiagnostic(a.fenetre.get()));
    QCOMPARE(garde.affichagesPendantDiagnostic(), 0);
    QCOMPARE(garde.affichages(), 1);
    QVERIFY2(a.moteur->syntheses().isEmpty(), qPrintable(syntheses(*a.moteur)));
    QCOMPARE(a.style(), QString::fromLatin1(STYLE_VERT));
    // Sous la synthèse, la ligne de ce qui a changé depuis le premier diagnostic ; elle ouvre la liste.
    const QStringList libelles = libellesSynthese(a.fenetre.get());
    QCOMPARE(libelles.size(), 2);
    QCOMPARE(libelles.first(), QString::fromUtf8(LIGNE_AUCUNE_ANOMALIE));
    const Changements& changements = a.moteur->rapport()->changements();
    QCOMPARE(textesSynthese(a.fenetre.get()).at(1),
             QStringLiteral("- Ce qui a changé depuis le ") + changements.datePrecedente());
    boites::Boite vue;
    boites::repondAvec([&vue](const boites::Boite& b, QFileDialog*) {
        vue = b;
        return QMessageBox::Ok;
    });
    QVERIFY(QDesktopServices::openUrl(QUrl(premierLien(libelles.at(1)))));
    QCOMPARE(vue.genre, QStringLiteral("information"));
    QCOMPARE(vue.titre,
             QStringLiteral("Changements depuis le diagnostic du ") + changements.datePrecedente());
    QVERIFY2(vue.texte.split(QLatin1Char('\n')).contains(QStringLiteral("Anomalie disparue : ") + message),
             qPrintable(vue.texte));
    QVERIFY(vue.texte.contains(QStringLiteral("La synthèse est passée du rouge au vert.")));
    // Seuls les résultats du nouveau diagnostic : rien en double dans l'arbre.
    QCOMPARE(a.fenetre->modele()->rowCount(), 3);
    QCOMPARE(a.racine(0)->rowCount(), lignesLogiciels);
    QCOMPARE(a.racine(1)->rowCount(), 8);
    const int rangNavigo = a.colonne(0, 0).indexOf(QLatin1String(NOM_NAVIGATEUR_BALISE));
    QVERIFY(rangNavigo >= 0);
    QVERIFY(!a.colonne(0, 1).at(rangNavigo).isEmpty());
    a.capture(QStringLiteral("MainDialog-apres-relance"));
}

VESKOR_TEST_IHM_MAIN(TestMainDialog)
#include "TestMainDialog.moc"
