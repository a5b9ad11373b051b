/*
 * Compares two rapport.xml documents and words the differences for people or for the style sheet.
 * Small readers turn each report into flat lists of texts, and compare() subtracts those lists in
 * both directions to find what appeared and what vanished. The result sits in the public fields,
 * which titre(), lignes() and document() only read. After depuis() those fields start empty, so
 * the caller fills them before asking for any output.
 */
#include "changements.h"

#include "constantes.h"

#include <QMap>
#include <QSet>

namespace {

// A missing child gives a null element whose text is empty, so callers can't tell an absent
// element from an empty one.
QString texte(const QDomElement& parent, const QString& nom)
{
    return parent.firstChildElement(nom).text();
}

// Keeps direct children only: an element of the same name nested deeper is not picked up.
QList<QDomElement> enfants(const QDomElement& parent, const QString& nom)
{
    QList<QDomElement> r;
    for (QDomElement e = parent.firstChildElement(nom); !e.isNull(); e = e.nextSiblingElement(nom))
        r << e;
    return r;
}

// When the section is missing the result is a null element, and enfants() then returns an empty
// list, so an incomplete report reads as having no products, readers or cards.
QDomElement conteneur(const QDomDocument& rapport, const QString& nom)
{
    return rapport.documentElement().firstChildElement(nom);
}

// Les versions d'un rapport, dans leur ordre : le produit, puis chacun de ses composants.
QList<QPair<QString, QString>> versionsDe(const QDomDocument& rapport)
{
    QList<QPair<QString, QString>> r;
    for (const QDomElement& p :
         enfants(conteneur(rapport, QStringLiteral("produits")), QStringLiteral("produit"))) {
        // The product name prefixes its components' names, so the same DLL shipped with two
        // products stays two separate entries when compare() matches by name.
        const QString produit = texte(p, QStringLiteral("nom"));
        r << qMakePair(produit, texte(p, QStringLiteral("version")));
        for (const QDomElement& c :
             enfants(p.firstChildElement(QStringLiteral("composants")), QStringLiteral("composant")))
            r << qMakePair(produit + QStringLiteral(" : ") + texte(c, QStringLiteral("nom")),
                           texte(c, QStringLiteral("version")));
    }
    return r;
}

// Un lecteur se reconnaît à sa description (le nom que lui donne le système) : son numéro change
// quand un autre lecteur est retiré.
QStringList lecteursDe(const QDomDocument& rapport)
{
    QStringList r;
    for (const QDomElement& l :
         enfants(conteneur(rapport, QStringLiteral("lecteurs")), QStringLiteral("lecteur"))) {
        const QString description = texte(l, QStringLiteral("description")).trimmed();
        // Without a description the name is the only thing left to recognise the reader by.
        r << (description.isEmpty() ? texte(l, QStringLiteral("nom")).trimmed() : description);
    }
    return r;
}

QStringList cartesDe(const QDomDocument& rapport)
{
    QStringList r;
    for (const QDomElement& c :
         enfants(conteneur(rapport, QStringLiteral("cartes")), QStringLiteral("carte"))) {
        const QString nom = texte(c, QStringLiteral("nom"));
        // The report writes this phrase in place of a card name. Kept, it would show up as a card
        // appearing or disappearing each time a card is removed or inserted.
        if (nom != QStringLiteral("Aucune carte présente"))
            r << nom;
    }
    return r;
}

// Ce qui est dans `b` et pas dans `a`, dans l'ordre de `b`, chaque texte une fois.
QStringList sauf(const QStringList& b, const QStringList& a)
{
    // With b = [A, B, B, C] and a = [A], the result is [B, C]. Quantities don't count: going from
    // two readers of the same description to one gives no difference.
    const QSet<QString> exclus(a.cbegin(), a.cend());
    QStringList r;
    for (const QString& s : b) {
        if (!exclus.contains(s) && !r.contains(s))
            r << s;
    }
    return r;
}

void ajouteListe(QDomDocument& document, QDomElement& racine, const QString& nom, const QStringList& textes)
{
    // One element per text, in list order. An empty list adds nothing to the parent, while an
    // empty text still gets its element.
    for (const QString& t : textes) {
        QDomElement e = document.createElement(nom);
        e.appendChild(document.createTextNode(t));
        racine.appendChild(e);
    }
}

} // namespace

QString Changements::couleurDe(const QDomDocument& rapport)
{
    return anomaliesDe(rapport).isEmpty() ? QStringLiteral("verte") : QStringLiteral("rouge");
}

QStringList Changements::anomaliesDe(const QDomDocument& rapport)
{
    QStringList r;
    for (const QDomElement& s :
         enfants(conteneur(rapport, QStringLiteral("syntheses")), QStringLiteral("synthese"))) {
        // The comparison is exact, so this sentence must be the very constant the report was
        // written with; any variation of it would count as an anomaly and turn the colour red.
        if (s.text() != QString::fromUtf8(veskor::TEXTE_AUCUNE_ANOMALIE))
            r << s.text();
    }
    return r;
}

Changements Changements::compare(const QDomDocument& precedent, const QDomDocument& actuel)
{
    Changements c;
    // The default constructor marks a first diagnostic; this has to be cleared or titre() and
    // lignes() would ignore everything found below.
    c.m_premier = false;
    c.m_datePrecedente = conteneur(precedent, QStringLiteral("dateDiagnostic")).text().trimmed();

    const QStringList avant = anomaliesDe(precedent);
    const QStringList apres = anomaliesDe(actuel);
    c.apparues = sauf(apres, avant);
    c.disparues = sauf(avant, apres);

    // Old versions indexed by name, so each current entry finds its predecessor whatever its
    // position in the report.
    QMap<QString, QString> anciennes;
    for (const auto& v : versionsDe(precedent))
        anciennes.insert(v.first, v.second);
    QSet<QString> vues;
    for (const auto& v : versionsDe(actuel)) {
        vues.insert(v.first);
        // An unknown name gives an empty string, which equals an empty version. A new component
        // without a version is therefore not reported, while a new one at 2.0 gives an empty
        // ancienne and nouvelle "2.0".
        const QString ancienne = anciennes.value(v.first);
        if (ancienne != v.second)
            c.versions << Version{v.first, ancienne, v.second};
    }
    // Second pass for names that are gone from the current report. If "Zerna" had 7.1 and is no
    // longer listed, the entry is Zerna, "7.1", "". Names without an old version have nothing to
    // announce, and adding to vues keeps a repeated name from being reported twice.
    for (const auto& v : versionsDe(precedent)) {
        if (!vues.contains(v.first) && !v.second.isEmpty()) {
            vues.insert(v.first);
            c.versions << Version{v.first, v.second, QString()};
        }
    }

    const QStringList lecteursAvant = lecteursDe(precedent);
    const QStringList lecteursApres = lecteursDe(actuel);
    c.lecteursApparus = sauf(lecteursApres, lecteursAvant);
    c.lecteursDisparus = sauf(lecteursAvant, lecteursApres);
    const QStringList cartesAvant = cartesDe(precedent);
    const QStringList cartesApres = cartesDe(actuel);
    c.cartesApparues = sauf(cartesApres, cartesAvant);
    c.cartesDisparues = sauf(cartesAvant, cartesApres);

    c.couleurPrecedente = couleurDe(precedent);
    c.couleur = couleurDe(actuel);
    return c;
}

Changements Changements::depuis(const QString& datePrecedente)
{
    Changements c;
    // The lists and both colours stay empty here, so aucun() is true until the caller fills them.
    c.m_premier = false;
    c.m_datePrecedente = datePrecedente;
    return c;
}

bool Changements::aucun() const
{
    // After compare() a change of colour always comes with an anomaly in one of the lists. The
    // colour test matters for an object filled by hand after depuis(), where the colour may differ
    // alone.
    return apparues.isEmpty() && disparues.isEmpty() && versions.isEmpty() && lecteursApparus.isEmpty() &&
           lecteursDisparus.isEmpty() && cartesApparues.isEmpty() && cartesDisparues.isEmpty() &&
           couleurPrecedente == couleur;
}

QString Changements::titre() const
{
    if (m_premier)
        return QStringLiteral("Changements depuis le diagnostic précédent");
    return QStringLiteral("Changements depuis le diagnostic du ") + m_datePrecedente;
}

QStringList Changements::lignes() const
{
    QStringList r;
    // Must come before the aucun() test: a default object has empty lists too and would otherwise
    // announce that nothing changed.
    if (m_premier) {
        r << QStringLiteral("Premier diagnostic de ce poste : aucun diagnostic précédent à comparer.");
        return r;
    }
    if (aucun()) {
        r << QStringLiteral("Rien n'a changé.");
        return r;
    }
    // The fields hold the feminine form, the sentence needs the masculine; a value other than
    // "verte" is worded as red.
    if (couleurPrecedente != couleur)
        r << QStringLiteral("La synthèse est passée du %1 au %2.")
                 .arg(couleurPrecedente == QLatin1String("verte") ? QStringLiteral("vert")
                                                                  : QStringLiteral("rouge"),
                      couleur == QLatin1String("verte") ? QStringLiteral("vert") : QStringLiteral("rouge"));
    for (const QString& a : apparues)
        r << QStringLiteral("Anomalie apparue : ") + a;
    for (const QString& a : disparues)
        r << QStringLiteral("Anomalie disparue : ") + a;
    // Both sides are never empty in what compare() builds, so the order of these tests is enough.
    // arg() with several arguments replaces all markers in one pass, so a "%2" inside a name is
    // left as it is.
    for (const Version& v : versions) {
        if (v.ancienne.isEmpty())
            r << QStringLiteral("%1 : version %2 (aucune auparavant)").arg(v.nom, v.nouvelle);
        else if (v.nouvelle.isEmpty())
            r << QStringLiteral("%1 : plus de version (%2 auparavant)").arg(v.nom, v.ancienne);
        else
            r << QStringLiteral("%1 : version %2, auparavant %3").arg(v.nom, v.nouvelle, v.ancienne);
    }
    for (const QString& l : lecteursApparus)
        r << QStringLiteral("Lecteur apparu : ") + l;
    for (const QString& l : lecteursDisparus)
        r << QStringLiteral("Lecteur disparu : ") + l;
    for (const QString& l : cartesApparues)
        r << QStringLiteral("Carte apparue : ") + l;
    for (const QString& l : cartesDisparues)
        r << QStringLiteral("Carte disparue : ") + l;
    return r;
}

// Elements follow a fixed order: title, previous date, colour, anomalies, versions, readers,
// cards. For a first diagnostic the date element is there but empty.
QDomDocument Changements::document() const
{
    QDomDocument d;
    QDomElement racine = d.createElement(QStringLiteral("changements"));
    d.appendChild(racine);
    racine.setAttribute(QStringLiteral("premier"), m_premier ? QStringLiteral("oui") : QStringLiteral("non"));
    QDomElement titreElement = d.createElement(QStringLiteral("titre"));
    titreElement.appendChild(d.createTextNode(titre()));
    racine.appendChild(titreElement);
    QDomElement date = d.createElement(QStringLiteral("datePrecedente"));
    date.appendChild(d.createTextNode(m_datePrecedente));
    racine.appendChild(date);
    // Written only when the colour changed, so the presence of this element is itself the
    // information.
    if (!m_premier && couleurPrecedente != couleur) {
        QDomElement e = d.createElement(QStringLiteral("couleur"));
        e.setAttribute(QStringLiteral("ancienne"), couleurPrecedente);
        e.setAttribute(QStringLiteral("nouvelle"), couleur);
        racine.appendChild(e);
    }
    ajouteListe(d, racine, QStringLiteral("apparue"), apparues);
    ajouteListe(d, racine, QStringLiteral("disparue"), disparues);
    for (const Version& v : versions) {
        QDomElement e = d.createElement(QStringLiteral("version"));
        // QDomElement is a handle on a shared node, so children added to e after this line still
        // end up in the document.
        racine.appendChild(e);
        ajouteListe(d, e, QStringLiteral("nom"), {v.nom});
        // An empty version still produces its element, so each "version" has the same three
        // children and an empty one marks an addition or a removal.
        ajouteListe(d, e, QStringLiteral("ancienne"), {v.ancienne});
        ajouteListe(d, e, QStringLiteral("nouvelle"), {v.nouvelle});
    }
    ajouteListe(d, racine, QStringLiteral("lecteurApparu"), lecteursApparus);
    ajouteListe(d, racine, QStringLiteral("lecteurDisparu"), lecteursDisparus);
    ajouteListe(d, racine, QStringLiteral("carteApparue"), cartesApparues);
    ajouteListe(d, racine, QStringLiteral("carteDisparue"), cartesDisparues);
    return d;
}
