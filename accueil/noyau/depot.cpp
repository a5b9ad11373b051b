/*
 * Stores a received report and its parts in PostgreSQL, and deletes old ones. The constructor
 * declares the SQL on the shared Base, which must happen before its first transaction; depose and
 * appliqueConservation then run those statements by name. A deposit goes in dependency order: the
 * poste, the report, then messages and products before the rows that refer to them. The envoi's id
 * makes it repeatable: the same id gives back the receipt already kept.
 */
#include "depot.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <pqxx/except>

namespace {

std::string utf8(const QString& s)
{
    return s.toStdString();
}

// A whole list travels as one jsonb parameter that the SQL unpacks, so a statement runs once
// whatever the number of items.
std::string tableau(const QJsonArray& a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

Depot::Depot(Base& base) : m_base(base)
{
    m_base.declare("depot_deja", "SELECT recu FROM rapports WHERE id = $1::uuid");
    // DO UPDATE rather than DO NOTHING, because RETURNING gives no row for a skipped insert and
    // depose needs the id. greatest keeps the date from going back when a transaction that began
    // earlier gets here later.
    m_base.declare(
        "depot_poste",
        "INSERT INTO postes (identifiant, premier_rapport, dernier_rapport) VALUES ($1, now(), now()) "
        "ON CONFLICT (identifiant) DO UPDATE SET dernier_rapport = greatest(postes.dernier_rapport, now()) "
        "RETURNING id");
    // Number 42 gives a receipt ending in -000042. Only a clash on id is absorbed here; one on
    // another unique value, such as a receipt already taken, surfaces as Conflit.
    m_base.declare(
        "depot_rapport",
        "INSERT INTO rapports (id, recu, poste_id, date_diagnostic, ticket, commentaire, "
        "version_programme, couleur, nombre_anomalies, premiere_anomalie, xml, resume) "
        "VALUES ($1::uuid, 'R-' || to_char(now(), 'YYYY') || '-' || "
        "lpad(nextval('numeros_recus')::text, 6, '0'), $2, coalesce(nullif($3, '')::timestamptz, now()), "
        "$4, $5, $6, $7, $8::integer, nullif($9, ''), $10, $11::jsonb) "
        "ON CONFLICT (id) DO NOTHING RETURNING recu");
    // Les phrases et les produits nouveaux, dans un ordre fixe : deux envois qui ajoutent les mêmes ne
    // s'attendent jamais l'un l'autre en boucle.
    m_base.declare("depot_messages",
                   "INSERT INTO messages (texte, empreinte) SELECT t, sha256(convert_to(t, 'UTF8')) "
                   "FROM (SELECT DISTINCT t FROM jsonb_array_elements_text($1::jsonb) AS a (t)) s ORDER BY t "
                   "ON CONFLICT (empreinte) DO NOTHING");
    // Finds the message ids by hash, since depot_messages returns none; it must run after that
    // statement or the join drops rows. rang counts from 1, and a phrase given twice keeps both
    // ranks.
    m_base.declare("depot_anomalies",
                   "INSERT INTO anomalies (rapport_id, rang, message_id, poste_id, recu_le) "
                   "SELECT $1::uuid, a.rang, m.id, $2, now() "
                   "FROM jsonb_array_elements_text($3::jsonb) WITH ORDINALITY AS a (t, rang) "
                   "JOIN messages m ON m.empreinte = sha256(convert_to(a.t, 'UTF8'))");
    // The zero byte between name and version keeps (`ab`, `c`) and (`a`, `bc`) from having the
    // same hash; depot_versions must build it the same way.
    m_base.declare(
        "depot_produits",
        "INSERT INTO produits (nom, version, empreinte) "
        "SELECT n, v, sha256(convert_to(n, 'UTF8') || '\\x00'::bytea || convert_to(v, 'UTF8')) "
        "FROM (SELECT DISTINCT p->>0 AS n, p->>1 AS v FROM jsonb_array_elements($1::jsonb) AS a (p)) s "
        "ORDER BY n, v ON CONFLICT (empreinte) DO NOTHING");
    m_base.declare("depot_versions",
                   "INSERT INTO versions (rapport_id, rang, produit_id, poste_id, recu_le) "
                   "SELECT $1::uuid, a.rang, p.id, $2, now() "
                   "FROM jsonb_array_elements($3::jsonb) WITH ORDINALITY AS a (e, rang) "
                   "JOIN produits p ON p.empreinte = sha256(convert_to(a.e->>0, 'UTF8') || '\\x00'::bytea || "
                   "convert_to(a.e->>1, 'UTF8'))");
    m_base.declare("conservation_rapports",
                   "DELETE FROM rapports WHERE recu_le < now() - make_interval(months => $1::integer)");
    m_base.declare(
        "conservation_postes",
        "DELETE FROM postes p WHERE NOT EXISTS (SELECT 1 FROM rapports r WHERE r.poste_id = p.id)");
}

Depot::Depose Depot::depose(const Envoi& envoi)
{
    QJsonArray anomalies;
    for (const QString& a : envoi.anomalies)
        anomalies.append(a);
    QJsonArray produits;
    for (const Envoi::Produit& p : envoi.produits)
        produits.append(QJsonArray{p.nom, p.version});
    const std::string id = utf8(envoi.id);
    const std::string jsonAnomalies = tableau(anomalies);
    const std::string jsonProduits = tableau(produits);

    Depose d;
    // Un numéro de reçu repris (la suite des numéros a fait le tour dans l'année) : le suivant.
    for (int essai = 0; essai < 3; ++essai) {
        const Base::Resultat r = m_base.transaction([&](Base::Transaction& t) {
            // Reset first, as Base may replay the work on a new connection.
            d.recu.clear();
            d.dejaRecu = false;
            // Asked before anything is written, so a repeated envoi neither draws a number nor
            // touches the poste.
            const pqxx::result deja = t.exec_prepared("depot_deja", id);
            if (!deja.empty()) {
                d.recu = QString::fromStdString(deja[0][0].as<std::string>());
                d.dejaRecu = true;
                return;
            }
            const long long poste = t.exec_prepared1("depot_poste", utf8(envoi.poste))[0].as<long long>();
            const pqxx::result rapport =
                t.exec_prepared("depot_rapport", id, poste, utf8(envoi.dateDiagnostic), utf8(envoi.ticket),
                                utf8(envoi.commentaire), utf8(envoi.version), utf8(envoi.couleur),
                                static_cast<int>(envoi.anomalies.size()),
                                utf8(envoi.anomalies.isEmpty() ? QString() : envoi.anomalies.first()),
                                utf8(envoi.xml), envoi.resume.toStdString());
            if (rapport.empty()) {
                // Le même envoi, gardé entre-temps par un autre fil ou une autre instance.
                d.recu = QString::fromStdString(t.exec_prepared1("depot_deja", id)[0].as<std::string>());
                d.dejaRecu = true;
                return;
            }
            d.recu = QString::fromStdString(rapport[0][0].as<std::string>());
            if (!envoi.anomalies.isEmpty()) {
                t.exec_prepared("depot_messages", jsonAnomalies);
                t.exec_prepared("depot_anomalies", id, poste, jsonAnomalies);
            }
            if (!envoi.produits.isEmpty()) {
                t.exec_prepared("depot_produits", jsonProduits);
                t.exec_prepared("depot_versions", id, poste, jsonProduits);
            }
        });
        d.issue = r.issue;
        d.message = r.message;
        // PostgreSQL does not roll back nextval, so the next try draws another number. Three
        // conflicts in a row end as Erreur, so the caller never gets Conflit.
        if (r.issue != Base::Issue::Conflit)
            return d;
    }
    d.issue = Base::Issue::Erreur;
    d.message = QStringLiteral("aucun numéro de reçu libre");
    return d;
}

Base::Resultat Depot::appliqueConservation(int mois, qint64& retires)
{
    retires = 0;
    if (mois <= 0)
        return {};
    return m_base.transaction([&](Base::Transaction& t) {
        // Reports go first, since a poste is removed only once no report refers to it. The count
        // is set before the transaction is validated, so it holds only if the result is Fait.
        retires = t.exec_prepared("conservation_rapports", mois).affected_rows();
        t.exec_prepared("conservation_postes");
    });
}
