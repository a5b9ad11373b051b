/*
 * Turns the JSON body of a request into a checked Envoi, or into a sentence naming the first fault
 * found; an empty string means success. Envoi::lit checks the envelope fields first, then hands
 * the XML report to LecteurRapport, which walks it once and fills the anomalies, products,
 * identifier, date and colour. The identifier found there is compared with poste, and litResume
 * checks the JSON summary last. Fields are written as they are read, so an Envoi whose lit failed
 * may be partly filled.
 */
#include "envoi.h"

#include "constantes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <QXmlStreamReader>

namespace {

// Les dix conteneurs de la racine, dans leur ordre.
const char* const CONTENEURS[] = {"syntheses", "produits",        "navigateurs",    "infoSysteme",
                                  "portcoms",  "titre",           "dateDiagnostic", "lecteurs",
                                  "cartes",    "reseauDiagnostic"};
constexpr int NOMBRE_CONTENEURS = sizeof CONTENEURS / sizeof CONTENEURS[0];

// The position matters as well as the presence: LecteurRapport::lit compares it with the next one
// expected.
int indexConteneur(const QStringRef& nom)
{
    for (int i = 0; i < NOMBRE_CONTENEURS; ++i) {
        if (nom == QLatin1String(CONTENEURS[i]))
            return i;
    }
    return -1;
}

// Looks for codes below 0x20 and for 0x7f; with finsDeLigne, line feed, carriage return and tab
// are let through, which a text of several lines needs.
bool aCaractereDeControle(const QString& texte, bool finsDeLigne)
{
    for (const QChar c : texte) {
        const ushort u = c.unicode();
        if (finsDeLigne && (u == '\n' || u == '\r' || u == '\t'))
            continue;
        if (u < 0x20 || u == 0x7f)
            return true;
    }
    return false;
}

// Un texte facultatif du corps : absent, c'est "".
QString texteFacultatif(const QJsonObject& o, const char* cle, bool& ok)
{
    const QJsonValue v = o.value(QLatin1String(cle));
    // A number gives ok = false, yet toString returns an empty string for it as for an absent key,
    // so callers have to test ok.
    ok = v.isUndefined() || v.isNull() || v.isString();
    return v.toString();
}

// Reads the report in one forward pass, so an object serves for one document only. Each element
// method is entered on a start tag and, on success, leaves the reader on the matching end tag,
// which lets the parent's readNextStartElement go on to the next sibling. On false, the cause is
// either in m_forme, for a document of the wrong shape, or in the reader's own error; erreur()
// turns it into a sentence.
class LecteurRapport {
public:
    LecteurRapport(const QString& xml, Envoi& envoi) : m_lecteur(xml), m_envoi(envoi) {}

    QString lit()
    {
        if (!racine())
            return erreur();
        int prochain = 0;
        while (m_lecteur.readNextStartElement()) {
            const int i = indexConteneur(m_lecteur.name());
            if (i < 0) {
                // Un élément qu'une version plus récente du programme aurait ajouté.
                m_lecteur.skipCurrentElement();
                continue;
            }
            // With prochain at 2 (navigateurs), meeting produits (1) means a duplicate or a wrong
            // place, while infoSysteme (3) means navigateurs was left out.
            if (i != prochain) {
                if (i < prochain)
                    m_forme = QStringLiteral("l'élément %1 est en double ou hors de sa place")
                                  .arg(QLatin1String(CONTENEURS[i]));
                else
                    m_forme = QStringLiteral("l'élément %1 manque").arg(QLatin1String(CONTENEURS[prochain]));
                return erreur();
            }
            ++prochain;
            if (!conteneur(i))
                return erreur();
        }
        // The loop ends the same way at the root's end tag and on a syntax error; this test tells
        // them apart.
        if (m_lecteur.hasError())
            return erreur();
        if (prochain < NOMBRE_CONTENEURS) {
            m_forme = QStringLiteral("l'élément %1 manque").arg(QLatin1String(CONTENEURS[prochain]));
            return erreur();
        }
        // The loop above stopped at the root's end tag; reading on to the end reveals faulty
        // content after it.
        while (!m_lecteur.atEnd())
            m_lecteur.readNext();
        if (m_lecteur.hasError())
            return erreur();
        // Derived from the report's own phrases; litResume checks the summary's colour for form
        // but does not use it here.
        m_envoi.couleur = m_envoi.anomalies.isEmpty() ? QStringLiteral("verte") : QStringLiteral("rouge");
        return QString();
    }

private:
    bool racine()
    {
        while (!m_lecteur.atEnd()) {
            switch (m_lecteur.readNext()) {
            // Refused before the root is read, so no entity declared in a DTD is ever expanded in
            // the content.
            case QXmlStreamReader::DTD:
                m_forme = QStringLiteral("il déclare une DTD");
                return false;
            case QXmlStreamReader::StartElement:
                if (m_lecteur.name() != QLatin1String("diagnostic")) {
                    m_forme = QStringLiteral("sa racine est %1 au lieu de diagnostic").arg(m_lecteur.name());
                    return false;
                }
                return true;
            default:
                break;
            }
        }
        if (!m_lecteur.hasError())
            m_forme = QStringLiteral("il est vide");
        return false;
    }

    bool conteneur(int i)
    {
        const QLatin1String nom(CONTENEURS[i]);
        if (nom == QLatin1String("syntheses"))
            return syntheses();
        if (nom == QLatin1String("produits"))
            return produits();
        // guid is optional: without it identifiantRapport is not set, and Envoi::lit compares
        // nothing when it is empty. Given twice, the last one wins.
        if (nom == QLatin1String("infoSysteme")) {
            while (m_lecteur.readNextStartElement()) {
                if (m_lecteur.name() == QLatin1String("guid")) {
                    if (!texte(m_envoi.identifiantRapport))
                        return false;
                } else {
                    m_lecteur.skipCurrentElement();
                }
            }
            return !m_lecteur.hasError();
        }
        if (nom == QLatin1String("dateDiagnostic"))
            return texte(m_envoi.dateRapport);
        // The other containers only have to be present and in order; skipping still parses them,
        // so broken XML inside is caught.
        m_lecteur.skipCurrentElement();
        return !m_lecteur.hasError();
    }

    bool syntheses()
    {
        int nombre = 0;
        while (m_lecteur.readNextStartElement()) {
            if (m_lecteur.name() != QLatin1String("synthese")) {
                m_lecteur.skipCurrentElement();
                continue;
            }
            // Counts the no-anomaly phrase too: a report with that phrase alone has nombre = 1 and
            // no anomaly, hence green, whereas a list without any phrase is refused.
            ++nombre;
            QString phrase;
            if (!texte(phrase))
                return false;
            if (phrase != QString::fromUtf8(veskor::TEXTE_AUCUNE_ANOMALIE))
                m_envoi.anomalies << phrase;
        }
        if (m_lecteur.hasError())
            return false;
        if (nombre == 0) {
            m_forme = QStringLiteral("sa synthèse n'a aucune phrase");
            return false;
        }
        return true;
    }

    bool produits()
    {
        while (m_lecteur.readNextStartElement()) {
            if (m_lecteur.name() != QLatin1String("produit")) {
                m_lecteur.skipCurrentElement();
                continue;
            }
            Envoi::Produit p;
            bool nom = false, version = false, etat = false;
            while (m_lecteur.readNextStartElement()) {
                const QStringRef enfant = m_lecteur.name();
                if (enfant == QLatin1String("nom")) {
                    nom = texte(p.nom);
                    if (!nom)
                        return false;
                } else if (enfant == QLatin1String("version")) {
                    version = texte(p.version);
                    if (!version)
                        return false;
                } else if (enfant == QLatin1String("etat")) {
                    QString t;
                    if (!texte(t))
                        return false;
                    // Only the success of the conversion is kept, not the number; etat thus says
                    // both that the element was there and that it was an integer.
                    t.toInt(&etat);
                    if (!etat) {
                        m_forme = QStringLiteral("l'état d'un produit n'est pas un nombre");
                        return false;
                    }
                } else {
                    m_lecteur.skipCurrentElement();
                }
            }
            if (m_lecteur.hasError())
                return false;
            // The order of the three is free and an empty name or version passes; only a missing
            // element is refused here.
            if (!nom || !version || !etat) {
                m_forme = QStringLiteral("un produit n'a pas de nom, de version ou d'état");
                return false;
            }
            m_envoi.produits << p;
        }
        return !m_lecteur.hasError();
    }

    // Le texte d'un élément qui ne contient que du texte.
    bool texte(QString& valeur)
    {
        // Copied before reading, because the reader has moved on by the time the message is built.
        const QString nom = m_lecteur.name().toString();
        valeur = m_lecteur.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_lecteur.error() == QXmlStreamReader::UnexpectedElementError) {
            m_forme = QStringLiteral("l'élément %1 contient un élément au lieu d'un texte").arg(nom);
            return false;
        }
        return !m_lecteur.hasError();
    }

    QString erreur() const
    {
        // m_forme comes first: a nested element found by texte sets both it and the reader's
        // error, and the shape is what has to be reported.
        if (!m_forme.isEmpty())
            return QStringLiteral("Le rapport n'a pas la forme d'un rapport technique : %1.").arg(m_forme);
        return QStringLiteral("Le rapport n'est pas un document XML bien formé (ligne %1 : %2).")
            .arg(m_lecteur.lineNumber())
            .arg(m_lecteur.errorString());
    }

    QXmlStreamReader m_lecteur;
    Envoi& m_envoi;
    QString m_forme;
};

QString litResume(const QJsonValue& valeur, QByteArray& resume, QString& date)
{
    if (!valeur.isObject())
        return QStringLiteral("Le résumé (resume) doit être l'objet JSON du rapport.");
    const QJsonObject o = valeur.toObject();
    const QString debut =
        QStringLiteral("Le résumé (resume) n'a pas la forme de celui de veskor-rapport --json : ");
    static const QRegularExpression version(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    // The offset is required, so the instant does not depend on the time zone of the database
    // session that later casts it to timestamptz.
    static const QRegularExpression iso(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$"));
    if (!o.value(QLatin1String("version")).isString() ||
        !version.match(o.value(QLatin1String("version")).toString()).hasMatch())
        return debut + QStringLiteral("sa version manque.");
    const QString couleur = o.value(QLatin1String("couleur")).toString();
    if (couleur != QLatin1String("verte") && couleur != QLatin1String("rouge"))
        return debut + QStringLiteral("sa couleur n'est ni verte ni rouge.");
    const QJsonValue synthese = o.value(QLatin1String("synthese"));
    if (!synthese.isArray())
        return debut + QStringLiteral("sa synthèse manque.");
    for (const QJsonValue& phrase : synthese.toArray()) {
        if (!phrase.isString())
            return debut + QStringLiteral("sa synthèse contient autre chose que des phrases.");
    }
    date = o.value(QLatin1String("date")).toString();
    if (!iso.match(date).hasMatch())
        return debut + QStringLiteral("sa date n'est pas une date ISO 8601.");
    // Written back from the parsed object, so the original spacing is dropped while keys not
    // checked here are kept.
    resume = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return QString();
}

} // namespace

// Anomalies and products are appended, so envoi has to arrive with both lists empty.
QString litRapport(const QString& xml, Envoi& envoi)
{
    return LecteurRapport(xml, envoi).lit();
}

QString Envoi::lit(const QByteArray& corps)
{
    QJsonParseError erreurJson;
    const QJsonDocument document = QJsonDocument::fromJson(corps, &erreurJson);
    if (erreurJson.error != QJsonParseError::NoError)
        return QStringLiteral("Le corps n'est pas du JSON valide (octet %1 : %2).")
            .arg(erreurJson.offset)
            .arg(erreurJson.errorString());
    if (!document.isObject())
        return QStringLiteral("Le corps doit être un objet JSON.");
    const QJsonObject o = document.object();

    const QUuid uuid = QUuid::fromString(o.value(QLatin1String("id")).toString());
    // QUuid also accepts other spellings, such as one in braces; the pattern keeps only the
    // 36-character form, and isNull also refuses the nil UUID.
    static const QRegularExpression formeUuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    if (uuid.isNull() || !formeUuid.match(o.value(QLatin1String("id")).toString()).hasMatch())
        return QStringLiteral("L'identifiant de l'envoi (id) doit être un UUID.");
    // Rewritten in lower case, so the same id sent in capitals gives the same text.
    id = uuid.toString(QUuid::WithoutBraces);

    if (!o.value(QLatin1String("poste")).isString())
        return QStringLiteral("L'identifiant du poste (poste) manque.");
    // Trimmed before the checks: spaces alone count as empty, and the trimmed value is the one
    // compared with the report's guid.
    poste = o.value(QLatin1String("poste")).toString().trimmed();
    if (poste.isEmpty() || poste.size() > LONGUEUR_MAX_POSTE || aCaractereDeControle(poste, false))
        return QStringLiteral(
                   "L'identifiant du poste (poste) doit être un texte d'une ligne de 1 à %1 caractères.")
            .arg(LONGUEUR_MAX_POSTE);

    bool ok = false;
    ticket = texteFacultatif(o, "ticket", ok).trimmed();
    if (!ok || ticket.size() > LONGUEUR_MAX_TICKET || aCaractereDeControle(ticket, false))
        return QStringLiteral("Le ticket doit être un texte d'une ligne de %1 caractères au plus.")
            .arg(LONGUEUR_MAX_TICKET);
    commentaire = texteFacultatif(o, "commentaire", ok);
    if (!ok || commentaire.size() > LONGUEUR_MAX_COMMENTAIRE || aCaractereDeControle(commentaire, true))
        return QStringLiteral("Le commentaire doit être un texte de %1 caractères au plus.")
            .arg(LONGUEUR_MAX_COMMENTAIRE);

    static const QRegularExpression formeVersion(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    version = o.value(QLatin1String("version")).toString();
    if (version.size() > 40 || !formeVersion.match(version).hasMatch())
        return QStringLiteral("La version du programme (version) manque ou n'est pas une version.");

    if (!o.value(QLatin1String("rapport")).isString())
        return QStringLiteral("Le rapport (rapport) doit être le texte de rapport.xml.");
    xml = o.value(QLatin1String("rapport")).toString();
    const QString e = litRapport(xml, *this);
    if (!e.isEmpty())
        return e;
    if (!identifiantRapport.isEmpty() && identifiantRapport != poste)
        return QStringLiteral("L'identifiant du poste (poste) n'est pas celui du rapport.");

    // dateDiagnostic comes from the summary, while the date read in the XML stays in dateRapport.
    return litResume(o.value(QLatin1String("resume")), resume, dateDiagnostic);
}
