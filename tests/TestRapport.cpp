/*
 * Checks the XML document that RapportTechnique builds, before any style sheet turns it into a
 * page. A case fills a report through its ajoute... calls, then relit() serialises it and parses
 * the text again, so the assertions bear on what a reader of the text gets. textesEnfants() and
 * nomsEnfants() flatten one level of that parsed tree into string lists, which makes the order of
 * the elements part of the comparison. Cases that need files create them in a PosteDeTravail
 * declared ahead of the products and the report, so it is destroyed after them.
 */
#include "composant.h"
#include "fichier.h"
#include "infosysteme.h"
#include "installation.h"
#include "lecteur.h"
#include "navigateur.h"
#include "portcom.h"
#include "postedetravail.h"
#include "processus.h"
#include "produit.h"
#include "rapporttechnique.h"
#include "ressource.h"

#include <QDomDocument>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Gives the infoSysteme section fixed values, so that its test does not depend on the machine it
// runs on. The values only exist once retreive() has been called, which must therefore come before
// ajouteInfoSysteme().
class InfoEssai : public InfoSysteme {
public:
    int retreive() override
    {
        // U+0001 is forbidden in XML 1.0: written as it stands, it would make relit() return a
        // null document. The space after \x01 also ends the escape; without it, the d of "d'essai"
        // would be read as one more hexadecimal digit.
        m_processeur = QStringLiteral("Processeur\x01 d'essai");
        m_nom = QStringLiteral("Microsoft Windows");
        m_version = QStringLiteral("Windows 7");
        m_type = QStringLiteral("Système d'exploitation 64 bits");
        m_csd = QStringLiteral("Service Pack 1");
        m_guid = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
        m_windowsInstalleur = QStringLiteral("5.0");
        return 0;
    }
};

// Looks at direct children only, but text() gathers the text of everything below each of them. A
// null parent gives an empty list, exactly like a parent without such children.
QStringList textesEnfants(const QDomElement& e, const QString& nom)
{
    QStringList r;
    for (QDomElement c = e.firstChildElement(nom); !c.isNull(); c = c.nextSiblingElement(nom))
        r << c.text();
    return r;
}

// Keeps document order and repeated names, and skips text nodes, so indentation in the serialised
// report has no effect on the result.
QStringList nomsEnfants(const QDomElement& e)
{
    QStringList r;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        r << c.tagName();
    return r;
}

// Relit le texte sérialisé : il doit être du XML bien formé.
QDomDocument relit(const RapportTechnique& r)
{
    // Both parsers work on this single serialisation, so the well-formedness verdict and the tree
    // returned concern the same text.
    const QString texte = r.texteXml();
    QXmlStreamReader lecteur(texte);
    while (!lecteur.atEnd())
        lecteur.readNext();
    if (lecteur.hasError())
        qWarning("%s", qPrintable(lecteur.errorString()));
    QDomDocument d;
    d.setContent(texte);
    // A null document makes the caller's isNull() check or list comparison fail, while the warning
    // above gives the parser's reason.
    return lecteur.hasError() ? QDomDocument() : d;
}

} // namespace

class TestRapport : public QObject {
    Q_OBJECT
private slots:
    void squeletteInitial();
    void syntheses_data();
    void syntheses();
    void produitSansListes();
    void produitComplet();
    void ressourcesNumeroteesParProduit();
    void postePlaceholdersEtNavigateurs();
    void aucunCaractereDeControle();
    void secondeInitialisationRepartDeRien();
};

void TestRapport::squeletteInitial()
{
    // Nothing is added: the sections checked here come from the constructor alone.
    RapportTechnique r;
    const QDomDocument d = relit(r);
    QVERIFY(!d.isNull());
    // Testing the start of the raw text also shows that nothing precedes the declaration, not even
    // a blank, which XML does not allow.
    QVERIFY(r.texteXml().startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")));
    const QDomElement racine = d.documentElement();
    QCOMPARE(racine.tagName(), QStringLiteral("diagnostic"));
    QCOMPARE(racine.attribute(QStringLiteral("target")), QStringLiteral("WIN32"));
    QCOMPARE(nomsEnfants(racine),
             (QStringList{"syntheses", "produits", "navigateurs", "infoSysteme", "portcoms", "titre",
                          "dateDiagnostic", "lecteurs", "cartes", "reseauDiagnostic"}));
    QCOMPARE(racine.firstChildElement(QStringLiteral("titre")).text(),
             QStringLiteral("Rapport de Diagnostic Ardenza (Veskor v1.32.02)"));
    const QString date = racine.firstChildElement(QStringLiteral("dateDiagnostic")).text();
    // The day needs two digits and the month is any run of non-blank characters, so its language
    // is left free: "05 Dec 2026 10:00" matches, "5 Dec 2026 10:00" does not.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d \\S+ \\d{4} \\d\\d:\\d\\d$")).match(date).hasMatch(),
             qPrintable(date));
    QVERIFY(racine.firstChildElement(QStringLiteral("reseauDiagnostic")).childNodes().isEmpty());
}

void TestRapport::syntheses_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("attendus");
    // An empty list must still write one synthese element, the success sentence, rather than leave
    // the section empty.
    QTest::newRow("aucune") << QStringList{}
                            << QStringList{QStringLiteral("veskor n'a détecté aucune anomalie.")};
    QTest::newRow("trois") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"};
}

void TestRapport::syntheses()
{
    QFETCH(QStringList, messages);
    QFETCH(QStringList, attendus);
    RapportTechnique r;
    r.ajouteSyntheses(messages);
    const QDomDocument d = relit(r);
    QCOMPARE(textesEnfants(d.documentElement().firstChildElement(QStringLiteral("syntheses")),
                           QStringLiteral("synthese")),
             attendus);
}

void TestRapport::produitSansListes()
{
    PosteDeTravail poste;
    Produit p(QStringLiteral("Korvel"), QStringLiteral("Serveur"));
    RapportTechnique r;
    r.ajouteProduit(&p);
    const QDomElement produit =
        relit(r).documentElement().firstChildElement(QStringLiteral("produits")).firstChildElement();
    QCOMPARE(produit.tagName(), QStringLiteral("produit"));
    // Four lists are left out when they are empty: ressources, composants, fichiersLogs and
    // fichiersInis. The processus and installations elements are written even with nothing to put
    // in them.
    QCOMPARE(nomsEnfants(produit),
             (QStringList{"nom", "etat", "version", "commentaire", "processus", "installations"}));
    QCOMPARE(produit.firstChildElement(QStringLiteral("etat")).text(), QStringLiteral("0"));
}

void TestRapport::produitComplet()
{
    PosteDeTravail poste;
    poste.ecrit(poste.windowsDir().filePath(QStringLiteral("zerna.ini")), "[Zerna]\nport=1\n");
    Produit p(QStringLiteral("Zerna"), QStringLiteral("Gestionnaire"));
    p.ressources().append(new Ressource(QStringLiteral("LECT1"), QStringLiteral("LECT1"), 1, 2, 3, 4, 5, 0));
    auto* c = new Composant(QStringLiteral("client"), QStringLiteral("zerclw32.dll"), poste.windowsDir());
    QVERIFY(PosteDeTravail::fabriquePE(poste.windowsDir().filePath(QStringLiteral("zerclw32.dll")),
                                       QStringLiteral("5.20.1.3")));
    c->verifieFichier(true);
    p.ajouteComposant(c);
    // No zernaw32.dll is created on the test station, so this is the missing component: its etat
    // is expected to be 6 below. The version set by hand after verifieFichier() must still be
    // reported.
    auto* d = new Composant(QStringLiteral("zerna"), QStringLiteral("zernaw32.dll"), poste.windowsDir());
    d->verifieFichier(true);
    d->setVersion(QStringLiteral("0520"));
    p.ajouteComposant(d);
    p.ajouteFichierIni(new Fichier(QStringLiteral("zerna.ini"), poste.windowsDir()));
    p.ajouteFichierLog(new Fichier(QStringLiteral("absent.log"), poste.windowsDir()));
    p.ajouteProcessus(new Processus(QStringLiteral("zersvw32.exe")));
    p.ajouteInstallation(new Installation(QStringLiteral("Zerna"), QStringLiteral("5.20"),
                                          QStringLiteral("{11111111-2222-3333-4444-555555555555}"),
                                          QStringLiteral("{AAAA}"), QStringLiteral("C:\\Zerna")));
    // Called once everything is attached and before the product is added to the report: etat is
    // expected to be 1 here, against 0 in produitSansListes(), which never makes this call.
    p.evalueEtat();
    RapportTechnique r;
    r.ajouteProduit(&p);
    const QDomElement produit =
        relit(r).documentElement().firstChildElement(QStringLiteral("produits")).firstChildElement();
    // Compared with produitSansListes(), the four optional lists come in as one block between
    // commentaire and processus.
    QCOMPARE(nomsEnfants(produit),
             (QStringList{"nom", "etat", "version", "commentaire", "ressources", "composants", "fichiersLogs",
                          "fichiersInis", "processus", "installations"}));
    QCOMPARE(produit.firstChildElement(QStringLiteral("etat")).text(), QStringLiteral("1"));
    const QDomElement ressource = produit.firstChildElement(QStringLiteral("ressources")).firstChildElement();
    QCOMPARE(ressource.attribute(QStringLiteral("numero")), QStringLiteral("1"));
    QCOMPARE(nomsEnfants(ressource), (QStringList{"nom", "alias", "lad", "pad", "indexCanal", "typeCanal",
                                                  "typeConnexion", "protocole"}));
    QDomElement composant = produit.firstChildElement(QStringLiteral("composants")).firstChildElement();
    QCOMPARE(nomsEnfants(composant),
             (QStringList{"nom", "version", "cheminAcces", "taille", "commentaire", "etat"}));
    // Sans version déclarée, celle de la ressource du fichier.
    QCOMPARE(composant.firstChildElement(QStringLiteral("version")).text(), QStringLiteral("5.20"));
    composant = composant.nextSiblingElement();
    QCOMPARE(composant.firstChildElement(QStringLiteral("version")).text(), QStringLiteral("0520"));
    QCOMPARE(composant.firstChildElement(QStringLiteral("etat")).text(), QStringLiteral("6"));
    const QDomElement ini = produit.firstChildElement(QStringLiteral("fichiersInis")).firstChildElement();
    QCOMPARE(nomsEnfants(ini), (QStringList{"nom", "chemin", "commentaire", "donnee"}));
    // One donnees element per line of the file. The line break that ends "port=1" does not open a
    // third, empty line.
    QCOMPARE(textesEnfants(ini.firstChildElement(QStringLiteral("donnee")), QStringLiteral("donnees")),
             (QStringList{"[Zerna]", "port=1"}));
    const QDomElement log = produit.firstChildElement(QStringLiteral("fichiersLogs")).firstChildElement();
    // For a file that does not exist, donnee is present but empty, and the commentaire says why.
    QVERIFY(log.firstChildElement(QStringLiteral("donnee")).childNodes().isEmpty());
    QVERIFY(log.firstChildElement(QStringLiteral("commentaire"))
                .text()
                .contains(QStringLiteral("est absent du")));
    // This case starts no zersvw32.exe, and the expected label relies on none running on the
    // machine.
    QCOMPARE(textesEnfants(produit.firstChildElement(QStringLiteral("processus")), QStringLiteral("process")),
             QStringList{QStringLiteral("zersvw32.exe (inactif)")});
    const QDomElement install =
        produit.firstChildElement(QStringLiteral("installations")).firstChildElement();
    // The order differs from that of the constructor: the directory is its last argument but the
    // third element here.
    QCOMPARE(nomsEnfants(install), (QStringList{"nom", "version", "dir", "productCode", "packageCode"}));
    QCOMPARE(install.firstChildElement(QStringLiteral("dir")).text(), QStringLiteral("C:\\Zerna"));
}

void TestRapport::ressourcesNumeroteesParProduit()
{
    PosteDeTravail poste;
    Produit a(QStringLiteral("A"), QString()), b(QStringLiteral("B"), QString());
    // Both products get two resources and go into the same report. Numbering has to restart for
    // each one: a counter kept across products would give "3" and "4" for the second.
    for (Produit* p : {&a, &b}) {
        p->ressources().append(new Ressource(QStringLiteral("R1"), QStringLiteral("R1"), 1, 0, 1, 0, 0, 0));
        p->ressources().append(new Ressource(QStringLiteral("R2"), QStringLiteral("X"), 2, 0, 2, 0, 0, 0));
    }
    RapportTechnique r;
    r.ajouteProduit(&a);
    r.ajouteProduit(&b);
    const QDomElement produits = relit(r).documentElement().firstChildElement(QStringLiteral("produits"));
    for (QDomElement p = produits.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
        QStringList numeros;
        for (QDomElement e = p.firstChildElement(QStringLiteral("ressources")).firstChildElement();
             !e.isNull(); e = e.nextSiblingElement())
            numeros << e.attribute(QStringLiteral("numero"));
        QCOMPARE(numeros, (QStringList{"1", "2"}));
    }
}

void TestRapport::postePlaceholdersEtNavigateurs()
{
    RapportTechnique r;
    // Stands for a station without ports: the message is in the description and the name is a null
    // string, which must come out as an empty element.
    const PortCOM aucun(QString(), QStringLiteral("Aucun port COM détecté"), 0);
    r.ajoutePortCom(&aucun);
    r.ajouteCarte(QStringLiteral("Aucune carte présente"));
    const Navigateur firefox(QStringLiteral("Mozilla Firefox"), QStringLiteral("115.0"), true);
    const Navigateur opera(QStringLiteral("Opera"), QStringLiteral(" (Navigateur non supporté)"), false);
    r.ajouteNavigateur(&firefox);
    r.ajouteNavigateur(&opera);
    const Lecteur lecteur(QStringLiteral("Lecteur \"Virtual PCD 00 00\""),
                          QStringLiteral("Lecteur PC/SC n°1"), 0, 1);
    r.ajouteLecteur(&lecteur);
    InfoEssai info;
    info.retreive();
    r.ajouteInfoSysteme(&info);
    const QString texte = r.texteXml();
    // Tested on the raw text, because once parsed <nom/> can no longer be told from <nom></nom>.
    QVERIFY(texte.contains(QStringLiteral("<nom/>")));
    const QDomElement racine = relit(r).documentElement();
    const QDomElement port = racine.firstChildElement(QStringLiteral("portcoms")).firstChildElement();
    QCOMPARE(port.firstChildElement(QStringLiteral("description")).text(),
             QStringLiteral("Aucun port COM détecté"));
    QCOMPARE(
        racine.firstChildElement(QStringLiteral("cartes")).firstChildElement().firstChildElement().text(),
        QStringLiteral("Aucune carte présente"));
    const QDomElement navigateurs = racine.firstChildElement(QStringLiteral("navigateurs"));
    // The defaut element is written for both browsers. For the one that is not the default it is
    // empty, hence a list holding one empty string below and not an empty list.
    QCOMPARE(textesEnfants(navigateurs.firstChildElement(), QStringLiteral("defaut")),
             QStringList{"par défaut."});
    QCOMPARE(textesEnfants(navigateurs.lastChildElement(), QStringLiteral("defaut")), QStringList{QString()});
    QCOMPARE(nomsEnfants(racine.firstChildElement(QStringLiteral("infoSysteme"))),
             (QStringList{"processeur", "nom", "version", "csd", "type", "guid", "WindowsInstalleur"}));
    const QDomElement lect = racine.firstChildElement(QStringLiteral("lecteurs")).firstChildElement();
    QCOMPARE(nomsEnfants(lect), (QStringList{"nom", "description"}));
    // The nom element holds the second constructor argument, not the quoted reader name passed
    // first.
    QCOMPARE(lect.firstChildElement(QStringLiteral("nom")).text(), QStringLiteral("Lecteur PC/SC n°1"));
}

void TestRapport::aucunCaractereDeControle()
{
    PosteDeTravail poste;
    poste.ecrit(poste.windowsDir().filePath(QStringLiteral("bizarre.log")), QByteArray("a\x02\x1b[31mb\n"));
    Produit p(QStringLiteral("P\x07"), QString());
    auto* c = new Composant(QStringLiteral("nom\x01"), QStringLiteral("f\x1f.dll"), poste.windowsDir());
    // U+FFFE and a lone half of a surrogate pair are both outside the characters XML 1.0 accepts,
    // even as numeric references.
    c->setCommentaire(QString(QChar(0xFFFE)) + QStringLiteral("x") + QChar(0xD800));
    p.ajouteComposant(c);
    p.ajouteFichierLog(new Fichier(QStringLiteral("bizarre.log"), poste.windowsDir()));
    RapportTechnique r;
    r.ajouteProduit(&p);
    // The line break may survive as it is, but the tab may not: the loop below skips '\n' only,
    // and a tab (0x09) is under its 0x20 limit.
    r.ajouteSyntheses({QStringLiteral("ligne\nsuivante\t")});
    const QDomDocument d = relit(r);
    QVERIFY(!d.isNull());
    for (const QChar ch : r.texteXml()) {
        if (ch == QLatin1Char('\n'))
            continue;
        // Stricter than XML, which accepts 0x7F and valid surrogate pairs. A character beyond
        // U+FFFF would fail here, so none belongs in the data of this case.
        QVERIFY2(ch.unicode() >= 0x20 && ch.unicode() != 0x7F && ch.unicode() != 0xFFFE && !ch.isSurrogate(),
                 qPrintable(QString::number(ch.unicode(), 16)));
    }
}

void TestRapport::secondeInitialisationRepartDeRien()
{
    PosteDeTravail poste;
    Produit p(QStringLiteral("Korvel"), QString());
    RapportTechnique r;
    r.ajouteProduit(&p);
    r.ajouteSyntheses({QStringLiteral("premier")});
    // Must drop both the product and the "premier" sentence. The empty list added next then gives
    // the success sentence alone, as in a new report.
    r.initRapportTechnique();
    r.ajouteSyntheses({});
    const QDomElement racine = relit(r).documentElement();
    QVERIFY(racine.firstChildElement(QStringLiteral("produits")).childNodes().isEmpty());
    QCOMPARE(textesEnfants(racine.firstChildElement(QStringLiteral("syntheses")), QStringLiteral("synthese")),
             QStringList{QStringLiteral("veskor n'a détecté aucune anomalie.")});
    // Ten sections as in squeletteInitial(), and not twenty: the new skeleton replaces the former
    // one instead of being appended to it.
    QCOMPARE(nomsEnfants(racine).size(), 10);
    QCOMPARE(r.codeErreur(), 0);
}

QTEST_GUILESS_MAIN(TestRapport)
#include "TestRapport.moc"
