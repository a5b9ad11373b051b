// Le diagnostic complet : ses douze étapes, l'ordre de la synthèse, un second diagnostic qui
// remplace le premier, les enregistrements de remplacement du rapport.
#include "configuration.h"
#include "diagnosticbuilder.h"
#include "lecteur.h"
#include "portcom.h"
#include "postedetravail.h"
#include "produit.h"
#include "rapporttechnique.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

QStringList textes(const RapportTechnique* rapport, const QString& element, const QString& champ)
{
    QStringList t;
    const QDomNodeList l = rapport->document().elementsByTagName(element);
    for (int i = 0; i < l.size(); ++i)
        t << (champ.isEmpty() ? l.at(i).toElement().text() : l.at(i).firstChildElement(champ).text());
    return t;
}

// Lance un diagnostic et attend sa fin ; rend les étapes annoncées et faites.
QPair<QList<int>, int> lance(DiagnosticBuilder& moteur)
{
    QSignalSpy annonces(&moteur, &DiagnosticBuilder::addSequence);
    QSignalSpy etapes(&moteur, &DiagnosticBuilder::diagnosticInProgress);
    moteur.start();
    if (!moteur.wait(120000))
        qWarning("le diagnostic ne finit pas");
    QCoreApplication::processEvents();
    QList<int> a;
    for (const auto& s : annonces)
        a << s.at(0).toInt();
    return {a, etapes.count()};
}

} // namespace

class TestDiagnosticBuilder : public QObject {
    Q_OBJECT
private slots:
    void douzeEtapesEtUnSeulJeuDeResultats();
    void ordreDeLaSynthese();
    void anomalieSerieRetireeAvecSonEnregistrement();
};

void TestDiagnosticBuilder::douzeEtapesEtUnSeulJeuDeResultats()
{
    PosteDeTravail poste;
    // Premier diagnostic : veskor.ini absent, un port série sans lecteur.
    poste.veskorCommun().mkpath(QStringLiteral("."));
    poste.ajoutePortSerie(QStringLiteral("ttyS0"));
    const Configuration sansIni;
    DiagnosticBuilder moteur(nullptr, &sansIni);
    const auto premier = lance(moteur);
    QCOMPARE(premier.first, QList<int>{12});
    QCOMPARE(premier.second, 12);
    QVERIFY(moteur.syntheses().contains(QStringLiteral("Mauvais paramétrage du fichier veskor.ini.")));
    QCOMPARE(moteur.produits().size(), 3);
    QCOMPARE(moteur.produitsMRQ().size(), 3);
    QCOMPARE(moteur.portsCOM().size(), 1);
    const int lecteursPremier = moteur.lecteurs().size();
    QVERIFY(moteur.infoSysteme() != nullptr);

    // Second diagnostic : configuration correcte, plus de port.
    poste.ecritVeskorIni();
    poste.retirePortsSerie();
    const Configuration avecIni;
    DiagnosticBuilder second(nullptr, &avecIni);
    Q_UNUSED(second);
    const auto deuxieme = lance(moteur);
    QCOMPARE(deuxieme.first, QList<int>{12});
    QCOMPARE(deuxieme.second, 12);
    // Le moteur garde sa configuration d'origine : son message revient, une seule fois.
    QCOMPARE(moteur.syntheses().count(QStringLiteral("Mauvais paramétrage du fichier veskor.ini.")), 1);
    QCOMPARE(moteur.produits().size(), 3);
    QCOMPARE(moteur.produitsMRQ().size(), 3);
    QVERIFY(moteur.portsCOM().isEmpty());
    QVERIFY(moteur.lecteurs().size() <= lecteursPremier);
    const QStringList noms = textes(moteur.rapport(), QStringLiteral("produit"), QStringLiteral("nom"));
    QCOMPARE(noms, (QStringList{"Zerna", "Korvel", "Tessaro KPC", "MRQ", "MRQ 1.40.9", "MRQ 1.40.10"}));
    QCOMPARE(textes(moteur.rapport(), QStringLiteral("portcom"), QStringLiteral("description")),
             QStringList{QStringLiteral("Aucun port COM détecté")});
    QCOMPARE(textes(moteur.rapport(), QStringLiteral("synthese"), QString()), moteur.syntheses());
}

void TestDiagnosticBuilder::ordreDeLaSynthese()
{
    PosteDeTravail poste;
    poste.veskorCommun().mkpath(QStringLiteral("."));
    // Ports illisibles, aucun lecteur série ni PC/SC, un navigateur dont la version ne se lit pas.
    qputenv("VESKOR_SYSFS", QFile::encodeName(poste.racine() + QStringLiteral("/sysfs-absent")));
    poste.ecritScenarioPCSC(QStringLiteral("etablit = 0x8010001D\n"));
    poste.ajouteRegistre(
        QStringLiteral(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\FIREFOX.EXE]\n@=\"Mozilla Firefox\"\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\FIREFOX.EXE\\DefaultIcon]\n"
            "@=\"%1/absent/firefox.exe,0\"\n")
            .arg(poste.racine()));
    const Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    lance(moteur);
    const QStringList s = moteur.syntheses();
    QStringList attendus{
        QStringLiteral("Mauvais paramétrage du fichier veskor.ini."),
        QStringLiteral(
            "Le logiciel ne parvient pas à faire la liste des ports COM. Veuillez contacter le support."),
        QStringLiteral("Aucun lecteur LKP n'a été reconnu."),
        QStringLiteral(
            "Le logiciel USB pour l'accès aux cartes ne fonctionne pas. Veuillez contacter le support "
            "technique."),
        QStringLiteral("Le logiciel Zerna n'est pas installé."),
        QStringLiteral("Le logiciel Korvel ne répond pas."),
        QStringLiteral("Le logiciel Tessaro KPC n'est pas installé.")};
    // Sous Windows, la liste des ports du système ne peut pas être rendue illisible par le test.
    if (PosteDeTravail::posteReel())
        attendus.removeAt(1);
    QCOMPARE(s.mid(0, attendus.size()), attendus);
    QCOMPARE(s.size(), attendus.size() + 1);
    QVERIFY2(s.last().contains(QStringLiteral("Mozilla Firefox")), qPrintable(s.last()));
    QCOMPARE(textes(moteur.rapport(), QStringLiteral("carte"), QStringLiteral("nom")),
             QStringList{QStringLiteral("Aucune carte présente")});
}

void TestDiagnosticBuilder::anomalieSerieRetireeAvecSonEnregistrement()
{
    PosteDeTravail poste;
    poste.ecritVeskorIni();
    poste.ajoutePortSerie(QStringLiteral("ttyS0"));
    poste.ajoutePortSerie(QStringLiteral("ttyS1"));
    const Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    lance(moteur);
    // Aucun lecteur série, mais le lecteur PC/SC du poste suffit : ni message ni "Erreur LKP" ;
    // les deux ports gardent leur enregistrement.
    QStringList noms;
    for (const Lecteur* l : moteur.lecteurs())
        noms << l->nom();
    QCOMPARE(noms, (QStringList{"Lecteur LKP COM1", "Lecteur LKP COM2", "Lecteur PC/SC n°1"}));
    QVERIFY(!moteur.syntheses().contains(QStringLiteral("Aucun lecteur LKP n'a été reconnu.")));
}

QTEST_GUILESS_MAIN(TestDiagnosticBuilder)
#include "TestDiagnosticBuilder.moc"
