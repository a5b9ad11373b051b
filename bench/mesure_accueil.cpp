// mesure_accueil : les mesures du service d'accueil des rapports (bench/accueil.sh).
//
//   mesure_accueil reception --url URL --ac AC --connexion LIBPQ --xml rapport.xml --json rapport.json
//                            [--envoyeurs 8] [--envois 400] [--paires 5] [--pid PID]
//       Des postes envoient en même temps (chacun sa connexion TLS par envoi, corps en gzip) des
//       rapports de la taille de celui donné ; en paires alternées avec la référence : les mêmes
//       lignes gardées par les mêmes instructions, directement par libpq (Depot), sans HTTP ni TLS ni
//       lecture du JSON. Écrit les débits, leur rapport, la latence p99 et la mémoire du service.
//   mesure_accueil remplit --connexion LIBPQ [--rapports 100000] [--postes 5000]
//       Des rapports fabriqués sur un an, écrits directement dans la base.
//   mesure_accueil recherche --url URL --ac AC --compte NOM --mot-de-passe MDP --jeton JETON
//                            [--requetes 200] [--postes 5000] [--rapports 100000]
//       Les recherches par ticket et par poste (page et API) et la page de la flotte : p50 et p95.
#include "base.h"
#include "clientaccueil.h"
#include "depot.h"
#include "envoi.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QUrl>
#include <QUuid>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Horloge = std::chrono::steady_clock;

// The values of the command line, shared by the three modes, each of which reads only those it
// needs. For searches to hit existing rows, rapports and postes must match the values given when
// the base was filled.
struct Options {
    QString url, ac, connexion, xml, json, compte, motDePasse, jeton;
    int envoyeurs = 8, envois = 400, paires = 5, requetes = 200, rapports = 100000, postes = 5000;
    qint64 pid = 0;
};

double ms(Horloge::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the nearest rank, without interpolation, and returns 0 for an empty series. For 200 values
// and q = 0.95, 0.95 * 199 + 0.5 = 189.55 gives index 189. For four values the median is index 2,
// the upper of the two middle ones. The vector is passed by value, so the sort leaves the caller's
// order alone.
double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i =
        std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

double mediane(const std::vector<double>& v)
{
    return quantile(v, 0.5);
}

// Looks for a line of the Linux process status that starts with the key, colon included, and
// returns the rest without the surrounding blanks: "VmRSS:   5124 kB" gives "5124 kB". A process
// that has gone or a missing line gives "?".
QString memoire(qint64 pid, const char* cle)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray& ligne : f.readAll().split('\n')) {
        if (ligne.startsWith(cle))
            return QString::fromLatin1(ligne.mid(static_cast<int>(qstrlen(cle))).trimmed());
    }
    return QStringLiteral("?");
}

// Only prepares the client: the connection opens with the first request, so the TLS handshake
// counts in the time of that request. The port is 443 when the URL names none, and the server's
// certificate must be vouched for by the given authority.
std::unique_ptr<httplib::SSLClient> client(const Options& o)
{
    const QUrl u(o.url);
    auto c = std::make_unique<httplib::SSLClient>(u.host().toStdString(), u.port(443));
    c->set_ca_cert_path(o.ac.toUtf8().constData());
    c->enable_server_certificate_verification(true);
    c->set_connection_timeout(10, 0);
    c->set_read_timeout(60, 0);
    c->set_write_timeout(60, 0);
    return c;
}

// Les envois d'une série : le rapport donné, sous l'identifiant de `postes` postes différents.
struct Serie {
    std::vector<std::string> corps; // JSON en gzip
    std::vector<Envoi> envois;      // les mêmes, déjà lus, pour la référence
};

// Builds n reports from the model before any clock starts. decalage shifts the ticket numbers, so
// series with separate ranges share no ticket; the machine names cycle through 200 values, so i =
// 0 and i = 200 of one series belong to the same one.
Serie fabrique(const QString& xml, const QJsonObject& resume, int n, int decalage)
{
    const QString guid =
        resume.value(QStringLiteral("systeme")).toObject().value(QStringLiteral("guid")).toString();
    Serie s;
    for (int i = 0; i < n; ++i) {
        const QString poste = QStringLiteral("mesure-%1").arg((decalage + i) % 200);
        // Qt's JSON objects are values: the nested object is a copy, and must be put back into its
        // parent after the change.
        QJsonObject r = resume;
        QJsonObject systeme = r.value(QStringLiteral("systeme")).toObject();
        systeme.insert(QStringLiteral("guid"), poste);
        r.insert(QStringLiteral("systeme"), systeme);
        // Each report gets a new identifier, so that it does not count as already received. The
        // machine's name replaces the original guid in the XML, in the summary and in the poste
        // field, which keeps the three in agreement. An empty guid leaves the XML alone, because
        // replacing an empty string would insert the name between all the characters.
        const QJsonObject o{
            {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("poste"), poste},
            {QStringLiteral("ticket"), QStringLiteral("MES-%1").arg(decalage + i)},
            {QStringLiteral("commentaire"), QStringLiteral("Mesure de la réception.")},
            {QStringLiteral("version"), resume.value(QStringLiteral("version")).toString()},
            {QStringLiteral("rapport"), guid.isEmpty() ? xml : QString(xml).replace(guid, poste)},
            {QStringLiteral("resume"), r}};
        const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
        s.corps.push_back(enGzip(json).toStdString());
        // The reference gets the same content already parsed by Envoi::lit, so its timed part
        // holds only the storing. A model that lit refuses ends the program here, before any
        // course with it.
        Envoi e;
        if (!e.lit(json).isEmpty()) {
            std::fprintf(stderr, "mesure_accueil : le rapport donné n'est pas reçu\n");
            std::exit(1);
        }
        s.envois.push_back(e);
    }
    return s;
}

// The result of one timed run. refus counts the sends that did not end in a newly kept report; p99
// stays 0 for the reference, which takes no latencies.
struct Course {
    double debit = 0; // rapports par seconde
    double p99 = 0;   // ms
    int refus = 0;
};

Course parLeService(const Options& o, const std::vector<std::string>& corps)
{
    // One vector for each thread: each writes only to its own, so no lock is needed, and they are
    // read only after the joins.
    std::vector<std::vector<double>> latences(static_cast<std::size_t>(o.envoyeurs));
    std::atomic<int> prochain{0};
    std::atomic<int> refus{0};
    const auto debut = Horloge::now();
    std::vector<std::thread> fils;
    for (int f = 0; f < o.envoyeurs; ++f) {
        fils.emplace_back([&, f] {
            // One client for each thread. Keep-alive is not switched on, so each post opens its
            // own connection and pays for its TLS handshake.
            auto c = client(o);
            const httplib::Headers entetes{{"Content-Encoding", "gzip"}};
            // The threads share one counter, and each takes the next index when it is free, so a
            // slow send does not hold up the others. prochain++ returns the value before the
            // increment, so an index goes to one thread only.
            for (int i = prochain++; i < static_cast<int>(corps.size()); i = prochain++) {
                const auto t = Horloge::now();
                const auto r = c->Post("/api/v1/rapports", entetes, corps[static_cast<std::size_t>(i)],
                                       "application/json");
                // Failed sends are timed as well and enter the p99; the refusal count tells
                // whether the figure can be used.
                latences[static_cast<std::size_t>(f)].push_back(ms(Horloge::now() - t));
                // Only 201 means a report newly kept: a 200, the answer for one already received,
                // counts as a refusal here.
                if (!r || r->status != 201)
                    ++refus;
            }
        });
    }
    for (auto& t : fils)
        t.join();
    const double duree = ms(Horloge::now() - debut) / 1000.0;
    std::vector<double> toutes;
    for (const auto& l : latences)
        toutes.insert(toutes.end(), l.begin(), l.end());
    // The rate divides all the bodies, refused ones included, by the time from the start of the
    // first thread to the end of the last.
    return Course{static_cast<double>(corps.size()) / duree, quantile(toutes, 0.99), refus};
}

// The same sharing of work as parLeService, but each thread calls the Depot directly. Success is
// recognised by a receipt that starts with "R-".
Course parLibpq(const Options& o, Depot& depot, const std::vector<Envoi>& envois)
{
    std::atomic<int> prochain{0};
    std::atomic<int> refus{0};
    const auto debut = Horloge::now();
    std::vector<std::thread> fils;
    for (int f = 0; f < o.envoyeurs; ++f) {
        fils.emplace_back([&] {
            for (int i = prochain++; i < static_cast<int>(envois.size()); i = prochain++) {
                if (!depot.depose(envois[static_cast<std::size_t>(i)]).recu.startsWith(QLatin1String("R-")))
                    ++refus;
            }
        });
    }
    for (auto& t : fils)
        t.join();
    const double duree = ms(Horloge::now() - debut) / 1000.0;
    return Course{static_cast<double>(envois.size()) / duree, 0, refus};
}

// Compares the service with the reference in pairs of runs, then prints the medians, which a
// single disturbed pair hardly moves.
int reception(const Options& o)
{
    QFile fx(o.xml), fj(o.json);
    if (!fx.open(QIODevice::ReadOnly) || !fj.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mesure_accueil : rapport illisible\n");
        return 1;
    }
    // The XML file is read as ISO-8859-1 and becomes Unicode text, since it travels inside a JSON
    // string; the size printed below is that of its UTF-8 form.
    const QString xml = QTextCodec::codecForName("ISO-8859-1")->toUnicode(fx.readAll());
    const QJsonObject resume = QJsonDocument::fromJson(fj.readAll()).object();
    std::printf("rapport : %lld octets de XML, %d envoyeurs, %d envois par course, %d paires\n",
                static_cast<long long>(xml.toUtf8().size()), o.envoyeurs, o.envois, o.paires);

    Base base(o.connexion.toStdString(), o.envoyeurs);
    Depot depot(base);
    // Chauffe : les connexions du service et de la référence sont ouvertes avant la première course.
    parLeService(o, fabrique(xml, resume, o.envoyeurs * 2, 900000).corps);
    // The results of the warm-up are dropped. Its shifts of 900000 and 910000 keep its tickets
    // apart from those of the measured runs, which end below 4000 with the default options.
    parLibpq(o, depot, fabrique(xml, resume, o.envoyeurs * 2, 910000).envois);

    std::vector<double> service, libpq, rapports, p99;
    for (int p = 0; p < o.paires; ++p) {
        // Each run has its own range of tickets. With 400 sends, pair 0 uses 0 to 399 and 400 to
        // 799, and pair 1 starts at 800. The series are built here, outside the timed runs.
        const Serie a = fabrique(xml, resume, o.envois, 2 * p * o.envois);
        const Serie b = fabrique(xml, resume, o.envois, (2 * p + 1) * o.envois);
        Course s, l;
        // Odd pairs run in the opposite order, so a gradual change, such as the growth of the
        // base, does not always weigh on the same side.
        if (p % 2 == 0) {
            s = parLeService(o, a.corps);
            l = parLibpq(o, depot, b.envois);
        } else {
            l = parLibpq(o, depot, b.envois);
            s = parLeService(o, a.corps);
        }
        if (s.refus || l.refus)
            std::printf("  refus : service %d, libpq %d\n", s.refus, l.refus);
        std::printf(
            "  paire %d : service %.1f rapports/s (p99 %.1f ms), libpq %.1f rapports/s, rapport %.2f\n",
            p + 1, s.debit, s.p99, l.debit, s.debit / l.debit);
        service.push_back(s.debit);
        libpq.push_back(l.debit);
        // The ratio is taken within each pair, whose two runs are close in time. The median
        // printed at the end is that of these ratios, not the ratio of the two median rates.
        rapports.push_back(s.debit / l.debit);
        p99.push_back(s.p99);
    }
    std::printf("RECEPTION service=%.1f libpq=%.1f rapport=%.2f p99=%.1f\n", mediane(service), mediane(libpq),
                mediane(rapports), mediane(p99));
    // The process is looked up in /proc, so the service must run on the same machine. VmHWM is its
    // peak resident memory, VmRSS the present one; without a pid nothing is printed.
    if (o.pid)
        std::printf("MEMOIRE pic=%s actuelle=%s\n", qPrintable(memoire(o.pid, "VmHWM:")),
                    qPrintable(memoire(o.pid, "VmRSS:")));
    return 0;
}

// Fills the base with SQL alone, in one transaction: machines, messages and products come first,
// because the later statements join on them. Temporary tables then carry the draws from one
// statement to the next, so that the reports and their anomalies agree on machine and date.
int remplit(const Options& o)
{
    Base base(o.connexion.toStdString(), 1);
    // Un petit rapport de la bonne forme : les recherches et la flotte ne lisent pas le XML.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<diagnostic target=\"WIN32\"><syntheses>"
        "<synthese>Rapport de mesure.</synthese></syntheses><produits/><navigateurs/><infoSysteme/>"
        "<portcoms/><titre/><dateDiagnostic/><lecteurs/><cartes/><reseauDiagnostic/></diagnostic>";
    const auto debut = Horloge::now();
    // The temporary tables are created with ON COMMIT DROP, so the statements that use them must
    // stay in this one transaction. now() is also fixed for its whole length, and the ages worked
    // out further down match the dates drawn earlier.
    const Base::Resultat r = base.transaction([&](Base::Transaction& t) {
        // Names are padded to five digits, as in mesure-poste-00042; the join for the reports and
        // the search by machine build the same form. ON CONFLICT DO NOTHING keeps rows left by an
        // earlier filling.
        t.exec_params("INSERT INTO postes (identifiant, premier_rapport, dernier_rapport) "
                      "SELECT 'mesure-poste-' || lpad(i::text, 5, '0'), now() - interval '365 days', now() "
                      "FROM generate_series(1, $1::integer) i ON CONFLICT DO NOTHING",
                      o.postes);
        t.exec("INSERT INTO messages (texte, empreinte) SELECT t, sha256(convert_to(t, 'UTF8')) FROM "
               "(SELECT format('Anomalie de mesure n°%s : le composant %s ne répond pas.', i, i) AS t "
               "FROM generate_series(1, 60) i) s ON CONFLICT DO NOTHING");
        // Five products with four versions each, such as 'Produit 2' in version 1.2.3. The zero
        // byte between name and version in the hash keeps two different pairs from joining into
        // the same text.
        t.exec("INSERT INTO produits (nom, version, empreinte) SELECT n, v, sha256(convert_to(n, 'UTF8') || "
               "'\\x00'::bytea || convert_to(v, 'UTF8')) FROM (SELECT 'Produit ' || p AS n, '1.' || p || '.' "
               "|| v AS v "
               "FROM generate_series(1, 5) p, generate_series(1, 4) v) s ON CONFLICT DO NOTHING");
        // Numbers the messages without gaps from 1, since their ids need not follow one another;
        // the draw of anomalies picks a message by this number.
        t.exec(
            "CREATE TEMP TABLE mm ON COMMIT DROP AS SELECT row_number() OVER (ORDER BY id) AS n, id, texte "
            "FROM messages WHERE texte LIKE 'Anomalie de mesure n°%'");
        // Un an de rapports ; un sur trois rouge, avec une à trois anomalies, les premières bien plus
        // fréquentes que les autres ; les versions des produits plus récentes avec le temps.
        t.exec_params(
            "CREATE TEMP TABLE g ON COMMIT DROP AS SELECT i, gen_random_uuid() AS id, p.id AS poste_id, "
            "now() - random() * interval '365 days' AS quand, i % 3 = 0 AS rouge, 1 + i % 3 AS nombre "
            "FROM generate_series(1, $1::integer) i JOIN postes p ON p.identifiant = "
            "'mesure-poste-' || lpad((1 + (i * 7919) % $2::integer)::text, 5, '0')",
            o.rapports, o.postes);
        // The cube pulls the draw towards the first messages: a random value of 0.5 gives 60 *
        // 0.125 = 7.5, hence message 8, so about half of the draws fall on the first eight of the
        // sixty. random() stays below 1, so the number does not pass 60.
        t.exec("CREATE TEMP TABLE ga ON COMMIT DROP AS SELECT a.id, a.r, mm.id AS message_id, mm.texte, "
               "a.poste_id, "
               "a.quand FROM (SELECT g.id, r, g.poste_id, g.quand, 1 + floor(60 * power(random(), "
               "3))::integer AS n "
               "FROM g CROSS JOIN generate_series(1, 3) r WHERE g.rouge AND r <= g.nombre) a JOIN mm ON mm.n "
               "= a.n");
        // The left join keeps the green reports, which have no anomaly and get a null first text;
        // the condition on r = 1 prevents a report from appearing once for each anomaly. All rows
        // share the same small XML, and the ticket is 'INC-' followed by the report's number,
        // which the search by ticket relies on.
        t.exec_params(
            "INSERT INTO rapports (id, recu, poste_id, recu_le, date_diagnostic, ticket, commentaire, "
            "version_programme, couleur, nombre_anomalies, premiere_anomalie, xml, resume) "
            "SELECT g.id, 'R-2000-' || lpad(g.i::text, 6, '0'), g.poste_id, g.quand, g.quand, "
            "'INC-' || g.i, '', '1.32.02', CASE WHEN g.rouge THEN 'rouge' ELSE 'verte' END, "
            "CASE WHEN g.rouge THEN g.nombre ELSE 0 END, "
            "premiere.texte, $1, jsonb_build_object('couleur', CASE WHEN g.rouge THEN 'rouge' ELSE 'verte' "
            "END) "
            "FROM g LEFT JOIN ga premiere ON premiere.id = g.id AND premiere.r = 1",
            xml);
        // Machine and date are copied from ga, so they are those of the report that holds the
        // anomaly.
        t.exec("INSERT INTO anomalies (rapport_id, rang, message_id, poste_id, recu_le) "
               "SELECT id, r, message_id, poste_id, quand FROM ga");
        // The version follows the age of the report, in four steps over the year. At 300 days, 4 *
        // (1 - 300/365) is about 0.71, which gives version 1; at 180 days about 2.03 gives version
        // 3. least(3, ...) keeps a report from this very moment, which would reach 4, within the
        // four existing versions.
        t.exec("INSERT INTO versions (rapport_id, rang, produit_id, poste_id, recu_le) "
               "SELECT g.id, p, pr.id, g.poste_id, g.quand FROM g CROSS JOIN generate_series(1, 5) p "
               "JOIN produits pr ON pr.nom = 'Produit ' || p AND pr.version = '1.' || p || '.' || "
               "(1 + least(3, floor(4 * (1 - extract(epoch FROM now() - g.quand) / (365 * "
               "86400.0))))::integer)");
    });
    if (!r.fait()) {
        std::fprintf(stderr, "mesure_accueil : %s\n", qPrintable(r.message));
        return 1;
    }
    // Refreshes the planner's statistics once the rows are committed, so that the searches
    // measured afterwards are planned for the real size of the tables. The time printed below
    // includes it.
    base.transaction([](Base::Transaction& t) { t.exec("ANALYZE"); });
    std::printf("REMPLI rapports=%d postes=%d en %.1f s\n", o.rapports, o.postes,
                ms(Horloge::now() - debut) / 1000);
    return 0;
}

// Une session du guichet : le formulaire de connexion, son jeton et son cookie, puis le cookie de session.
std::string session(const Options& o)
{
    // Both requests go through this client. An empty string stands for failure at each step, and
    // recherche stops on it.
    auto c = client(o);
    const auto formulaire = c->Get("/connexion");
    if (!formulaire)
        return std::string();
    // Only the name and value go back to the server: "__Host-veskor-csrf=abc; Path=/" is cut at
    // the first semicolon, which drops the attributes.
    std::string csrfCookie;
    for (const auto& e : formulaire->headers) {
        if (e.first == "Set-Cookie" && e.second.rfind("__Host-veskor-csrf=", 0) == 0)
            csrfCookie = e.second.substr(0, e.second.find(';'));
    }
    const std::string page = formulaire->body;
    // The token is the text between this marker and the next quote, so the attributes of the
    // form's field must keep this exact order and spacing.
    const std::string marque = "name=\"csrf\" value=\"";
    const auto debut = page.find(marque) + marque.size();
    const std::string csrf = page.substr(debut, page.find('"', debut) - debut);
    const httplib::Params champs{{"csrf", csrf},
                                 {"nom", o.compte.toStdString()},
                                 {"motdepasse", o.motDePasse.toStdString()},
                                 {"suite", "/"}};
    // The token goes back twice, in the cookie and in the form field. httplib does not follow
    // redirects unless asked, so the headers read below are those of the answer to the login
    // itself.
    const auto r = c->Post("/connexion", httplib::Headers{{"Cookie", csrfCookie}}, champs);
    if (!r)
        return std::string();
    for (const auto& e : r->headers) {
        if (e.first == "Set-Cookie" && e.second.rfind("__Host-veskor-session=", 0) == 0)
            return e.second.substr(0, e.second.find(';'));
    }
    return std::string();
}

// Une série de requêtes : chacune sur une connexion neuve (poignée de main TLS comprise, comme un
// outil lancé pour une seule recherche), puis toutes sur une connexion gardée (comme un navigateur).
void serie(const Options& o, const char* nom, int n, const httplib::Headers& entetes,
           const std::function<std::string(int)>& chemin, const char* cible)
{
    // Both passes call chemin again for each request, so a path drawn at random differs from one
    // pass to the other.
    for (const bool garde : {false, true}) {
        std::vector<double> latences;
        int refus = 0;
        std::unique_ptr<httplib::SSLClient> c;
        for (int i = 0; i < n; ++i) {
            // With a kept connection the client is created only on the first turn; otherwise each
            // turn replaces it and closes the previous one.
            if (!c || !garde) {
                c = client(o);
                c->set_keep_alive(garde);
            }
            // The clock starts before the connection is opened, so a new connection's handshake is
            // measured. In the kept pass only a few requests pay for it: the service closes a
            // connection after 100 requests, so a series of 200 opens at least two.
            const auto t = Horloge::now();
            const auto r = c->Get(chemin(i), entetes);
            latences.push_back(ms(Horloge::now() - t));
            if (!r || r->status != 200)
                ++refus;
        }
        // The target is printed beside the figures for the reader; it is not compared with them
        // and does not change the exit code.
        std::printf("RECHERCHE %-22s %-18s p50=%.1f p95=%.1f ms (%d requêtes, %d refus) cible %s\n", nom,
                    garde ? "connexion gardée" : "connexion neuve", quantile(latences, 0.5),
                    quantile(latences, 0.95), n, refus, cible);
    }
}

// Logs in once, then runs each kind of search in turn. The pages are asked for with the session
// cookie, the API with the bearer token.
int recherche(const Options& o)
{
    const std::string cookie = session(o);
    if (cookie.empty()) {
        std::fprintf(stderr, "mesure_accueil : connexion au guichet impossible\n");
        return 1;
    }
    const httplib::Headers parSession{{"Cookie", cookie}};
    const httplib::Headers parJeton{{"Authorization", "Bearer " + o.jeton.toStdString()}};
    // A fixed seed gives the same sequence of searches on each run with the same options. The two
    // lambdas share the generator by reference, so the draws go on from one series to the next.
    QRandomGenerator hasard(42);
    // bounded(n) gives 0 to n - 1; adding 1 matches the numbering from 1 used by remplit. With
    // 100000 reports the tickets go from INC-1 to INC-100000.
    auto ticket = [&](int) {
        return "INC-" + std::to_string(1 + hasard.bounded(o.rapports));
    };
    // %05d produces the same five-digit names as the lpad in remplit: 42 becomes
    // mesure-poste-00042.
    auto poste = [&](int) {
        char p[32];
        std::snprintf(p, sizeof p, "mesure-poste-%05d", 1 + hasard.bounded(o.postes));
        return std::string(p);
    };
    serie(
        o, "page, par ticket", o.requetes, parSession, [&](int i) { return "/?ticket=" + ticket(i); },
        "p95 < 50 ms");
    serie(
        o, "page, par poste", o.requetes, parSession, [&](int i) { return "/?poste=" + poste(i); },
        "p95 < 50 ms");
    serie(
        o, "API, par ticket", o.requetes, parJeton,
        [&](int i) { return "/api/v1/rapports?ticket=" + ticket(i); }, "p95 < 50 ms");
    serie(
        o, "API, par poste", o.requetes, parJeton,
        [&](int i) { return "/api/v1/rapports?poste=" + poste(i); }, "p95 < 50 ms");
    // These pages get a fifth of the requests, but at least 20, so that the percentiles keep some
    // meaning: 200 requests give 40, and 50 give 20.
    serie(
        o, "page de la flotte", std::max(20, o.requetes / 5), parSession,
        [](int) { return std::string("/flotte"); }, "p95 < 300 ms");
    serie(
        o, "derniers rapports", std::max(20, o.requetes / 5), parSession,
        [](int) { return std::string("/"); }, "-");
    return 0;
}

} // namespace

// Exit code 3 means a wrong command line, 1 a measure that could not be made and 0 a completed
// one, whatever its figures.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList a = QCoreApplication::arguments();
    if (a.size() < 2) {
        std::fprintf(stderr, "usage : mesure_accueil reception|remplit|recherche [options]\n");
        return 3;
    }
    Options o;
    // Options are read as name and value pairs after the mode, which is at index 1, so the first
    // pair starts at 2.
    for (int i = 2; i + 1 < a.size(); i += 2) {
        const QString cle = a.at(i), v = a.at(i + 1);
        if (cle == QLatin1String("--url"))
            o.url = v;
        else if (cle == QLatin1String("--ac"))
            o.ac = v;
        else if (cle == QLatin1String("--connexion"))
            o.connexion = v;
        else if (cle == QLatin1String("--xml"))
            o.xml = v;
        else if (cle == QLatin1String("--json"))
            o.json = v;
        else if (cle == QLatin1String("--compte"))
            o.compte = v;
        else if (cle == QLatin1String("--mot-de-passe"))
            o.motDePasse = v;
        else if (cle == QLatin1String("--jeton"))
            o.jeton = v;
        else if (cle == QLatin1String("--envoyeurs"))
            o.envoyeurs = v.toInt();
        else if (cle == QLatin1String("--envois"))
            o.envois = v.toInt();
        else if (cle == QLatin1String("--paires"))
            o.paires = v.toInt();
        else if (cle == QLatin1String("--requetes"))
            o.requetes = v.toInt();
        else if (cle == QLatin1String("--rapports"))
            o.rapports = v.toInt();
        else if (cle == QLatin1String("--postes"))
            o.postes = v.toInt();
        else if (cle == QLatin1String("--pid"))
            o.pid = v.toLongLong();
        else {
            // An unknown option stops the program before the mode is looked at, so a misspelt name
            // cannot start a long measure with default values.
            std::fprintf(stderr, "mesure_accueil : option inconnue %s\n", qPrintable(cle));
            return 3;
        }
    }
    if (a.at(1) == QLatin1String("reception"))
        return reception(o);
    if (a.at(1) == QLatin1String("remplit"))
        return remplit(o);
    if (a.at(1) == QLatin1String("recherche"))
        return recherche(o);
    std::fprintf(stderr, "mesure_accueil : mode inconnu %s\n", qPrintable(a.at(1)));
    return 3;
}
