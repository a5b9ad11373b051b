/*
 * Decides who may enter the support desk: it checks passwords, opens and closes sessions, and
 * recognises API tokens. Passwords are stored as argon2id strings, tokens only as SHA-256 digests,
 * so a token is found again by hashing what the client presents. A login goes through a
 * waiting-time check, then the password calculation, then a transaction that either opens a
 * session or records the failure. State lives in the database, apart from a process-wide limit on
 * simultaneous password calculations. Acces declares its prepared statements when constructed, so
 * the schema must already be migrated.
 */
#include "acces.h"

#include <QRegularExpression>

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

// Argon2id en mode interactif : 64 Mo par calcul. Deux calculs à la fois au plus, pour que des
// connexions en rafale ne fassent pas monter la mémoire du service.
class Limiteur {
public:
    explicit Limiteur(int places) : m_places(places) {}
    // Blocks until a place is free. The predicate is tested again after each wake-up, so m_places
    // never goes below zero.
    void prend()
    {
        std::unique_lock<std::mutex> verrou(m_mutex);
        m_libre.wait(verrou, [this] { return m_places > 0; });
        --m_places;
    }
    // One place is freed, so waking one waiter is enough. Each call must answer an earlier prend.
    void rend()
    {
        const std::lock_guard<std::mutex> verrou(m_mutex);
        ++m_places;
        m_libre.notify_one();
    }

private:
    int m_places;
    std::mutex m_mutex;
    std::condition_variable m_libre;
};

// Shared by the whole process: with two calculations running, a third caller waits in prend until
// one ends.
Limiteur g_calculs(2);

// Holds a place for as long as the object lives, so every way out of hache or verifie gives it
// back.
struct Calcul {
    Calcul() { g_calculs.prend(); }
    ~Calcul() { g_calculs.rend(); }
};

// sodium_bin2hex also writes a terminating zero, hence the extra byte, which resize then removes:
// 32 bytes need a buffer of 65 and give 64 characters.
std::string hex(const unsigned char* octets, std::size_t n)
{
    std::string r(n * 2 + 1, '\0');
    sodium_bin2hex(r.data(), r.size(), octets, n);
    r.resize(n * 2);
    return r;
}

// L'empreinte SHA-256, en hexadécimal, d'un jeton (de session ou d'API) : la base ne garde qu'elle.
std::string empreinte(const QString& jeton)
{
    // No salt: the same token must always give the same digest, since the digest is the search
    // key. This suits tokens made of 32 random bytes, not passwords.
    const QByteArray octets = jeton.toUtf8();
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(octets.constData()),
                       static_cast<unsigned long long>(octets.size()));
    return hex(h, sizeof h);
}

// Returns the libsodium string, which carries its own salt and parameters, or an empty string when
// the calculation fails, for instance for lack of memory. Callers must test for empty before
// storing it.
std::string hache(const QString& motDePasse)
{
    const QByteArray m = motDePasse.toUtf8();
    char resultat[crypto_pwhash_STRBYTES];
    const Calcul calcul;
    if (crypto_pwhash_str(resultat, m.constData(), static_cast<unsigned long long>(m.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::string();
    return resultat;
}

// Salt and cost are read from the stored string, so a hash made with other limits can still be
// checked. Waits for a place like hache.
bool verifie(const std::string& empreinteMotDePasse, const QString& motDePasse)
{
    const QByteArray m = motDePasse.toUtf8();
    const Calcul calcul;
    return crypto_pwhash_str_verify(empreinteMotDePasse.c_str(), m.constData(),
                                    static_cast<unsigned long long>(m.size())) == 0;
}

// L'empreinte d'un mot de passe que personne ne connaît : un nom de compte inconnu coûte le même
// calcul qu'un vrai, et ne se devine pas au temps de la réponse.
const std::string& empreinteLeurre()
{
    // Calculated on the first call, then reused. As an argument of verifie it is ready before
    // verifie takes its own place, so one login never holds two.
    static const std::string leurre = hache(Acces::jetonAleatoire());
    return leurre;
}

// Lower case because accounts are looked up that way: "Marie" and "marie" share the counter
// "compte:marie". The prefix keeps names apart from the "adresse:" keys in the same table.
std::string cleCompte(const QString& nom)
{
    return "compte:" + nom.toLower().toStdString();
}

} // namespace

// PostgreSQL analyses a statement when it is prepared, so the tables must exist by the time a
// connection prepares these.
Acces::Acces(Base& base) : m_base(base)
{
    m_base.declare("acces_compte", "SELECT id, empreinte FROM comptes WHERE lower(nom) = lower($1)");
    // Takes the longer of the two waits, by account and by address. ceil turns 0.2 s left into 1,
    // so a wait still running is not read as 0, the value given when there is none.
    m_base.declare("acces_attente",
                   "SELECT coalesce(max(ceil(extract(epoch FROM bloque_jusqua - now()))), 0)::integer "
                   "FROM echecs_connexion WHERE cle IN ($1, $2) AND bloque_jusqua > now()");
    // The quarter of an hour runs from the last failure, not the first. FOR UPDATE keeps an
    // existing row locked until commit, so two simultaneous failures do not both read the same
    // count.
    m_base.declare(
        "acces_echecs",
        "SELECT nombre FROM echecs_connexion WHERE cle = $1 AND dernier > now() - interval '15 minutes' "
        "FOR UPDATE");
    // The count is replaced, not incremented: connecte works out the new value from acces_echecs
    // in the same transaction.
    m_base.declare("acces_echec",
                   "INSERT INTO echecs_connexion (cle, nombre, dernier, bloque_jusqua) "
                   "VALUES ($1, $2::integer, now(), now() + make_interval(secs => $3::integer)) "
                   "ON CONFLICT (cle) DO UPDATE SET nombre = excluded.nombre, dernier = excluded.dernier, "
                   "bloque_jusqua = excluded.bloque_jusqua");
    m_base.declare("acces_reussite", "DELETE FROM echecs_connexion WHERE cle IN ($1, $2)");
    m_base.declare(
        "acces_ouvre",
        "INSERT INTO sessions (empreinte, compte_id, csrf, expire_le) "
        "VALUES (decode($1, 'hex'), $2::integer, $3, now() + make_interval(hours => $4::integer))");
    m_base.declare("acces_connecte", "UPDATE comptes SET derniere_connexion = now() WHERE id = $1::integer");
    m_base.declare("acces_perimees", "DELETE FROM sessions WHERE expire_le < now() OR vue_le < now() - "
                                     "make_interval(mins => $1::integer)");
    // Checks both limits itself, because acces_perimees only runs at a successful login and
    // outdated rows may still be present.
    m_base.declare("acces_session",
                   "SELECT s.compte_id, c.nom, s.csrf FROM sessions s JOIN comptes c ON c.id = s.compte_id "
                   "WHERE s.empreinte = decode($1, 'hex') AND s.expire_le > now() "
                   "AND s.vue_le > now() - make_interval(mins => $2::integer)");
    // Writes at most once a minute per session, rather than at each request; the last-seen time
    // may therefore lag by about a minute.
    m_base.declare("acces_vue", "UPDATE sessions SET vue_le = now() WHERE empreinte = decode($1, 'hex') "
                                "AND vue_le < now() - interval '1 minute'");
    m_base.declare("acces_ferme", "DELETE FROM sessions WHERE empreinte = decode($1, 'hex')");
    // Looks the token up and stamps its use in one statement; no returned row means the token is
    // unknown.
    m_base.declare(
        "acces_jeton",
        "UPDATE jetons_api SET dernier_usage = now() WHERE empreinte = decode($1, 'hex') RETURNING nom");
}

QString Acces::jetonAleatoire()
{
    unsigned char octets[32];
    randombytes_buf(octets, sizeof octets);
    // 32 bytes make 43 base64 characters without padding, plus the terminating zero: 44 of the 64
    // bytes.
    char texte[64];
    sodium_bin2base64(texte, sizeof texte, octets, sizeof octets, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return QString::fromLatin1(texte);
}

QString Acces::nomInvalide(const QString& nom)
{
    // One first character plus up to 63 more gives the limit of 64. "a.b" passes, ".b" does not.
    static const QRegularExpression forme(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._@-]{0,63}$"));
    if (!forme.match(nom).hasMatch())
        return QStringLiteral(
                   "Le nom « %1 » ne convient pas : de 1 à 64 lettres sans accent, chiffres, points, "
                   "tirets, soulignés ou @, en commençant par une lettre ou un chiffre.")
            .arg(nom);
    return QString();
}

// Returns an empty string when the password is acceptable. Both bounds are included: lengths 12
// and 1024 pass.
QString Acces::motDePasseInvalide(const QString& motDePasse)
{
    if (motDePasse.size() < LONGUEUR_MIN_MOT_DE_PASSE)
        return QStringLiteral("Le mot de passe doit avoir au moins %1 caractères.")
            .arg(LONGUEUR_MIN_MOT_DE_PASSE);
    if (motDePasse.size() > LONGUEUR_MAX_MOT_DE_PASSE)
        return QStringLiteral("Le mot de passe doit avoir au plus %1 caractères.")
            .arg(LONGUEUR_MAX_MOT_DE_PASSE);
    return QString();
}

Base::Resultat Acces::ajouteCompte(const QString& nom, const QString& motDePasse, bool& remplace)
{
    // Calculated before the transaction, so no database connection is held during argon2id.
    const std::string h = hache(motDePasse);
    if (h.empty())
        return {Base::Issue::Erreur, QStringLiteral("argon2id n'a pas pu calculer l'empreinte (mémoire ?)")};
    return m_base.transaction([&](Base::Transaction& t) {
        const pqxx::result r =
            t.exec_params("UPDATE comptes SET empreinte = $2 WHERE lower(nom) = lower($1) RETURNING id",
                          nom.toStdString(), h);
        // A returned id means the account existed. Its sessions are deleted in the same
        // transaction as the password change, so none opened with the old password outlives it.
        // The name keeps its original capitals.
        remplace = !r.empty();
        if (remplace)
            t.exec_params("DELETE FROM sessions WHERE compte_id = $1::integer", r[0][0].as<int>());
        else
            t.exec_params("INSERT INTO comptes (nom, empreinte) VALUES ($1, $2)", nom.toStdString(), h);
    });
}

Base::Resultat Acces::retireCompte(const QString& nom, bool& trouve)
{
    return m_base.transaction([&](Base::Transaction& t) {
        trouve = t.exec_params("DELETE FROM comptes WHERE lower(nom) = lower($1)", nom.toStdString())
                     .affected_rows() > 0;
    });
}

Base::Resultat Acces::ajouteJeton(const QString& nom, QString& jeton)
{
    // The prefix is part of what is hashed, so jetonApi must hash the token whole, prefix
    // included.
    jeton = QStringLiteral("vsk_") + jetonAleatoire();
    return m_base.transaction([&](Base::Transaction& t) {
        t.exec_params("INSERT INTO jetons_api (nom, empreinte) VALUES ($1, decode($2, 'hex'))",
                      nom.toStdString(), empreinte(jeton));
    });
}

Base::Resultat Acces::retireJetons(const QString& nom, qint64& retires)
{
    return m_base.transaction([&](Base::Transaction& t) {
        // Several tokens may be removed at once if they share the name. Unlike account names, the
        // comparison respects case.
        retires = t.exec_params("DELETE FROM jetons_api WHERE nom = $1", nom.toStdString()).affected_rows();
    });
}

// Three stages: read the wait and the stored hash, verify the password outside any transaction,
// then record success or failure. An unknown name and a wrong password both end as Refusee, so the
// answer does not tell them apart.
Acces::Connexion Acces::connecte(const QString& nom, const QString& motDePasse, const QString& adresse)
{
    Connexion c;
    const std::string compte = cleCompte(nom);
    const std::string parAdresse = "adresse:" + adresse.toStdString();
    int id = 0;
    std::string empreinteCompte;
    Base::Resultat r = m_base.transaction([&](Base::Transaction& t) {
        c.attente = t.exec_prepared1("acces_attente", compte, parAdresse)[0].as<int>();
        // Base::transaction may run this function a second time after a broken connection, so what
        // an earlier run left must be cleared.
        id = 0;
        empreinteCompte.clear();
        const pqxx::result e = t.exec_prepared("acces_compte", nom.toStdString());
        if (!e.empty()) {
            id = e[0][0].as<int>();
            empreinteCompte = e[0][1].as<std::string>();
        }
    });
    if (!r.fait()) {
        c.issue = Connexion::Issue::Base;
        c.message = r.message;
        return c;
    }
    // Returns before the password is looked at and without counting a failure: attempts made
    // during the wait do not lengthen it.
    if (c.attente > 0) {
        c.issue = Connexion::Issue::Attente;
        return c;
    }
    // Le calcul se fait hors de toute transaction : aucune connexion à la base n'attend argon2id.
    const bool bon = verifie(id != 0 ? empreinteCompte : empreinteLeurre(), motDePasse) && id != 0;
    if (bon) {
        c.jeton = jetonAleatoire();
        const QString csrf = jetonAleatoire();
        // Clearing the failures, purging old sessions and opening the new one succeed or fail
        // together. Only the token's digest is stored; the token itself goes back to the caller.
        r = m_base.transaction([&](Base::Transaction& t) {
            t.exec_prepared("acces_reussite", compte, parAdresse);
            t.exec_prepared("acces_perimees", SESSION_INACTIVE_MIN);
            t.exec_prepared("acces_ouvre", empreinte(c.jeton), id, csrf.toStdString(), SESSION_MAX_H);
            t.exec_prepared("acces_connecte", id);
        });
        // Without a confirmed transaction the session cannot be relied on, so the token is erased
        // from the result.
        c.issue = r.fait() ? Connexion::Issue::Ouverte : Connexion::Issue::Base;
        c.message = r.message;
        if (!r.fait())
            c.jeton.clear();
        return c;
    }
    r = m_base.transaction([&](Base::Transaction& t) {
        // The account and the address are counted separately: changing address does not reset the
        // account's count, nor changing account the address's.
        for (const std::string& cle : {compte, parAdresse}) {
            const pqxx::result e = t.exec_prepared("acces_echecs", cle);
            const int n = e.empty() ? 1 : e[0][0].as<int>() + 1;
            // With a threshold of 3, the third failure gives 1 << 0 = 1 s, the fourth 2 s, the
            // eleventh 256 s; the twelfth would give 512 and is held at 300. Capping the exponent
            // at 16 keeps the shift within an int however high the count goes.
            const int attente = n < ECHECS_AVANT_ATTENTE
                                    ? 0
                                    : std::min(ATTENTE_MAX_S, 1 << std::min(n - ECHECS_AVANT_ATTENTE, 16));
            t.exec_prepared("acces_echec", cle, n, attente);
        }
    });
    c.issue = r.fait() ? Connexion::Issue::Refusee : Connexion::Issue::Base;
    c.message = r.message;
    return c;
}

// A successful result only means the database answered: a missing, unknown or expired token also
// gives success, with s.valide false. Callers must check both.
Base::Resultat Acces::session(const QString& jeton, Session& s)
{
    s = Session();
    if (jeton.isEmpty())
        return {};
    const std::string e = empreinte(jeton);
    return m_base.transaction([&](Base::Transaction& t) {
        s = Session();
        const pqxx::result r = t.exec_prepared("acces_session", e, SESSION_INACTIVE_MIN);
        if (r.empty())
            return;
        s.valide = true;
        s.compte = r[0][0].as<int>();
        s.nom = QString::fromStdString(r[0][1].as<std::string>());
        s.csrf = QString::fromStdString(r[0][2].as<std::string>());
        t.exec_prepared("acces_vue", e);
    });
}

// An unknown token deletes nothing and still counts as success, so closing twice does no harm.
Base::Resultat Acces::ferme(const QString& jeton)
{
    const std::string e = empreinte(jeton);
    return m_base.transaction([&](Base::Transaction& t) { t.exec_prepared("acces_ferme", e); });
}

Base::Resultat Acces::jetonApi(const QString& jeton, QString& nom)
{
    nom.clear();
    // Anything without the prefix is turned away without a query, and nom stays empty.
    if (!jeton.startsWith(QLatin1String("vsk_")))
        return {};
    const std::string e = empreinte(jeton);
    return m_base.transaction([&](Base::Transaction& t) {
        const pqxx::result r = t.exec_prepared("acces_jeton", e);
        nom = r.empty() ? QString() : QString::fromStdString(r[0][0].as<std::string>());
    });
}
