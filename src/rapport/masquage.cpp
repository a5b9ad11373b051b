/*
 * Replaces personal data in a report, or in a list of changes, with fixed marks, and highlights
 * those marks in the HTML. Text is cut into pieces; each rule splits the pieces still open and
 * closes the parts it turns into marks, so the order of the rules decides which one takes a text
 * that two could claim. Masque holds the two name rules, built once from an Identite, while the
 * other rules are static and built at first use. masqueRapport walks a copy of the XML and applies
 * the full set to file extracts, the names alone elsewhere.
 */
#include "masquage.h"

#include "plateforme.h"

#include <QDir>
#include <QVector>

#include <algorithm>
#include <functional>

namespace {

using masquage::Bilan;
using masquage::Genre;

// Indexed by Genre, so the order must follow that enum. Each mark opens with an angle bracket,
// which HTML escaping turns into an ampersand sequence; surligne relies on that to spot a possible
// mark.
const char* const MARQUES[masquage::NOMBRE_GENRES] = {"<utilisateur>", "<poste>",       "<courriel>",
                                                      "<nir>",         "<identifiant>", "<adresse-ip>"};

// Le texte coupé en morceaux : ceux qui restent à examiner, et les marques déjà posées, que les
// règles suivantes ne regardent plus.
struct Morceau {
    QString texte;
    bool marque = false;
};
using Morceaux = QVector<Morceau>;

// Vrai quand la correspondance est bien une donnée à masquer (le texte du morceau et la
// correspondance sont donnés).
using Filtre = std::function<bool(const QString&, const QRegularExpressionMatch&)>;

// Applies one rule to the open pieces and rebuilds the list, copying closed pieces as they are. A
// null bilan means nothing is counted; an empty filtre means that each non-empty match is masked.
void remplace(Morceaux& morceaux, const QRegularExpression& regle, Genre genre, Bilan* bilan,
              const Filtre& filtre = Filtre())
{
    // regleNoms returns an empty pattern when there are no names. Such a pattern is valid but
    // matches nothing useful, so the pieces are left untouched.
    if (!regle.isValid() || regle.pattern().isEmpty())
        return;
    Morceaux r;
    r.reserve(morceaux.size());
    for (const Morceau& m : qAsConst(morceaux)) {
        if (m.marque) {
            r << m;
            continue;
        }
        int debut = 0;
        for (auto it = regle.globalMatch(m.texte); it.hasNext();) {
            const QRegularExpressionMatch c = it.next();
            // A refused match does not move debut, so its text stays inside the open stretch
            // copied before the next mark or at the end.
            if (c.capturedLength() == 0 || (filtre && !filtre(m.texte, c)))
                continue;
            // With "de jdupont ok" and a match from 3 to 10, this adds "de ", then comes the
            // closed mark, and the tail " ok" is added after the loop.
            if (c.capturedStart() > debut)
                r << Morceau{m.texte.mid(debut, c.capturedStart() - debut), false};
            r << Morceau{masquage::marque(genre), true};
            if (bilan)
                ++bilan->nombres[static_cast<std::size_t>(genre)];
            debut = c.capturedEnd();
        }
        // An accepted match is never empty and so ends at 1 or later: debut still at 0 means that
        // nothing was masked and the piece can be kept whole. When debut equals the size, the last
        // match reached the end and no tail is left.
        if (debut == 0) {
            r << m;
        } else if (debut < m.texte.size()) {
            r << Morceau{m.texte.mid(debut), false};
        }
    }
    morceaux = r;
}

QString joint(const Morceaux& morceaux)
{
    QString r;
    for (const Morceau& m : morceaux)
        r += m.texte;
    return r;
}

// Un nom comme mot entier ; un nom d'un seul caractère seulement comme élément d'un chemin.
QRegularExpression regleNoms(QStringList noms)
{
    // In Qt a null string equals an empty one, so this drops both kinds. An empty name would
    // otherwise become an alternative that matches without consuming text.
    noms.removeAll(QString());
    noms.removeDuplicates();
    // Le plus long d'abord : "jdupont.CABINET" avant "jdupont".
    std::sort(noms.begin(), noms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QStringList alternatives;
    for (const QString& nom : qAsConst(noms)) {
        // Names are taken literally: the dot of "jdupont.CABINET" matches a dot only.
        const QString e = QRegularExpression::escape(nom);
        // The limits are letters and digits alone. "jdupont" is found in "jdupont_old" and
        // "jdupont.log" but not in "jdupont2". A one-letter name must follow a slash or backslash,
        // otherwise single letters all over the text would be masked.
        alternatives << (nom.size() >= 2 ? QStringLiteral("(?<![\\p{L}\\p{N}])") + e
                                         : QStringLiteral("(?<=[\\\\/])") + e) +
                            QStringLiteral("(?![\\p{L}\\p{N}])");
    }
    if (alternatives.isEmpty())
        return QRegularExpression();
    // The engine takes the first alternative that fits, not the longest, hence the sort above. A
    // dot satisfies the end limit of "jdupont", so with the short name first ".CABINET" would stay
    // in the text.
    return QRegularExpression(alternatives.join(QLatin1Char('|')),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression& regleCourriel()
{
    static const QRegularExpression r(QStringLiteral(
        "(?<![A-Za-z0-9._%+\\-])[A-Za-z0-9._%+\\-]+@[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?)*\\.[A-Za-z]{2,}(?![A-Za-z0-9\\-])"));
    return r;
}

const QRegularExpression& regleIpv6()
{
    static const QString g = QStringLiteral("[0-9A-Fa-f]{1,4}");
    // Accepts eight full groups, or a shortened form around a double colon, then an optional zone
    // such as "%eth0". The percent sign before the bracket is not followed by a digit, so arg()
    // leaves it alone. The shortened form also fits texts like "a::b", which estIpv6AMasquer sorts
    // out.
    static const QRegularExpression r(
        QStringLiteral("(?<![\\w:.])(?:(?:%1:){7}%1|(?:%1(?::%1){0,6})?::(?:%1(?::%1){0,6})?)(?:%[0-9A-Za-z]+)?"
                       "(?![\\w:]|\\.\\d)")
            .arg(g));
    return r;
}

// Decides whether a text shaped like an IPv6 address is one to mask. "fe80::1" gives the groups
// fe80 and 1 and is masked; "::1" gives a single group and is kept.
bool estIpv6AMasquer(const QString&, const QRegularExpressionMatch& c)
{
    QString adresse = c.captured();
    // The zone is cut off first, so that its digits do not count as digits of the address and do
    // not end up in the last group.
    adresse = adresse.left(adresse.indexOf(QLatin1Char('%')) < 0 ? adresse.size()
                                                                  : adresse.indexOf(QLatin1Char('%')));
    const QStringList groupes = adresse.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    bool chiffre = false;
    for (const QChar ch : adresse)
        chiffre = chiffre || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'));
    // Une adresse a au moins deux groupes et un chiffre : "a::b" ou "dead::beef" n'en sont pas.
    if (groupes.size() < 2 || !chiffre)
        return false;
    // La boucle locale (::1 sous toutes ses formes) reste.
    bool zeros = true;
    // The last group is left out and compared with 1 below. Reading in base 16 makes "0" and
    // "0000" equal, so "0:0:0:0:0:0:0:1" is recognised as the loopback too.
    for (int i = 0; i + 1 < groupes.size(); ++i)
        zeros = zeros && groupes.at(i).toUInt(nullptr, 16) == 0;
    return !(zeros && groupes.last().toUInt(nullptr, 16) == 1);
}

const QRegularExpression& regleIpv4()
{
    static const QString o = QStringLiteral("(?:25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)");
    static const QRegularExpression r(
        QStringLiteral("(?<![\\w.])%1(?:\\.%1){3}(?!\\w|\\.\\d)").arg(o));
    return r;
}

bool estIpv4AMasquer(const QString& texte, const QRegularExpressionMatch& c)
{
    const QString adresse = c.captured();
    // La boucle locale et l'adresse « toutes les interfaces » ne désignent personne.
    if (adresse.startsWith(QLatin1String("127.")) || adresse == QLatin1String("0.0.0.0"))
        return false;
    // Un numéro de version à quatre nombres (5.20.1.3) : annoncé comme tel, ou suivant un nom de
    // fichier de programme.
    static const QRegularExpression version(
        QStringLiteral("(?:(?:version|vers|ver|\\bv|rev|révision|build)\\.?\\s*[:=]?\\s*|\\.(?:dll|exe|ocx|sys|drv|"
                       "msi)\\s+)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return !version.match(texte.mid(qMax(0, c.capturedStart() - 24), qMin(24, c.capturedStart()))).hasMatch();
}

// Checks shape only: fifteen characters in all, with at most one ordinary or no-break space
// between two fields. The outer limits keep it from matching inside a longer number or a word.
const QRegularExpression& regleNir()
{
    // Sexe, année, mois, département (2A, 2B en Corse), commune, ordre, puis la clé ; espacés ou non.
    static const QRegularExpression r(
        QStringLiteral("(?<![\\p{L}\\p{N}])[1-478][ \\x{00A0}]?\\d{2}[ \\x{00A0}]?\\d{2}[ \\x{00A0}]?(?:\\d{2}|2[ABab])"
                       "[ \\x{00A0}]?\\d{3}[ \\x{00A0}]?\\d{3}[ \\x{00A0}]?\\d{2}(?![\\p{L}\\p{N}])"),
        QRegularExpression::UseUnicodePropertiesOption);
    return r;
}

// A run of ten digits matches neither length, and the end check prevents taking nine digits out of
// eleven. "123456789.5" is kept as a decimal number, while "123456789." at the end of a sentence
// is masked.
const QRegularExpression& regleIdentifiant()
{
    // 9 chiffres (ADELI, FINESS) ou 11 (RPPS), seuls : ni dans un nombre plus long, ni après une
    // virgule ou un point décimal, ni collés à une lettre (0x123456789 est un code hexadécimal).
    static const QRegularExpression r(
        QStringLiteral("(?<![\\p{L}\\p{N}_.,])(?:\\d{11}|\\d{9})(?![\\p{L}\\p{N}_]|[.,]\\d)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return r;
}

// Gives the last element of a path with either kind of slash: "C:\Users\jdupont\" gives "jdupont".
// Without a slash lastIndexOf returns -1, so the whole text is kept.
QString nomFichier(const QString& chemin)
{
    QString c = chemin;
    c.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (c.endsWith(QLatin1Char('/')))
        c.chop(1);
    return c.mid(c.lastIndexOf(QLatin1Char('/')) + 1);
}

// Recognises a line of a file extract by its four nested tags, from the list down to donnees. Near
// the top of the document a missing parent is a null element with an empty tag name, so the
// comparison simply fails. journal is set only when the result is true.
bool dansLesDonneesDUnFichier(const QDomElement& donnees, bool* journal)
{
    const QDomElement donnee = donnees.parentNode().toElement();
    const QDomElement fichier = donnee.parentNode().toElement();
    const QString liste = fichier.parentNode().toElement().tagName();
    if (donnees.tagName() != QLatin1String("donnees") || donnee.tagName() != QLatin1String("donnee") ||
        fichier.tagName() != QLatin1String("fichier") ||
        (liste != QLatin1String("fichiersLogs") && liste != QLatin1String("fichiersInis")))
        return false;
    *journal = liste == QLatin1String("fichiersLogs");
    return true;
}

// Descends through the elements and rewrites text nodes in place. QDom nodes are shared handles,
// so the document changes even though noeud is passed by value.
void masqueNoeuds(QDomNode noeud, const masquage::Masque& masque, Bilan* bilan)
{
    for (QDomNode n = noeud.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isText()) {
            // Only a guid directly under infoSysteme is spared; one placed elsewhere goes through
            // the name rules.
            const QDomElement parent = n.parentNode().toElement();
            // L'identifiant de la machine reste tel quel.
            if (parent.tagName() == QLatin1String("guid") &&
                parent.parentNode().toElement().tagName() == QLatin1String("infoSysteme"))
                continue;
            bool journal = false;
            QDomText texte = n.toText();
            texte.setData(dansLesDonneesDUnFichier(parent, &journal) ? masque.ligne(texte.data(), bilan)
                                                                     : masque.noms(texte.data(), bilan));
        } else if (n.isElement()) {
            masqueNoeuds(n, masque, bilan);
        }
    }
}

} // namespace

namespace masquage {

QString marque(Genre genre)
{
    return QLatin1String(MARQUES[genre]);
}

int Bilan::total() const
{
    int t = 0;
    for (int n : nombres)
        t += n;
    return t;
}

QString Bilan::texte() const
{
    // Both tables follow the order of Genre, like MARQUES. They hold accented letters, hence
    // fromUtf8 below.
    static const char* const singuliers[NOMBRE_GENRES] = {
        "nom du compte", "nom de l'ordinateur", "adresse électronique", "numéro de sécurité sociale",
        "identifiant professionnel", "adresse IP"};
    static const char* const pluriels[NOMBRE_GENRES] = {
        "noms du compte", "noms de l'ordinateur", "adresses électroniques", "numéros de sécurité sociale",
        "identifiants professionnels", "adresses IP"};
    QStringList parties;
    for (int g = 0; g < NOMBRE_GENRES; ++g) {
        const int n = nombres[static_cast<std::size_t>(g)];
        // Genres with no replacement are left out, so the plural is used from two upwards.
        if (n > 0)
            parties << QString::number(n) + QLatin1Char(' ') +
                           QString::fromUtf8(n == 1 ? singuliers[g] : pluriels[g]);
    }
    return parties.isEmpty() ? QStringLiteral("aucune donnée personnelle trouvée")
                             : parties.join(QStringLiteral(", "));
}

Identite Identite::duPoste()
{
    Identite i;
    i.comptes << QString::fromStdString(plateforme::nomCompte()).trimmed();
    // Le dossier du profil porte souvent le nom du compte, parfois un autre (jdupont.CABINET).
    const QString profil = nomFichier(QString::fromStdString(plateforme::variable("USERPROFILE")));
    if (!profil.isEmpty())
        i.comptes << profil;
    i.postes << QString::fromStdString(plateforme::nomOrdinateur()).trimmed();
    // A lookup that gave nothing leaves an empty entry, removed here. A profile folder equal to
    // the account name may remain twice, since regleNoms drops duplicates.
    i.comptes.removeAll(QString());
    i.postes.removeAll(QString());
    return i;
}

// With no name of one kind, its rule is an empty expression and remplace skips it.
Masque::Masque(const Identite& identite) : m_comptes(regleNoms(identite.comptes)), m_postes(regleNoms(identite.postes))
{
}

// Accounts go first: a name that is both account and computer gets the account mark and is counted
// there.
QString Masque::noms(const QString& texte, Bilan* bilan) const
{
    Morceaux m{{texte, false}};
    remplace(m, m_comptes, Utilisateur, bilan);
    remplace(m, m_postes, Poste, bilan);
    return joint(m);
}

QString Masque::ligne(const QString& texte, Bilan* bilan) const
{
    Morceaux m{{texte, false}};
    remplace(m, regleCourriel(), Courriel, bilan);
    remplace(m, regleIpv6(), AdresseIp, bilan, estIpv6AMasquer);
    remplace(m, regleIpv4(), AdresseIp, bilan, estIpv4AMasquer);
    remplace(m, regleNir(), Nir, bilan);
    remplace(m, regleIdentifiant(), Identifiant, bilan);
    remplace(m, m_comptes, Utilisateur, bilan);
    remplace(m, m_postes, Poste, bilan);
    return joint(m);
}

QString texteJournauxNonJoints()
{
    return QStringLiteral("[Extraits du fichier journal non joints à l'envoi.]");
}

QDomDocument masqueRapport(const QDomDocument& rapport, const Masque& masque, bool joindreJournaux,
                           Bilan* bilan)
{
    // A deep clone is needed because copying a QDomDocument shares its nodes, and masking would
    // then alter the caller's report.
    QDomDocument copie = rapport.cloneNode(true).toDocument();
    if (!joindreJournaux) {
        const QDomNodeList listes = copie.elementsByTagName(QStringLiteral("fichiersLogs"));
        for (int i = 0; i < listes.size(); ++i) {
            for (QDomElement f = listes.at(i).firstChildElement(QStringLiteral("fichier")); !f.isNull();
                 f = f.nextSiblingElement(QStringLiteral("fichier"))) {
                QDomElement donnee = f.firstChildElement(QStringLiteral("donnee"));
                // A file without extracts gets no notice, as nothing was withheld from it.
                if (donnee.isNull() || donnee.firstChildElement(QStringLiteral("donnees")).isNull())
                    continue;
                // Takes the first child each time, since a removed node no longer leads to its
                // next sibling.
                while (donnee.hasChildNodes())
                    donnee.removeChild(donnee.firstChild());
                QDomElement ligne = copie.createElement(QStringLiteral("donnees"));
                ligne.appendChild(copie.createTextNode(texteJournauxNonJoints()));
                donnee.appendChild(ligne);
            }
        }
    }
    // Masking comes after the extracts are dropped, so bilan counts only what the returned copy
    // contains.
    masqueNoeuds(copie.documentElement(), masque, bilan);
    return copie;
}

// Applies the name rules alone, without a count, to the texts of a copy. Fields not listed here,
// such as the colours, pass through unchanged.
Changements masqueChangements(const Changements& changements, const Masque& masque)
{
    Changements c = changements;
    // The list holds pointers so that the loop writes into the lists of c and not into copies.
    for (QStringList* l : {&c.apparues, &c.disparues, &c.lecteursApparus, &c.lecteursDisparus,
                           &c.cartesApparues, &c.cartesDisparues}) {
        for (QString& t : *l)
            t = masque.noms(t);
    }
    for (Changements::Version& v : c.versions) {
        v.nom = masque.noms(v.nom);
        v.ancienne = masque.noms(v.ancienne);
        v.nouvelle = masque.noms(v.nouvelle);
    }
    return c;
}

// Copies the HTML character by character, tracking whether it is inside a tag, and wraps the
// escaped marks found outside. A span inserted into an attribute value would break the tag.
QString surligne(const QString& html)
{
    QStringList echappees;
    for (const char* m : MARQUES)
        echappees << QString::fromLatin1(m).toHtmlEscaped();
    QString r;
    r.reserve(html.size() + 256);
    bool dansBalise = false;
    // Holds the quote that opened the current attribute value, or null outside one. A closing
    // bracket inside quotes therefore does not end the tag, and an apostrophe within double quotes
    // is ignored.
    QChar guillemet;
    for (int i = 0; i < html.size();) {
        const QChar c = html.at(i);
        if (dansBalise) {
            if (!guillemet.isNull()) {
                if (c == guillemet)
                    guillemet = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                guillemet = c;
            } else if (c == QLatin1Char('>')) {
                dansBalise = false;
            }
            r += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('<')) {
            dansBalise = true;
            r += c;
            ++i;
            continue;
        }
        bool trouvee = false;
        if (c == QLatin1Char('&')) {
            for (const QString& e : qAsConst(echappees)) {
                // Near the end of the text midRef returns a shorter piece, so the comparison fails
                // without reading past the end.
                if (html.midRef(i, e.size()) == e) {
                    r += QStringLiteral("<span class=\"masque\" style=\"background-color:#ffe082;color:#000000\">") +
                         e + QStringLiteral("</span>");
                    i += e.size();
                    trouvee = true;
                    break;
                }
            }
        }
        if (!trouvee) {
            r += c;
            ++i;
        }
    }
    return r;
}

} // namespace masquage
