/*
 * Serves the HTML pages, the downloads, the CSV exports and the JSON API that show the stored
 * reports. installe() binds the routes to the handlers; page handlers go through session() first,
 * which writes the answer itself when it returns false, so the handler must then stop at once.
 * Query parameters become a Criteres in litCriteres(), m_recherche runs the queries, and the
 * helpers at the top turn the rows into HTML, CSV or JSON. A database failure ends in
 * baseInjoignable(). Logging in relies on a token held both in a cookie and in the form, logging
 * out on the token stored with the session.
 */
#include "guichet.h"

#include "changements.h"
#include "html.h"
#include "journal.h"
#include "rapportjson.h"
#include "rapporttechnique.h"
#include "reponses.h"

#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextCodec>

#include <httplib.h>
#include <sodium.h>

// Les ressources d'une bibliothèque statique s'enregistrent à la main, hors de tout espace de noms.
static void initialiseRessources()
{
    // Called by both the constructor and feuille(), so the embedded files are registered whichever
    // runs first.
    Q_INIT_RESOURCE(guichet);
}

namespace {

// Browsers accept the __Host- prefix only on a cookie that is Secure, has Path=/ and names no
// Domain. poseCookie() must keep these attributes, otherwise the cookies are refused and nobody
// can log in.
const char COOKIE_SESSION[] = "__Host-veskor-session";
const char COOKIE_CSRF[] = "__Host-veskor-csrf";
// The single group captures the receipt number or the lowercase UUID, and rapportDemande() reads
// it as matches[1]. The two download routes append their suffix to this text, so another group
// placed before it would shift that index.
const char FORME_RAPPORT[] =
    R"(/rapports/(R-[0-9]{4}-[0-9]{6}|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}))";

using html::echappe;

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// An absent parameter and a blank one both come back empty, and spaces at the ends are removed.
// The password is read without this function for that reason.
QString parametre(const httplib::Request& requete, const char* nom)
{
    return requete.has_param(nom) ? q(requete.get_param_value(nom)).trimmed() : QString();
}

// Cuts each piece at its first equals sign, so a value may contain others: in a=1; b=x=y the value
// of b is x=y. A piece with no name is skipped, the first match wins, and an absent cookie gives
// an empty string.
QString cookie(const httplib::Request& requete, const char* nom)
{
    const QString entete = q(requete.get_header_value("Cookie"));
    for (const QString& morceau : entete.split(QLatin1Char(';'))) {
        const int egal = morceau.indexOf(QLatin1Char('='));
        if (egal > 0 && morceau.left(egal).trimmed() == QLatin1String(nom))
            return morceau.mid(egal + 1).trimmed();
    }
    return QString();
}

// Un cookie du guichet : seulement en HTTPS, jamais lu par un script, jamais envoyé par un autre site.
void poseCookie(httplib::Response& reponse, const char* nom, const QString& valeur, bool efface = false)
{
    // The value is written as is, so it must not contain a semicolon; the callers pass tokens or
    // nothing.
    std::string c =
        std::string(nom) + '=' + valeur.toStdString() + "; Path=/; Secure; HttpOnly; SameSite=Strict";
    // A zero lifetime makes the browser delete the cookie, provided the name and path are those it
    // was set with, hence the shared attribute string.
    if (efface)
        c += "; Max-Age=0";
    reponse.set_header("Set-Cookie", c);
}

// Two empty values are not equal: a request lacking both the form field and the cookie would
// otherwise pass the check. The lengths are compared first because sodium_memcmp reads the same
// number of bytes from both sides, in a time that does not depend on where they differ.
bool egaux(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return !x.isEmpty() && x.size() == y.size() && sodium_memcmp(x.constData(), y.constData(), x.size()) == 0;
}

void redirige(httplib::Response& reponse, const QString& adresse)
{
    // Status 303 makes the browser fetch the new address with GET, even after a POST, so reloading
    // the page does not submit the form again.
    reponse.status = 303;
    html::entetesDePage(reponse);
    reponse.set_header("Location", adresse.toStdString());
}

// Où revenir après la connexion : une adresse de ce service seulement.
QString suiteSure(const QString& suite)
{
    // An address starting with two slashes names another host, and browsers may read a backslash
    // as a slash. The login page itself is refused as a destination too. For example /flotte is
    // kept, while //x/y becomes /.
    if (!suite.startsWith(QLatin1Char('/')) || suite.startsWith(QLatin1String("//")) ||
        suite.contains(QLatin1Char('\\')) || suite.startsWith(QLatin1String("/connexion")))
        return QStringLiteral("/");
    // The address ends up in the Location header, where a line break or other control character
    // must not appear.
    for (const QChar c : suite) {
        if (c.unicode() < 0x20)
            return QStringLiteral("/");
    }
    return suite;
}

// The target includes the query string, so a search interrupted by the login is resumed with its
// criteria.
QString adresseDemandee(const httplib::Request& requete)
{
    return q(requete.target);
}

// The csrf value passed along is the one deconnexion() expects back from the form.
html::Utilisateur utilisateur(const Acces::Session& s)
{
    return html::Utilisateur{s.nom, s.csrf};
}

// Read and decoded once, at the first call, then shared; C++ guarantees that concurrent first
// calls initialise a local static only once. The bytes are decoded as ISO-8859-1, so the resource
// has to stay in that encoding or its accents will be wrong.
const QString& feuille()
{
    static const QString f = [] {
        initialiseRessources();
        QFile fichier(QStringLiteral(":/accueil/rapportTechnique.xsl"));
        fichier.open(QIODevice::ReadOnly);
        return QTextCodec::codecForName("ISO-8859-1")->toUnicode(fichier.readAll());
    }();
    return f;
}

// Every value other than rouge is shown as verte. The stored text itself is never copied into the
// markup, so it needs no escaping.
QString couleur(const QString& c)
{
    const bool rouge = c == QLatin1String("rouge");
    return QStringLiteral("<span class=\"couleur %1\">%2</span>")
        .arg(rouge ? QStringLiteral("rouge") : QStringLiteral("verte"),
             rouge ? QStringLiteral("rouge") : QStringLiteral("verte"));
}

// The receipt is encoded twice in different ways, as a path segment for the address and as HTML
// for the visible text. The two are not interchangeable; lienPoste() does the same.
QString lienRapport(const LigneRapport& l)
{
    return QStringLiteral("<a href=\"/rapports/%1\">%2</a>").arg(html::segment(l.recu), echappe(l.recu));
}

QString lienPoste(const QString& poste)
{
    return QStringLiteral("<a href=\"/postes/%1\">%2</a>").arg(html::segment(poste), echappe(poste));
}

// Zero before is tested first, so 5 against 0 reads as new and not as +5. Then 5 against 3 gives
// +2, 3 against 5 gives −2, and equal counts are stable.
QString tendance(int maintenant, int avant)
{
    if (avant == 0)
        return QStringLiteral("<span class=\"hausse\">nouvelle</span>");
    if (maintenant > avant)
        return QStringLiteral("<span class=\"hausse\">en hausse (+%1)</span>").arg(maintenant - avant);
    if (maintenant < avant)
        return QStringLiteral("<span class=\"baisse\">en baisse (−%1)</span>").arg(avant - maintenant);
    return QStringLiteral("stable");
}

// Same cases as tendance() without markup or difference, for the CSV. Both must change together,
// or the export would contradict the page.
QString tendanceTexte(int maintenant, int avant)
{
    if (avant == 0)
        return QStringLiteral("nouvelle");
    if (maintenant > avant)
        return QStringLiteral("en hausse");
    if (maintenant < avant)
        return QStringLiteral("en baisse");
    return QStringLiteral("stable");
}

// Les critères d'une recherche, d'une page ou de l'API ; rend "" ou la phrase du paramètre faux.
QString litCriteres(const httplib::Request& requete, Criteres& c, bool api)
{
    static const char* const connus[] = {"ticket", "poste", "texte",  "produit", "version", "couleur",
                                         "du",     "au",    "depuis", "avant",   "limite"};
    // The API refuses unknown names: a misspelt filter such as tiket would otherwise be ignored
    // and return far more reports than asked. Pages tolerate them. A new criterion must be added
    // to the list above to be usable through the API.
    if (api) {
        for (const auto& p : requete.params) {
            if (std::none_of(std::begin(connus), std::end(connus),
                             [&p](const char* n) { return p.first == n; }))
                return QStringLiteral("Paramètre inconnu : %1.").arg(q(p.first));
        }
    }
    // The text criteria are stored before any check, so that when a fault is returned the home
    // page can still show the form filled with them.
    c.ticket = parametre(requete, "ticket");
    c.poste = parametre(requete, "poste");
    c.texte = parametre(requete, "texte");
    c.produit = parametre(requete, "produit");
    c.version = parametre(requete, "version");
    c.couleur = parametre(requete, "couleur");
    c.avant = parametre(requete, "avant");
    if (!c.couleur.isEmpty() && c.couleur != QLatin1String("verte") && c.couleur != QLatin1String("rouge"))
        return QStringLiteral("La couleur est « verte » ou « rouge ».");
    // Each parameter name is paired with the field it fills. An empty date leaves the field
    // invalid, which the search treats as no bound.
    const QList<QPair<const char*, QDate*>> dates{{"du", &c.du}, {"au", &c.au}};
    for (const auto& d : dates) {
        const QString t = parametre(requete, d.first);
        if (t.isEmpty())
            continue;
        *d.second = QDate::fromString(t, Qt::ISODate);
        if (!d.second->isValid())
            return QStringLiteral("La date « %1 » n'est pas une date AAAA-MM-JJ.").arg(t);
    }
    const QString depuis = parametre(requete, "depuis");
    if (!depuis.isEmpty()) {
        // Tried first as a date with time. If that fails, the text is tried as a plain day, which
        // then starts at the beginning of that day in local time.
        c.depuis = QDateTime::fromString(depuis, Qt::ISODate);
        if (!c.depuis.isValid()) {
            const QDate jour = QDate::fromString(depuis, Qt::ISODate);
            if (jour.isValid())
                c.depuis = jour.startOfDay();
        }
        if (!c.depuis.isValid())
            return QStringLiteral(
                "« depuis » n'est pas une date ISO 8601 (AAAA-MM-JJ ou AAAA-MM-JJThh:mm:ss).");
    }
    // Checked here because cherche() ignores a malformed cursor: the caller would get the first
    // page again and could loop over it without end.
    if (!c.avant.isEmpty() && !Recherche::curseurValide(c.avant))
        return QStringLiteral("« avant » n'est pas un curseur rendu par une page précédente.");
    // Out-of-range values are refused, not clamped: 0, 501 or abc give the error sentence, while 1
    // and 500 are accepted. Without the parameter the page size of the site applies, to the API as
    // well.
    const QString limite = parametre(requete, "limite");
    if (!limite.isEmpty()) {
        bool ok = false;
        c.limite = limite.toInt(&ok);
        if (!ok || c.limite < 1 || c.limite > Criteres::LIMITE_MAX)
            return QStringLiteral("La limite est un nombre de 1 à %1.").arg(Criteres::LIMITE_MAX);
    } else {
        c.limite = Guichet::RAPPORTS_PAR_PAGE;
    }
    return QString();
}

// The same identifier serves as id, as field name and so as the query parameter that litCriteres()
// reads back; renaming one means renaming the other.
QString champ(const char* id, const QString& libelle, const QString& valeur, const char* type = "text")
{
    return QStringLiteral(
               "<label for=\"%1\">%2<input id=\"%1\" name=\"%1\" type=\"%3\" value=\"%4\"></label>")
        .arg(QLatin1String(id), echappe(libelle), QLatin1String(type), echappe(valeur));
}

// The option equal to the current value is preselected. An option with an empty value stands for
// no filter, since an empty parameter adds no condition.
QString choix(const char* id, const QString& libelle, const QList<QPair<QString, QString>>& options,
              const QString& valeur)
{
    QString r = QStringLiteral("<label for=\"%1\">%2<select id=\"%1\" name=\"%1\">")
                    .arg(QLatin1String(id), echappe(libelle));
    for (const auto& o : options)
        r += QStringLiteral("<option value=\"%1\"%2>%3</option>")
                 .arg(echappe(o.first), o.first == valeur ? QStringLiteral(" selected") : QString(),
                      echappe(o.second));
    return r + QStringLiteral("</select></label>");
}

QString formulaire(const Criteres& c, const QStringList& produits)
{
    QList<QPair<QString, QString>> listeProduits{{QString(), QStringLiteral("tous")}};
    for (const QString& p : produits)
        listeProduits << qMakePair(p, p);
    // A product taken from the address may be missing from the known names. It is added anyway;
    // otherwise the list would fall back to its first entry and the next submission would silently
    // drop the criterion.
    if (!c.produit.isEmpty() && !produits.contains(c.produit))
        listeProduits << qMakePair(c.produit, c.produit);
    return QStringLiteral("<form class=\"guichet-recherche guichet-carte\" method=\"get\" action=\"/\" "
                          "id=\"recherche\">") +
           champ("ticket", QStringLiteral("Ticket"), c.ticket) +
           champ("poste", QStringLiteral("Poste"), c.poste) +
           champ("texte", QStringLiteral("Texte d'une anomalie"), c.texte) +
           choix("produit", QStringLiteral("Produit"), listeProduits, c.produit) +
           champ("version", QStringLiteral("Version"), c.version) +
           choix("couleur", QStringLiteral("Couleur"),
                 {{QString(), QStringLiteral("toutes")},
                  {QStringLiteral("rouge"), QStringLiteral("rouge")},
                  {QStringLiteral("verte"), QStringLiteral("verte")}},
                 c.couleur) +
           champ("du", QStringLiteral("Reçu du"), c.du.isValid() ? c.du.toString(Qt::ISODate) : QString(),
                 "date") +
           champ("au", QStringLiteral("au"), c.au.isValid() ? c.au.toString(Qt::ISODate) : QString(),
                 "date") +
           QStringLiteral(
               "<button type=\"submit\" id=\"chercher\">Chercher</button> <a href=\"/\">Effacer</a></form>");
}

// L'adresse de la page suivante : les mêmes critères, après le dernier rapport montré.
QString adresseSuivante(const httplib::Request& requete, const QString& curseur)
{
    QString r = QStringLiteral("/?");
    // The old cursor is left out because the new one replaces it, and empty fields are dropped to
    // keep the address short. From ticket=12, an empty poste and an old avant, only ticket=12 and
    // the new avant remain.
    for (const auto& p : requete.params) {
        if (p.first == "avant" || p.second.empty())
            continue;
        r += html::parametre(q(p.first)) + QLatin1Char('=') + html::parametre(q(p.second)) + QLatin1Char('&');
    }
    return r + QStringLiteral("avant=") + html::parametre(curseur);
}

QString tableRapports(const QList<LigneRapport>& lignes)
{
    QString r = QStringLiteral(
        "<table class=\"guichet-table\" id=\"resultats\"><thead><tr><th>Reçu le</th><th>Poste</th>"
        "<th>Ticket</th><th>Couleur</th><th>Première anomalie</th><th>Reçu</th></tr></thead><tbody>");
    for (const LigneRapport& l : lignes) {
        QString anomalie = echappe(l.premiereAnomalie);
        // The count includes the anomaly already shown: 2 gives (et 1 autre), 3 gives (et 2
        // autres), and 1 adds nothing.
        if (l.nombreAnomalies > 1)
            anomalie += QStringLiteral(" <span class=\"guichet-note\">(et %1 autre%2)</span>")
                            .arg(l.nombreAnomalies - 1)
                            .arg(l.nombreAnomalies > 2 ? QStringLiteral("s") : QString());
        // The anomaly cell is already HTML at this point and must not be escaped again. All texts
        // go into one arg() call, which replaces the markers in a single pass, so a ticket
        // containing %1 stays plain text.
        r += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td></tr>")
                 .arg(html::date(l.recuLe), lienPoste(l.poste), echappe(l.ticket), couleur(l.couleur),
                      anomalie, lienRapport(l));
    }
    return r + QStringLiteral("</tbody></table>");
}

// Needs rows loaded with their anomalies, otherwise the array is empty even though the report has
// some. The three addresses are relative to the service and use the receipt number.
QJsonObject jsonRapport(const LigneRapport& l)
{
    const QString page = QStringLiteral("/rapports/") + l.recu;
    // The reception time is written in UTC with milliseconds. The diagnosis date is first
    // converted to a fixed offset, because Qt writes a local time in ISO form without its offset;
    // the result ends in, say, +01:00 and stays unambiguous.
    return QJsonObject{
        {QStringLiteral("recu"), l.recu},
        {QStringLiteral("id"), l.id},
        {QStringLiteral("poste"), l.poste},
        {QStringLiteral("ticket"), l.ticket},
        {QStringLiteral("commentaire"), l.commentaire},
        {QStringLiteral("version"), l.versionProgramme},
        {QStringLiteral("couleur"), l.couleur},
        {QStringLiteral("recuLe"), l.recuLe.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("dateDiagnostic"),
         l.dateDiagnostic.toOffsetFromUtc(l.dateDiagnostic.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("anomalies"), QJsonArray::fromStringList(l.anomalies)},
        {QStringLiteral("page"), page},
        {QStringLiteral("xml"), page + QStringLiteral("/rapport.xml")},
        {QStringLiteral("json"), page + QStringLiteral("/rapport.json")}};
}

// Le texte de rapport.xml tel que le poste l'a écrit : dans le codage que sa déclaration annonce
// quand il s'y écrit en entier, sinon en UTF-8 sous une déclaration qui le dit.
QByteArray octetsXml(const QString& xml, std::string& type)
{
    QTextCodec* latin1 = QTextCodec::codecForName("ISO-8859-1");
    // Keeps ISO-8859-1 only when the declaration announces it and every character exists in it. A
    // text with é passes; one with € does not and goes out in UTF-8, since converting it would
    // lose the character.
    if (xml.startsWith(QLatin1String("<?xml")) &&
        xml.left(xml.indexOf(QLatin1String("?>"))).contains(QLatin1String("ISO-8859-1")) &&
        latin1->canEncode(xml)) {
        type = "application/xml; charset=iso-8859-1";
        return latin1->fromUnicode(xml);
    }
    QString texte = xml;
    // The old declaration is cut up to and including its closing mark before the new one is put in
    // front. Leaving it would give two declarations, the second naming the wrong encoding, and the
    // document would no longer be well formed.
    if (texte.startsWith(QLatin1String("<?xml")))
        texte.remove(0, texte.indexOf(QLatin1String("?>")) + 2);
    type = "application/xml; charset=utf-8";
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + texte).toUtf8();
}

// Une cellule CSV : entre guillemets, et jamais lue comme une formule par un tableur.
QString cellule(const QString& texte)
{
    QString t = texte;
    // Spreadsheets may evaluate a cell that starts with one of these characters, and the leading
    // apostrophe makes it text: =1+1 is written as '=1+1 between quotes. The empty case is tested
    // first because there is no first character to read.
    if (!t.isEmpty() && QStringLiteral("=+-@\t\r").contains(t.at(0)))
        t.prepend(QLatin1Char('\''));
    // A quote inside the text is doubled, as CSV requires: a"b becomes "a""b". The separator and
    // line breaks can then appear in a cell.
    return QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

// The session store and the search share the one database object, which the search keeps by
// reference, so it must outlive this object.
Guichet::Guichet(const ConfigurationAccueil& configuration, Base& base)
    : m_configuration(configuration), m_acces(base), m_recherche(base)
{
    initialiseRessources();
}

void Guichet::installe(httplib::Server& s)
{
    using httplib::Request;
    using httplib::Response;
    // Served without a session. Browsers may keep it for an hour, so a change to the style sheet
    // can take that long to show.
    s.Get("/style.css", [](const Request&, Response& reponse) {
        QFile css(QStringLiteral(":/accueil/guichet.css"));
        css.open(QIODevice::ReadOnly);
        reponse.set_header("Cache-Control", "max-age=3600");
        reponse.set_content(css.readAll().toStdString(), "text/css; charset=utf-8");
    });
    // Someone already logged in goes to the home page. A database failure counts here as not
    // logged in and shows the form; the error page then appears on the attempt to connect.
    s.Get("/connexion", [this](const Request& r, Response& p) {
        Acces::Session session;
        if (!m_acces.session(cookie(r, COOKIE_SESSION), session).fait() || !session.valide)
            pageConnexion(r, p, 200, QString());
        else
            redirige(p, QStringLiteral("/"));
    });
    s.Post("/connexion", [this](const Request& r, Response& p) { connexion(r, p); });
    s.Post("/deconnexion", [this](const Request& r, Response& p) { deconnexion(r, p); });
    s.Get("/", [this](const Request& r, Response& p) { accueil(r, p); });
    s.Get(FORME_RAPPORT, [this](const Request& r, Response& p) { rapport(r, p); });
    s.Get(std::string(FORME_RAPPORT) + "/rapport\\.xml",
          [this](const Request& r, Response& p) { telechargement(r, p, true); });
    s.Get(std::string(FORME_RAPPORT) + "/rapport\\.json",
          [this](const Request& r, Response& p) { telechargement(r, p, false); });
    // The group takes all the rest of the path, slashes included, because a workstation identifier
    // is free text.
    s.Get("/postes/(.+)", [this](const Request& r, Response& p) { poste(r, p); });
    s.Get("/flotte", [this](const Request& r, Response& p) { flotte(r, p); });
    s.Get("/flotte.csv", [this](const Request& r, Response& p) { flotteCsv(r, p); });
    s.Get("/api/v1/rapports", [this](const Request& r, Response& p) { api(r, p); });
}

// The technical message goes only to the journal, while the visitor gets a fixed sentence. The
// answer is a 503 with a delay of 30 seconds, as JSON for the API and as a page otherwise; the
// page names no user because the session may be what could not be read.
void Guichet::baseInjoignable(httplib::Response& reponse, const QString& message, bool api)
{
    journal::precise("base : " + message.toStdString());
    reponse.set_header("Retry-After", "30");
    const QString phrase =
        QStringLiteral("La base de l'assistance ne répond pas : réessayer dans un moment.");
    if (api)
        reponses::erreur(reponse, 503, phrase);
    else
        html::envoie(
            reponse, 503,
            html::page(
                QStringLiteral("Base injoignable"),
                QStringLiteral("<h1>Base injoignable</h1><p class=\"guichet-erreur\">%1</p>").arg(phrase),
                nullptr));
}

// Returns true with a valid session in s. On false the answer is already written, a 503 or a
// redirect to the login page, and the caller must not touch it.
bool Guichet::session(const httplib::Request& requete, httplib::Response& reponse, Acces::Session& s)
{
    const Base::Resultat r = m_acces.session(cookie(requete, COOKIE_SESSION), s);
    if (!r.fait()) {
        baseInjoignable(reponse, r.message, false);
        return false;
    }
    if (!s.valide) {
        // The requested address is encoded as one parameter, so its own ? and & stay part of it
        // and are not read as parameters of the login page.
        redirige(reponse, QStringLiteral("/connexion?suite=") + html::parametre(adresseDemandee(requete)));
        return false;
    }
    journal::precise(s.nom.toStdString());
    return true;
}

// The field is compared with the token of the session, not with the login cookie; egaux() refuses
// an empty value on either side.
bool Guichet::csrfValide(const httplib::Request& requete, const QString& attendu) const
{
    return egaux(parametre(requete, "csrf"), attendu);
}

void Guichet::pageConnexion(const httplib::Request& requete, httplib::Response& reponse, int statut,
                            const QString& message)
{
    // Le formulaire porte le même jeton que son cookie : un autre site ne peut pas le poster.
    QString csrf = cookie(requete, COOKIE_CSRF);
    // A cookie of the expected length is reused, so login forms open in two tabs keep the same
    // token and both can be submitted. Anything else is replaced by a new token, written to both
    // the cookie and the form.
    if (csrf.size() != Acces::LONGUEUR_JETON) {
        csrf = Acces::jetonAleatoire();
        poseCookie(reponse, COOKIE_CSRF, csrf);
    }
    // The destination is filtered here and once more in connexion(), because in between it travels
    // through a hidden field that the browser can send back changed.
    const QString suite = suiteSure(parametre(requete, "suite"));
    const QString contenu =
        QStringLiteral(
            "<div class=\"guichet-connexion\"><h1>Accueil des rapports</h1>%1"
            "<form method=\"post\" action=\"/connexion\" id=\"formulaire-connexion\">"
            "<input type=\"hidden\" name=\"csrf\" value=\"%2\"><input type=\"hidden\" name=\"suite\" "
            "value=\"%3\">"
            "<label for=\"nom\">Nom</label><input id=\"nom\" name=\"nom\" autocomplete=\"username\" required>"
            "<label for=\"motdepasse\">Mot de passe</label><input id=\"motdepasse\" name=\"motdepasse\" "
            "type=\"password\" autocomplete=\"current-password\" required>"
            "<button type=\"submit\" id=\"connexion\">Se connecter</button></form></div>")
            .arg(message.isEmpty() ? QString()
                                   : QStringLiteral("<p class=\"guichet-erreur\" id=\"erreur\">%1</p>")
                                         .arg(echappe(message)),
                 echappe(csrf), echappe(suite));
    html::envoie(reponse, statut, html::page(QStringLiteral("Connexion"), contenu, nullptr));
}

void Guichet::connexion(const httplib::Request& requete, httplib::Response& reponse)
{
    // Tested before the name and password are looked at, so a form without its token does not
    // count as an attempt. The answer shows the form again, which sets a fresh token if the cookie
    // was missing.
    if (!egaux(parametre(requete, "csrf"), cookie(requete, COOKIE_CSRF))) {
        pageConnexion(requete, reponse, 403, QStringLiteral("Formulaire expiré : recommencer."));
        return;
    }
    const QString nom = parametre(requete, "nom");
    // Taken without trimming: spaces at the ends of a password are part of it.
    const QString motDePasse =
        requete.has_param("motdepasse") ? q(requete.get_param_value("motdepasse")) : QString();
    const Acces::Connexion c = m_acces.connecte(nom, motDePasse, q(requete.remote_addr));
    switch (c.issue) {
    case Acces::Connexion::Issue::Ouverte:
        journal::precise(nom.toStdString() + " connecté");
        // The cookie is added to the same answer as the redirect, so the browser already has the
        // session when it asks for the next page.
        poseCookie(reponse, COOKIE_SESSION, c.jeton);
        redirige(reponse, suiteSure(parametre(requete, "suite")));
        return;
    case Acces::Connexion::Issue::Refusee:
        journal::precise(nom.toStdString() + " refusé");
        // One sentence covers both a wrong name and a wrong password, so the page does not reveal
        // which names exist.
        pageConnexion(requete, reponse, 401, QStringLiteral("Nom ou mot de passe faux."));
        return;
    case Acces::Connexion::Issue::Attente:
        journal::precise(nom.toStdString() + " en attente");
        // The header and the sentence give the same number of seconds, one for programs and one
        // for the person.
        reponse.set_header("Retry-After", std::to_string(c.attente));
        pageConnexion(requete, reponse, 429,
                      QStringLiteral("Trop d'essais manqués : réessayer dans %1 s.").arg(c.attente));
        return;
    case Acces::Connexion::Issue::Base:
        baseInjoignable(reponse, c.message, false);
        return;
    }
}

// Logging out needs a valid session and its token, so that another site cannot trigger it.
void Guichet::deconnexion(const httplib::Request& requete, httplib::Response& reponse)
{
    Acces::Session s;
    if (!session(requete, reponse, s))
        return;
    if (!csrfValide(requete, s.csrf)) {
        html::envoie(
            reponse, 403,
            html::page(QStringLiteral("Formulaire refusé"),
                       QStringLiteral("<h1>Formulaire refusé</h1><p class=\"guichet-erreur\">Le formulaire "
                                      "n'a pas son jeton : recharger la page et recommencer.</p>"),
                       nullptr));
        return;
    }
    // The session is closed in the database before the cookie is erased. In the opposite order, a
    // database failure would leave the session open while the browser had already lost the means
    // to close it.
    const Base::Resultat r = m_acces.ferme(cookie(requete, COOKIE_SESSION));
    if (!r.fait()) {
        baseInjoignable(reponse, r.message, false);
        return;
    }
    poseCookie(reponse, COOKIE_SESSION, QString(), true);
    redirige(reponse, QStringLiteral("/connexion"));
}

void Guichet::accueil(const httplib::Request& requete, httplib::Response& reponse)
{
    Acces::Session s;
    if (!session(requete, reponse, s))
        return;
    Criteres c;
    const QString faute = litCriteres(requete, c, false);
    QStringList produits;
    PageRapports page;
    // The product names are read even when a criterion is wrong, since the form is displayed in
    // both cases. The search itself is skipped then, the page of results stays empty and the
    // answer is a 400 with the sentence above the results.
    Base::Resultat r = m_recherche.produits(produits);
    if (r.fait() && faute.isEmpty())
        r = m_recherche.cherche(c, page, false);
    if (!r.fait()) {
        baseInjoignable(reponse, r.message, false);
        return;
    }
    QString contenu = QStringLiteral("<h1>%1</h1>")
                          .arg(c.vides() ? QStringLiteral("Derniers rapports") : QStringLiteral("Recherche"));
    contenu += formulaire(c, produits);
    if (!faute.isEmpty())
        contenu += QStringLiteral("<p class=\"guichet-erreur\" id=\"erreur\">%1</p>").arg(echappe(faute));
    else if (page.lignes.isEmpty())
        contenu += QStringLiteral("<p id=\"aucun\">Aucun rapport ne répond à cette recherche.</p>");
    else
        contenu += tableRapports(page.lignes);
    // The link is built from the request's own parameters, so the following page keeps the
    // filters. It is escaped as well because the address contains & inside an HTML attribute.
    if (!page.suivant.isEmpty())
        contenu +=
            QStringLiteral(
                "<p class=\"guichet-suite\"><a id=\"suivants\" href=\"%1\">Rapports plus anciens</a></p>")
                .arg(echappe(adresseSuivante(requete, page.suivant)));
    const html::Utilisateur u = utilisateur(s);
    html::envoie(reponse, faute.isEmpty() ? 200 : 400, html::page(QStringLiteral("Rapports"), contenu, &u));
}

// Shared by the report page and both downloads. As with session(), a false result means the answer
// is already written: login redirect, 503, or 404 when no report has this number.
bool Guichet::rapportDemande(const httplib::Request& requete, httplib::Response& reponse, Acces::Session& s,
                             DetailRapport& d)
{
    if (!session(requete, reponse, s))
        return false;
    // The captured text can be a receipt or a UUID; the search tells them apart by their form.
    const Base::Resultat r = m_recherche.rapport(q(requete.matches[1]), d);
    if (!r.fait()) {
        baseInjoignable(reponse, r.message, false);
        return false;
    }
    if (!d.trouve) {
        const html::Utilisateur u = utilisateur(s);
        html::envoie(
            reponse, 404,
            html::page(
                QStringLiteral("Rapport introuvable"),
                QStringLiteral("<h1>Rapport introuvable</h1><p>Aucun rapport reçu sous ce numéro.</p>"), &u));
        return false;
    }
    return true;
}

void Guichet::rapport(const httplib::Request& requete, httplib::Response& reponse)
{
    Acces::Session s;
    DetailRapport d;
    if (!rapportDemande(requete, reponse, s, d))
        return;
    const html::Utilisateur u = utilisateur(s);
    const LigneRapport& l = d.ligne;
    const QString lienRecu = html::segment(l.recu);
    // The header with the user's name is included in this banner, because the report is not
    // wrapped by html::page() but receives the banner inside its own body.
    const QString bandeau =
        html::entete(u) +
        QStringLiteral(
            "<div class=\"guichet-contenu\" id=\"bandeau\"><h1>Rapport %1</h1><dl class=\"guichet-fiche\">"
            "<dt>Reçu le</dt><dd id=\"recu-le\">%2</dd><dt>Poste</dt><dd id=\"poste\">%3</dd>"
            "<dt>Ticket</dt><dd id=\"ticket\">%4</dd><dt>Commentaire</dt><dd id=\"commentaire\">%5</dd>"
            "<dt>Programme</dt><dd>Veskor %6</dd><dt>Synthèse</dt><dd>%7</dd></dl>"
            "<p class=\"guichet-liens\">Télécharger : <a id=\"telecharger-xml\" "
            "href=\"/rapports/%8/rapport.xml\">"
            "rapport.xml</a> · <a id=\"telecharger-json\" "
            "href=\"/rapports/%8/rapport.json\">rapport.json</a></p></div>")
            .arg(echappe(l.recu), html::date(l.recuLe), lienPoste(l.poste), echappe(l.ticket),
                 echappe(l.commentaire), echappe(l.versionProgramme), couleur(l.couleur), lienRecu);

    // Le rapport tel que le poste l'a vu : ses changements et son test du réseau, pris dans son résumé.
    const QJsonObject resume = QJsonDocument::fromJson(d.resume).object();
    const QString page = RapportTechnique::pageDe(
        d.xml, feuille(), rapportjson::changementsDe(resume),
        resume.value(QStringLiteral("reseau")).toObject().value(QStringLiteral("resultat")).toString(),
        QString());
    // Finds the two insertion points in the rendered page: before the end of the head, and after
    // the opening body tag. The tag may carry attributes, hence the search for its closing
    // bracket. A missing element gives -1, which the next test catches.
    const int tete = page.indexOf(QLatin1String("</head>"));
    const int corps = page.indexOf(QLatin1String("<body"), tete < 0 ? 0 : tete);
    const int finCorps = corps < 0 ? -1 : page.indexOf(QLatin1Char('>'), corps);
    // The report is still shown with its banner and download links, since the stored data can be
    // fetched even if it does not render. No user is passed to html::page() because the banner
    // already contains the header.
    if (tete < 0 || finCorps < 0) {
        journal::precise("rendu impossible");
        html::envoie(
            reponse, 200,
            html::page(QStringLiteral("Rapport ") + l.recu,
                       bandeau +
                           QStringLiteral("<p class=\"guichet-erreur\" id=\"rendu-impossible\">Ce rapport "
                                          "ne se rend pas par la feuille du programme : le télécharger."
                                          "</p>"),
                       nullptr));
        return;
    }
    QString complete = page;
    // The later position is filled first. Inserting in the head first would shift the text, and
    // finCorps would point into the middle of something else.
    complete.insert(finCorps + 1, bandeau);
    complete.insert(tete, QStringLiteral("<link rel=\"stylesheet\" href=\"/style.css\">"));
    // Without a doctype browsers switch to quirks mode and lay the page out differently.
    if (!complete.startsWith(QLatin1String("<!DOCTYPE")))
        complete.prepend(QStringLiteral("<!DOCTYPE html>\n"));
    html::envoie(reponse, 200, complete);
}

void Guichet::telechargement(const httplib::Request& requete, httplib::Response& reponse, bool xml)
{
    Acces::Session s;
    DetailRapport d;
    if (!rapportDemande(requete, reponse, s, d))
        return;
    html::entetesDePage(reponse);
    // The file is named after the receipt, even when the report was requested by its UUID.
    reponse.set_header("Content-Disposition",
                       "attachment; filename=\"" + d.ligne.recu.toStdString() + (xml ? ".xml\"" : ".json\""));
    if (xml) {
        std::string type;
        // The call also sets the content type, which must match the encoding chosen for the bytes,
        // so it has to come before set_content().
        const QByteArray octets = octetsXml(d.xml, type);
        reponse.set_content(octets.toStdString(), type.c_str());
    } else {
        // The summary is parsed and written again only to indent it; its data stays the same.
        reponse.set_content(QJsonDocument::fromJson(d.resume).toJson(QJsonDocument::Indented).toStdString(),
                            "application/json; charset=utf-8");
    }
}

void Guichet::poste(const httplib::Request& requete, httplib::Response& reponse)
{
    Acces::Session s;
    if (!session(requete, reponse, s))
        return;
    const QString identifiant = q(requete.matches[1]);
    const QString avant = parametre(requete, "avant");
    HistoriquePoste h;
    // A malformed cursor is replaced by an empty one, which shows the most recent reports instead
    // of an error page.
    const Base::Resultat r = m_recherche.historique(
        identifiant, Recherche::curseurValide(avant) ? avant : QString(), RAPPORTS_PAR_HISTORIQUE, h);
    if (!r.fait()) {
        baseInjoignable(reponse, r.message, false);
        return;
    }
    const html::Utilisateur u = utilisateur(s);
    if (!h.trouve) {
        html::envoie(reponse, 404,
                     html::page(QStringLiteral("Poste inconnu"),
                                QStringLiteral("<h1>Poste inconnu</h1><p>Aucun rapport reçu du poste %1.</p>")
                                    .arg(echappe(identifiant)),
                                &u));
        return;
    }
    QString contenu =
        QStringLiteral(
            "<h1>Poste %1</h1><p class=\"guichet-note\" id=\"resume-poste\">%2 rapport(s) reçu(s), du "
            "%3 au %4.</p>")
            .arg(echappe(h.poste))
            .arg(h.nombre)
            .arg(html::date(h.premier), html::date(h.dernier));
    contenu += QStringLiteral("<div id=\"historique\">");
    for (int i = 0; i < h.rapports.size(); ++i) {
        const LigneRapport& l = h.rapports.at(i);
        // The list runs from newest to oldest, so the report before number i is number i + 1. The
        // last one on the page uses the extra report read by historique(). A null pointer
        // therefore means that no older report exists, not merely that the page ends.
        const LigneRapport* precedent =
            i + 1 < h.rapports.size() ? &h.rapports.at(i + 1) : (h.aPrecedent ? &h.precedent : nullptr);
        contenu +=
            QStringLiteral("<div class=\"guichet-carte %1 rapport-poste\"><h2>%2 · %3 %4</h2>")
                .arg(l.couleur == QLatin1String("rouge") ? QStringLiteral("rouge") : QStringLiteral("verte"),
                     html::date(l.dateDiagnostic), lienRapport(l), couleur(l.couleur));
        if (!l.ticket.isEmpty())
            contenu += QStringLiteral("<p>Ticket : %1</p>").arg(echappe(l.ticket));
        if (!l.anomalies.isEmpty()) {
            contenu += QStringLiteral("<ul class=\"anomalies\">");
            for (const QString& a : l.anomalies)
                contenu += QStringLiteral("<li>%1</li>").arg(echappe(a));
            contenu += QStringLiteral("</ul>");
        }
        if (!precedent) {
            contenu +=
                QStringLiteral("<p class=\"guichet-note changements\">Premier rapport reçu de ce poste.</p>");
        } else {
            QDomDocument avantDoc, apresDoc;
            // Both XML texts are parsed again for each comparison, so a page of n reports parses
            // up to 2n documents. The older one goes first in compare(): swapping them would
            // present additions as removals.
            avantDoc.setContent(precedent->xml);
            apresDoc.setContent(l.xml);
            const Changements c = Changements::compare(avantDoc, apresDoc);
            contenu += QStringLiteral("<p>Depuis le rapport %1 :</p><ul class=\"changements\">")
                           .arg(lienRapport(*precedent));
            for (const QString& ligne : c.lignes())
                contenu += QStringLiteral("<li>%1</li>").arg(echappe(ligne));
            contenu += QStringLiteral("</ul>");
        }
        contenu += QStringLiteral("</div>");
    }
    contenu += QStringLiteral("</div>");
    if (!h.suivant.isEmpty())
        contenu += QStringLiteral("<p class=\"guichet-suite\"><a id=\"suivants\" "
                                  "href=\"/postes/%1?avant=%2\">Rapports plus anciens</a></p>")
                       .arg(html::segment(identifiant), html::parametre(h.suivant));
    html::envoie(reponse, 200, html::page(QStringLiteral("Poste ") + h.poste, contenu, &u));
}

void Guichet::flotte(const httplib::Request& requete, httplib::Response& reponse)
{
    Acces::Session s;
    if (!session(requete, reponse, s))
        return;
    QString contenu = QStringLiteral("<h1>Flotte</h1>");
    for (const int jours : {7, 30}) {
        QList<LigneFlotte> parMessage, parVersion;
        BilanFlotte bilan;
        // The two queries count the same days, so the second one overwrites the totals with the
        // same kind of figures. The second is skipped if the first fails, and a failure in either
        // drops the page built so far and answers 503.
        Base::Resultat r = m_recherche.flotte(jours, false, 20, parMessage, bilan);
        if (r.fait())
            r = m_recherche.flotte(jours, true, 30, parVersion, bilan);
        if (!r.fait()) {
            baseInjoignable(reponse, r.message, false);
            return;
        }
        contenu += QStringLiteral(
                       "<section id=\"flotte-%1\" class=\"guichet-carte\"><h2>Les %1 derniers jours</h2>"
                       "<p class=\"bilan\">%2 rapport(s) de %3 poste(s), dont %4 rouge(s). Tendance : par "
                       "rapport aux %1 jours d'avant.</p>")
                       .arg(jours)
                       .arg(bilan.rapports)
                       .arg(bilan.postes)
                       .arg(bilan.rouges);
        contenu += QStringLiteral(
            "<h3>Anomalies les plus fréquentes</h3><table class=\"guichet-table par-message\"><thead><tr>"
            "<th>Anomalie</th><th>Postes</th><th>Rapports</th><th>Postes avant</th><th>Tendance</th>"
            "</tr></thead><tbody>");
        // The link opens the home page search on the text of the anomaly, so the reports behind a
        // figure can be read. That search has no date limit and can list more reports than the
        // period counted.
        for (const LigneFlotte& l : parMessage)
            contenu += QStringLiteral("<tr><td><a href=\"/?texte=%1\">%2</a></td><td class=\"nombre "
                                      "postes\">%3</td><td class=\"nombre\">%4</td>"
                                      "<td class=\"nombre\">%5</td><td>%6</td></tr>")
                           .arg(html::parametre(l.message), echappe(l.message))
                           .arg(l.postes)
                           .arg(l.rapports)
                           .arg(l.postesAvant)
                           .arg(tendance(l.postes, l.postesAvant));
        contenu += QStringLiteral(
            "</tbody></table><h3>Par anomalie et par version de produit</h3>"
            "<table class=\"guichet-table par-version\"><thead><tr><th>Anomalie</th><th>Produit</th>"
            "<th>Version</th><th>Postes</th><th>Postes avant</th><th>Tendance</th></tr></thead><tbody>");
        for (const LigneFlotte& l : parVersion)
            contenu += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td class=\"nombre "
                                      "postes\">%4</td><td class=\"nombre\">%5</td>"
                                      "<td>%6</td></tr>")
                           .arg(echappe(l.message), echappe(l.produit), echappe(l.version))
                           .arg(l.postes)
                           .arg(l.postesAvant)
                           .arg(tendance(l.postes, l.postesAvant));
        contenu += QStringLiteral("</tbody></table><p class=\"guichet-liens\">Exporter : <a "
                                  "href=\"/flotte.csv?jours=%1&amp;par=message\" "
                                  "id=\"csv-%1-message\">CSV par anomalie</a> · <a "
                                  "href=\"/flotte.csv?jours=%1&amp;par=version\" "
                                  "id=\"csv-%1-version\">CSV par anomalie et version</a></p></section>")
                       .arg(jours);
    }
    const html::Utilisateur u = utilisateur(s);
    html::envoie(reponse, 200, html::page(QStringLiteral("Flotte"), contenu, &u));
}

void Guichet::flotteCsv(const httplib::Request& requete, httplib::Response& reponse)
{
    Acces::Session s;
    if (!session(requete, reponse, s))
        return;
    const QString jours = parametre(requete, "jours");
    const QString par = parametre(requete, "par");
    // Only the exact values offered by the page are accepted. Both texts are later copied into the
    // file name of the header, so this test also keeps any other character out of it.
    if ((jours != QLatin1String("7") && jours != QLatin1String("30")) ||
        (par != QLatin1String("message") && par != QLatin1String("version"))) {
        html::envoie(
            reponse, 400,
            html::page(QStringLiteral("Export refusé"),
                       QStringLiteral(
                           "<h1>Export refusé</h1><p>jours vaut 7 ou 30, par vaut message ou version.</p>"),
                       nullptr));
        return;
    }
    QList<LigneFlotte> lignes;
    BilanFlotte bilan;
    const bool parVersion = par == QLatin1String("version");
    // The export goes up to 1000 rows, where the page stops at 20 or 30. The totals are required
    // by the call but not written to the file.
    const Base::Resultat r = m_recherche.flotte(jours.toInt(), parVersion, 1000, lignes, bilan);
    if (!r.fait()) {
        baseInjoignable(reponse, r.message, false);
        return;
    }
    // Point-virgule et BOM : ce que les tableurs en français ouvrent tels quels.
    QString csv = QStringLiteral("\ufeffanomalie;") +
                  (parVersion ? QStringLiteral("produit;version;") : QString()) +
                  QStringLiteral("postes;rapports;postes_periode_precedente;tendance\r\n");
    // The columns must follow the header line: product and version appear in both or in neither.
    // Only the texts go through cellule(); the numbers and the trend words contain neither
    // separator nor quote.
    for (const LigneFlotte& l : lignes) {
        csv += cellule(l.message) + QLatin1Char(';');
        if (parVersion)
            csv += cellule(l.produit) + QLatin1Char(';') + cellule(l.version) + QLatin1Char(';');
        csv += QStringLiteral("%1;%2;%3;%4\r\n")
                   .arg(l.postes)
                   .arg(l.rapports)
                   .arg(l.postesAvant)
                   .arg(tendanceTexte(l.postes, l.postesAvant));
    }
    html::entetesDePage(reponse);
    // Gives for example flotte-7-jours-par-message.csv.
    reponse.set_header("Content-Disposition", "attachment; filename=\"flotte-" + jours.toStdString() +
                                                  "-jours-par-" + par.toStdString() + ".csv\"");
    reponse.set_content(csv.toStdString(), "text/csv; charset=utf-8");
}

void Guichet::api(const httplib::Request& requete, httplib::Response& reponse)
{
    // Un jeton de l'API (Authorization: Bearer), ou la session d'une personne connectée.
    const std::string autorisation = requete.get_header_value("Authorization");
    bool autorise = false;
    // The prefix with its space is 7 characters, so the size test requires at least one character
    // of token after it. Its case is ignored, as HTTP does for authentication schemes.
    if (autorisation.size() > 7 && QString::fromStdString(autorisation.substr(0, 7))
                                           .compare(QLatin1String("bearer "), Qt::CaseInsensitive) == 0) {
        QString nom;
        // Once a bearer token is sent, it alone decides: an unknown one gives 401 even if the
        // request also has a valid session cookie. An empty name on return means the token was not
        // recognised.
        const Base::Resultat r = m_acces.jetonApi(q(autorisation.substr(7)).trimmed(), nom);
        if (!r.fait()) {
            baseInjoignable(reponse, r.message, true);
            return;
        }
        autorise = !nom.isEmpty();
        if (autorise)
            journal::precise("jeton " + nom.toStdString());
    } else {
        Acces::Session s;
        // The session is read directly and not through session(), which would redirect a program
        // to the HTML login page. Here a failure has to stay a JSON answer with its status. Other
        // authorization schemes also end up in this branch.
        const Base::Resultat r = m_acces.session(cookie(requete, COOKIE_SESSION), s);
        if (!r.fait()) {
            baseInjoignable(reponse, r.message, true);
            return;
        }
        autorise = s.valide;
        if (autorise)
            journal::precise(s.nom.toStdString());
    }
    if (!autorise) {
        reponse.set_header("WWW-Authenticate", "Bearer realm=\"veskor-accueil\"");
        reponses::erreur(reponse, 401,
                         QStringLiteral("Connexion ou jeton d'API (Authorization: Bearer) demandé."));
        return;
    }
    Criteres c;
    const QString faute = litCriteres(requete, c, true);
    if (!faute.isEmpty()) {
        reponses::erreur(reponse, 400, faute);
        return;
    }
    PageRapports page;
    // Loads the anomalies of each report, which jsonRapport() writes out; the home page does
    // without them and passes false.
    const Base::Resultat r = m_recherche.cherche(c, page, true);
    if (!r.fait()) {
        baseInjoignable(reponse, r.message, true);
        return;
    }
    QJsonArray rapports;
    for (const LigneRapport& l : page.lignes)
        rapports.append(jsonRapport(l));
    // The cursor is null on the last page, so a client repeats the request with avant set to it
    // until it gets null.
    reponses::json(reponse, 200,
                   QJsonObject{{QStringLiteral("rapports"), rapports},
                               {QStringLiteral("suivant"),
                                page.suivant.isEmpty() ? QJsonValue() : QJsonValue(page.suivant)}});
}
