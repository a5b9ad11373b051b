// Rendu du rapport : rapport.xml, la feuille de style installée, rapport.html et ce que montre la page.
#include "TestRenduOutils.h"

#include "changements.h"
#include "lecteur.h"
#include "postedetravail.h"
#include "premiermaillon.h"
#include "rapporttechnique.h"
#include "xslt1.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

using namespace outilsrendu;

namespace {

// The path most cases hand to sauvegardeRapportTechnique() as the destination of the page.
QString cheminHtml(const PosteDeTravail& poste)
{
    return poste.journauxVeskor().filePath(QStringLiteral("rapport.html"));
}

// This path is never passed to the report: it is where the rendering is expected to put
// rapport.xml by itself when the log directory of the station exists.
QString cheminXml(const PosteDeTravail& poste)
{
    return poste.journauxVeskor().filePath(QStringLiteral("rapport.xml"));
}

// La page, relue comme le XML qu'elle est ; nul quand elle n'est pas bien formée.
QDomDocument page(const QString& html)
{
    // Parsing the page as XML is stricter than what a browser does: an unclosed tag or a named
    // entity such as &nbsp;, undeclared here, is an error and gives a null document.
    QXmlStreamReader lecteur(html);
    while (!lecteur.atEnd())
        lecteur.readNext();
    if (lecteur.hasError()) {
        qWarning("HTML mal formé, ligne %lld : %s", lecteur.lineNumber(), qPrintable(lecteur.errorString()));
        return QDomDocument();
    }
    QDomDocument d;
    d.setContent(html);
    return d;
}

// Les textes non blancs de la page, dans l'ordre.
QStringList textesNonBlancs(const QDomNode& n)
{
    // Walks the tree depth first, so the texts come out in reading order. The blank test uses
    // trimmed(), for which a no-break space is also a blank, but a text that is kept is kept
    // whole, with its surrounding blanks.
    QStringList r;
    for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.isText()) {
            if (!c.nodeValue().trimmed().isEmpty())
                r << c.nodeValue();
        } else {
            r << textesNonBlancs(c);
        }
    }
    return r;
}

// Un premier maillon rompu au service Carte à puce, avec deux conséquences dont l'une porte un texte
// du poste balisé.
PremierMaillon premierMaillonDeTest()
{
    // The markup and the ampersand in the second consequence must reach the reader as plain text;
    // sectionParOuCommencer() compares them character for character.
    PremierMaillon p;
    p.maillon = QStringLiteral("Service Carte à puce et Zerna");
    p.cause = QStringLiteral("le service Carte à puce de Windows ne répond pas");
    p.action = QStringLiteral("Démarrez le service Carte à puce de Windows, ou redémarrez le poste.");
    p.consequences << PremierMaillon::Consequence{QStringLiteral("Carte"),
                                                  QStringLiteral(
                                                      "Aucune carte n'est présente dans les lecteurs.")}
                   << PremierMaillon::Consequence{QStringLiteral("Tessaro KPC"),
                                                  QStringLiteral("<b>kpc</b> & C_Initialize() en erreur.")};
    const QStringList noms{
        "Lecteur", "Service Carte à puce et Zerna", "Carte", "MRQ", "Tessaro KPC", "Korvel", "Navigateur",
        "Réseau"};
    // Index 0 is Correct, index 1 Rompu and indexes 2 to 7 EnAttente. The broken link therefore
    // has to stay second in the list of names, where it matches p.maillon.
    for (int i = 0; i < noms.size(); ++i)
        p.chaine << PremierMaillon::Maillon{noms.at(i), i == 0   ? PremierMaillon::Etat::Correct
                                                        : i == 1 ? PremierMaillon::Etat::Rompu
                                                                 : PremierMaillon::Etat::EnAttente};
    return p;
}

} // namespace

// The cases keep no member data: each builds its own report, and its own station if it needs one,
// so they can run alone or in any order. The usual path is to install the style sheet, fill the
// report with remplitRapport(), call sauvegardeRapportTechnique(), then examine either the bytes
// of the files or the page parsed by page().
class TestRendu : public QObject {
    Q_OBJECT
private slots:
    void deuxRendusIdentiques();
    void dossierCommunAbsent();
    void fichierInaccessible_data();
    void fichierInaccessible();
    void echecPuisSucces();
    void accentsDansLesDeuxFichiers();
    void horsLatin1();
    void rapportVide();
    void verdict_data();
    void verdict();
    void titreSeulSurSaLigne();
    void pageBienFormeeSansScriptNiRessource();
    void contenuDuRapport();
    void fichiersReplies();
    void lignesMisesBoutABout();
    void tableDesMatieres();
    void etatDesLecteursEtDesCartes();
    void reseauEtMiseAJour_data();
    void reseauEtMiseAJour();
    void pageIndenteeEtImprimable();
    void feuillePreparee_data();
    void feuillePreparee();
    void memePageParLesDeuxMoteurs();
    void feuilleXslt20();
    void feuilleSansAccesAuDisque_data();
    void feuilleSansAccesAuDisque();
    void tailleDemesuree();
    void sectionParOuCommencer_data();
    void sectionParOuCommencer();
};

void TestRendu::deuxRendusIdentiques()
{
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    remplitRapport(r, poste, {QStringLiteral("Le lecteur n°1 ne répond pas.")});
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    QCOMPARE(r.codeErreur(), 0);
    const QByteArray xml = litOctets(cheminXml(poste));
    const QByteArray html = litOctets(cheminHtml(poste));
    // Pins the layout down to the byte: a line break after the declaration, one space of
    // indentation per level and, below, an extra empty line at the end. A change of serialiser
    // settings shows up here.
    QVERIFY(xml.startsWith(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<diagnostic target=\"WIN32\">\n <syntheses>"));
    QVERIFY(xml.endsWith("</diagnostic>\n\n"));
    QVERIFY(html.contains("<h1>"));

    // The second rendering finds a file already in place. The page must replace it completely and
    // equal the first one, which also shows that rendering leaves nothing behind in the report.
    poste.ecrit(cheminHtml(poste), "ancien rapport");
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    QCOMPARE(r.codeErreur(), 0);
    QCOMPARE(r.messageErreur(), QString());
    QCOMPARE(litOctets(cheminXml(poste)), xml);
    QCOMPARE(litOctets(cheminHtml(poste)), html);
    QCOMPARE(r.cheminRapportHtml(), cheminHtml(poste));
}

void TestRendu::dossierCommunAbsent()
{
    PosteDeTravail poste; // ni le dossier commun de veskor, ni ses journaux : rapport.xml va dans TEMP
    RapportTechnique r;
    remplitRapport(r, poste, {});
    const QString html = poste.temp().filePath(QStringLiteral("rapport.html"));
    r.sauvegardeRapportTechnique(html);
    // The style sheet cannot be found, yet rapport.xml exists at the end: it is written before the
    // sheet is needed, so a failure at this step still leaves the raw data on disk.
    QCOMPARE(r.codeErreur(), 6);
    QCOMPARE(r.messageErreur(), QStringLiteral("Problème d'accès au fichier rapportTechnique.xsl."));
    // Text and path stay empty because this report has never been rendered. After an earlier
    // success they would keep their values, as fichierInaccessible() shows.
    QVERIFY(r.rapportHtml().isEmpty());
    QVERIFY(r.cheminRapportHtml().isEmpty());
    QVERIFY(!QFile::exists(html));
    QVERIFY(QFile::exists(poste.temp().filePath(QStringLiteral("rapport.xml"))));
}

void TestRendu::fichierInaccessible_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<bool>("htmlProduit");
    // Le test tourne en root : un fichier inaccessible est un répertoire à sa place.
    QTest::newRow("rapport.xml non inscriptible") << "xml" << false;
    QTest::newRow("feuille de style absente") << "xsl absente" << false;
    QTest::newRow("feuille de style illisible") << "xsl" << false;
    // The only row where the transformation takes place before the failure: the page then exists
    // in memory although its file could not be written.
    QTest::newRow("rapport.html non inscriptible") << "html" << true;
}

void TestRendu::fichierInaccessible()
{
    QFETCH(QString, cas);
    QFETCH(bool, htmlProduit);
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    remplitRapport(r, poste, {});
    // Un premier rendu réussi : un échec avant la transformation laisse son texte et son chemin.
    const QString premier = poste.temp().filePath(QStringLiteral("premier.html"));
    // This first page goes to another file, so that the default rapport.html does not exist yet
    // and its absence can be checked after the failure.
    r.sauvegardeRapportTechnique(premier);
    QCOMPARE(r.codeErreur(), 0);
    const QString htmlAvant = r.rapportHtml();

    const QString xsl = poste.veskorCommun().filePath(QStringLiteral("rapportTechnique.xsl"));
    QString fautif;
    if (cas == QLatin1String("xml")) {
        fautif = cheminXml(poste);
        // The file left by the first rendering has to go first, since mkpath() cannot create a
        // directory where a file of that name stands.
        QFile::remove(fautif);
        QVERIFY(QDir().mkpath(fautif));
    } else if (cas.startsWith(QLatin1String("xsl"))) {
        // Both style sheet rows start with "xsl" and remove the file. Only the row named exactly
        // "xsl" then puts a directory in its place, which separates a sheet that exists but cannot
        // be read from one that is absent.
        fautif = xsl;
        QVERIFY(QFile::remove(xsl));
        if (cas == QLatin1String("xsl"))
            QVERIFY(QDir().mkpath(xsl));
    } else {
        // Neither of the two parent directories is created, so opening the page for writing fails.
        fautif = poste.racine() + QStringLiteral("/sans/repertoire/rapport.html");
    }
    // Only the "html" row passes the faulty path as destination. The others keep an ordinary
    // destination, so that their failure can only come from the file they altered.
    r.sauvegardeRapportTechnique(cas == QLatin1String("html") ? fautif : cheminHtml(poste));
    QCOMPARE(r.codeErreur(), 6);
    // The message ends with the complete path, which lets a user find the file concerned. In
    // dossierCommunAbsent(), without the common directory, only the name of the sheet is given.
    QCOMPARE(r.messageErreur(), QStringLiteral("Problème d'accès au fichier ") + fautif + QLatin1Char('.'));
    if (htmlProduit) {
        // The path already designates the new destination although nothing was written there:
        // codeErreur() has to be read before this path is used. The text equals the former one
        // because the same report was transformed again.
        QCOMPARE(r.cheminRapportHtml(), fautif);
        QCOMPARE(r.rapportHtml(), htmlAvant);
    } else {
        // When the failure comes before the transformation, text and path still describe the
        // previous page, so they form a consistent pair.
        QCOMPARE(r.cheminRapportHtml(), premier);
        QCOMPARE(r.rapportHtml(), htmlAvant);
        QVERIFY(!QFile::exists(cheminHtml(poste)));
    }
}

void TestRendu::echecPuisSucces()
{
    PosteDeTravail poste;
    // Creates the directories without the style sheet, so that the sheet is the one thing lacking
    // for the first call.
    poste.creeRepertoiresVeskor();
    RapportTechnique r;
    remplitRapport(r, poste, {QStringLiteral("Une anomalie.")});
    const QString avant = r.texteXml();
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    QCOMPARE(r.codeErreur(), 6);
    QVERIFY(!r.messageErreur().isEmpty());
    // A failed rendering must leave the document as it was; otherwise the second attempt would not
    // render the same report.
    QCOMPARE(r.texteXml(), avant);

    poste.installeFeuilleDeStyle();
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    QCOMPARE(r.codeErreur(), 0);
    // Success clears the error of the previous attempt, code and message alike.
    QCOMPARE(r.messageErreur(), QString());
    QCOMPARE(r.cheminRapportHtml(), cheminHtml(poste));
    QVERIFY(r.rapportHtml().contains(QStringLiteral("Une anomalie.")));
    // The file is the page held in memory plus one final line break, encoded in ISO-8859-1. Other
    // cases rely on this and examine either one.
    QCOMPARE(litOctets(cheminHtml(poste)), enLatin1(r.rapportHtml() + QLatin1Char('\n')));
}

void TestRendu::accentsDansLesDeuxFichiers()
{
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    // These characters all exist in ISO-8859-1, up to ÿ, which is U+00FF, its last code. None may
    // therefore be replaced or turned into a reference in either file.
    const QString phrase =
        QStringLiteral("Le répertoire « ombrelis » a été créé après l'installation ; ÉÈÀÇ àâäéèêëîïôöùûüç ÿ");
    remplitRapport(r, poste, {phrase});
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    QCOMPARE(r.codeErreur(), 0);
    for (const QString& chemin : {cheminXml(poste), cheminHtml(poste)}) {
        const QByteArray octets = litOctets(chemin);
        QVERIFY2(octets.contains(enLatin1(phrase)), qPrintable(chemin));
        QVERIFY2(octets.contains(enLatin1(phraseAccentuee())), qPrintable(chemin));
        QVERIFY2(!octets.contains("\xc3\xa9"), qPrintable(chemin)); // un é codé deux fois
    }
    // La page elle-même, telle que la fenêtre la reçoit.
    QVERIFY(r.rapportHtml().contains(phrase));
    // Checks the texts that come from the style sheet as well as those of the report, since the
    // two are decoded separately before they meet in the page.
    QVERIFY(r.rapportHtml().contains(QStringLiteral("Synthèse")));
    QVERIFY(r.rapportHtml().contains(QStringLiteral("Délai dépassé à l'ouverture du lecteur")));
}

void TestRendu::horsLatin1()
{
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    // The euro sign, the dash, the œ, the two ideograms and the emoji have no code in ISO-8859-1.
    // The emoji also lies beyond U+FFFF, so QString stores it as two units.
    const QString phrase = QStringLiteral("Coût : 5 € – œuvre 中文 ") + QString::fromUcs4(U"\U0001F600") +
                           QStringLiteral(" fin");
    remplitRapport(r, poste, {phrase});
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    QCOMPARE(r.codeErreur(), 0);

    // La page : chaque caractère qu'ISO-8859-1 ne code pas devient le caractère de remplacement
    // du codec, le reste est intact.
    const QByteArray html = litOctets(cheminHtml(poste));
    QVERIFY(html.contains(enLatin1(phrase)));
    // Checks the helper itself, so that the line above does not merely compare two unknown
    // results: euro, dash and œ give one question mark each and the two ideograms give two.
    QVERIFY(enLatin1(phrase).contains("Co\xfbt : 5 ? ? ?uvre ?? "));
    QVERIFY(r.rapportHtml().contains(phrase));

    // rapport.xml reste en ISO-8859-1 : ces caractères y sont des références, et il se relit sans perte.
    const QByteArray xml = litOctets(cheminXml(poste));
    QVERIFY(xml.contains("Co\xfbt : 5 &#x20ac;"));
    // One reference for the whole character: writing each half of the surrogate pair separately
    // would give two references that XML forbids.
    QVERIFY(xml.contains("&#x1f600;"));
    QXmlStreamReader relu(xml);
    // The first start tag is diagnostic, the second syntheses, the third synthese. The reader
    // receives bytes, not a QString, so it has to apply the encoding declared in the file, as any
    // other program would.
    QVERIFY(relu.readNextStartElement());
    QVERIFY(relu.readNextStartElement());
    QCOMPARE(relu.name(), QStringLiteral("syntheses"));
    QVERIFY(relu.readNextStartElement());
    QCOMPARE(relu.readElementText(), phrase);
}

void TestRendu::rapportVide()
{
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    // The report holds only its initial skeleton. The sheet must still give a complete page, where
    // a sentence takes the place of an empty table.
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    QCOMPARE(r.codeErreur(), 0);
    const QDomDocument d = page(r.rapportHtml());
    QVERIFY(!d.isNull());
    QCOMPARE(textes(elements(d, QStringLiteral("h1"))),
             QStringList{QStringLiteral("Rapport de Diagnostic Ardenza (Veskor v1.32.02)")});
    QVERIFY(d.documentElement().text().contains(QStringLiteral("Aucun produit diagnostiqué.")));
    QVERIFY(d.documentElement().text().contains(QStringLiteral("Aucun lecteur détecté.")));
}

void TestRendu::verdict_data()
{
    // Tells two situations apart that look alike: ajouteSyntheses() called with an empty list,
    // which writes the success sentence, and never called, which leaves the section empty and must
    // not pass for a healthy station.
    QTest::addColumn<bool>("syntheses");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("classe");
    QTest::addColumn<QString>("libelle");
    QTest::addColumn<QStringList>("phrases");
    QTest::newRow("aucune anomalie") << true << QStringList{} << "correct"
                                     << "Synthèse : aucune anomalie" << QStringList{aucuneAnomalie()};
    QTest::newRow("une anomalie") << true << QStringList{"Le lecteur n°1 ne répond pas."} << "anomalie"
                                  << "Synthèse : 1 anomalie" << QStringList{"Le lecteur n°1 ne répond pas."};
    // The success sentence counts as success only when it stands alone. Next to another message
    // both are counted, hence "2 anomalies" here.
    QTest::newRow("deux phrases dont celle du succès")
        << true << QStringList{aucuneAnomalie(), "Mise à jour disponible."} << "anomalie"
        << "Synthèse : 2 anomalies" << QStringList{aucuneAnomalie(), "Mise à jour disponible."};
    QTest::newRow("synthèses jamais écrites") << false << QStringList{} << "anomalie"
                                              << "Synthèse : aucun résultat de diagnostic" << QStringList{};
}

void TestRendu::verdict()
{
    QFETCH(bool, syntheses);
    QFETCH(QStringList, messages);
    QFETCH(QString, classe);
    QFETCH(QString, libelle);
    QFETCH(QStringList, phrases);
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    // The call itself is skipped, not made with an empty list: that is the whole difference
    // between the first and the last row.
    if (syntheses)
        r.ajouteSyntheses(messages);
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    const QDomDocument d = page(r.rapportHtml());
    QVERIFY(!d.isNull());
    const QDomElement bloc = parId(d, QStringLiteral("synthese"));
    QCOMPARE(bloc.attribute(QStringLiteral("class")), QStringLiteral("verdict ") + classe);
    QCOMPARE(textes(avecClasse(bloc, QStringLiteral("libelle"))), QStringList{libelle});
    QCOMPARE(textes(elements(bloc, QStringLiteral("li"))), phrases);
    // La synthèse vient tout de suite après le titre et la date.
    const QList<QDomElement> corps = elements(d.documentElement().firstChildElement(QStringLiteral("body")));
    // Guards the indexes used below and requires something to follow the synthesis.
    QVERIFY(corps.size() > 3);
    QCOMPARE(corps.at(0).tagName(), QStringLiteral("h1"));
    QCOMPARE(corps.at(1).attribute(QStringLiteral("class")), QStringLiteral("date"));
    // Equality of two QDomElement compares the node they designate and not their content, so this
    // must be the very block found by its id.
    QCOMPARE(corps.at(2), bloc);
}

void TestRendu::titreSeulSurSaLigne()
{
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    // The phrase holds the same tag as the title. If it were copied without escaping, the search
    // below would find a second line with <h1>.
    remplitRapport(r, poste, {QStringLiteral("<h1>piège</h1> dans une phrase")});
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    const QStringList lignes = litLatin1(cheminHtml(poste)).split(QLatin1Char('\n'));
    QStringList avecH1;
    for (const QString& l : lignes)
        if (l.contains(QLatin1String("<h1>")))
            avecH1 << l.trimmed();
    // The whole line must be the title and its two tags, indentation aside, so that a program
    // reading the file line by line can extract it.
    QCOMPARE(avecH1, QStringList{QStringLiteral("<h1>Rapport de Diagnostic Ardenza (Veskor v1.32.02)</h1>")});
    QVERIFY(r.rapportHtml().contains(QStringLiteral("&lt;h1&gt;piège&lt;/h1&gt; dans une phrase")));
}

void TestRendu::pageBienFormeeSansScriptNiRessource()
{
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    // Covers both characters that must be escaped in a text: & would break the parsing of the
    // page, and < would create a real script element, caught by the list of forbidden tags below.
    remplitRapport(r, poste, {QStringLiteral("Une anomalie & <script>alert(1)</script>")});
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    const QString html = r.rapportHtml();
    const QDomDocument d = page(html);
    QVERIFY(!d.isNull());
    QCOMPARE(d.documentElement().tagName(), QStringLiteral("html"));
    const QDomElement tete = d.documentElement().firstChildElement(QStringLiteral("head"));
    // The charset has to come first in the head, ahead of the title, so that a browser knows it
    // before it decodes accented text.
    QCOMPARE(tete.firstChildElement().tagName(), QStringLiteral("meta"));
    QCOMPARE(tete.firstChildElement().attribute(QStringLiteral("charset")), QStringLiteral("ISO-8859-1"));
    QCOMPARE(tete.firstChildElement(QStringLiteral("title")).text(),
             QStringLiteral("Rapport de Diagnostic Ardenza (Veskor v1.32.02)"));

    // Un élément non vide écrit <x/> serait lu par un navigateur comme une balise ouvrante.
    const QRegularExpression vide(QStringLiteral("<(\\w+)[^<>]*/>"));
    // In HTML these elements have no content, so <br/> is harmless. An empty div or td written in
    // the same way would swallow what follows it.
    const QStringList videsPermis{"meta", "br", "hr", "img", "input", "link"};
    for (auto it = vide.globalMatch(html); it.hasNext();) {
        const QString nom = it.next().captured(1);
        QVERIFY2(videsPermis.contains(nom), qPrintable(nom));
    }
    // The page must run nothing and load nothing, so that a copy opened on another machine shows
    // the same content. link appears in the list above as well, but there only the way of writing
    // it matters.
    const QStringList interdits{"script", "iframe", "img", "link", "object", "embed", "frame", "base"};
    for (const QDomElement& e : elements(d)) {
        QVERIFY2(!interdits.contains(e.tagName()), qPrintable(e.tagName()));
        QVERIFY(!e.hasAttribute(QStringLiteral("src")));
        for (const QString& a :
             {QStringLiteral("onload"), QStringLiteral("onclick"), QStringLiteral("style")})
            QVERIFY(!e.hasAttribute(a));
        // Every link must stay inside the page. The # is taken off with mid(1) and the rest must
        // be the id of an existing element, so a section cannot be renamed without its links.
        if (e.hasAttribute(QStringLiteral("href"))) {
            const QString cible = e.attribute(QStringLiteral("href"));
            QVERIFY2(cible.startsWith(QLatin1Char('#')), qPrintable(cible));
            QVERIFY2(!parId(d, cible.mid(1)).isNull(), qPrintable(cible));
        }
    }
    const QString css = tete.firstChildElement(QStringLiteral("style")).text();
    QVERIFY(!css.isEmpty());
    // A style sheet can also fetch files, through these two notations, which the check on elements
    // and attributes does not see.
    QVERIFY(!css.contains(QLatin1String("url(")));
    QVERIFY(!css.contains(QLatin1String("@import")));
    QVERIFY(html.contains(QStringLiteral("Une anomalie &amp; &lt;script&gt;alert(1)&lt;/script&gt;")));
}

void TestRendu::contenuDuRapport()
{
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    remplitRapport(r, poste, {QStringLiteral("Une anomalie.")});
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    const QDomDocument d = page(r.rapportHtml());
    QVERIFY(!d.isNull());

    // Le sommaire, puis une fiche par produit, dans l'ordre du rapport.
    const QDomElement sommaire = avecClasse(d, QStringLiteral("sommaire")).value(0);
    // Names and states are read from the summary and must follow the order of the product blocks
    // checked below, since the two are separate parts of the page.
    QCOMPARE(textes(elements(sommaire, QStringLiteral("a"))),
             (QStringList{"Zerna", "Korvel", "Tessaro KPC", "MRQ 1.40.9"}));
    QCOMPARE(textes(avecClasse(sommaire, QStringLiteral("etat"))),
             (QStringList{"correct", "correct", "absent", "anomalie"}));
    const QList<QDomElement> fiches = avecClasse(d, QStringLiteral("bloc"));
    QStringList classes, ids;
    for (const QDomElement& f : fiches) {
        classes << f.attribute(QStringLiteral("class"));
        ids << f.attribute(QStringLiteral("id"));
    }
    QCOMPARE(classes, (QStringList{"bloc correct", "bloc correct", "bloc absent", "bloc anomalie"}));
    // The ids are numbered from 1 in the order of the report. The links of the table of contents
    // are built on the same numbers, see tableDesMatieres().
    QCOMPARE(ids, (QStringList{"produit-1", "produit-2", "produit-3", "produit-4"}));

    // Les composants de Zerna : état, nom, version, chemin, taille, commentaire.
    const QDomElement composants = avecClasse(fiches.at(0), QStringLiteral("composants")).value(0);
    const QList<QDomElement> lignes = elements(composants, QStringLiteral("tr"));
    // One header row and three components.
    QCOMPARE(lignes.size(), 4);
    QCOMPARE(textes(elements(lignes.at(0), QStringLiteral("th"))),
             (QStringList{"État", "Composant", "Version", "Chemin", "Taille", "Commentaire"}));
    const QStringList client = textes(elements(lignes.at(1), QStringLiteral("td")));
    QCOMPARE(client.mid(0, 3), (QStringList{"correct", "Client", "5.20.1.3"}));
    QCOMPARE(client.at(3), poste.systeme().absoluteFilePath(QStringLiteral("zerclw32.dll")));
    // Thousands are separated by no-break spaces (U+00A0), so that a size is never cut at the end
    // of a line: 184320 gives 184, 320, then the unit.
    QCOMPARE(client.at(4), QStringLiteral("184\u00a0320\u00a0octets"));
    QCOMPARE(textes(elements(lignes.at(2), QStringLiteral("td"))).at(4),
             QStringLiteral("1\u00a0048\u00a0576\u00a0octets"));

    // L'état de chaque composant : 0 correct, 5 et 6 absent, tout autre code une anomalie.
    QStringList etats;
    // mid(1) drops the header row of each table. The entry joins the CSS class and the word
    // displayed, so that "anomalie/correct", a colour contradicting its text, would be noticed.
    // The first three entries are the components of Zerna.
    for (const QDomElement& c : avecClasse(d, QStringLiteral("composants")))
        for (const QDomElement& ligne : elements(c, QStringLiteral("tr")).mid(1))
            etats << ligne.attribute(QStringLiteral("class")) + QLatin1Char('/') +
                         textes(avecClasse(ligne, QStringLiteral("etat"))).join(QString());
    QCOMPARE(etats, (QStringList{"correct/correct", "correct/correct", "correct/correct", "correct/correct",
                                 "absent/absent", "anomalie/anomalie", "absent/absent"}));
    // value(0) gives a null element when nothing has this class, where at(0) would stop the
    // program.
    const QList<QDomElement> mrq =
        elements(avecClasse(fiches.at(3), QStringLiteral("composants")).value(0), QStringLiteral("tr"));
    QVERIFY(mrq.at(1).text().contains(QStringLiteral("NKA_Init() ne fonctionne pas. Erreur=0x8010001d")));

    const QString texte = d.documentElement().text();
    // Only the presence of these texts matters here, not their place. The last one is read from
    // the report, because its date depends on when the test runs.
    const QStringList attendus{
        phraseAccentuee(),
        QStringLiteral("Lecteur bi-fente"),
        QStringLiteral("zersvw32.exe (actif)"),
        QStringLiteral("zerkbd.exe (inactif)"),
        QStringLiteral("{5A1C2E7B-0D43-4F1A-9C55-2B7E11D0A001}"),
        QStringLiteral("C:\\Program Files\\ombrelis\\Zerna\\"),
        QStringLiteral("Aucune installation trouvée."),
        QStringLiteral("Mozilla Firefox"),
        QStringLiteral("122.0.2365.66"),
        QStringLiteral("Intel(R) Core(TM) i5-8500 CPU @ 3.00GHz"),
        QStringLiteral("7c4e9a10-3b2f-4d61-9e8a-5f0c2b7d1a93"),
        QStringLiteral("5.0.19041.1"),
        QStringLiteral("Port de communication (COM1)"),
        QStringLiteral("Lecteur \"Virtual PCD 00 00\""),
        QStringLiteral("Carte de professionnel de santé présente dans le lecteur n°1"),
        r.document().documentElement().firstChildElement(QStringLiteral("dateDiagnostic")).text(),
    };
    for (const QString& a : attendus)
        QVERIFY2(texte.contains(a), qPrintable(a));
    // Les ressources de Zerna, numérotées.
    const QList<QDomElement> ressources =
        elements(avecClasse(fiches.at(0), QStringLiteral("ressources")).value(0), QStringLiteral("tr"));
    // One header row and two resources.
    QCOMPARE(ressources.size(), 3);
    QCOMPARE(textes(elements(ressources.at(1), QStringLiteral("td"))),
             (QStringList{"1", "LECT1", "Lecteur bi-fente", "1", "2", "0", "1", "3", "2"}));
    // Le navigateur par défaut.
    const QList<QDomElement> navigateurs =
        elements(avecClasse(d, QStringLiteral("navigateurs")).value(0), QStringLiteral("tr"));
    QCOMPARE(textes(elements(navigateurs.at(1), QStringLiteral("td"))).at(2), QStringLiteral("oui"));
}

void TestRendu::fichiersReplies()
{
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    // The last argument sets the length of the first file to 400 lines, a number found again in
    // its summary further down.
    remplitRapport(r, poste, {}, 400);
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    const QDomDocument d = page(r.rapportHtml());
    QVERIFY(!d.isNull());
    const QList<QDomElement> fichiers = elements(r.document(), QStringLiteral("fichier"));
    const QList<QDomElement> replis = elements(d, QStringLiteral("details"));
    QCOMPARE(replis.size(), fichiers.size());
    // Without this fixed number, the comparison above would also succeed with no file on either
    // side.
    QCOMPARE(replis.size(), 3);
    for (int i = 0; i < replis.size(); ++i) {
        const QDomElement repli = replis.at(i);
        // Without the open attribute, a browser shows the file folded, its summary alone being
        // visible.
        QVERIFY(!repli.hasAttribute(QStringLiteral("open")));
        const QDomElement resume = repli.firstChildElement();
        QCOMPARE(resume.tagName(), QStringLiteral("summary"));
        const QString nom = fichiers.at(i).firstChildElement(QStringLiteral("nom")).text();
        QVERIFY2(resume.text().startsWith(nom), qPrintable(resume.text()));
        // Une ligne du fichier par élément, vide ou non.
        QStringList attendues;
        for (const QDomElement& l : elements(fichiers.at(i), QStringLiteral("donnees")))
            attendues << l.text();
        QStringList vues = textes(avecClasse(repli, QStringLiteral("ligne")));
        // The page shows an empty line as a soft hyphen (U+00AD), so that the line keeps its
        // height. It is turned back into an empty string before the comparison with the file.
        for (QString& v : vues)
            if (v == QStringLiteral("\u00ad"))
                v.clear();
        QCOMPARE(vues, attendues);
    }
    QCOMPARE(avecClasse(replis.at(0), QStringLiteral("ligne")).size(), 400);
    QVERIFY(replis.at(0).firstChildElement().text().contains(QStringLiteral("(400 lignes)")));
    // Le journal absent de MRQ le dit sans être déplié.
    QVERIFY(replis.at(2).firstChildElement().text().contains(QStringLiteral("est absent du répertoire")));
    // An absent file has no line at all, not even an empty one: the reason stands in the summary,
    // visible while the block is folded.
    QVERIFY(avecClasse(replis.at(2), QStringLiteral("ligne")).isEmpty());
}

void TestRendu::lignesMisesBoutABout()
{
    // L'enregistrement d'une copie met les lignes de rapport.html bout à bout : aucun texte de la
    // page ne doit en dépendre.
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    remplitRapport(r, poste, {QStringLiteral("Une anomalie.")});
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    const QString html = r.rapportHtml();
    QString colle = html;
    // Nothing replaces the line breaks. Two words separated by a line break alone would be joined,
    // and tags that depended on one would no longer parse.
    colle.remove(QLatin1Char('\n'));
    const QDomDocument avant = page(html);
    const QDomDocument apres = page(colle);
    QVERIFY(!apres.isNull());
    QStringList textesAvant = textesNonBlancs(avant);
    // The same removal is applied to the texts of the intact page, so that a break inside a text
    // does not count as a difference. What is compared is how the texts are divided and ordered.
    for (QString& t : textesAvant)
        t.remove(QLatin1Char('\n'));
    QCOMPARE(textesNonBlancs(apres), textesAvant);
}

// Le sommaire mène à chaque section et à chaque produit ; chaque lien a sa cible.
void TestRendu::tableDesMatieres()
{
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    remplitRapport(r, poste, {QStringLiteral("Une anomalie.")});
    // An empty comparison is enough to have the section of changes, so its link must appear in the
    // list expected below.
    r.setChangements(Changements());
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    const QDomDocument d = page(r.rapportHtml());
    QVERIFY(!d.isNull());
    const QDomElement matieres = parId(d, QStringLiteral("matieres"));
    QVERIFY(!matieres.isNull());
    QStringList cibles;
    for (const QDomElement& a : elements(matieres, QStringLiteral("a")))
        cibles << a.attribute(QStringLiteral("href"));
    // The products come right after their section and ahead of the system, in the order of the
    // report. Adding a section to the sheet means adding its target here, in the right place.
    QCOMPARE(cibles, (QStringList{"#synthese", "#changements", "#produits", "#produit-1", "#produit-2",
                                  "#produit-3", "#produit-4", "#systeme", "#navigateurs", "#lecteurs",
                                  "#cartes", "#ports", "#reseau"}));
    for (const QString& c : cibles)
        QVERIFY2(!parId(d, c.mid(1)).isNull(), qPrintable(c));
    // Le sommaire vient après la synthèse et ses changements.
    const QString html = r.rapportHtml();
    QVERIFY(html.indexOf(QStringLiteral("id=\"changements\"")) <
            html.indexOf(QStringLiteral("id=\"matieres\"")));
}

// Une colonne d'état dans les tableaux des lecteurs et des cartes ; un lecteur en échec est mis en
// avant comme un produit en anomalie.
void TestRendu::etatDesLecteursEtDesCartes()
{
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    remplitRapport(r, poste, {QStringLiteral("Une anomalie.")});
    // A failed listing is itself reported as a reader: the third argument, 31, is the error code,
    // where a working reader has 0. It is added after the one remplitRapport() provides and must
    // come out second.
    const Lecteur erreur(QStringLiteral("SCardListReaders a échoué."), QStringLiteral("Erreur PC/SC"), 31, 0);
    r.ajouteLecteur(&erreur);
    r.ajouteCarte(QStringLiteral("Aucune carte présente"));
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    const QDomDocument d = page(r.rapportHtml());
    QVERIFY(!d.isNull());
    QStringList lecteurs;
    // Each entry is the class of the row, a slash, then its cells separated by bars, so that
    // colour, state and texts are checked together. mid(1) skips the header row.
    for (const QDomElement& tr :
         elements(avecClasse(d, QStringLiteral("lecteurs")).value(0), QStringLiteral("tr")).mid(1))
        lecteurs << tr.attribute(QStringLiteral("class")) + QLatin1Char('/') +
                        textes(elements(tr, QStringLiteral("td"))).join(QLatin1Char('|'));
    QCOMPARE(lecteurs, (QStringList{"correct/correct|Lecteur PC/SC n°1|Lecteur \"Virtual PCD 00 00\"",
                                    "anomalie/anomalie|Erreur PC/SC|SCardListReaders a échoué."}));
    QCOMPARE(
        textes(elements(avecClasse(d, QStringLiteral("lecteurs")).value(0), QStringLiteral("th"))).first(),
        QStringLiteral("État"));
    QStringList cartes;
    for (const QDomElement& tr :
         elements(avecClasse(d, QStringLiteral("cartes")).value(0), QStringLiteral("tr")).mid(1))
        cartes << tr.attribute(QStringLiteral("class")) + QLatin1Char('/') +
                      textes(elements(tr, QStringLiteral("td"))).join(QLatin1Char('|'));
    // A card is added as a sentence only, with no code, so its state must follow from that
    // sentence. An absent card has the class "absent" and not "anomalie": it is not a failure of
    // the station.
    QCOMPARE(cartes,
             (QStringList{"correct/présente|Carte de professionnel de santé présente dans le lecteur n°1",
                          "absent/absente|Aucune carte présente"}));
}

void TestRendu::reseauEtMiseAJour_data()
{
    QTest::addColumn<QString>("resultat");
    QTest::addColumn<QString>("miseAJour");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("mise à jour disponible") << "Le serveur de mise à jour veskor a répondu."
                                            << "Une mise à jour du logiciel veskor est disponible."
                                            << "Une mise à jour du logiciel veskor est disponible.";
    QTest::newRow("à jour") << "Le serveur de mise à jour veskor a répondu."
                            << ""
                            << "Aucune mise à jour disponible.";
    QTest::newRow("test inconnu") << ""
                                  << ""
                                  << "Le test du réseau n'a pas de résultat.";
}

// Le test du réseau a sa section ; une mise à jour disponible a sa ligne sous la synthèse.
void TestRendu::reseauEtMiseAJour()
{
    QFETCH(QString, resultat);
    QFETCH(QString, miseAJour);
    QFETCH(QString, attendu);
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    remplitRapport(r, poste, {});
    // Called after the report is filled and before it is saved, since the page is computed when it
    // is saved.
    r.setReseau(resultat, miseAJour);
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    const QDomDocument d = page(r.rapportHtml());
    QVERIFY(!d.isNull());
    const QString html = r.rapportHtml();
    const QString section = html.mid(html.indexOf(QStringLiteral("<h3 id=\"reseau\">")));
    // The text is sought from the heading of the network section onwards, so that the same
    // sentence under the synthesis cannot satisfy the test. left(600) only shortens the failure
    // message.
    QVERIFY2(section.contains(attendu), qPrintable(section.left(600)));
    if (!resultat.isEmpty())
        QVERIFY(section.contains(resultat));
    const QDomElement ligne = parId(d, QStringLiteral("miseajour"));
    // The line under the synthesis exists exactly when there is an update message: both sides of
    // the comparison must be true together or false together.
    QCOMPARE(ligne.isNull(), miseAJour.isEmpty());
    if (!miseAJour.isEmpty()) {
        QCOMPARE(ligne.text(), miseAJour);
        // The line has to be a direct child of the synthesis block, not just somewhere near it.
        QCOMPARE(ligne.parentNode().toElement().attribute(QStringLiteral("id")), QStringLiteral("synthese"));
    }
}

// La page est indentée (rapport.html se lit ligne à ligne, comme sa copie enregistrée), sans que
// ses textes changent ; à l'impression, les fichiers repliés se déplient.
void TestRendu::pageIndenteeEtImprimable()
{
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    // With 2000 log lines, a page written without indentation would have one huge line: a single
    // character per log line would already reach the limit of 2000 bytes checked below.
    remplitRapport(r, poste, {}, 2000);
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    QCOMPARE(r.codeErreur(), 0);
    const QByteArray html = litOctets(cheminHtml(poste));
    int plusLongue = 0;
    for (const QByteArray& ligne : html.split('\n'))
        plusLongue = qMax(plusLongue, int(ligne.size()));
    QVERIFY2(plusLongue < 2000, qPrintable(QString::number(plusLongue)));
    // At least one space must stand between the line break and the title, which shows that the
    // indentation is really applied.
    QVERIFY(QString::fromLatin1(html).contains(QRegularExpression(QStringLiteral("\n +<h1>"))));
    const QDomDocument d = page(r.rapportHtml());
    QVERIFY(!d.isNull());
    // Les lignes des journaux gardent leur texte exact, sans blanc ajouté.
    QVERIFY(avecClasse(d, QStringLiteral("ligne")).size() >= 2000);
    // Indenting inside these elements would add blanks that the browser displays, because the
    // lines of a log are shown as they are.
    for (const QDomElement& l : avecClasse(d, QStringLiteral("ligne")))
        QVERIFY(!l.text().startsWith(QLatin1Char('\n')) && !l.text().endsWith(QLatin1Char(' ')));
    // Le CSS n'est pas réécrit : un navigateur ne décode aucune entité dans l'élément style.
    const QByteArray css =
        html.mid(html.indexOf("<style>"), html.indexOf("</style>") - html.indexOf("<style>"));
    // The search is made in the bytes of the file, because a parsed tree would already have
    // decoded the entities. A selector such as "a > b" written with &gt; would be ignored by the
    // browser.
    QVERIFY(css.contains("font-family") && !css.contains('&'));
    const QString style = elements(d, QStringLiteral("style")).value(0).text();
    const int impression = style.indexOf(QStringLiteral("@media print"));
    // The position of the print block is the starting point of the next search: the rule that
    // unfolds the files must come after it and not among the screen rules.
    QVERIFY(impression > 0);
    QVERIFY(style.indexOf(
                QStringLiteral("details::details-content { content-visibility: visible; display: block; }"),
                impression) > impression);
}

void TestRendu::feuillePreparee_data()
{
    QTest::addColumn<QString>("changement");
    QTest::addColumn<QByteArray>("version");
    // Une feuille 1.0 va à libxslt, qui la compile au rendu ; déclarée 2.0, la même feuille va à
    // QtXmlPatterns, compilée d'avance.
    for (const QByteArray& version : {QByteArrayLiteral("1.0"), QByteArrayLiteral("2.0")}) {
        // Completes the name of each row, so that the four situations, run once per version, give
        // eight distinct names in the results.
        const QByteArray v = " (XSLT " + version + ")";
        QTest::newRow("feuille inchangée" + v) << "aucun" << version;
        QTest::newRow("feuille modifiée après la préparation" + v) << "modifiee" << version;
        QTest::newRow("feuille installée après la préparation" + v) << "installee" << version;
        QTest::newRow("feuille retirée après la préparation" + v) << "retiree" << version;
    }
}

namespace {

// La feuille installée, déclarée dans une autre version d'XSLT.
void declareVersion(PosteDeTravail& poste, const QByteArray& version)
{
    const QString feuille = poste.veskorCommun().filePath(QStringLiteral("rapportTechnique.xsl"));
    QByteArray texte = litOctets(feuille);
    // Stops the helper if the sheet no longer begins its root element in this way: replace() would
    // then change nothing and both versions would silently test the same engine. The failure is
    // recorded even though only this function returns.
    QVERIFY(texte.contains("<xsl:stylesheet version=\"1.0\""));
    // The search includes the name of the element, so the version="1.0" of the XML declaration is
    // left alone.
    texte.replace("<xsl:stylesheet version=\"1.0\"", "<xsl:stylesheet version=\"" + version + "\"");
    poste.ecrit(feuille, texte);
}

} // namespace

// Une feuille compilée d'avance donne la page même qu'un rendu sans préparation, et ne sert plus
// quand rapportTechnique.xsl a changé entre-temps : c'est le fichier du moment qui compte.
void TestRendu::feuillePreparee()
{
    QFETCH(QString, changement);
    QFETCH(QByteArray, version);
    PosteDeTravail poste;
    // In the "installee" row there is no sheet yet when prepareFeuille() is called: the
    // preparation has nothing to compile and must not prevent the later rendering from succeeding.
    if (changement != QLatin1String("installee")) {
        poste.installeFeuilleDeStyle();
        declareVersion(poste, version);
    }
    const QString feuille = poste.veskorCommun().filePath(QStringLiteral("rapportTechnique.xsl"));
    const QString miseAJour = QStringLiteral("Une mise à jour du logiciel veskor est disponible.");
    RapportTechnique r;
    remplitRapport(r, poste, {QStringLiteral("Le lecteur n°1 ne répond pas.")});
    // Comes before the network result is set and before the sheet is altered: everything that
    // follows must still be taken into account by the rendering.
    r.prepareFeuille();
    // Les documents liés au rendu remplacent ceux de la préparation.
    r.setReseau(QStringLiteral("Le serveur de mise à jour veskor a répondu."), miseAJour);
    if (changement == QLatin1String("modifiee")) {
        // The sheet writes its è as a numeric reference, so the text sought is that reference and
        // not the accented letter.
        QByteArray texte = litOctets(feuille);
        texte.replace("Synth&#232;se : ", "Bilan : ");
        poste.ecrit(feuille, texte);
    } else if (changement == QLatin1String("installee")) {
        poste.installeFeuilleDeStyle();
        declareVersion(poste, version);
    } else if (changement == QLatin1String("retiree")) {
        QVERIFY(QFile::remove(feuille));
    }
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    // Kept in memory at once, because the second report is saved under the same path.
    const QByteArray prepare = litOctets(cheminHtml(poste));
    const int codePrepare = r.codeErreur();

    // The reference: the same data, rendered from the same sheet without any preparation.
    // Comparing with it avoids writing down an expected page for each row.
    RapportTechnique sans;
    remplitRapport(sans, poste, {QStringLiteral("Le lecteur n°1 ne répond pas.")});
    sans.setReseau(QStringLiteral("Le serveur de mise à jour veskor a répondu."), miseAJour);
    // Removes the first page, so that a second rendering that wrote nothing could not pass by
    // leaving it in place.
    QFile::remove(cheminHtml(poste));
    sans.sauvegardeRapportTechnique(cheminHtml(poste));
    QCOMPARE(codePrepare, sans.codeErreur());
    // Les deux rapports sont datés à la minute : faits à cheval sur deux minutes, ils ne diffèrent que
    // par leur date.
    const auto date = [](const RapportTechnique& rapport) {
        return rapport.document()
            .elementsByTagName(QStringLiteral("dateDiagnostic"))
            .at(0)
            .toElement()
            .text();
    };
    QByteArray prepareMemeDate = prepare;
    // Only the date is brought into line, and only when the minute changed between the two
    // reports. The conversion to Latin-1 is needed because the page is handled as the bytes of the
    // file.
    if (date(r) != date(sans))
        prepareMemeDate.replace(date(r).toLatin1(), date(sans).toLatin1());
    QCOMPARE(prepareMemeDate, litOctets(cheminHtml(poste)));
    // The new wording proves that the sheet compiled in advance was set aside. Equality with the
    // other report would not say which version of the sheet served.
    if (changement == QLatin1String("modifiee"))
        QVERIFY(prepare.contains("Bilan : "));
    // A sheet that has been removed gives error 6 even though a compiled one is still in memory.
    if (changement == QLatin1String("retiree"))
        QCOMPARE(codePrepare, 6);
    else
        QVERIFY(prepare.contains("<h1>") && r.rapportHtml().contains(miseAJour));
}

// La feuille installée donne la même page, octet pour octet, transformée par libxslt (XSLT 1.0) et
// par QtXmlPatterns (la même feuille déclarée 2.0) : changements, réseau, journaux, caractères
// blancs ou hors de Latin-1 compris.
void TestRendu::memePageParLesDeuxMoteurs()
{
    // Without libxslt both passes would use the same engine and the comparison would prove
    // nothing.
    if (!xslt1::disponible())
        QSKIP("programme construit sans libxslt : QtXmlPatterns transforme toutes les feuilles");
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    const QStringList syntheses{QStringLiteral("Le lecteur n°1 ne répond pas."),
                                QStringLiteral("\u00a0\u3000"),
                                QStringLiteral("Un émoji \U0001F600 et une espace\u2028de ligne.")};
    QByteArray pages[2];
    // The first pass uses the sheet as installed, in 1.0. The second changes nothing but the
    // declared version, which is what sends it to the other engine.
    for (int i = 0; i < 2; ++i) {
        if (i == 1)
            declareVersion(poste, "2.0");
        RapportTechnique r;
        remplitRapport(r, poste, syntheses);
        QDomDocument precedent;
        // The previous report had no anomaly, so the current sentences count as new and the
        // section of changes has something to show.
        precedent.setContent(QStringLiteral("<diagnostic><dateDiagnostic>1 Dec 2026 10:00</dateDiagnostic>"
                                            "<syntheses><synthese>veskor n'a détecté aucune anomalie."
                                            "</synthese></syntheses></diagnostic>"));
        r.setChangements(Changements::compare(precedent, r.document()));
        r.setReseau(QStringLiteral("Le serveur de mise à jour veskor a répondu."),
                    QStringLiteral("Une mise à jour du logiciel veskor est disponible."));
        r.setPremierMaillon(premierMaillonDeTest());
        r.sauvegardeRapportTechnique(cheminHtml(poste));
        QCOMPARE(r.codeErreur(), 0);
        pages[i] = litOctets(cheminHtml(poste));
    }
    // These checks come ahead of the equality, because two short or empty pages would also be
    // equal: changes, first link and update message must all be present.
    QVERIFY(pages[0].contains("Anomalies apparues"));
    QVERIFY(pages[0].contains("id=\"premier-maillon\""));
    QVERIFY(
        pages[0].contains(enLatin1(QStringLiteral("Une mise à jour du logiciel veskor est disponible."))));
    QVERIFY(pages[0].size() > 20000);
    QCOMPARE(pages[0], pages[1]);
}

// Une feuille en XSLT 2.0 (une fonction, if then else, matches) reste transformée par QtXmlPatterns.
void TestRendu::feuilleXslt20()
{
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    // xsl:function, if then else and matches() do not exist in XSLT 1.0, so only a 2.0 engine can
    // give the expected page. exclude-result-prefixes keeps the declaration of f out of the HTML.
    poste.ecrit(poste.veskorCommun().filePath(QStringLiteral("rapportTechnique.xsl")),
                "<xsl:stylesheet version=\"2.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
                "    xmlns:f=\"urn:f\" exclude-result-prefixes=\"f\">\n"
                "<xsl:function name=\"f:etat\"><xsl:param name=\"n\"/>"
                "<xsl:sequence select=\"if ($n gt 1) then 'plusieurs' else 'une'\"/></xsl:function>\n"
                "<xsl:template match=\"/\"><html><body>\n<h1>Version 2</h1>\n"
                "<p><xsl:value-of select=\"f:etat(count(//synthese))\"/></p>"
                "<p><xsl:value-of select=\"matches(string(//synthese[1]), '^Le lecteur n.1')\"/></p>"
                "</body></html></xsl:template>\n</xsl:stylesheet>\n");
    RapportTechnique r;
    remplitRapport(r, poste, {QStringLiteral("Le lecteur n°1 ne répond pas."), QStringLiteral("Autre.")});
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    QCOMPARE(r.codeErreur(), 0);
    // Two syntheses make count() return 2, greater than 1, hence "plusieurs". The first sentence
    // matches the pattern, whose dot stands for the ° sign, hence "true".
    QCOMPARE(textesNonBlancs(page(r.rapportHtml())), (QStringList{"Version 2", "plusieurs", "true"}));
}

void TestRendu::feuilleSansAccesAuDisque_data()
{
    QTest::addColumn<QByteArray>("prologue");
    QTest::addColumn<QByteArray>("corps");
    QTest::addColumn<bool>("pageProduite");
    // Written as an encoded URL, because that is the form document(), an entity and xsl:include
    // expect. It is the same file that the test itself creates in the temporary directory.
    const QByteArray secret =
        QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("veskor-secret.txt"))).toEncoded();
    // The page is expected all the same: a refused document counts as empty and does not stop the
    // transformation.
    QTest::newRow("document() d'un fichier")
        << QByteArray() << "<xsl:value-of select=\"document('" + secret + "')\"/>" << true;
    QTest::newRow("document() d'une adresse réseau")
        << QByteArray()
        << QByteArray("<xsl:value-of select=\"count(document('http://127.0.0.1:9/x.xml'))\"/>") << true;
    QTest::newRow("entité externe") << "<!DOCTYPE xsl:stylesheet [<!ENTITY s SYSTEM \"" + secret + "\">]>"
                                    << QByteArray("&s;") << true;
    // The fragment closes the current template, includes the file at the top level, the only place
    // where XSLT allows it, then opens another template for the surrounding text to close. Here no
    // page is expected, since the sheet cannot be compiled without its include.
    QTest::newRow("xsl:include d'un fichier")
        << QByteArray() << "</xsl:template><xsl:include href=\"" + secret + "\"/><xsl:template name=\"x\">"
        << false;
}

// Une feuille XSLT 1.0 ne lit rien d'autre que le rapport et les documents que le programme lui
// donne : ni fichier du poste, ni adresse réseau.
void TestRendu::feuilleSansAccesAuDisque()
{
    // The rule concerns libxslt only, which is the engine that receives sheets declared 1.0.
    if (!xslt1::disponible())
        QSKIP("programme construit sans libxslt");
    QFETCH(QByteArray, prologue);
    QFETCH(QByteArray, corps);
    QFETCH(bool, pageProduite);
    QFile secret(QDir::temp().filePath(QStringLiteral("veskor-secret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("<secret>SECRET-DU-POSTE</secret>");
    // Closed before the rendering, so that its content is really on disk and a reading would find
    // it.
    secret.close();
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    // The prologue sits between the XML declaration and the root element, the only place where a
    // DOCTYPE is allowed. The body goes between brackets in a paragraph, so whatever it managed to
    // read would be in the page.
    poste.ecrit(poste.veskorCommun().filePath(QStringLiteral("rapportTechnique.xsl")),
                "<?xml version=\"1.0\"?>\n" + prologue +
                    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                    "<xsl:template match=\"/\"><html><body>\n<h1>Rapport</h1>\n<p>[" +
                    corps + "]</p></body></html></xsl:template>\n</xsl:stylesheet>\n");
    RapportTechnique r;
    remplitRapport(r, poste, {QStringLiteral("Une anomalie.")});
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    // Removed before the assertions, since a failed one leaves the function at once and the file
    // would stay in the temporary directory.
    secret.remove();
    // The code is 0 in all four rows, including the one without a page: only the content checked
    // below tells them apart.
    QCOMPARE(r.codeErreur(), 0);
    // The capitals are found in the content of the file and not in its name, so a page that merely
    // quoted the path would not fail the test.
    QVERIFY(!r.rapportHtml().contains(QLatin1String("SECRET")));
    QCOMPARE(r.rapportHtml().contains(QLatin1String("<h1>Rapport</h1>")), pageProduite);
}

// Une taille de cent mille chiffres (un rapport fabriqué) est groupée par milliers sans que la
// transformation ne s'emballe.
void TestRendu::tailleDemesuree()
{
    if (!xslt1::disponible())
        QSKIP("programme construit sans libxslt : la feuille est celle que QtXmlPatterns transforme");
    // The sheet is read from the source tree and given straight to xslt1::transforme(), without a
    // station or a report: only the grouping of digits is under test.
    QFile fichier(
        QDir(PosteDeTravail::sources()).filePath(QStringLiteral("ressources/rapportTechnique.xsl")));
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    const QString feuille = QString::fromLatin1(fichier.readAll());
    // With the 1 written ahead of them in the document, these digits make a number of 100000
    // digits. A sheet that recurses once per group would go more than thirty thousand levels deep.
    const QByteArray chiffres(99999, '7');
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><diagnostic><produits><produit>"
        "<nom>x</nom><composants><composant><taille>1" +
        chiffres + "</taille></composant></composants></produit></produits></diagnostic>";
    QString html;
    QVERIFY(xslt1::transforme(feuille, document, {}, &html));
    // 99999 digits make 33333 full groups, so the leading 1 stands alone in the first one. On a
    // smaller scale, 1777777 gives 1, 777 and 777, separated by no-break spaces.
    QString groupes = QStringLiteral("1");
    for (int i = 0; i < chiffres.size() / 3; ++i)
        groupes += QStringLiteral("\u00a0777");
    QVERIFY(html.contains(groupes + QStringLiteral("\u00a0octets")));
}

void TestRendu::sectionParOuCommencer_data()
{
    QTest::addColumn<bool>("rompu");
    QTest::newRow("un maillon rompu") << true;
    QTest::newRow("chaîne entière") << false;
}

// Par où commencer : une section juste après la synthèse, avant les changements et le sommaire, qui
// y renvoie ; la chaîne en une rangée de maillons, chacun avec son état en toutes lettres ; des textes
// en ISO-8859-1 sans caractère perdu ; à l'impression, ses fonds gardés et la section d'un seul tenant.
// Une chaîne entière n'a pas de section.
void TestRendu::sectionParOuCommencer()
{
    QFETCH(bool, rompu);
    PosteDeTravail poste;
    poste.installeFeuilleDeStyle();
    RapportTechnique r;
    remplitRapport(r, poste, {QStringLiteral("Le logiciel USB pour l'accès aux cartes ne fonctionne pas.")});
    // Asks for the section of changes in both rows, since its position serves as a landmark for
    // the new section.
    r.setChangements(Changements());
    // When the chain is whole, the setter is not called at all: the report keeps its default
    // value, which must give no section.
    if (rompu)
        r.setPremierMaillon(premierMaillonDeTest());
    r.sauvegardeRapportTechnique(cheminHtml(poste));
    QCOMPARE(r.codeErreur(), 0);
    const QDomDocument d = page(r.rapportHtml());
    QVERIFY(!d.isNull());
    const QDomElement titre = parId(d, QStringLiteral("premier-maillon"));
    QStringList sommaire;
    for (const QDomElement& a : elements(parId(d, QStringLiteral("matieres")), QStringLiteral("a")))
        sommaire << a.attribute(QStringLiteral("href"));
    // The second link shows the two situations: the new section when a link is broken, otherwise
    // the changes directly after the synthesis.
    QCOMPARE(sommaire.mid(0, 2), (QStringList{"#synthese", rompu ? "#premier-maillon" : "#changements"}));
    // Without a broken link, neither the heading nor the chain may appear. The checks that follow
    // have no object, hence the early return.
    if (!rompu) {
        QVERIFY(titre.isNull());
        QVERIFY(avecClasse(d, QStringLiteral("chaine")).isEmpty());
        return;
    }
    // The heading must be the very next element after the synthesis, with nothing in between.
    QCOMPARE(parId(d, QStringLiteral("synthese")).nextSiblingElement(), titre);
    QCOMPARE(titre.text(), QStringLiteral("Par où commencer"));
    const QDomElement cadre = titre.nextSiblingElement();
    // The section is made of two elements, heading and frame, and the changes follow immediately.
    QCOMPARE(cadre.nextSiblingElement().attribute(QStringLiteral("id")), QStringLiteral("changements"));

    QStringList maillons;
    // Each entry joins the class of the cell and the texts of its div elements, name then state.
    // The state is thus checked in words as well as in colour, which matters on a black and white
    // print.
    for (const QDomElement& td : avecClasse(cadre, QStringLiteral("maillon")))
        maillons << td.attribute(QStringLiteral("class")) + QLatin1Char('/') +
                        textes(elements(td, QStringLiteral("div"))).join(QLatin1Char('|'));
    QCOMPARE(maillons,
             (QStringList{"maillon correct/Lecteur|fonctionne",
                          "maillon rompu/Service Carte à puce et Zerna|à réparer",
                          "maillon attente/Carte|en attente", "maillon attente/MRQ|en attente",
                          "maillon attente/Tessaro KPC|en attente", "maillon attente/Korvel|en attente",
                          "maillon attente/Navigateur|en attente", "maillon attente/Réseau|en attente"}));
    // Entre deux maillons, un lien.
    QCOMPARE(avecClasse(cadre, QStringLiteral("lien")).size(), 7);
    // The first 15 cells are the chain, 8 links and the 7 joints between them. Next come the three
    // cells of the explanation: broken link, cause and action.
    QCOMPARE(textes(elements(cadre, QStringLiteral("td"))).mid(15),
             (QStringList{"Service Carte à puce et Zerna", "le service Carte à puce de Windows ne répond pas",
                          "Démarrez le service Carte à puce de Windows, ou redémarrez le poste."}));
    // The text of a parsed element has its entities decoded: finding <b> here means that the page
    // contains it escaped, as characters and not as a tag.
    QCOMPARE(textes(elements(cadre, QStringLiteral("li"))),
             (QStringList{"Carte : Aucune carte n'est présente dans les lecteurs.",
                          "Tessaro KPC : <b>kpc</b> & C_Initialize() en erreur."}));
    // rapport.html est en ISO-8859-1 : aucun caractère de la section n'y est perdu.
    const QString fichier = litLatin1(cheminHtml(poste));
    QVERIFY(fichier.contains(
        QStringLiteral("Démarrez le service Carte à puce de Windows, ou redémarrez le poste.")));
    const int debut = fichier.indexOf(QStringLiteral("id=\"premier-maillon\""));
    // Cuts the section out of the file, from its id to that of the changes. This relies on the
    // order verified above.
    const QString section = fichier.mid(debut, fichier.indexOf(QStringLiteral("id=\"changements\"")) - debut);
    // The joint between links may be written as a reference or as the character itself, which
    // exists in ISO-8859-1: a browser shows the same sign.
    QVERIFY(section.contains(QStringLiteral("&#187;")) || section.contains(QStringLiteral("\u00bb")));
    // A question mark is what the codec writes for a character it cannot encode. The test data
    // contains none of its own, so a single one in this section reveals a loss.
    QVERIFY2(!section.contains(QLatin1Char('?')), qPrintable(section));
    const QString style = elements(d, QStringLiteral("style")).value(0).text();
    // Browsers usually drop background colours when printing; without this property the links of
    // the chain would lose their colour on paper.
    QVERIFY(style.contains(QStringLiteral("print-color-adjust: exact")));
    const int impression = style.indexOf(QStringLiteral("@media print"));
    // Searched from the start of the print block, so that the rule that keeps the section on one
    // page is found there and not among the screen rules.
    QVERIFY(style.indexOf(QStringLiteral("div.premierMaillon { break-inside: avoid"), impression) >
            impression);
}

QTEST_GUILESS_MAIN(TestRendu)
#include "TestRendu.moc"
