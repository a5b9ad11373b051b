// Ce qui a changé depuis le diagnostic précédent : la comparaison de deux rapports, l'historique du
// répertoire des journaux, la section du rapport HTML et le rapport en JSON validé par son schéma.
#include "TestRenduOutils.h"

#include "changements.h"
#include "historique.h"
#include "postedetravail.h"
#include "rapportjson.h"
#include "rapporttechnique.h"
#include "schemajson.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace outilsrendu;

// Lets QDomDocument travel through QVariant, which the "avant" and "apres" columns and their
// QFETCH need.
Q_DECLARE_METATYPE(QDomDocument)

namespace {

// Un rapport réduit à ce que la comparaison lit. `produits` : "nom=version" ou
// "nom=version:composant=version,composant=version".
QDomDocument rapport(const QStringList& syntheses, const QStringList& produits, const QStringList& lecteurs,
                     const QStringList& cartes, const QString& date = QStringLiteral("15 déc. 2026 09:30"))
{
    QDomDocument d;
    QDomElement racine = d.createElement(QStringLiteral("diagnostic"));
    d.appendChild(racine);
    // The parent is taken by value, yet the tree is still modified, because a QDomElement is a
    // handle on a shared node. The new element is returned so that calls can be nested.
    auto ajoute = [&d](QDomElement parent, const QString& nom, const QString& texte = QString()) {
        QDomElement e = d.createElement(nom);
        // An empty text leaves the element without a text node: "Zerna=" gives an empty version
        // element, which stands for a product that is not installed.
        if (!texte.isEmpty())
            e.appendChild(d.createTextNode(texte));
        parent.appendChild(e);
        return e;
    };
    QDomElement s = ajoute(racine, QStringLiteral("syntheses"));
    // With no anomaly given, the usual "no anomaly" sentence is written instead, and the
    // comparison then sees a green report.
    for (const QString& t : syntheses.isEmpty() ? QStringList{aucuneAnomalie()} : syntheses)
        ajoute(s, QStringLiteral("synthese"), t);
    QDomElement p = ajoute(racine, QStringLiteral("produits"));
    for (const QString& description : produits) {
        const QStringList parties = description.split(QLatin1Char(':'));
        // value() returns an empty string when the index does not exist, so a description without
        // an equals sign gives an empty version rather than an out-of-range access.
        const QStringList produit = parties.first().split(QLatin1Char('='));
        QDomElement e = ajoute(p, QStringLiteral("produit"));
        ajoute(e, QStringLiteral("nom"), produit.value(0));
        ajoute(e, QStringLiteral("version"), produit.value(1));
        if (parties.size() > 1) {
            QDomElement composants = ajoute(e, QStringLiteral("composants"));
            for (const QString& c : parties.at(1).split(QLatin1Char(','))) {
                QDomElement composant = ajoute(composants, QStringLiteral("composant"));
                ajoute(composant, QStringLiteral("nom"), c.section(QLatin1Char('='), 0, 0));
                // Takes everything after the first equals sign, so a version that itself contained
                // one would stay whole.
                ajoute(composant, QStringLiteral("version"), c.section(QLatin1Char('='), 1));
            }
        }
    }
    ajoute(racine, QStringLiteral("dateDiagnostic"), date);
    QDomElement l = ajoute(racine, QStringLiteral("lecteurs"));
    // Numbers follow the position in the list, so removing the first reader renumbers the next
    // ones. The "lecteur retiré" row depends on this.
    int numero = 0;
    for (const QString& description : lecteurs) {
        QDomElement e = ajoute(l, QStringLiteral("lecteur"));
        ajoute(e, QStringLiteral("nom"), QStringLiteral("Lecteur PC/SC n°%1").arg(++numero));
        ajoute(e, QStringLiteral("description"), description);
    }
    QDomElement c = ajoute(racine, QStringLiteral("cartes"));
    // An empty list becomes the sentence saying that no card is present. The comparison must not
    // take that sentence for a card: when the card goes away in "lecteur retiré", no card is
    // expected to have appeared.
    for (const QString& carte :
         cartes.isEmpty() ? QStringList{QStringLiteral("Aucune carte présente")} : cartes)
        ajoute(ajoute(c, QStringLiteral("carte")), QStringLiteral("nom"), carte);
    return d;
}

// Flattens the version changes to "name|old|new" joined by semicolons, so that a row can hold them
// in one string and a failure shows them all. An empty side means no version: "Zerna||5.1" is an
// installation, "Zerna|5.1|" a removal.
QString versions(const Changements& c)
{
    QStringList r;
    for (const Changements::Version& v : c.versions)
        r << v.nom + QLatin1Char('|') + v.ancienne + QLatin1Char('|') + v.nouvelle;
    return r.join(QLatin1Char(';'));
}

QString journaux(const PosteDeTravail& poste)
{
    return poste.journauxVeskor().absolutePath();
}

// Sorted by name, which is also date order for the copies because the date is written year first.
// Suffixed copies of a same second are the exception: "_10" sorts before "_2".
QStringList copiesDe(const QDir& journaux)
{
    return historique::repertoire(journaux).entryList(QDir::Files, QDir::Name);
}

} // namespace

// The comparison tests work on small documents made by rapport(), the history tests on copies
// written in a temporary workstation, and the last ones on a full report filled by remplitRapport.
// The workstation is rebuilt inside each test that needs it, so no state passes from one to the
// next.
class TestChangements : public QObject {
    Q_OBJECT
private slots:
    void compare_data();
    void compare();
    void premierDiagnostic();
    void historiqueGardeLesVingtPlusRecents();
    void historiqueMemeSeconde();
    void historiqueCopieInvalideIgnoree();
    void historiqueNonInscriptible();
    void sectionDuRapportHtml_data();
    void sectionDuRapportHtml();
    void jsonValideParSonSchema();
    void pageDUnRapportRecu_data();
    void pageDUnRapportRecu();
};

// The expected lines also fix the order of the summary: colour change, anomalies, versions,
// readers, then cards.
void TestChangements::compare_data()
{
    const QString zernaAbsent = QStringLiteral("Le logiciel Zerna n'est pas installé.");
    const QString korvel = QStringLiteral("Le logiciel Korvel ne répond pas.");
    const QStringList produits{QStringLiteral("Zerna=5.1:zerclw32.dll=5.1.0.3"),
                               QStringLiteral("Korvel=2.0")};
    QTest::addColumn<QDomDocument>("avant");
    QTest::addColumn<QDomDocument>("apres");
    QTest::addColumn<QStringList>("apparues");
    QTest::addColumn<QStringList>("disparues");
    QTest::addColumn<QString>("versions");
    QTest::addColumn<QStringList>("lecteurs"); // "+x" apparu, "-x" disparu
    QTest::addColumn<QStringList>("cartes");
    QTest::addColumn<QString>("couleurs");
    QTest::addColumn<QStringList>("lignes");

    // Serves as the earlier report in two rows. QDomDocument copies share their tree, so changing
    // it through one row would change the other too.
    const QDomDocument vert = rapport({}, produits, {QStringLiteral("Virtual PCD 00 00")}, {});
    QTest::newRow("rien n'a changé") << vert
                                     << rapport({}, produits, {QStringLiteral("Virtual PCD 00 00")}, {})
                                     << QStringList() << QStringList() << QString() << QStringList()
                                     << QStringList() << "verte>verte" << QStringList{"Rien n'a changé."};
    // The component is absent from the earlier report altogether, whereas the product is there
    // with an empty version. Both must come out the same way, with an empty old version.
    QTest::newRow("produit installé depuis")
        << rapport({zernaAbsent}, {QStringLiteral("Zerna="), QStringLiteral("Korvel=2.0")}, {}, {})
        << rapport({}, produits, {}, {}) << QStringList() << QStringList{zernaAbsent}
        << "Zerna||5.1;Zerna : zerclw32.dll||5.1.0.3" << QStringList() << QStringList() << "rouge>verte"
        << QStringList{"La synthèse est passée du rouge au vert.",
                       "Anomalie disparue : Le logiciel Zerna n'est pas installé.",
                       "Zerna : version 5.1 (aucune auparavant)",
                       "Zerna : zerclw32.dll : version 5.1.0.3 (aucune auparavant)"};
    // Le lecteur restant change de numéro : il n'est ni apparu ni disparu.
    QTest::newRow("lecteur retiré")
        << rapport({}, produits, {QStringLiteral("Virtual PCD 00 00"), QStringLiteral("Virtual PCD 00 01")},
                   {QStringLiteral("Carte présente dans le lecteur PC/SC n°2")})
        << rapport({}, produits, {QStringLiteral("Virtual PCD 00 01")}, {}) << QStringList() << QStringList()
        << QString() << QStringList{"-Virtual PCD 00 00"}
        << QStringList{"-Carte présente dans le lecteur PC/SC n°2"} << "verte>verte"
        << QStringList{"Lecteur disparu : Virtual PCD 00 00",
                       "Carte disparue : Carte présente dans le lecteur PC/SC n°2"};
    QTest::newRow("anomalie apparue, version changée, lecteur branché")
        << vert
        << rapport({korvel}, {QStringLiteral("Zerna=5.2:zerclw32.dll=5.1.0.3"), QStringLiteral("Korvel=2.0")},
                   {QStringLiteral("Virtual PCD 00 00"), QStringLiteral("Virtual PCD 00 01")}, {})
        << QStringList{korvel} << QStringList() << "Zerna|5.1|5.2" << QStringList{"+Virtual PCD 00 01"}
        << QStringList() << "verte>rouge"
        << QStringList{"La synthèse est passée du vert au rouge.",
                       "Anomalie apparue : Le logiciel Korvel ne répond pas.",
                       "Zerna : version 5.2, auparavant 5.1", "Lecteur apparu : Virtual PCD 00 01"};
    // The Korvel anomaly is in both reports, so it neither appears nor disappears. The colour is
    // red on both sides and therefore gets no line of its own.
    QTest::newRow("produit désinstallé, synthèse toujours rouge")
        << rapport({korvel}, produits, {}, {})
        << rapport({korvel, zernaAbsent}, {QStringLiteral("Zerna="), QStringLiteral("Korvel=2.0")}, {}, {})
        << QStringList{zernaAbsent} << QStringList() << "Zerna|5.1|;Zerna : zerclw32.dll|5.1.0.3|"
        << QStringList() << QStringList() << "rouge>rouge"
        << QStringList{"Anomalie apparue : Le logiciel Zerna n'est pas installé.",
                       "Zerna : plus de version (5.1 auparavant)",
                       "Zerna : zerclw32.dll : plus de version (5.1.0.3 auparavant)"};
}

void TestChangements::compare()
{
    QFETCH(QDomDocument, avant);
    QFETCH(QDomDocument, apres);
    QFETCH(QStringList, apparues);
    QFETCH(QStringList, disparues);
    QFETCH(QString, versions);
    QFETCH(QStringList, lecteurs);
    QFETCH(QStringList, cartes);
    QFETCH(QString, couleurs);
    QFETCH(QStringList, lignes);

    const Changements c = Changements::compare(avant, apres);
    QVERIFY(!c.premierDiagnostic());
    // This is the default date of rapport(), which the rows leave untouched. It must be taken from
    // the earlier document and shown as written there, without reformatting.
    QCOMPARE(c.datePrecedente(), QStringLiteral("15 déc. 2026 09:30"));
    QCOMPARE(c.titre(), QStringLiteral("Changements depuis le diagnostic du 15 déc. 2026 09:30"));
    QCOMPARE(c.apparues, apparues);
    QCOMPARE(c.disparues, disparues);
    // The local variable fetched above hides the helper of the same name, hence the global
    // qualifier.
    QCOMPARE(::versions(c), versions);
    // "+nom" pour ce qui est apparu, "-nom" pour ce qui a disparu.
    const auto signes = [](const QStringList& apparus, const QStringList& disparus) {
        QStringList r;
        for (const QString& x : apparus)
            r << QLatin1Char('+') + x;
        for (const QString& x : disparus)
            r << QLatin1Char('-') + x;
        return r;
    };
    QCOMPARE(signes(c.lecteursApparus, c.lecteursDisparus), lecteurs);
    QCOMPARE(signes(c.cartesApparues, c.cartesDisparues), cartes);
    QCOMPARE(c.couleurPrecedente + QLatin1Char('>') + c.couleur, couleurs);
    // aucun() has to agree with the text: it is true just when the single line saying that nothing
    // changed is expected.
    QCOMPARE(c.aucun(), lignes == QStringList{QStringLiteral("Rien n'a changé.")});
    QCOMPARE(c.lignes(), lignes);
}

void TestChangements::premierDiagnostic()
{
    // A default-constructed object stands for the first diagnostic; no comparison has to be made
    // to reach that state.
    const Changements c;
    QVERIFY(c.premierDiagnostic());
    QVERIFY(c.datePrecedente().isEmpty());
    QCOMPARE(c.lignes(), QStringList{QStringLiteral(
                             "Premier diagnostic de ce poste : aucun diagnostic précédent à comparer.")});
    // No changes are set on this report, so the JSON must describe a first diagnostic by default.
    const QJsonObject json = rapportjson::construit(RapportTechnique(), QJsonObject());
    const QJsonObject changements = json.value(QStringLiteral("changements")).toObject();
    QCOMPARE(changements.value(QStringLiteral("premierDiagnostic")).toBool(), true);
    // The keys must be present with an empty array. isArray() is what catches a missing key, since
    // toArray() would return an empty array for it as well.
    for (const char* cle : {"apparues", "disparues", "versions"})
        QVERIFY2(changements.value(QLatin1String(cle)).isArray() &&
                     changements.value(QLatin1String(cle)).toArray().isEmpty(),
                 cle);
}

void TestChangements::historiqueGardeLesVingtPlusRecents()
{
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QDir j(journaux(poste));
    // 24 diagnostics, dans le désordre des dates ; un fichier étranger reste.
    const QDateTime debut(QDate(2026, 12, 1), QTime(8, 0, 0));
    QList<int> ordre;
    // 7 and 24 share no factor, so i * 7 modulo 24 goes through the numbers 0 to 23 once each: 0,
    // 7, 14, 21, 4 and so on. The last one written is 17, not 23, which separates the newest date
    // from the latest write.
    for (int i = 0; i < 24; ++i)
        ordre << (i * 7) % 24;
    for (int i : ordre) {
        RapportTechnique r;
        r.ajouteSyntheses({QStringLiteral("Diagnostic n°%1").arg(i)});
        // Diagnostic i is dated i hours after 08:00 on 1 December, so number 4 falls at 12:00 and
        // number 23 at 07:00 the next day. An empty return value would mean that the copy was not
        // written.
        QVERIFY(!historique::enregistre(r.texteRapportXml(), j, debut.addSecs(3600 * i)).isEmpty());
    }
    poste.ecrit(historique::repertoire(j).filePath(QStringLiteral("notes.txt")), "à garder");
    const QStringList copies = copiesDe(j);
    // The extra file is notes.txt: it is neither deleted nor counted in the quota. It comes first
    // in the list because "n" sorts before "r".
    QCOMPARE(copies.size(), historique::NOMBRE_GARDE + 1);
    QCOMPARE(copies.first(), QStringLiteral("notes.txt"));
    QCOMPARE(copies.at(1),
             QStringLiteral("rapport_20261201_120000.xml")); // le cinquième, 4 h après le premier
    // Numbers 0 to 3 are gone and 4 to 23 remain, which makes twenty copies. Pruning goes by the
    // date in the name: by order of writing, number 0 would have been dropped but not number 1,
    // which is written later.
    QCOMPARE(copies.last(), QStringLiteral("rapport_20261202_070000.xml"));
    const QDomDocument dernier = historique::dernier(j);
    // The newest copy is number 23 although number 17 was saved last, so the choice cannot rest on
    // the time of writing.
    QCOMPARE(Changements::anomaliesDe(dernier), QStringList{QStringLiteral("Diagnostic n°23")});
}

void TestChangements::historiqueMemeSeconde()
{
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QDir j(journaux(poste));
    const QDateTime date(QDate(2026, 12, 16), QTime(1, 15, 0));
    // The date is the same for all eleven saves, so each needs a name of its own; overwriting
    // would leave fewer than eleven files. Going past ten brings in two-digit suffixes, which a
    // plain text sort misplaces: "_9" would come after "_10" and "_11".
    for (int i = 1; i <= 11; ++i) {
        RapportTechnique r;
        r.ajouteSyntheses({QStringLiteral("Diagnostic n°%1").arg(i)});
        QVERIFY(!historique::enregistre(r.texteRapportXml(), j, date).isEmpty());
    }
    QCOMPARE(copiesDe(j).size(), 11);
    QVERIFY(copiesDe(j).contains(QStringLiteral("rapport_20261216_011500_11.xml")));
    // Le onzième de la même seconde (_11) est le plus récent, pas le dixième (_10) ni le neuvième.
    QCOMPARE(Changements::anomaliesDe(historique::dernier(j)),
             QStringList{QStringLiteral("Diagnostic n°11")});
}

void TestChangements::historiqueCopieInvalideIgnoree()
{
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QDir j(journaux(poste));
    RapportTechnique r;
    r.ajouteSyntheses({QStringLiteral("Le lecteur n°1 ne répond pas.")});
    // This is the one valid copy, and also the oldest by its name, so it can be chosen only if the
    // later ones are opened and rejected.
    QVERIFY(!historique::enregistre(r.texteRapportXml(), j, QDateTime(QDate(2026, 12, 1), QTime(8, 0)))
                 .isEmpty());
    // Plus récentes, mais tronquée et étrangère : elles ne servent pas de référence.
    poste.ecrit(historique::repertoire(j).filePath(QStringLiteral("rapport_20261210_080000.xml")),
                "<?xml version=\"1.0\"?><diagnostic><syntheses>");
    // This content is well-formed XML, unlike the truncated copy, so parsing alone does not rule
    // it out: the root element has to be checked too.
    poste.ecrit(historique::repertoire(j).filePath(QStringLiteral("rapport_20261211_080000.xml")), "<html/>");
    QCOMPARE(Changements::anomaliesDe(historique::dernier(j)),
             QStringList{QStringLiteral("Le lecteur n°1 ne répond pas.")});
    // Without a history folder the result is a null document, not an error, and a caller can treat
    // it as having nothing to compare with.
    QVERIFY(historique::dernier(QDir(poste.temp().filePath(QStringLiteral("vide")))).isNull());
}

void TestChangements::historiqueNonInscriptible()
{
    // Le test tourne en root : un dossier non inscriptible est un fichier à sa place.
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    const QDir j(journaux(poste));
    // The parent folders exist, so the failure comes from the history path alone, which is taken
    // by a plain file.
    poste.ecrit(historique::repertoire(j).absolutePath(), "pas un dossier");
    RapportTechnique r;
    // The failure is reported by an empty path. The file that stands in the way must keep its
    // content, which the last check verifies.
    QCOMPARE(historique::enregistre(r.texteRapportXml(), j, QDateTime::currentDateTime()), QString());
    QVERIFY(historique::dernier(j).isNull());
    QCOMPARE(outilsrendu::litOctets(historique::repertoire(j).absolutePath()), QByteArray("pas un dossier"));
}

void TestChangements::sectionDuRapportHtml_data()
{
    QTest::addColumn<bool>("premier");
    QTest::addColumn<QString>("titre");
    QTest::addColumn<QStringList>("attendus");
    QTest::newRow("premier diagnostic")
        << true << "Changements depuis le diagnostic précédent"
        << QStringList{"Premier diagnostic de ce poste : aucun diagnostic précédent à comparer."};
    // The reader name holds characters that are special in HTML. It is written raw here and
    // escaped when compared, so the test fails if the page inserts it unescaped.
    QTest::newRow("produit installé") << false << "Changements depuis le diagnostic du 15 déc. 2026 09:30"
                                      << QStringList{"Anomalies disparues",
                                                     "Le logiciel Zerna n'est pas installé.",
                                                     "Versions",
                                                     "Zerna",
                                                     "aucune",
                                                     "5.1",
                                                     "Lecteurs disparus",
                                                     "Virtual PCD 00 <&> 01"};
}

void TestChangements::sectionDuRapportHtml()
{
    QFETCH(bool, premier);
    QFETCH(QString, titre);
    QFETCH(QStringList, attendus);
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    remplitRapport(r, poste, {}, 10);
    // For a first diagnostic setChangements is not called, so the page has to show the section
    // from the default state of the report.
    if (!premier) {
        const QDomDocument avant =
            rapport({QStringLiteral("Le logiciel Zerna n'est pas installé.")}, {QStringLiteral("Zerna=")},
                    {QStringLiteral("Virtual PCD 00 <&> 01")}, {});
        // Both compared documents are built by hand and are independent of what remplitRapport put
        // in the report, so the section depends on the given changes alone.
        Changements c = Changements::compare(avant, rapport({}, {QStringLiteral("Zerna=5.1")}, {}, {}));
        r.setChangements(c);
    }
    const QString html = poste.journauxVeskor().filePath(QStringLiteral("rapport.html"));
    // The save comes before rapportHtml() is read, and the same call leaves the rapport.xml that
    // is checked further down, next to the HTML file.
    r.sauvegardeRapportTechnique(html);
    QCOMPARE(r.codeErreur(), 0);
    const QString page = r.rapportHtml();
    QDomDocument d;
    // The page is parsed as XML, which is stricter than HTML: an unclosed tag or a stray ampersand
    // is enough to fail.
    QVERIFY2(d.setContent(page), "page mal formée");
    // La section vient juste après la synthèse.
    const int synthese = page.indexOf(QStringLiteral("id=\"synthese\""));
    const int section = page.indexOf(QStringLiteral("<h2 id=\"changements\">") + titre.toHtmlEscaped() +
                                     QStringLiteral("</h2>"));
    QVERIFY2(synthese >= 0 && section > synthese, qPrintable(titre));
    QVERIFY(section < page.indexOf(QStringLiteral("id=\"produits\"")));
    // Cuts the text from this heading to the next one. The search starts 4 characters further on
    // so as not to find the "<h2" of the section itself. Without the cut, a word such as "5.1"
    // could be found in another part of the page.
    const QString texteSection =
        page.mid(section, page.indexOf(QStringLiteral("<h2"), section + 4) - section);
    for (const QString& a : attendus)
        QVERIFY2(texteSection.contains(a.toHtmlEscaped()), qPrintable(a));
    // rapport.xml garde ses dix conteneurs.
    QDomDocument xml;
    QFile f(poste.journauxVeskor().filePath(QStringLiteral("rapport.xml")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(xml.setContent(&f));
    QStringList conteneurs;
    // Lists the direct children of the root in order. The changes must not be added to this file,
    // and a container that is moved or renamed fails as well.
    for (QDomElement e = xml.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        conteneurs << e.tagName();
    QCOMPARE(conteneurs, (QStringList{"syntheses", "produits", "navigateurs", "infoSysteme", "portcoms",
                                      "titre", "dateDiagnostic", "lecteurs", "cartes", "reseauDiagnostic"}));
}

void TestChangements::jsonValideParSonSchema()
{
    PosteDeTravail poste;
    RapportTechnique r;
    remplitRapport(r, poste, {QStringLiteral("Le lecteur n°1 ne répond pas.")}, 5);
    // Un texte du poste avec une lettre accentuée, un caractère de contrôle et un guillemet.
    r.ajouteCarte(QStringLiteral("Carte élève\x01 \"test\""));
    // The earlier report is green and has Zerna 5.0, while the current one carries an anomaly.
    // This gives the section an appeared anomaly and a previous colour to check.
    r.setChangements(Changements::compare(rapport({}, {QStringLiteral("Zerna=5.0")}, {}, {}), r.document()));
    const QByteArray json =
        rapportjson::texte(r, QJsonObject{{QStringLiteral("code"), 0},
                                          {QStringLiteral("resultat"), QStringLiteral("Réseau à l'essai")},
                                          {QStringLiteral("miseAJourDisponible"), false}});
    // The validator returns its error messages, so an empty string means that the document is
    // accepted.
    const QString erreurs = schemajson::valide(json);
    QVERIFY2(erreurs.isEmpty(), qPrintable(erreurs));

    const QJsonObject o = QJsonDocument::fromJson(json).object();
    QCOMPARE(o.value(QStringLiteral("version")).toString(), QStringLiteral("1.32.02"));
    QCOMPARE(o.value(QStringLiteral("couleur")).toString(), QStringLiteral("rouge"));
    QCOMPARE(o.value(QStringLiteral("synthese")).toArray().first().toString(),
             QStringLiteral("Le lecteur n°1 ne répond pas."));
    QVERIFY(QDateTime::fromString(o.value(QStringLiteral("date")).toString(), Qt::ISODate).isValid());
    // Le même texte qu'en XML : le caractère de contrôle y est une espace, partout.
    QVERIFY(o.value(QStringLiteral("cartes")).toArray().contains(QStringLiteral("Carte élève  \"test\"")));
    QVERIFY(r.texteXml().contains(QStringLiteral("Carte élève  \"test\"")));
    QVERIFY(!json.contains('\x01'));
    QVERIFY(json.contains("Carte \xc3\xa9l\xc3\xa8ve"));
    const QJsonObject changements = o.value(QStringLiteral("changements")).toObject();
    QCOMPARE(changements.value(QStringLiteral("apparues")).toArray().first().toString(),
             QStringLiteral("Le lecteur n°1 ne répond pas."));
    QCOMPARE(changements.value(QStringLiteral("couleurPrecedente")).toString(), QStringLiteral("verte"));

    // Un document qui ne suit pas le schéma est bien refusé par le validateur.
    QJsonObject faux = o;
    faux.insert(QStringLiteral("couleur"), QStringLiteral("orange"));
    QVERIFY(!schemajson::valide(QJsonDocument(faux).toJson()).isEmpty());
}

void TestChangements::pageDUnRapportRecu_data()
{
    QTest::addColumn<bool>("premier");
    QTest::newRow("premier diagnostic") << true;
    QTest::newRow("après un diagnostic") << false;
}

void TestChangements::pageDUnRapportRecu()
{
    // Le guichet du support rend un rapport reçu (le texte de rapport.xml et le JSON envoyés par le
    // poste) : la même page, octet pour octet, que rapport.html sur le poste.
    QFETCH(bool, premier);
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    remplitRapport(r, poste, {QStringLiteral("Le lecteur « Accueil » ne répond pas.")}, 20);
    // Neither character exists in Latin-1, and the second needs a surrogate pair in a QString. As
    // rapport.xml is read back as Latin-1 below, both must be stored there in a form that survives
    // that reading.
    r.ajouteCarte(QStringLiteral("Carte hors de Latin-1 : \u2603 \U0001F600"));
    if (!premier)
        r.setChangements(Changements::compare(
            rapport({}, {QStringLiteral("Zerna=5.0")}, {QStringLiteral("Lecteur retiré")}, {}), r.document()));
    const QString resultat = QStringLiteral("Le serveur de mise à jour veskor a répondu.");
    // The network result is given to the report before it is saved and again to pageDe() below.
    // The two must match, or the pages would differ.
    r.setReseau(resultat, QString());
    r.sauvegardeRapportTechnique(poste.journauxVeskor().filePath(QStringLiteral("rapport.html")));
    QCOMPARE(r.codeErreur(), 0);
    const QJsonObject json = rapportjson::construit(
        r, QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("resultat"), resultat},
                       {QStringLiteral("miseAJourDisponible"), false}});
    const QString xml = litLatin1(poste.journauxVeskor().filePath(QStringLiteral("rapport.xml")));
    // The style sheet is found through an environment variable, so VESKOR_SOURCES must point to
    // the source tree when the test is run.
    const QString feuille = litLatin1(QDir(qEnvironmentVariable("VESKOR_SOURCES")).filePath(QStringLiteral("ressources/rapportTechnique.xsl")));
    // Rebuilds the changes from the JSON alone. Comparing their XML form with the original shows
    // that nothing was lost on the way, before the pages themselves are compared.
    const Changements relus = rapportjson::changementsDe(json);
    QCOMPARE(relus.premierDiagnostic(), premier);
    QCOMPARE(relus.document().toString(), r.changements().document().toString());
    QCOMPARE(RapportTechnique::pageDe(xml, feuille, relus, resultat, QString()), r.rapportHtml());
    // A report that cannot be parsed gives an empty page, not a partial one.
    QCOMPARE(RapportTechnique::pageDe(QStringLiteral("<diagnostic><pas-fini>"), feuille, relus, resultat, QString()),
             QString());
}

QTEST_GUILESS_MAIN(TestChangements)
#include "TestChangements.moc"
