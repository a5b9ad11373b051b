// Les étapes des ports, des lecteurs et des cartes dans un diagnostic complet : la réconciliation
// des lecteurs série et PC/SC, les cartes PC/SC ajoutées par le diagnostic, le rapport.
#include "diagnosticbuilder.h"
#include "lecteur.h"
#include "pairpcsc.h"
#include "postedetravail.h"
#include "rapporttechnique.h"

#include <QtTest>

namespace {

// Expected texts, compared character for character with the summary; a change of wording in the
// diagnostic must be repeated here.
const char* const AUCUN_LKP = "Aucun lecteur LKP n'a été reconnu.";
const char* const MESSAGE_USB =
    "Le logiciel USB pour l'accès aux cartes ne fonctionne pas. Veuillez contacter le support technique.";
const char* const AUCUN_PCSC = "Aucun lecteur PC/SC n'a été reconnu.";

// Les messages de la synthèse qui viennent des sondes de lecteurs, dans leur ordre.
QStringList messagesLecteurs(const QStringList& syntheses)
{
    const QStringList connus{QString::fromUtf8(AUCUN_LKP), QString::fromUtf8(MESSAGE_USB),
                             QString::fromUtf8(AUCUN_PCSC)};
    QStringList m;
    // Walking the summary rather than the known texts keeps its order and any duplicates, so the
    // comparison detects both.
    for (const QString& s : syntheses) {
        if (connus.contains(s))
            m << s;
    }
    return m;
}

// Textes des éléments `nom` (ou `description`) des enregistrements `element` du rapport.
QStringList duRapport(const RapportTechnique* rapport, const QString& element, const QString& champ)
{
    QStringList t;
    // The search covers the whole document, in document order. A record without the requested
    // child still adds an empty text, so the list has one entry per record.
    const QDomNodeList l = rapport->document().elementsByTagName(element);
    for (int i = 0; i < l.size(); ++i)
        t << l.at(i).firstChildElement(champ).text();
    return t;
}

} // namespace

class TestLecteursDiagnostic : public QObject {
    Q_OBJECT
private slots:
    void reconciliation_data();
    void reconciliation();
    void carteVirtuelleSousPcscd();
};

// Qt Test calls this before reconciliation(), which then runs once per row with the columns
// fetched by name.
void TestLecteursDiagnostic::reconciliation_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("lecteurs"); // nom de chaque enregistrement
    QTest::addColumn<QStringList>("messages"); // messages des lecteurs dans la synthèse
    QTest::addColumn<QStringList>("cartes");   // cartes du rapport

    const QString lkp = QString::fromUtf8(AUCUN_LKP);
    // A working PC/SC reader leaves neither an "Erreur LKP" record nor the serial message,
    // although no serial reader is expected either.
    QTest::newRow("PC/SC retire l'anomalie série")
        << PosteDeTravail::scenarioPCSCParDefaut() << QStringList{"Lecteur PC/SC n°1"} << QStringList{}
        << QStringList{"Aucune carte présente"};
    // When the PC/SC context cannot be established, both error records stay and the summary shows
    // the USB software message. The next row expects the same two records, but the message that no
    // PC/SC reader was recognised.
    QTest::newRow("les deux sondes échouent")
        << "etablit = 0x8010001D\n"
        << QStringList{"Erreur LKP", "Erreur PC/SC"} << QStringList{lkp, QString::fromUtf8(MESSAGE_USB)}
        << QStringList{"Aucune carte présente"};
    QTest::newRow("aucun lecteur d'aucune sorte")
        << "" << QStringList{"Erreur LKP", "Erreur PC/SC"} << QStringList{lkp, QString::fromUtf8(AUCUN_PCSC)}
        << QStringList{"Aucune carte présente"};
    // Only Lecteur B, given state 0x22 and an ATR, counts as holding a card. The card's name uses
    // the reader's rank in the scenario, hence n°2, not the name Lecteur B.
    QTest::newRow("carte dans un lecteur PC/SC")
        << "lecteur = Lecteur A\netat = 0x12\nlecteur = Lecteur B\netat = 0x22\natr = 3B00\n"
        << QStringList{"Lecteur PC/SC n°1", "Lecteur PC/SC n°2"} << QStringList{}
        << QStringList{"Carte présente dans le lecteur PC/SC n°2"};
}

void TestLecteursDiagnostic::reconciliation()
{
    QFETCH(QString, scenario);
    QFETCH(QStringList, lecteurs);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, cartes);

    PosteDeTravail poste;
    // The scenario must be in place before the diagnostic starts, since the probes run during it.
    poste.ecritScenarioPCSC(scenario);
    DiagnosticBuilder diagnostic;
    diagnostic.start();
    // Results are read only after the diagnostic has ended; the wait is bounded to two minutes so
    // that a blocked probe fails the test.
    QVERIFY(diagnostic.wait(120000));

    QStringList noms;
    for (const Lecteur* l : diagnostic.lecteurs())
        noms << l->nom();
    QCOMPARE(noms, lecteurs);
    QCOMPARE(messagesLecteurs(diagnostic.syntheses()), messages);
    // The PC/SC failure record is expected after the serial one, which is why last() is examined.
    if (lecteurs.contains(QStringLiteral("Erreur PC/SC"))) {
        // L'enregistrement d'échec PC/SC porte le texte détaillé de la liste.
        QCOMPARE(diagnostic.lecteurs().last()->etat(), 31);
        QCOMPARE(diagnostic.lecteurs().last()->description(), Lecteur::messageN2);
    }

    QStringList cartesTrouvees;
    for (const QString* c : diagnostic.cartes())
        cartesTrouvees << *c;
    // With no card, the diagnostic's list is empty while the report holds one placeholder record.
    // Mapping the empty list to that text lets a single column serve both comparisons.
    QCOMPARE(cartesTrouvees.isEmpty() ? QStringList{QStringLiteral("Aucune carte présente")} : cartesTrouvees,
             cartes);

    const RapportTechnique* rapport = diagnostic.rapport();
    QCOMPARE(duRapport(rapport, QStringLiteral("lecteur"), QStringLiteral("nom")), lecteurs);
    QCOMPARE(duRapport(rapport, QStringLiteral("carte"), QStringLiteral("nom")), cartes);
    // Ports follow the same pattern: an empty list in the diagnostic, one placeholder record in
    // the report.
    QVERIFY(diagnostic.portsCOM().isEmpty());
    QCOMPARE(duRapport(rapport, QStringLiteral("portcom"), QStringLiteral("description")),
             QStringList{QStringLiteral("Aucun port COM détecté")});
}

// Runs the same diagnostic against a real pcscd with a virtual card instead of a written scenario.
void TestLecteursDiagnostic::carteVirtuelleSousPcscd()
{
    PairPCSC pair;
    QString raison;
    // The steps run in this order and stop at the first failure, whose reason becomes the skip
    // message.
    if (!pair.prepare(raison) || !pair.demarrePcscd(true, raison) || !pair.demarreVicc(0, raison))
        QSKIP(qPrintable(raison));
    PosteDeTravail poste;
    qputenv("VESKOR_PCSC", "libpcsclite.so.1");
    QString sortie;
    // The card must be visible before the diagnostic starts, otherwise the first reader could
    // still be seen empty.
    QVERIFY2(pair.attendCarte(QStringLiteral("Virtual PCD 00 00"), sortie), qPrintable(sortie));

    DiagnosticBuilder diagnostic;
    diagnostic.start();
    QVERIFY(diagnostic.wait(120000));
    QStringList noms;
    for (const Lecteur* l : diagnostic.lecteurs())
        noms << QStringLiteral("%1|%2").arg(l->nom()).arg(l->etatCarte());
    // Each entry joins name and card state: 0 goes with reader n°1, which holds the card, and 16
    // with the empty n°2. The card list below must therefore name n°1 alone.
    QCOMPARE(noms, (QStringList{"Lecteur PC/SC n°1|0", "Lecteur PC/SC n°2|16"}));
    QVERIFY(messagesLecteurs(diagnostic.syntheses()).isEmpty());
    QStringList cartes;
    for (const QString* c : diagnostic.cartes())
        cartes << *c;
    QCOMPARE(cartes, QStringList{QStringLiteral("Carte présente dans le lecteur PC/SC n°1")});
    QCOMPARE(duRapport(diagnostic.rapport(), QStringLiteral("carte"), QStringLiteral("nom")), cartes);
}

QTEST_GUILESS_MAIN(TestLecteursDiagnostic)
#include "TestLecteursDiagnostic.moc"
