/*
 * Builds the HTML of the web pages and sends it. Text goes through the escaping or
 * percent-encoding helpers first, then into a body that page() wraps in the common shell, and
 * envoie() writes the result with its status and protective headers. The functions share no state.
 */
#include "html.h"

#include <QUrl>

#include <httplib.h>

namespace html {

QString echappe(const QString& texte)
{
    // & < > et " : les attributs des pages sont tous entre guillemets doubles.
    return texte.toHtmlEscaped();
}

QString segment(const QString& texte)
{
    // Encodes "/" too, so "a/b" becomes "a%2Fb" and stays one path segment; the output is pure
    // ASCII, so Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(texte));
}

QString parametre(const QString& texte)
{
    // A space becomes %20, and "&", "=" or "+" cannot split or alter the query.
    return QString::fromLatin1(QUrl::toPercentEncoding(texte));
}

QString date(const QDateTime& moment)
{
    // An invalid date gives an empty string; others are shown in the server's time zone.
    return moment.isValid() ? moment.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString();
}

QString entete(const Utilisateur& u)
{
    return QStringLiteral(
               "<header class=\"guichet-entete\"><a class=\"guichet-marque\" href=\"/\">Veskor · accueil "
               "des rapports</a><nav><a href=\"/\" id=\"lien-rapports\">Rapports</a><a href=\"/flotte\" "
               "id=\"lien-flotte\">Flotte</a></nav><form method=\"post\" action=\"/deconnexion\">"
               "<input type=\"hidden\" name=\"csrf\" value=\"%1\"><span id=\"utilisateur\">%2</span> "
               "<button type=\"submit\" id=\"deconnexion\">Se déconnecter</button></form></header>")
        .arg(echappe(u.csrf), echappe(u.nom));
}

QString page(const QString& titre, const QString& contenu, const Utilisateur* utilisateur)
{
    // contenu is inserted as is, so callers must escape its data beforehand. The single
    // multi-argument arg() leaves any "%1" inside the values untouched. A null utilisateur omits
    // the header.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>%1 · Veskor</title><link rel=\"stylesheet\" href=\"/style.css\"></head>\n"
               "<body class=\"guichet\">%2<main class=\"guichet-contenu\">%3</main></body></html>\n")
        .arg(echappe(titre), utilisateur ? entete(*utilisateur) : QString(), contenu);
}

void entetesDePage(httplib::Response& reponse)
{
    // Aucune page n'a de script : une balise venue d'un rapport ne s'exécuterait pas. Le rapport rendu
    // porte son propre style dans la page.
    reponse.set_header("Content-Security-Policy",
                       "default-src 'none'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
                       "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    reponse.set_header("X-Frame-Options", "DENY");
    reponse.set_header("Referrer-Policy", "no-referrer");
    reponse.set_header("Cache-Control", "no-store");
}

void envoie(httplib::Response& reponse, int statut, const QString& page)
{
    reponse.status = statut;
    entetesDePage(reponse);
    // toStdString() yields UTF-8, matching the declared charset.
    reponse.set_content(page.toStdString(), "text/html; charset=utf-8");
}

} // namespace html
