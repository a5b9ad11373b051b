/*
 * Gives the rest of the program a bounded pool of PostgreSQL connections and one way to use it:
 * pass a function to transaction, which borrows a connection, runs the function, commits and turns
 * exceptions into a result. One mutex guards the idle connections, the count of open ones and the
 * prepared statements; threads wait on a condition variable when the pool is exhausted. The schema
 * is brought up to date through the same path, from SQL files compiled into the program, and this
 * must come before statements naming those tables are declared.
 */
#include "base.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <pqxx/except>
#include <pqxx/result>

#include <cstdio>

// Les ressources d'une bibliothèque statique s'enregistrent à la main, hors de tout espace de noms.
static void initialiseMigrations()
{
    // Called before the resource directory is read; were the resources not registered, the list
    // would be empty and the program would think it knows only schema 0.
    Q_INIT_RESOURCE(migrations);
}

namespace {

// Le verrou consultatif que prend la migration : deux instances qui démarrent ensemble migrent
// l'une après l'autre.
constexpr long long VERROU_MIGRATIONS = 0x76736b61636375;

struct Migration {
    int version = 0;
    QString nom;
    QByteArray sql;
};

// Les migrations compilées dans le programme (accueil/migrations/NNNN_nom.sql), dans leur ordre.
QList<Migration> migrations()
{
    initialiseMigrations();
    QList<Migration> r;
    static const QRegularExpression forme(QStringLiteral("^([0-9]{4})_(.+)\\.sql$"));
    const QDir dir(QStringLiteral(":/accueil/migrations"));
    // Sorting by name is also sorting by number, since the pattern demands four digits: 0009 comes
    // before 0010. "0012_index.sql" gives version 12 and name "index"; other file names are
    // skipped.
    for (const QString& f : dir.entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = forme.match(f);
        if (!m.hasMatch())
            continue;
        QFile fichier(dir.filePath(f));
        if (!fichier.open(QIODevice::ReadOnly))
            continue;
        r << Migration{m.captured(1).toInt(), m.captured(2), fichier.readAll()};
    }
    return r;
}

QString texte(const std::exception& e)
{
    // Server messages usually end with a newline, which would break the phrases they are inserted
    // in.
    return QString::fromUtf8(e.what()).trimmed();
}

} // namespace

// Opens nothing: the first connection is made by the first prend, so a wrong connection string
// shows up only there.
Base::Base(std::string connexion, int maxConnexions) : m_connexion(std::move(connexion)), m_max(maxConnexions)
{
}

Base::~Base() = default;

void Base::declare(const std::string& nom, const std::string& sql)
{
    // Connections opened later prepare the whole list in prend. One on loan at this moment would
    // miss the statement, so declarations belong before the pool is shared between threads.
    const std::lock_guard<std::mutex> verrou(m_mutex);
    m_instructions.emplace_back(nom, sql);
    // Les connexions déjà ouvertes (celle de la migration) la connaissent aussi.
    for (const auto& c : m_libres)
        c->prepare(nom, sql);
}

int Base::versionConnue()
{
    const QList<Migration> m = migrations();
    return m.isEmpty() ? 0 : m.last().version;
}

// Returns an idle connection, opens one if the limit allows, or waits for rend. On failure it
// returns nullptr with the reason in erreur. Each connection obtained must be answered by one call
// to rend.
std::unique_ptr<pqxx::connection> Base::prend(QString& erreur)
{
    std::vector<std::pair<std::string, std::string>> instructions;
    {
        std::unique_lock<std::mutex> verrou(m_mutex);
        m_libre.wait(verrou, [this] { return !m_libres.empty() || m_ouvertes < m_max; });
        if (!m_libres.empty()) {
            std::unique_ptr<pqxx::connection> c = std::move(m_libres.back());
            m_libres.pop_back();
            return c;
        }
        // The place is reserved before connecting, which happens outside the mutex: a slow
        // connection does not block the other threads, and they cannot exceed the limit meanwhile.
        // The catch below gives the place back.
        ++m_ouvertes;
        instructions = m_instructions;
    }
    try {
        auto c = std::make_unique<pqxx::connection>(m_connexion);
        for (const auto& i : instructions)
            c->prepare(i.first, i.second);
        return c;
    } catch (const std::exception& e) {
        erreur = texte(e);
        const std::lock_guard<std::mutex> verrou(m_mutex);
        --m_ouvertes;
        m_libre.notify_one();
        return nullptr;
    }
}

// Passing nullptr means the borrowed connection is gone: its place is freed and a waiter may open
// a new one. A closed connection is treated the same way.
void Base::rend(std::unique_ptr<pqxx::connection> c)
{
    const std::lock_guard<std::mutex> verrou(m_mutex);
    if (c && c->is_open())
        m_libres.push_back(std::move(c));
    else
        --m_ouvertes;
    m_libre.notify_one();
}

void Base::oublieLibres()
{
    // Declared before the lock, therefore destroyed after it: the connections are closed once the
    // mutex is released.
    std::vector<std::unique_ptr<pqxx::connection>> libres;
    const std::lock_guard<std::mutex> verrou(m_mutex);
    m_ouvertes -= static_cast<int>(m_libres.size());
    libres.swap(m_libres);
    m_libre.notify_all();
}

// The function may run twice, since a connection broken the first time is replaced and the work
// started again. It must therefore reset the variables it captures and have no effect outside the
// database. An exception thrown from it cancels the transaction.
Base::Resultat Base::transaction(const std::function<void(Transaction&)>& travail)
{
    for (int essai = 0;; ++essai) {
        QString erreur;
        std::unique_ptr<pqxx::connection> c = prend(erreur);
        if (!c)
            return {Issue::Injoignable, erreur};
        try {
            Transaction t(*c);
            travail(t);
            t.commit();
            rend(std::move(c));
            return {};
        } catch (const pqxx::in_doubt_error& e) {
            // La validation a pu aboutir ou non : rien n'est rejoué, l'envoyeur renverra.
            c.reset();
            rend(nullptr);
            return {Issue::Injoignable, texte(e)};
        } catch (const pqxx::broken_connection& e) {
            c.reset();
            rend(nullptr);
            // La base a sans doute redémarré : les autres connexions en attente sont rompues aussi.
            oublieLibres();
            // Only one retry: if a fresh connection breaks as well, the database is reported as
            // unreachable.
            if (essai == 0)
                continue;
            return {Issue::Injoignable, texte(e)};
        } catch (const pqxx::unique_violation& e) {
            // The connection itself is still sound after a constraint violation, so it goes back
            // to the pool. This handler must stay before the one for std::exception, which would
            // catch the same error.
            rend(std::move(c));
            return {Issue::Conflit, texte(e)};
        } catch (const std::exception& e) {
            // Une connexion que le serveur a fermée (arrêt de la base) ne le dit parfois qu'ici.
            const bool ouverte = c->is_open();
            rend(ouverte ? std::move(c) : nullptr);
            if (!ouverte)
                return {Issue::Injoignable, texte(e)};
            return {Issue::Erreur, texte(e)};
        }
    }
}

// Everything runs in one transaction: if the third of three new migrations fails, the first two
// are undone as well. Migration files therefore cannot hold statements PostgreSQL refuses inside a
// transaction. The value left in version counts only when the result is a success.
Base::Resultat Base::migre(int* version)
{
    const QList<Migration> connues = migrations();
    int atteinte = 0;
    QString trop;
    const Resultat r = transaction([&](Transaction& t) {
        trop.clear();
        // Taken before the version is read, and released by PostgreSQL when the transaction ends,
        // whether by commit or by rollback.
        t.exec("SELECT pg_advisory_xact_lock(" + std::to_string(VERROU_MIGRATIONS) + ")");
        t.exec(
            "CREATE TABLE IF NOT EXISTS accueil_migrations (version integer PRIMARY KEY, nom text NOT NULL, "
            "appliquee_le timestamptz NOT NULL DEFAULT now())");
        atteinte = t.exec1("SELECT coalesce(max(version), 0) FROM accueil_migrations")[0].as<int>();
        const int connue = connues.isEmpty() ? 0 : connues.last().version;
        // A database ahead of the program is left as it is. Returning here still commits normally,
        // so the refusal travels through trop and becomes an error after the transaction.
        if (atteinte > connue) {
            trop = QStringLiteral("La base est au schéma %1 ; ce programme ne connaît que le schéma %2 : "
                                  "installer une version plus récente de veskor-accueil.")
                       .arg(atteinte)
                       .arg(connue);
            return;
        }
        for (const Migration& m : connues) {
            // With the base at 2 and files 1 to 4, only 3 and 4 are run, each recorded right after
            // its SQL.
            if (m.version <= atteinte)
                continue;
            t.exec(m.sql.toStdString());
            t.exec_params("INSERT INTO accueil_migrations (version, nom) VALUES ($1, $2)", m.version,
                          m.nom.toStdString());
            atteinte = m.version;
        }
    });
    if (version)
        *version = atteinte;
    if (r.fait() && !trop.isEmpty())
        return {Issue::Erreur, trop};
    return r;
}
