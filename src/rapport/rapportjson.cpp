/*
 * Turns a diagnostic report into JSON and reads the changes section back from such JSON. construit
 * takes the containers under the XML root, and liste walks each repeated element with a callback
 * that appends to the array. texte serialises what construit returns, with the network object
 * supplied by the caller. changements and changementsDe form a pair: a key renamed in one must be
 * renamed in the other, or the value is silently read as empty.
 */
#include "rapportjson.h"

#include "changements.h"
#include "constantes.h"
#include "rapporttechnique.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A missing child gives a null element whose text is empty, so callers cannot tell an absent field
// from an empty one.
QString valeur(const QDomElement& parent, const char* nom)
{
    return parent.firstChildElement(QLatin1String(nom)).text();
}

// Visits the direct children of that name in document order. The callback itself decides whether
// to append, which lets ports and cards skip their placeholder entries. A null parent gives an
// empty array.
template <typename F> QJsonArray liste(const QDomElement& parent, const char* nom, F convertit)
{
    QJsonArray r;
    for (QDomElement e = parent.firstChildElement(QLatin1String(nom)); !e.isNull();
         e = e.nextSiblingElement(QLatin1String(nom)))
        convertit(e, r);
    return r;
}

// Un entier écrit par le rapport ; null quand il n'a pas été lu (une taille vide).
QJsonValue entier(const QString& s)
{
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    // Null keeps "not read" apart from a real 0: "" gives null and "0" gives 0. The value is
    // stored as a double, which is exact for integers up to 2^53.
    return ok ? QJsonValue(static_cast<double>(n)) : QJsonValue();
}

// Serves both log and ini lists, which share one layout: a single donnee per file holding one
// donnees element per line. A file without extracts gets an empty lignes array.
QJsonArray fichiers(const QDomElement& liste_)
{
    return liste(liste_, "fichier", [](const QDomElement& f, QJsonArray& r) {
        QJsonArray lignes;
        const QDomElement donnee = f.firstChildElement(QStringLiteral("donnee"));
        for (QDomElement l = donnee.firstChildElement(QStringLiteral("donnees")); !l.isNull();
             l = l.nextSiblingElement(QStringLiteral("donnees")))
            lignes.append(l.text());
        r.append(QJsonObject{{QStringLiteral("nom"), valeur(f, "nom")},
                             {QStringLiteral("repertoire"), valeur(f, "chemin")},
                             {QStringLiteral("commentaire"), valeur(f, "commentaire")},
                             {QStringLiteral("lignes"), lignes}});
    });
}

// Some keys differ from their tags: cheminAcces becomes chemin and dir becomes repertoire. A
// section missing from the product still gives its key, with an empty array.
QJsonObject produit(const QDomElement& p)
{
    QJsonObject o{{QStringLiteral("nom"), valeur(p, "nom")},
                  {QStringLiteral("version"), valeur(p, "version")},
                  {QStringLiteral("etat"), entier(valeur(p, "etat"))},
                  {QStringLiteral("commentaire"), valeur(p, "commentaire")}};
    o.insert(QStringLiteral("composants"),
             liste(p.firstChildElement(QStringLiteral("composants")), "composant",
                   [](const QDomElement& c, QJsonArray& r) {
                       r.append(QJsonObject{{QStringLiteral("nom"), valeur(c, "nom")},
                                            {QStringLiteral("version"), valeur(c, "version")},
                                            {QStringLiteral("chemin"), valeur(c, "cheminAcces")},
                                            {QStringLiteral("taille"), entier(valeur(c, "taille"))},
                                            {QStringLiteral("commentaire"), valeur(c, "commentaire")},
                                            {QStringLiteral("etat"), entier(valeur(c, "etat"))}});
                   }));
    o.insert(QStringLiteral("ressources"),
             liste(p.firstChildElement(QStringLiteral("ressources")), "ressource",
                   [](const QDomElement& e, QJsonArray& r) {
                       QJsonObject ressource{
                           {QStringLiteral("numero"), entier(e.attribute(QStringLiteral("numero")))},
                           {QStringLiteral("nom"), valeur(e, "nom")},
                           {QStringLiteral("alias"), valeur(e, "alias")}};
                       // These six values have the same name in the XML and the JSON. One that is
                       // missing or not an integer is written as null, so each resource has the
                       // same set of keys.
                       for (const char* cle :
                            {"lad", "pad", "indexCanal", "typeCanal", "typeConnexion", "protocole"})
                           ressource.insert(QLatin1String(cle), entier(valeur(e, cle)));
                       r.append(ressource);
                   }));
    o.insert(QStringLiteral("fichiersLogs"), fichiers(p.firstChildElement(QStringLiteral("fichiersLogs"))));
    o.insert(QStringLiteral("fichiersInis"), fichiers(p.firstChildElement(QStringLiteral("fichiersInis"))));
    o.insert(
        QStringLiteral("processus"),
        liste(p.firstChildElement(QStringLiteral("processus")), "process",
              [](const QDomElement& e, QJsonArray& r) {
                  static const QString actif = QStringLiteral(" (actif)");
                  static const QString inactif = QStringLiteral(" (inactif)");
                  QString nom = e.text();
                  // The state is stored as a suffix of the text: "service.exe (actif)" gives the
                  // name "service.exe" and true. The suffix " (inactif)" does not end with "
                  // (actif)", because of the space and bracket, so the two cannot be confused. A
                  // text with neither suffix keeps its full name and counts as inactive.
                  const bool estActif = nom.endsWith(actif);
                  if (estActif)
                      nom.chop(actif.size());
                  else if (nom.endsWith(inactif))
                      nom.chop(inactif.size());
                  r.append(QJsonObject{{QStringLiteral("nom"), nom}, {QStringLiteral("actif"), estActif}});
              }));
    o.insert(QStringLiteral("installations"),
             liste(p.firstChildElement(QStringLiteral("installations")), "install",
                   [](const QDomElement& e, QJsonArray& r) {
                       r.append(QJsonObject{{QStringLiteral("nom"), valeur(e, "nom")},
                                            {QStringLiteral("version"), valeur(e, "version")},
                                            {QStringLiteral("repertoire"), valeur(e, "dir")},
                                            {QStringLiteral("productCode"), valeur(e, "productCode")},
                                            {QStringLiteral("packageCode"), valeur(e, "packageCode")}});
                   }));
    return o;
}

QJsonArray textes(const QStringList& l)
{
    return QJsonArray::fromStringList(l);
}

QJsonObject changements(const Changements& c)
{
    QJsonArray versions;
    for (const Changements::Version& v : c.versions)
        versions.append(QJsonObject{{QStringLiteral("nom"), v.nom},
                                    {QStringLiteral("ancienne"), v.ancienne},
                                    {QStringLiteral("nouvelle"), v.nouvelle}});
    // On a first diagnostic there is no earlier date, so depuis is null, and changementsDe takes
    // that as a sign that there is nothing to restore. The lists are written in both cases, and an
    // empty previous colour also becomes null.
    return QJsonObject{
        {QStringLiteral("premierDiagnostic"), c.premierDiagnostic()},
        {QStringLiteral("depuis"), c.premierDiagnostic() ? QJsonValue() : QJsonValue(c.datePrecedente())},
        {QStringLiteral("apparues"), textes(c.apparues)},
        {QStringLiteral("disparues"), textes(c.disparues)},
        {QStringLiteral("versions"), versions},
        {QStringLiteral("lecteursApparus"), textes(c.lecteursApparus)},
        {QStringLiteral("lecteursDisparus"), textes(c.lecteursDisparus)},
        {QStringLiteral("cartesApparues"), textes(c.cartesApparues)},
        {QStringLiteral("cartesDisparues"), textes(c.cartesDisparues)},
        {QStringLiteral("couleurPrecedente"),
         c.couleurPrecedente.isEmpty() ? QJsonValue() : QJsonValue(c.couleurPrecedente)}};
}

} // namespace

namespace rapportjson {

QJsonObject construit(const RapportTechnique& rapport, const QJsonObject& reseau)
{
    const QDomDocument& document = rapport.document();
    const QDomElement racine = document.documentElement();
    // Looks only at direct children of the root. A missing container gives a null element, hence
    // an empty array or empty texts further on, never a failure.
    auto conteneur = [&racine](const char* nom) {
        return racine.firstChildElement(QLatin1String(nom));
    };

    QJsonArray produits = liste(conteneur("produits"), "produit",
                                [](const QDomElement& p, QJsonArray& r) { r.append(produit(p)); });
    QJsonArray navigateurs =
        liste(conteneur("navigateurs"), "navigateur", [](const QDomElement& n, QJsonArray& r) {
            // The default browser is recognised by defaut holding some text, whatever that text
            // says.
            r.append(QJsonObject{{QStringLiteral("nom"), valeur(n, "nom")},
                                 {QStringLiteral("version"), valeur(n, "version")},
                                 {QStringLiteral("parDefaut"), !valeur(n, "defaut").isEmpty()}});
        });
    // Le port et la carte qui tiennent la place d'une liste vide n'en sont pas.
    QJsonArray portcoms = liste(conteneur("portcoms"), "portcom", [](const QDomElement& p, QJsonArray& r) {
        if (!valeur(p, "nom").isEmpty())
            r.append(QJsonObject{{QStringLiteral("nom"), valeur(p, "nom")},
                                 {QStringLiteral("description"), valeur(p, "description")}});
    });
    QJsonArray lecteurs = liste(conteneur("lecteurs"), "lecteur", [](const QDomElement& l, QJsonArray& r) {
        r.append(QJsonObject{{QStringLiteral("nom"), valeur(l, "nom")},
                             {QStringLiteral("description"), valeur(l, "description")}});
    });
    QJsonArray cartes = liste(conteneur("cartes"), "carte", [](const QDomElement& c, QJsonArray& r) {
        // The comparison is on the exact wording, so this text must stay identical to the one the
        // report writes when there is no card; otherwise the placeholder would be listed as a
        // card.
        if (valeur(c, "nom") != QStringLiteral("Aucune carte présente"))
            r.append(valeur(c, "nom"));
    });
    const QDomElement info = conteneur("infoSysteme");
    const QJsonObject systeme{{QStringLiteral("processeur"), valeur(info, "processeur")},
                              {QStringLiteral("nom"), valeur(info, "nom")},
                              {QStringLiteral("version"), valeur(info, "version")},
                              {QStringLiteral("csd"), valeur(info, "csd")},
                              {QStringLiteral("type"), valeur(info, "type")},
                              {QStringLiteral("guid"), valeur(info, "guid")},
                              {QStringLiteral("windowsInstalleur"), valeur(info, "WindowsInstalleur")}};

    // QJsonObject sorts its keys, so the order written here is not the order of the output.
    return QJsonObject{
        {QStringLiteral("version"), QLatin1String(veskor::VERSION_PROGRAMME)},
        {QStringLiteral("titre"), conteneur("titre").text()},
        {QStringLiteral("date"),
         rapport.dateHeure().toOffsetFromUtc(rapport.dateHeure().offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("couleur"), Changements::couleurDe(document)},
        {QStringLiteral("synthese"), textes(Changements::anomaliesDe(document))},
        {QStringLiteral("produits"), produits},
        {QStringLiteral("lecteurs"), lecteurs},
        {QStringLiteral("cartes"), cartes},
        {QStringLiteral("portcoms"), portcoms},
        {QStringLiteral("navigateurs"), navigateurs},
        {QStringLiteral("systeme"), systeme},
        {QStringLiteral("reseau"), reseau},
        {QStringLiteral("changements"), changements(rapport.changements())},
        {QStringLiteral("premierMaillon"), rapport.premierMaillon().json()}};
}

// Builds the object expected as the reseau argument of construit and texte, which insert it as it
// is.
QJsonObject reseau(int code, const QString& resultat, bool miseAJourDisponible)
{
    return QJsonObject{{QStringLiteral("code"), code},
                       {QStringLiteral("resultat"), resultat},
                       {QStringLiteral("miseAJourDisponible"), miseAJourDisponible}};
}

QByteArray texte(const RapportTechnique& rapport, const QJsonObject& reseau)
{
    // toJson returns UTF-8 bytes, ready to be written without further encoding.
    return QJsonDocument(construit(rapport, reseau)).toJson(QJsonDocument::Indented);
}

// Rebuilds the changes from the JSON of a whole report, not from the changes section alone,
// because the current colour is stored at the top level.
Changements changementsDe(const QJsonObject& rapport)
{
    const QJsonObject o = rapport.value(QStringLiteral("changements")).toObject();
    // A missing or non-boolean premierDiagnostic counts as true, so a report without this section
    // gives an empty Changements, as does a depuis that is null or not a string.
    if (o.value(QStringLiteral("premierDiagnostic")).toBool(true) || !o.value(QStringLiteral("depuis")).isString())
        return Changements();
    // The object is created from the earlier date first, and the other fields are filled in
    // afterwards.
    Changements c = Changements::depuis(o.value(QStringLiteral("depuis")).toString());
    // A missing key or a value that is not an array gives an empty list, and items that are not
    // strings are skipped.
    auto textes_ = [&o](const char* cle) {
        QStringList r;
        for (const QJsonValue& v : o.value(QLatin1String(cle)).toArray()) {
            if (v.isString())
                r << v.toString();
        }
        return r;
    };
    c.apparues = textes_("apparues");
    c.disparues = textes_("disparues");
    c.lecteursApparus = textes_("lecteursApparus");
    c.lecteursDisparus = textes_("lecteursDisparus");
    c.cartesApparues = textes_("cartesApparues");
    c.cartesDisparues = textes_("cartesDisparues");
    // Fields missing from a version entry are read as empty strings.
    for (const QJsonValue& v : o.value(QStringLiteral("versions")).toArray()) {
        const QJsonObject version = v.toObject();
        c.versions << Changements::Version{version.value(QStringLiteral("nom")).toString(),
                                           version.value(QStringLiteral("ancienne")).toString(),
                                           version.value(QStringLiteral("nouvelle")).toString()};
    }
    // changements writes null for an unknown previous colour, and toString turns that null into an
    // empty string.
    c.couleurPrecedente = o.value(QStringLiteral("couleurPrecedente")).toString();
    c.couleur = rapport.value(QStringLiteral("couleur")).toString();
    // Without a previous colour the current one is used for both, so comparing the two shows no
    // change: "vert" with a null couleurPrecedente gives "vert" twice.
    if (c.couleurPrecedente.isEmpty())
        c.couleurPrecedente = c.couleur;
    return c;
}

} // namespace rapportjson
