// "Envoyer" dans la fenêtre du rapport, face au vrai service d'assistance (veskor-accueil, autorité
// d'essai, base PostgreSQL jetable), la fenêtre d'envoi menée par les noms de ses objets : l'aperçu
// masqué et surligné, les journaux joints ou non, le reçu dans la fenêtre, la trace et l'historique,
// le rapport gardé quand le service ne répond pas puis proposé et envoyé au prochain envoi ; une
// adresse d'envoi qui n'est pas https garde les consignes d'avant.
#include "boiteenvoi.h"
#include "boitesdialogue.h"
#include "capturetrace.h"
#include "configuration.h"
#include "dialogdiagtechnique.h"
#include "dialogenvoi.h"
#include "masquage.h"
#include "pairaccueil.h"
#include "postedetravail.h"
#include "rapportjson.h"
#include "rapporttechnique.h"
#include "vuerapport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// Searches the whole tree below the parent, for both the type and the exact object name. A name or
// type that does not match gives null, so the names used in these tests must follow those set in
// the windows.
template <typename T> T* enfant(const QWidget* parent, const char* nom)
{
    return parent->findChild<T*>(QLatin1String(nom));
}

// Le poste du cabinet : le compte jdupont, l'ordinateur CABINET-MARTIN, veskor.ini qui envoie à
// `serveur` avec l'autorité `autorite`, la feuille de style du rapport.
std::unique_ptr<PosteDeTravail> posteDuCabinet(const QString& serveur, const QString& autorite)
{
    // Everything is set before the station is returned, because the callers build their
    // Configuration just afterwards, without telling it where veskor.ini is.
    auto poste = std::make_unique<PosteDeTravail>();
    // These values are also the ones the tests expect to see masked: neither the account nor the
    // computer name may appear in the preview or in what the service receives.
    poste->fixeVariable("USERNAME", QStringLiteral("jdupont"));
    poste->fixeVariable("COMPUTERNAME", QStringLiteral("CABINET-MARTIN"));
    poste->fixeVariable("USERPROFILE", QDir(poste->racine()).filePath(QStringLiteral("Users/jdupont")));
    // The default line is replaced by its exact text; if that text changed in the default ini,
    // replace() would find nothing and leave the old address. The authority is appended at the
    // very end, and an empty one adds no line at all.
    poste->ecritVeskorIni(PosteDeTravail::veskorIniParDefaut().replace(
                              QStringLiteral("serveurEnvoi=https://sav.exemple.test/rapports"),
                              QStringLiteral("serveurEnvoi=") + serveur) +
                          (autorite.isEmpty() ? QString() : QStringLiteral("autoriteEnvoi=") + autorite));
    poste->installeFeuilleDeStyle();
    return poste;
}

// Le rapport d'un diagnostic du cabinet (tests/donnees/envoi/rapport-cabinet.xml).
void chargeRapport(RapportTechnique& rapport)
{
    QFile f(QDir(PosteDeTravail::sources()).filePath(QStringLiteral("tests/donnees/envoi/rapport-cabinet.xml")));
    // Le fichier est en UTF-8 ; sa déclaration est celle de rapport.xml (ISO-8859-1), que le rendu suit.
    QDomDocument d;
    // Decoding to QString first means the parser works on characters, so the encoding named in the
    // XML declaration cannot spoil the accents. A missing or malformed file only gives a warning
    // here, and the test goes on to fail on the contents.
    if (!f.open(QIODevice::ReadOnly) || !d.setContent(QString::fromUtf8(f.readAll())))
        qWarning("rapport-cabinet.xml illisible");
    rapport.chargeDocument(d, QDateTime::currentDateTime());
}

// A fixed network result, so the tests do not depend on an update server being reachable.
QJsonObject reseau()
{
    return rapportjson::reseau(0, QStringLiteral("Le serveur de mise à jour veskor a répondu."), false);
}

QString resultat(const DialogEnvoi* envoi)
{
    return enfant<QLabel>(envoi, "labelResultat")->text();
}

// True means that the sending is over, not that it succeeded, so callers still check the outcome.
// The condition is tested before any waiting: a sending already finished returns at once. After 60
// seconds the answer is false.
bool attendFin(const DialogEnvoi* envoi)
{
    return QTest::qWaitFor([envoi] { return !envoi->envoiEnCours(); }, 60000);
}

} // namespace

// The assistance service is started once for all the tests, and its rows stay in the database from
// one to the next. Each test therefore looks up its rows by receipt, identifier or ticket of its
// own. The workstation, with its box of waiting reports, is new in each test.
class TestDialogEnvoi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void apercuPuisRecu();
    void gardeSansServicePuisEnvoieAvecLeSuivant();
    void adresseElectroniqueGardeLesConsignes();

private:
    PairAccueil m_pair;
};

void TestDialogEnvoi::initTestCase()
{
    // Both spellings are removed because variable names are case-sensitive on Unix. A proxy left
    // in the environment could divert requests meant for the local service.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(v);
    // demarre() returns an error text, empty on success. A failure here makes QtTest skip the
    // other tests.
    const QString e = m_pair.demarre();
    QVERIFY2(e.isEmpty(), qPrintable(e));
}

void TestDialogEnvoi::apercuPuisRecu()
{
    // Kept in a variable for the whole test: the ini file and the folder of waiting reports read
    // below belong to this station.
    const auto poste = posteDuCabinet(m_pair.url().toString(), m_pair.autorite());
    const Configuration configuration;
    QVERIFY(configuration.envoiParLeService());
    RapportTechnique rapport;
    chargeRapport(rapport);
    DialogDiagTechnique fenetre(nullptr, &configuration);
    fenetre.setRapportAEnvoyer(&rapport, reseau());
    // Ticket and comment are typed before the click, since the sending window must open with them
    // already filled in.
    enfant<QLineEdit>(&fenetre, "numIncident")->setText(QStringLiteral("INC-2024-001"));
    enfant<QTextEdit>(&fenetre, "commentaire")->setPlainText(QStringLiteral("Lecteur muet depuis la mise à jour.\nRappeler le cabinet."));
    fenetre.show();
    enfant<QPushButton>(&fenetre, "pushButtonEnvoyer")->click();
    // Available as soon as click() returns: the sending window does not block the report window.
    DialogEnvoi* envoi = fenetre.dialogEnvoi();
    QVERIFY(envoi);
    QVERIFY(envoi->isVisible());
    QCOMPARE(enfant<QLineEdit>(envoi, "numIncident")->text(), QStringLiteral("INC-2024-001"));
    QCOMPARE(enfant<QTextEdit>(envoi, "commentaire")->toPlainText(),
             QStringLiteral("Lecteur muet depuis la mise à jour.\nRappeler le cabinet."));

    // L'aperçu : le rapport rendu par la feuille du programme, masqué, les marques surlignées.
    auto* apercu = enfant<VueRapport>(envoi, "apercu");
    const QString texte = apercu->toPlainText();
    // Only the account name is replaced; the rest of the path stays readable for the assistance.
    QVERIFY2(texte.contains(QLatin1String("C:\\Users\\<utilisateur>\\AppData")), qPrintable(texte.left(2000)));
    QVERIFY(texte.contains(QLatin1String("NIR <nir>")));
    QVERIFY(texte.contains(QLatin1String("<courriel>")));
    // Case is ignored because a name left in capitals or lower case would identify the person just
    // as well.
    QVERIFY(!texte.contains(QLatin1String("jdupont"), Qt::CaseInsensitive));
    QVERIFY(!texte.contains(QLatin1String("CABINET-MARTIN"), Qt::CaseInsensitive));
    QVERIFY(!texte.contains(QLatin1String("1 84 12 75")));
    // The highlighting exists only in the formatting, so it is looked for in the HTML and not in
    // the plain text.
    QVERIFY(apercu->toHtml().contains(QLatin1String("#ffe082")));
    // The counts come from rapport-cabinet.xml: adding a name or an address to that data file
    // changes this sentence.
    QCOMPARE(enfant<QLabel>(envoi, "labelMasquage")->text(),
             QStringLiteral("Données personnelles masquées avant l'envoi : 4 noms du compte, 1 nom de l'ordinateur, "
                            "1 adresse électronique, 1 numéro de sécurité sociale, 1 identifiant professionnel, "
                            "1 adresse IP (surlignées dans l'aperçu)."));
    QVERIFY(enfant<QLabel>(envoi, "labelApercu")->text().contains(m_pair.url().toString()));
    // The station is new, so no earlier report is waiting and the box offering to send one stays
    // hidden.
    QVERIFY(!enfant<QCheckBox>(envoi, "caseEnAttente")->isVisible());

    // Sans les extraits des journaux : l'aperçu ne les montre plus ; ils reviennent cochés.
    auto* journaux = enfant<QCheckBox>(envoi, "caseJournaux");
    QVERIFY(journaux->isChecked());
    // click() acts as a person would and the preview is read on the next line, so it must be
    // rebuilt before the click returns.
    journaux->click();
    QVERIFY(!apercu->toPlainText().contains(QLatin1String("<nir>")));
    // The replacement text is taken from the masking code itself, which keeps the test in step
    // with its wording.
    QVERIFY(apercu->toPlainText().contains(masquage::texteJournauxNonJoints()));
    journaux->click();
    QVERIFY(apercu->toPlainText().contains(QLatin1String("NIR <nir>")));

    // L'image de la fenêtre, pour la regarder (<construction>/captures/envoi-*.png).
    const QDir captures(QDir(PosteDeTravail::construction()).filePath(QStringLiteral("captures")));
    captures.mkpath(QStringLiteral("."));
    envoi->resize(900, 700);
    envoi->grab().save(captures.filePath(QStringLiteral("envoi-apercu.png")));

    // Opened just before the sending, so the phrase found in it comes from this sending.
    CaptureTrace trace;
    enfant<QPushButton>(envoi, "pushButtonEnvoyer")->click();
    QVERIFY(attendFin(envoi));
    envoi->grab().save(captures.filePath(QStringLiteral("envoi-recu.png")));
    const QString recu = envoi->resultatEnvoi().recu;
    // Built from the receipt number, this sentence must be the same in three places: the window,
    // the trace and the history file.
    const QString phrase = QStringLiteral("Rapport reçu par l'assistance sous le numéro ") + recu;
    QVERIFY2(envoi->resultatEnvoi().reussi(), qPrintable(resultat(envoi)));
    QCOMPARE(resultat(envoi), phrase);
    QVERIFY(trace.contient(phrase));
    // A separate BoiteEnvoi on the same folder reads what is on disk, independently of the one
    // behind the window.
    QFile historique(BoiteEnvoi(poste->journauxVeskor()).fichierHistorique());
    QVERIFY(historique.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(historique.readAll()).contains(phrase));
    QVERIFY(BoiteEnvoi(poste->journauxVeskor()).enAttente().isEmpty());
    // Reçu : il n'est pas renvoyé par mégarde.
    QVERIFY(!enfant<QPushButton>(envoi, "pushButtonEnvoyer")->isEnabled());

    // À l'assistance, sous le même numéro : le ticket, le commentaire, le rapport masqué.
    const QStringList ligne = m_pair.sql(
        QStringLiteral("SELECT ticket, replace(commentaire, E'\\n', ' / '), (xml ~* 'jdupont|cabinet-martin|84 12 75'), "
                       "(resume::text ~* 'jdupont|cabinet-martin'), (xml LIKE '%NIR &lt;nir>%') FROM rapports WHERE recu = '%1'")
            .arg(recu));
    // The row comes back as one string with its columns joined by "|". The line break of the
    // comment was turned into " / " to keep it on one line. The flags f, f, t mean: no personal
    // data in the XML, none in the summary, and the masking mark present, with its "<" escaped as
    // in the stored XML.
    QCOMPARE(ligne, QStringList{QStringLiteral("INC-2024-001|Lecteur muet depuis la mise à jour. / Rappeler le cabinet.|f|f|t")});

    // Fermée, la fenêtre d'envoi rend le ticket et le commentaire à celle du rapport.
    enfant<QLineEdit>(envoi, "numIncident")->setText(QStringLiteral("INC-2024-002"));
    // The ticket was changed after the sending, so finding INC-2024-002 in the report window
    // proves that the closing hands back the current text and not the one received at opening.
    enfant<QPushButton>(envoi, "pushButtonFermer")->click();
    // Waits for the window to go; the envoi pointer must not be used beyond this point.
    QTRY_VERIFY(!fenetre.dialogEnvoi());
    QCOMPARE(enfant<QLineEdit>(&fenetre, "numIncident")->text(), QStringLiteral("INC-2024-002"));
}

void TestDialogEnvoi::gardeSansServicePuisEnvoieAvecLeSuivant()
{
    // The inner block takes a free port, notes its number and closes the server on leaving.
    // Connecting to that port is then refused at once instead of waiting for a timeout.
    quint16 portFerme = 0;
    {
        QTcpServer ferme;
        QVERIFY(ferme.listen(QHostAddress::LocalHost));
        portFerme = ferme.serverPort();
    }
    auto poste = posteDuCabinet(QStringLiteral("https://127.0.0.1:%1").arg(portFerme), m_pair.autorite());
    RapportTechnique rapport;
    chargeRapport(rapport);
    QString premierId;
    {
        // This block ends the first window and its configuration before veskor.ini is rewritten;
        // the second half starts from a fresh Configuration.
        const Configuration configuration;
        DialogDiagTechnique fenetre(nullptr, &configuration);
        fenetre.setRapportAEnvoyer(&rapport, reseau());
        enfant<QLineEdit>(&fenetre, "numIncident")->setText(QStringLiteral("INC-HORS-LIGNE"));
        enfant<QPushButton>(&fenetre, "pushButtonEnvoyer")->click();
        DialogEnvoi* envoi = fenetre.dialogEnvoi();
        QVERIFY(envoi);
        enfant<QPushButton>(envoi, "pushButtonEnvoyer")->click();
        QVERIFY(attendFin(envoi));
        // The whole message is compared, port included: it must give the cause and also say that
        // the report is kept.
        QCOMPARE(resultat(envoi), QStringLiteral("Le serveur d'envoi des rapports (127.0.0.1:%1) refuse la connexion : le "
                                                 "service d'assistance est peut-être arrêté. Le rapport est gardé et "
                                                 "sera proposé au prochain envoi.")
                                      .arg(portFerme));
        // Il peut être réessayé tout de suite.
        QVERIFY(enfant<QPushButton>(envoi, "pushButtonEnvoyer")->isEnabled());
        const QList<BoiteEnvoi::Envoi> attente = BoiteEnvoi(poste->journauxVeskor()).enAttente();
        QCOMPARE(attente.size(), 1);
        // Remembered in order to check in the database that this very report arrives later.
        premierId = attente.first().id;
    }

    // Le service joignable : le rapport suivant propose celui qui attend et part avec lui.
    poste->ecritVeskorIni(PosteDeTravail::veskorIniParDefaut().replace(
                              QStringLiteral("serveurEnvoi=https://sav.exemple.test/rapports"),
                              QStringLiteral("serveurEnvoi=") + m_pair.url().toString()) +
                          QStringLiteral("autoriteEnvoi=") + m_pair.autorite());
    // Built after the ini file was rewritten, so that it holds the reachable address.
    const Configuration configuration;
    DialogDiagTechnique fenetre(nullptr, &configuration);
    fenetre.setRapportAEnvoyer(&rapport, reseau());
    enfant<QLineEdit>(&fenetre, "numIncident")->setText(QStringLiteral("INC-EN-LIGNE"));
    enfant<QPushButton>(&fenetre, "pushButtonEnvoyer")->click();
    DialogEnvoi* envoi = fenetre.dialogEnvoi();
    QVERIFY(envoi);
    auto* enAttente = enfant<QCheckBox>(envoi, "caseEnAttente");
    // isVisibleTo() asks whether the box would show inside its window, whatever the state of the
    // windows on screen; the report window is never shown in this test.
    QVERIFY(enAttente->isVisibleTo(envoi));
    QVERIFY(enAttente->isChecked());
    QVERIFY2(enAttente->text().startsWith(QStringLiteral("Envoyer aussi le rapport resté en attente (du ")),
             qPrintable(enAttente->text()));
    enfant<QPushButton>(envoi, "pushButtonEnvoyer")->click();
    QVERIFY(attendFin(envoi));
    QVERIFY2(envoi->resultatEnvoi().reussi(), qPrintable(resultat(envoi)));
    // One line per report: the current one first, then the one that was waiting.
    const QStringList lignes = resultat(envoi).split(QLatin1Char('\n'));
    QCOMPARE(lignes.size(), 2);
    QCOMPARE(lignes.at(0), QStringLiteral("Rapport reçu par l'assistance sous le numéro ") + envoi->resultatEnvoi().recu);
    QVERIFY2(QRegularExpression(QStringLiteral("^Rapport en attente du \\d\\d/\\d\\d/\\d{4} à \\d\\d:\\d\\d : Rapport reçu par "
                                               "l'assistance sous le numéro R-\\d{4}-\\d{6}$"))
                 .match(lignes.at(1))
                 .hasMatch(),
             qPrintable(lignes.at(1)));
    QVERIFY(BoiteEnvoi(poste->journauxVeskor()).enAttente().isEmpty());
    // Exactly one row under the identifier given while offline: the report kept its identity and
    // was not stored twice.
    QCOMPARE(m_pair.nombre(QStringLiteral("SELECT count(*) FROM rapports WHERE id = '%1'").arg(premierId)), 1);
    QCOMPARE(m_pair.nombre(QStringLiteral("SELECT count(*) FROM rapports WHERE ticket IN ('INC-HORS-LIGNE', 'INC-EN-LIGNE')")),
             2);
}

void TestDialogEnvoi::adresseElectroniqueGardeLesConsignes()
{
    // An e-mail address instead of an https one; the empty authority leaves autoriteEnvoi out of
    // the ini file.
    const auto poste = posteDuCabinet(QStringLiteral("support@exemple.test"), QString());
    const Configuration configuration;
    QVERIFY(!configuration.envoiParLeService());
    RapportTechnique rapport;
    chargeRapport(rapport);
    DialogDiagTechnique fenetre(nullptr, &configuration);
    fenetre.setRapportAEnvoyer(&rapport, reseau());
    QList<boites::Boite> vues;
    // Answers in place of a person, who would otherwise have to close the message box for click()
    // to return. The hook refers to the local list, so it is removed right after the click.
    boites::repondAvec([&vues](const boites::Boite& b, QFileDialog*) {
        vues << b;
        return QMessageBox::Ok;
    });
    enfant<QPushButton>(&fenetre, "pushButtonEnvoyer")->click();
    boites::retireCrochet();
    QVERIFY(!fenetre.dialogEnvoi());
    QCOMPARE(vues.size(), 1);
    QCOMPARE(vues.first().titre, QStringLiteral(" Envoi du Rapport Ardenza"));
    QVERIFY(vues.first().texte.contains(QLatin1String("Dans cette version de l'outil")));
    // The old instructions queue nothing: no report is kept for a later sending.
    QVERIFY(BoiteEnvoi(poste->journauxVeskor()).enAttente().isEmpty());
}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Font sizes are computed at 96 dpi whatever the screen, which keeps the captures comparable
    // from one machine to another.
    application.setAttribute(Qt::AA_Use96Dpi, true);
    // Windows close in the middle of the run, and the last one to close must not ask the
    // application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    TestDialogEnvoi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestDialogEnvoi.moc"
