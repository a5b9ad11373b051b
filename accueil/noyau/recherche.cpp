/*
 * Runs the read-only queries behind the pages and the API: report search, one report, a
 * workstation's history, fleet statistics and product names. Each method runs its SQL inside
 * m_base.transaction() and fills the caller's output object there, so a missing row is reported
 * through the output (trouve stays false) and not through the returned result. Values reach SQL as
 * numbered parameters, gathered by Requete when the conditions vary. COLONNES and litLigne() form
 * a pair: the first fixes the column order, the second reads by position. Paging works by cursor,
 * a sort key in microseconds joined to the report id, with one extra row read to learn whether
 * more follow.
 */
#include "recherche.h"

#include <QRegularExpression>

#include <pqxx/result>

#include <vector>

namespace {

// Les colonnes d'une ligne de rapport, dans l'ordre que litLigne() attend.
const char COLONNES[] =
    "r.recu, r.id::text, p.identifiant, r.ticket, r.commentaire, r.version_programme, r.couleur, "
    "coalesce(r.premiere_anomalie, ''), r.nombre_anomalies, "
    "(extract(epoch FROM r.recu_le) * 1000000)::bigint, "
    "(extract(epoch FROM r.date_diagnostic) * 1000000)::bigint";
// Must equal the number of expressions in COLONNES, here indexes 0 to 10. Queries that append
// columns read them from this index on, so a column added to COLONNES without raising it would
// make rapport() and historique() read the wrong field as XML.
constexpr int NOMBRE_COLONNES = 11;

// A null field becomes an empty QString, so a nullable text column does not make the conversion
// throw.
QString texte(const pqxx::field& f)
{
    return f.is_null() ? QString() : QString::fromStdString(f.as<std::string>());
}

// The division drops what is below the millisecond: 1700000000123456 becomes 1700000000123 ms. The
// result is therefore too coarse for a cursor, which is why litLigne() receives the raw key
// separately.
QDateTime date(long long microsecondes)
{
    return QDateTime::fromMSecsSinceEpoch(microsecondes / 1000);
}

// The key must be the column the query sorts by: index 9 (reception) in cherche() and rapport(),
// index 10 (diagnosis date) in historique(). The count and the two dates are read without a null
// test, so those columns must hold a value. The anomalies and the XML stay empty here; the callers
// add them.
LigneRapport litLigne(const pqxx::row& r, long long cle)
{
    LigneRapport l;
    l.recu = texte(r[0]);
    l.id = texte(r[1]);
    l.poste = texte(r[2]);
    l.ticket = texte(r[3]);
    l.commentaire = texte(r[4]);
    l.versionProgramme = texte(r[5]);
    l.couleur = texte(r[6]);
    l.premiereAnomalie = texte(r[7]);
    l.nombreAnomalies = r[8].as<int>();
    l.recuLe = date(r[9].as<long long>());
    l.dateDiagnostic = date(r[10].as<long long>());
    // Gives for example 1700000000123456_ followed by the UUID. The id separates reports that
    // share the same microsecond.
    l.curseur = QStringLiteral("%1_%2").arg(cle).arg(l.id);
    return l;
}

// Un motif ILIKE qui ne contient le texte que comme texte.
std::string motifContient(const QString& t)
{
    // The backslash has to be doubled first; done last, it would also double the ones just added
    // before % and _. The text 50%_a ends up as %50\%\_a%, where only the outer signs are
    // wildcards.
    QString s = t;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    s.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return (QLatin1Char('%') + s + QLatin1Char('%')).toStdString();
}

// The two groups are used apart: the first is the key in microseconds, the second the UUID.
// litLigne() writes this form, so a change there has to be made here too.
const QRegularExpression& formeCurseur()
{
    static const QRegularExpression f(
        QStringLiteral("^([0-9]{1,19})_([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})$"));
    return f;
}

// Une requête dont les conditions s'ajoutent une à une, chacune avec ses paramètres.
class Requete {
public:
    // Stores the value and returns its placeholder, $1 for the first, $2 for the second. The
    // number comes from the position just filled, so text and value agree even if several calls
    // stand in one expression, whatever order they are evaluated in.
    std::string parametre(const std::string& valeur)
    {
        m_valeurs.push_back(valeur);
        return '$' + std::to_string(m_valeurs.size());
    }
    void condition(const std::string& c) { m_conditions.push_back(c); }
    std::string ou() const
    {
        // The first condition gets WHERE and the following ones AND; with no condition the result
        // is empty and the query covers the whole table.
        std::string w;
        for (const std::string& c : m_conditions)
            w += (w.empty() ? " WHERE " : " AND ") + c;
        return w;
    }
    pqxx::result execute(Base::Transaction& t, const std::string& sql) const
    {
        return t.exec_params(sql, pqxx::prepare::make_dynamic_params(m_valeurs));
    }

private:
    std::vector<std::string> m_valeurs;
    std::vector<std::string> m_conditions;
};

// Loads the anomalies of all the given rows with one query instead of one per report. It appends
// to each list, so the rows must arrive with empty lists, as litLigne() leaves them. A report
// without anomalies just keeps its empty list.
void anomaliesDe(Base::Transaction& t, QList<LigneRapport>& lignes)
{
    if (lignes.isEmpty())
        return;
    // Builds a PostgreSQL array literal such as {id1,id2}. The ids need no quoting because they
    // come from the uuid column read as text.
    std::string ids = "{";
    for (int i = 0; i < lignes.size(); ++i)
        ids += (i ? "," : "") + lignes.at(i).id.toStdString();
    ids += '}';
    // Sorting by rang within a report keeps its anomalies in their recorded order, since the loop
    // below appends them as they come.
    const pqxx::result r =
        t.exec_params("SELECT a.rapport_id::text, m.texte FROM anomalies a "
                      "JOIN messages m ON m.id = a.message_id "
                      "WHERE a.rapport_id = ANY ($1::uuid[]) ORDER BY a.rapport_id, a.rang",
                      ids);
    for (const pqxx::row& ligne : r) {
        const QString id = texte(ligne[0]);
        for (LigneRapport& l : lignes) {
            if (l.id == id)
                l.anomalies << texte(ligne[1]);
        }
    }
}

} // namespace

// The cursor and the limit are left out on purpose: page two of an unfiltered list still counts as
// having no criteria, and the home page keeps its title.
bool Criteres::vides() const
{
    return ticket.isEmpty() && poste.isEmpty() && texte.isEmpty() && produit.isEmpty() && version.isEmpty() &&
           couleur.isEmpty() && !du.isValid() && !au.isValid() && !depuis.isValid();
}

Recherche::Recherche(Base& base) : m_base(base) {}

bool Recherche::curseurValide(const QString& curseur)
{
    return formeCurseur().match(curseur).hasMatch();
}

// The conditions are cumulative, and an empty or invalid criterion adds none. A cursor that does
// not have the expected form is ignored here, which yields the first page; callers that want an
// error check it with curseurValide() beforehand.
Base::Resultat Recherche::cherche(const Criteres& c, PageRapports& page, bool avecAnomalies)
{
    return m_base.transaction([&](Base::Transaction& t) {
        page = PageRapports();
        Requete q;
        if (!c.ticket.isEmpty())
            q.condition("r.ticket <> '' AND lower(r.ticket) = lower(" + q.parametre(c.ticket.toStdString()) +
                        ")");
        if (!c.poste.isEmpty())
            q.condition("p.identifiant = " + q.parametre(c.poste.toStdString()));
        if (!c.texte.isEmpty())
            q.condition("r.id IN (SELECT a.rapport_id FROM anomalies a WHERE a.message_id IN "
                        "(SELECT m.id FROM messages m WHERE m.texte ILIKE " +
                        q.parametre(motifContient(c.texte)) + "))");
        // Name and version are tested on the same products row. With two separate subqueries, a
        // report holding the right product in another version, and another product in that
        // version, would match wrongly.
        if (!c.produit.isEmpty()) {
            std::string produit = "nom = " + q.parametre(c.produit.toStdString());
            if (!c.version.isEmpty())
                produit += " AND version = " + q.parametre(c.version.toStdString());
            q.condition("r.id IN (SELECT v.rapport_id FROM versions v WHERE v.produit_id IN "
                        "(SELECT id FROM produits WHERE " +
                        produit + "))");
        } else if (!c.version.isEmpty()) {
            q.condition("r.id IN (SELECT v.rapport_id FROM versions v WHERE v.produit_id IN "
                        "(SELECT id FROM produits WHERE version = " +
                        q.parametre(c.version.toStdString()) + "))");
        }
        if (!c.couleur.isEmpty())
            q.condition("r.couleur = " + q.parametre(c.couleur.toStdString()));
        if (c.du.isValid())
            q.condition("r.recu_le >= " + q.parametre(c.du.toString(Qt::ISODate).toStdString()) + "::date");
        // The upper bound is the start of the following day, excluded, so the whole last day
        // counts: 2024-03-31 keeps everything received before 2024-04-01 at midnight in the
        // database session's time zone.
        if (c.au.isValid())
            q.condition("r.recu_le < " + q.parametre(c.au.toString(Qt::ISODate).toStdString()) +
                        "::date + 1");
        if (c.depuis.isValid())
            q.condition("r.recu_le >= " + q.parametre(c.depuis.toString(Qt::ISODateWithMs).toStdString()) +
                        "::timestamptz");
        const QRegularExpressionMatch m = formeCurseur().match(c.avant);
        // The row comparison follows the ORDER BY below, reception then id, both descending. It is
        // strict, so the last report shown is not repeated, and reports received at the same
        // microsecond are neither skipped nor doubled.
        if (m.hasMatch())
            q.condition("(r.recu_le, r.id) < (timestamptz 'epoch' + " +
                        q.parametre(m.captured(1).toStdString()) + "::bigint * interval '1 microsecond', " +
                        q.parametre(m.captured(2).toStdString()) + "::uuid)");
        // One row more than the limit is requested. With a limit of 50, a 51st row proves that
        // another page exists; it is not returned, and the cursor of the 50th makes the next page
        // start with it.
        const int limite = qBound(1, c.limite, Criteres::LIMITE_MAX);
        const pqxx::result r = q.execute(
            t, std::string("SELECT ") + COLONNES + " FROM rapports r JOIN postes p ON p.id = r.poste_id" +
                   q.ou() + " ORDER BY r.recu_le DESC, r.id DESC LIMIT " + std::to_string(limite + 1));
        for (const pqxx::row& ligne : r) {
            if (page.lignes.size() == limite) {
                page.suivant = page.lignes.last().curseur;
                break;
            }
            page.lignes << litLigne(ligne, ligne[9].as<long long>());
        }
        if (avecAnomalies)
            anomaliesDe(t, page.lignes);
    });
}

Base::Resultat Recherche::rapport(const QString& recuOuId, DetailRapport& d)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    // The cast to uuid is used only for text of that form, because PostgreSQL would fail the query
    // on a receipt number. Anything else, an uppercase UUID included, is looked up as a receipt.
    const bool parId = uuid.match(recuOuId).hasMatch();
    return m_base.transaction([&](Base::Transaction& t) {
        d = DetailRapport();
        const pqxx::result r = t.exec_params(std::string("SELECT ") + COLONNES +
                                                 ", r.xml, r.resume::text FROM rapports r JOIN postes p ON "
                                                 "p.id = r.poste_id WHERE " +
                                                 (parId ? "r.id = $1::uuid" : "r.recu = $1"),
                                             recuOuId.toStdString());
        if (r.empty())
            return;
        d.trouve = true;
        d.ligne = litLigne(r[0], r[0][9].as<long long>());
        d.xml = texte(r[0][NOMBRE_COLONNES]);
        // The two appended columns are at indexes 11 and 12. The summary is read without a null
        // test, unlike the XML.
        d.resume = QByteArray::fromStdString(r[0][NOMBRE_COLONNES + 1].as<std::string>());
        QList<LigneRapport> une{d.ligne};
        anomaliesDe(t, une);
        d.ligne = une.first();
    });
}

// Pages a workstation's reports by diagnosis date, not by reception. Its cursors look like those
// of cherche() but carry another key, so the two kinds must not be swapped.
Base::Resultat Recherche::historique(const QString& poste, const QString& avant, int limite,
                                     HistoriquePoste& h)
{
    return m_base.transaction([&](Base::Transaction& t) {
        h = HistoriquePoste();
        const pqxx::result p =
            t.exec_params("SELECT p.id, (extract(epoch FROM p.premier_rapport) * 1000000)::bigint, "
                          "(extract(epoch FROM p.dernier_rapport) * 1000000)::bigint, "
                          "(SELECT count(*) FROM rapports r WHERE r.poste_id = p.id) FROM postes p WHERE "
                          "p.identifiant = $1",
                          poste.toStdString());
        if (p.empty())
            return;
        h.trouve = true;
        h.poste = poste;
        h.premier = date(p[0][1].as<long long>());
        h.dernier = date(p[0][2].as<long long>());
        h.nombre = p[0][3].as<int>();
        Requete q;
        q.condition("r.poste_id = " + q.parametre(p[0][0].as<std::string>()));
        const QRegularExpressionMatch m = formeCurseur().match(avant);
        if (m.hasMatch())
            q.condition("(r.date_diagnostic, r.id) < (timestamptz 'epoch' + " +
                        q.parametre(m.captured(1).toStdString()) + "::bigint * interval '1 microsecond', " +
                        q.parametre(m.captured(2).toStdString()) + "::uuid)");
        const pqxx::result r = q.execute(
            t, std::string("SELECT ") + COLONNES +
                   ", r.xml FROM rapports r JOIN postes p ON p.id = r.poste_id" + q.ou() +
                   " ORDER BY r.date_diagnostic DESC, r.id DESC LIMIT " + std::to_string(limite + 1));
        for (const pqxx::row& ligne : r) {
            LigneRapport l = litLigne(ligne, ligne[10].as<long long>());
            l.xml = texte(ligne[NOMBRE_COLONNES]);
            // The extra row is converted with its XML before this test because it also serves as
            // the comparison point for the oldest report of the page. It stays out of the list,
            // and its anomalies are not loaded.
            if (h.rapports.size() == limite) {
                h.aPrecedent = true;
                h.precedent = l;
                h.suivant = h.rapports.last().curseur;
                break;
            }
            h.rapports << l;
        }
        anomaliesDe(t, h.rapports);
    });
}

// Compares the last N days with the N days before: for 7, from now back to day 7, against day 7
// back to day 14. Machines are counted as distinct, so one that sends three reports with the same
// anomaly counts once.
Base::Resultat Recherche::flotte(int jours, bool parVersion, int limite, QList<LigneFlotte>& lignes,
                                 BilanFlotte& bilan)
{
    const std::string groupe = parVersion ? "a.message_id, v.produit_id" : "a.message_id";
    const std::string jointure = parVersion ? " JOIN versions v ON v.rapport_id = a.rapport_id" : "";
    const std::string periode = "a.recu_le >= now() - make_interval(days => $1::integer)";
    const std::string precedente = "a.recu_le >= now() - make_interval(days => 2 * $1::integer) "
                                   "AND a.recu_le < now() - make_interval(days => $1::integer)";
    std::string sql = "WITH courant AS (SELECT " + groupe +
                      ", count(DISTINCT a.poste_id) AS postes, count(DISTINCT a.rapport_id) AS rapports "
                      "FROM anomalies a" +
                      jointure + " WHERE " + periode + " GROUP BY " + groupe + "), avant AS (SELECT " +
                      groupe + ", count(DISTINCT a.poste_id) AS postes FROM anomalies a" + jointure +
                      " WHERE " + precedente + " GROUP BY " + groupe + ") SELECT m.texte, ";
    // The left join keeps anomalies absent from the earlier period, with 0 through coalesce; those
    // seen only earlier do not appear. The short form selects two empty strings so that both forms
    // are read with the same indexes.
    if (parVersion)
        sql += "pr.nom, pr.version, c.postes, c.rapports, coalesce(b.postes, 0) FROM courant c "
               "JOIN messages m ON m.id = c.message_id JOIN produits pr ON pr.id = c.produit_id "
               "LEFT JOIN avant b ON b.message_id = c.message_id AND b.produit_id = c.produit_id "
               "ORDER BY c.postes DESC, c.rapports DESC, m.texte, pr.nom, pr.version LIMIT $2::integer";
    else
        sql += "'', '', c.postes, c.rapports, coalesce(b.postes, 0) FROM courant c "
               "JOIN messages m ON m.id = c.message_id LEFT JOIN avant b ON b.message_id = c.message_id "
               "ORDER BY c.postes DESC, c.rapports DESC, m.texte LIMIT $2::integer";
    return m_base.transaction([&](Base::Transaction& t) {
        lignes.clear();
        for (const pqxx::row& r : t.exec_params(sql, jours, limite)) {
            LigneFlotte l;
            l.message = texte(r[0]);
            l.produit = texte(r[1]);
            l.version = texte(r[2]);
            l.postes = r[3].as<int>();
            l.rapports = r[4].as<int>();
            l.postesAvant = r[5].as<int>();
            lignes << l;
        }
        // These totals cover all reports of the period, with or without anomalies, and do not
        // depend on the grouping or the row limit. PostgreSQL's now() is fixed for the
        // transaction, so both queries use the same bounds.
        const pqxx::row b = t.exec_params1("SELECT count(*), count(*) FILTER (WHERE couleur = 'rouge'), "
                                           "count(DISTINCT poste_id) FROM rapports "
                                           "WHERE recu_le >= now() - make_interval(days => $1::integer)",
                                           jours);
        bilan.rapports = b[0].as<int>();
        bilan.rouges = b[1].as<int>();
        bilan.postes = b[2].as<int>();
    });
}

Base::Resultat Recherche::produits(QStringList& noms)
{
    return m_base.transaction([&](Base::Transaction& t) {
        noms.clear();
        // DISTINCT is needed because the rows of this table also carry a version, so a name can
        // occur several times.
        for (const pqxx::row& r : t.exec("SELECT DISTINCT nom FROM produits ORDER BY nom"))
            noms << texte(r[0]);
    });
}
