// Le guichet du support pour de vrai, au niveau HTTP : connexion (argon2id, cookie, CSRF, échecs qui
// font attendre), session expirée, recherches, un rapport rendu par la feuille du programme et ses
// téléchargements, l'historique d'un poste, la flotte et son export CSV, l'API de recherche, les
// commandes des comptes et des jetons. Les mêmes pages dans Chromium : tests/accueil/navigateur.py.
#include "clientaccueil.h"
#include "envoisessai.h"
#include "pairaccueil.h"

#include <QDir>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QProcess>
#include <QRegularExpression>
#include <QTextCodec>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

// Runs a real server with its database and talks to it over HTTP, comparing status codes, headers
// and page text, and sometimes reading or altering the tables directly through SQL. The first step
// creates an account and an API token, signs in one long-lived client and sends five reports whose
// receipt numbers the later checks use. Cases that open, close or spoil a session use a client of
// their own, so the shared one stays signed in. Order matters: the checks that expect exactly
// those five reports come before the ones that send more.
class TestAccueilGuichet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sansSessionVersConnexion_data();
    void sansSessionVersConnexion();
    void connexion();
    void connexionRefusee_data();
    void connexionRefusee();
    void connexionSansCsrf();
    void suiteApresConnexion_data();
    void suiteApresConnexion();
    void echecsFontAttendre();
    void deconnexion();
    void sessionExpiree_data();
    void sessionExpiree();
    void recherche_data();
    void recherche();
    void rechercheFausse();
    void textesMontresCommeTexte();
    void pageRapport();
    void telechargements();
    void rapportInconnu();
    void historiquePoste();
    void flotte();
    void flotteCsv();
    void api_data();
    void api();
    void apiPagination();
    void commandes();

private:
    QUrl url(const QString& chemin) const;
    // Se connecte avec ce client ; rend la réponse au formulaire.
    ReponseHttp connecte(ClientAccueil& client, const QString& nom, const QString& motDePasse,
                         const QString& suite = QString());
    QString csrfDeLaPage(const QString& page) const;
    int commande(const QStringList& arguments, const QByteArray& entree = QByteArray(),
                 QString* sortie = nullptr, QString* erreurs = nullptr);
    QString envoie(const envoisessai::Rapport& r);

    // Declared before the client, so it is destroyed after it: members are destroyed in reverse
    // order of declaration.
    PairAccueil m_pair;
    std::unique_ptr<ClientAccueil> m_agent; // connecté une fois pour toutes
    // Read from the standard output of the token command in initTestCase, then sent as a Bearer
    // value by the API checks.
    QString m_jeton;
    // Positions used throughout: 0 to 2 are the first station's reports from oldest to newest, 3
    // is the second station's and 4 the third's. Adding or moving a send in initTestCase shifts
    // the expected positions in the search table.
    QStringList m_recus; // dans l'ordre des envois de initTestCase
};

namespace {

// Pure ASCII, so the same bytes serve for the command's standard input and, read as Latin-1, for
// the login form.
const char MOT_DE_PASSE[] = "le mot de passe du guichet";

// Gives a time that many days before today, at a fixed offset of 3600 s from UTC. jour(2) is
// 09:00+01:00 two days ago, that is 08:00 UTC, and jour(1, 15) is yesterday at 15:00 on the same
// offset.
QDateTime jour(int jours, int heures = 9)
{
    return QDateTime(QDate::currentDate().addDays(-jours), QTime(heures, 0), Qt::OffsetFromUTC, 3600);
}

// Counts the rows between the first tbody tag and its closing tag, which leaves out a heading row
// placed before it. A page without a table body gives 0.
int lignes(const QString& page)
{
    const int debut = page.indexOf(QStringLiteral("<tbody>"));
    if (debut < 0)
        return 0;
    return page.mid(debut, page.indexOf(QStringLiteral("</tbody>"), debut) - debut)
        .count(QStringLiteral("<tr>"));
}

} // namespace

QUrl TestAccueilGuichet::url(const QString& chemin) const
{
    return m_pair.url().resolved(QUrl(chemin));
}

// Runs the program with the configuration of the running server, so an account or a token changed
// here takes effect for the HTTP requests of the same test. The return value is the exit code; the
// two pointers receive the standard output and the error output and may be left null.
int TestAccueilGuichet::commande(const QStringList& arguments, const QByteArray& entree, QString* sortie,
                                 QString* erreurs)
{
    return m_pair.lanceProgramme(QStringList{QStringLiteral("--config"), m_pair.configuration()} + arguments,
                                 entree, sortie, erreurs);
}

// Takes the first hidden token found on the page. Without one the result is empty, which is why
// callers that depend on the token check it with isEmpty().
QString TestAccueilGuichet::csrfDeLaPage(const QString& page) const
{
    static const QRegularExpression champ(QStringLiteral("name=\"csrf\" value=\"([^\"]+)\""));
    return champ.match(page).captured(1);
}

// Loads the form first because the server refuses a login that lacks the token written in it. The
// redirect is not followed, so the caller sees the raw answer: 303 when signed in, 401 for wrong
// credentials, 429 while a wait is running.
ReponseHttp TestAccueilGuichet::connecte(ClientAccueil& client, const QString& nom, const QString& motDePasse,
                                         const QString& suite)
{
    const ReponseHttp formulaire = client.get(url(QStringLiteral("/connexion")));
    return client.formulaire(url(QStringLiteral("/connexion")),
                             {{QStringLiteral("csrf"), csrfDeLaPage(formulaire.texte())},
                              {QStringLiteral("suite"), suite},
                              {QStringLiteral("nom"), nom},
                              {QStringLiteral("motdepasse"), motDePasse}});
}

// Sends a report and returns its receipt number. A refusal is logged rather than asserted, since
// QVERIFY expands to a bare return and cannot be used in a function that returns a value. The
// result is then empty if the answer holds no receipt, and callers check for that.
QString TestAccueilGuichet::envoie(const envoisessai::Rapport& r)
{
    const ReponseHttp reponse = m_agent->post(url(QStringLiteral("/api/v1/rapports")), envoisessai::corps(r));
    if (reponse.statut != 201)
        qWarning().noquote() << reponse.statut << reponse.texte();
    return reponse.json().value(QStringLiteral("recu")).toString();
}

void TestAccueilGuichet::initTestCase()
{
    // Silences the debug messages only; warnings, such as the one envoie() writes for a refused
    // report, still show.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // demarre() gives back the reason for a failure, and an empty string means that the server is
    // up.
    const QString raison = m_pair.demarre();
    QVERIFY2(raison.isEmpty(), qPrintable(raison));
    QString sortie;
    QCOMPARE(commande({QStringLiteral("compte-ajoute"), QStringLiteral("agent")},
                      QByteArray(MOT_DE_PASSE) + '\n', &sortie),
             0);
    QCOMPARE(sortie, QStringLiteral("Compte agent créé.\n"));
    // The command prints the token on its standard output. This is the moment to keep it, because
    // the database holds only a digest of it.
    QCOMPARE(
        commande({QStringLiteral("jeton-ajoute"), QStringLiteral("outil-du-support")}, QByteArray(), &sortie),
        0);
    m_jeton = sortie.trimmed();
    QVERIFY2(QRegularExpression(QStringLiteral("^vsk_[A-Za-z0-9_-]{43}$")).match(m_jeton).hasMatch(),
             qPrintable(m_jeton));

    m_agent = std::make_unique<ClientAccueil>(m_pair.autorite());
    QCOMPARE(connecte(*m_agent, QStringLiteral("agent"), QLatin1String(MOT_DE_PASSE)).statut, 303);

    // Le poste A : trois rapports, du plus ancien au plus récent ; une mise à jour de MRQ y fait
    // apparaître une anomalie.
    envoisessai::Rapport a;
    a.poste = QStringLiteral("poste-a");
    a.ticket = QStringLiteral("INC-2001");
    a.date = jour(3);
    m_recus << envoie(a);
    // The same structure is changed and sent again, so this second report keeps the ticket of the
    // first. That is why a search on that ticket expects positions 1 and 0.
    a.date = jour(2);
    a.anomalies = QStringList{QStringLiteral("Le module NKB de MRQ 1.40.10 ne répond pas.")};
    a.produits = {{QStringLiteral("Zerna"), QStringLiteral("5.20"), 0},
                  {QStringLiteral("MRQ"), QStringLiteral("1.40.10"), 1}};
    m_recus << envoie(a);
    a.date = jour(1);
    // Only the date, ticket and comment change here. The anomaly and the products stay as they
    // were, so the history page must say that nothing changed between reports 1 and 2.
    a.ticket = QStringLiteral("INC-2002");
    a.commentaire = QStringLiteral("Rappel : le lecteur reste muet.");
    m_recus << envoie(a);
    // Le poste B : la même anomalie, un autre ticket.
    envoisessai::Rapport b = a;
    b.poste = QStringLiteral("poste-b");
    b.ticket = QStringLiteral("inc-3001");
    b.commentaire.clear();
    // Later than report 2 by diagnosis time as well as by reception, so both orders agree for
    // these two reports.
    b.date = jour(1, 15);
    m_recus << envoie(b);
    // Le poste C : vert.
    envoisessai::Rapport c;
    c.poste = QStringLiteral("poste-c");
    c.ticket = QStringLiteral("INC-4001");
    c.date = jour(0, 1);
    m_recus << envoie(c);
    for (const QString& r : m_recus)
        QVERIFY(!r.isEmpty());
}

// Qt Test calls this before each data row as well as before each plain test. Without it the failed
// rows of connexionRefusee would add up on the client's address, and the third failure there
// starts a wait that would turn the next expected 401 into a 429.
void TestAccueilGuichet::init()
{
    // Chaque essai part sans échec de connexion en cours : il ne dépend pas de ceux d'avant.
    m_pair.sql(QStringLiteral("DELETE FROM echecs_connexion"));
}

void TestAccueilGuichet::sansSessionVersConnexion_data()
{
    QTest::addColumn<QString>("chemin");
    QTest::newRow("accueil") << QStringLiteral("/");
    QTest::newRow("recherche") << QStringLiteral("/?ticket=INC-2001");
    QTest::newRow("rapport") << QStringLiteral("/rapports/R-2026-000001");
    QTest::newRow("téléchargement") << QStringLiteral("/rapports/R-2026-000001/rapport.xml");
    QTest::newRow("poste") << QStringLiteral("/postes/poste-a");
    QTest::newRow("flotte") << QStringLiteral("/flotte");
    QTest::newRow("export") << QStringLiteral("/flotte.csv?jours=7&par=message");
}

void TestAccueilGuichet::sansSessionVersConnexion()
{
    QFETCH(QString, chemin);
    ClientAccueil inconnu(m_pair.autorite());
    const ReponseHttp r = inconnu.get(url(chemin));
    QCOMPARE(r.statut, 303);
    // The requested path, query included, comes back percent-encoded in the suite parameter so
    // that the login can return to it. It is decoded here to compare it with the plain path.
    QCOMPARE(QUrl::fromPercentEncoding(r.entete("Location")), QStringLiteral("/connexion?suite=") + chemin);
    // The redirect's own body must not give away data from the page that was asked for.
    QVERIFY(!r.texte().contains(QStringLiteral("poste-a")));
}

void TestAccueilGuichet::connexion()
{
    ClientAccueil client(m_pair.autorite());
    const ReponseHttp formulaire = client.get(url(QStringLiteral("/connexion")));
    QCOMPARE(formulaire.statut, 200);
    QVERIFY(formulaire.texte().contains(
        QStringLiteral("id=\"motdepasse\" name=\"motdepasse\" type=\"password\"")));
    QVERIFY(!csrfDeLaPage(formulaire.texte()).isEmpty());
    // The name is typed in capitals on purpose: the account was created in lower case, and the
    // page must then show the stored spelling.
    const ReponseHttp r = connecte(client, QStringLiteral("AGENT"), QLatin1String(MOT_DE_PASSE));
    QCOMPARE(r.statut, 303);
    QCOMPARE(r.entete("Location"), QByteArray("/"));
    // Le cookie de session : seulement en HTTPS, hors de portée des scripts et des autres sites.
    QByteArray cookie;
    // A response may carry several Set-Cookie headers, so they are all joined, one per line,
    // before the session cookie is looked for.
    for (const auto& e : r.entetes) {
        if (e.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            cookie += e.second + '\n';
    }
    // Browsers accept the __Host- prefix only on a cookie that is Secure, has Path=/ and names no
    // domain, so these attributes belong together: dropping one of them would make the browser
    // discard the cookie.
    const QRegularExpression session(
        QStringLiteral("__Host-veskor-session=[A-Za-z0-9_-]{43}; Path=/; Secure; "
                       "HttpOnly; SameSite=Strict"));
    QVERIFY2(session.match(QString::fromLatin1(cookie)).hasMatch(), cookie.constData());
    const ReponseHttp accueil = client.get(url(QStringLiteral("/")));
    QCOMPARE(accueil.statut, 200);
    QVERIFY(accueil.texte().contains(QStringLiteral("<span id=\"utilisateur\">agent</span>")));
    // With no filter, the home page lists each report received so far. This holds only while the
    // five from initTestCase are the only ones, so no test that sends reports may run earlier.
    QCOMPARE(lignes(accueil.texte()), m_recus.size());
    // Sans script permis : une balise venue d'un rapport ne s'exécuterait pas.
    QVERIFY(accueil.entete("Content-Security-Policy").startsWith("default-src 'none';"));
    QVERIFY(!accueil.entete("Content-Security-Policy").contains("script"));
    QCOMPARE(accueil.entete("Cache-Control"), QByteArray("no-store"));
    // The shared client and this one signed in to the same account, so two logins still leave one
    // dated row.
    QCOMPARE(
        m_pair.nombre(QStringLiteral("SELECT count(*) FROM comptes WHERE derniere_connexion IS NOT NULL")),
        1);
}

void TestAccueilGuichet::connexionRefusee_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("motDePasse");
    QTest::newRow("mauvais mot de passe")
        << QStringLiteral("agent") << QStringLiteral("pas le bon mot de passe");
    // Uses a password that is right for another account, so the refusal can come only from the
    // unknown name.
    QTest::newRow("compte inconnu") << QStringLiteral("personne") << QString::fromLatin1(MOT_DE_PASSE);
    QTest::newRow("mot de passe vide") << QStringLiteral("agent") << QString();
}

void TestAccueilGuichet::connexionRefusee()
{
    QFETCH(QString, nom);
    QFETCH(QString, motDePasse);
    ClientAccueil client(m_pair.autorite());
    const ReponseHttp r = connecte(client, nom, motDePasse);
    // Le même refus pour un compte inconnu : le guichet ne dit pas quels noms existent.
    QCOMPARE(r.statut, 401);
    QVERIFY(r.texte().contains(QStringLiteral("Nom ou mot de passe faux.")));
    QVERIFY(!r.entete("Set-Cookie").contains("veskor-session"));
    // A redirect to the login page here confirms that the refused attempt opened no session.
    QCOMPARE(client.get(url(QStringLiteral("/"))).statut, 303);
}

void TestAccueilGuichet::connexionSansCsrf()
{
    ClientAccueil client(m_pair.autorite());
    client.get(url(QStringLiteral("/connexion")));
    // Le bon mot de passe, sans le jeton du formulaire (un formulaire posté depuis un autre site).
    const ReponseHttp r = client.formulaire(url(QStringLiteral("/connexion")),
                                            {{QStringLiteral("nom"), QStringLiteral("agent")},
                                             {QStringLiteral("motdepasse"), QLatin1String(MOT_DE_PASSE)}});
    // The answer is 403 and not 401: the missing token is what is refused, although the name and
    // password are right. The second attempt shows that an invented token fares no better than
    // none.
    QCOMPARE(r.statut, 403);
    QVERIFY(r.texte().contains(QStringLiteral("Formulaire expiré")));
    const ReponseHttp faux = client.formulaire(url(QStringLiteral("/connexion")),
                                               {{QStringLiteral("csrf"), QStringLiteral("jeton-invente")},
                                                {QStringLiteral("nom"), QStringLiteral("agent")},
                                                {QStringLiteral("motdepasse"), QLatin1String(MOT_DE_PASSE)}});
    QCOMPARE(faux.statut, 403);
    QCOMPARE(client.get(url(QStringLiteral("/"))).statut, 303);
}

void TestAccueilGuichet::suiteApresConnexion_data()
{
    QTest::addColumn<QString>("suite");
    QTest::addColumn<QString>("attendue");
    QTest::newRow("page du guichet") << QStringLiteral("/flotte") << QStringLiteral("/flotte");
    QTest::newRow("recherche") << QStringLiteral("/?ticket=INC-2001&couleur=rouge")
                               << QStringLiteral("/?ticket=INC-2001&couleur=rouge");
    // This row and the next two would lead the browser to another site. They are replaced by the
    // home page instead of being refused, so the login itself still succeeds.
    QTest::newRow("autre site") << QStringLiteral("https://exemple.test/") << QStringLiteral("/");
    QTest::newRow("autre site sans schéma") << QStringLiteral("//exemple.test/") << QStringLiteral("/");
    // Browsers read a backslash in a web address as a slash, so this path would be taken like the
    // row above it, as a host name without a scheme.
    QTest::newRow("barre inverse") << QStringLiteral("/\\exemple.test") << QStringLiteral("/");
}

void TestAccueilGuichet::suiteApresConnexion()
{
    QFETCH(QString, suite);
    QFETCH(QString, attendue);
    ClientAccueil client(m_pair.autorite());
    const ReponseHttp r = connecte(client, QStringLiteral("agent"), QLatin1String(MOT_DE_PASSE), suite);
    QCOMPARE(r.statut, 303);
    QCOMPARE(QString::fromUtf8(r.entete("Location")), attendue);
}

void TestAccueilGuichet::echecsFontAttendre()
{
    ClientAccueil client(m_pair.autorite());
    // The capital letter matters: the failures must be counted under the lower-case account name,
    // as the key read below shows. The third attempt is still answered 401, and the wait applies
    // from the next one.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(
            connecte(client, QStringLiteral("Agent"), QStringLiteral("essai au hasard %1").arg(i)).statut,
            401);
    // Au troisième échec, le nom de compte et l'adresse attendent (1 s, puis 2, 4…).
    QCOMPARE(m_pair.sql(QStringLiteral("SELECT cle, nombre, bloque_jusqua > now() - interval '1 minute' FROM "
                                       "echecs_connexion ORDER BY cle")),
             QStringList({QStringLiteral("adresse:127.0.0.1|3|t"), QStringLiteral("compte:agent|3|t")}));
    // Tant que l'attente court, même le bon mot de passe est refusé sans être essayé.
    m_pair.sql(QStringLiteral(
        "UPDATE echecs_connexion SET nombre = 9, bloque_jusqua = now() + interval '64 seconds' "
        "WHERE cle = 'compte:agent'"));
    // Nine failures match a wait of 64 s, since the wait starts at 1 s for three and doubles six
    // times. Setting the row directly saves waiting for real.
    const ReponseHttp attente = connecte(client, QStringLiteral("agent"), QLatin1String(MOT_DE_PASSE));
    QCOMPARE(attente.statut, 429);
    // Accepts 60 to 64, which leaves a few seconds between the update and the answer on a slow
    // machine.
    QVERIFY2(QRegularExpression(QStringLiteral("Trop d'essais manqués : réessayer dans 6[0-4] s\\."))
                 .match(attente.texte())
                 .hasMatch(),
             qPrintable(attente.texte()));
    QVERIFY(attente.entete("Retry-After").toInt() > 0);
    QCOMPARE(client.get(url(QStringLiteral("/"))).statut, 303);
    // Un échec de plus double l'attente, jusqu'à cinq minutes.
    m_pair.sql(QStringLiteral("UPDATE echecs_connexion SET bloque_jusqua = now() - interval '1 second'"));
    QCOMPARE(connecte(client, QStringLiteral("agent"), QStringLiteral("encore un essai")).statut, 401);
    // The failure just made is the tenth, so the wait goes from 64 to 128 s. It also shows that
    // the attempt refused with 429 was not counted: had it been, this would be the eleventh, with
    // a wait of 256 s.
    QCOMPARE(m_pair.nombre(QStringLiteral("SELECT round(extract(epoch FROM bloque_jusqua - dernier)) FROM "
                                          "echecs_connexion WHERE cle = 'compte:agent'")),
             128);
    // L'attente passée, le bon mot de passe ouvre la session et efface les échecs.
    m_pair.sql(QStringLiteral("UPDATE echecs_connexion SET bloque_jusqua = now() - interval '1 second'"));
    QCOMPARE(connecte(client, QStringLiteral("agent"), QLatin1String(MOT_DE_PASSE)).statut, 303);
    // Zero for the whole table: a successful login removes the row of the address as well as that
    // of the account.
    QCOMPARE(m_pair.nombre(QStringLiteral("SELECT count(*) FROM echecs_connexion")), 0);
}

void TestAccueilGuichet::deconnexion()
{
    ClientAccueil client(m_pair.autorite());
    QCOMPARE(connecte(client, QStringLiteral("agent"), QLatin1String(MOT_DE_PASSE)).statut, 303);
    const ReponseHttp page = client.get(url(QStringLiteral("/")));
    // The signed-in pages carry their own token for the logout form, so it is read from the home
    // page and not from the login form.
    const QString csrf = csrfDeLaPage(page.texte());
    QVERIFY(!csrf.isEmpty());
    QCOMPARE(client.formulaire(url(QStringLiteral("/deconnexion")), {}).statut, 403);
    QCOMPARE(client
                 .formulaire(url(QStringLiteral("/deconnexion")),
                             {{QStringLiteral("csrf"), QStringLiteral("faux")}})
                 .statut,
             403);
    // After two refused logouts the session must still be open; otherwise a forged form could sign
    // the agent out.
    QCOMPARE(client.get(url(QStringLiteral("/"))).statut, 200);
    const ReponseHttp r =
        client.formulaire(url(QStringLiteral("/deconnexion")), {{QStringLiteral("csrf"), csrf}});
    QCOMPARE(r.statut, 303);
    QCOMPARE(r.entete("Location"), QByteArray("/connexion"));
    QCOMPARE(client.get(url(QStringLiteral("/"))).statut, 303);
}

void TestAccueilGuichet::sessionExpiree_data()
{
    QTest::addColumn<QString>("vieillit");
    QTest::newRow("douze heures passées") << QStringLiteral("expire_le = now() - interval '1 second'");
    // The idle limit is two hours, or 120 minutes, so 121 puts the session one minute past it
    // while its twelve-hour end is still ahead.
    QTest::newRow("deux heures sans rien") << QStringLiteral("vue_le = now() - interval '121 minutes'");
}

void TestAccueilGuichet::sessionExpiree()
{
    QFETCH(QString, vieillit);
    ClientAccueil client(m_pair.autorite());
    QCOMPARE(connecte(client, QStringLiteral("agent"), QLatin1String(MOT_DE_PASSE)).statut, 303);
    // Shows that the session works before it is aged, so that the redirect below can be put down
    // to the update alone.
    QCOMPARE(client.get(url(QStringLiteral("/"))).statut, 200);
    // Picks the newest session, the one opened just above. Without this condition the shared
    // client's session would expire too, and the tests after this one would be sent to the login
    // page.
    m_pair.sql(QStringLiteral("UPDATE sessions SET %1 WHERE creee_le = (SELECT max(creee_le) FROM sessions)")
                   .arg(vieillit));
    const ReponseHttp r = client.get(url(QStringLiteral("/flotte")));
    QCOMPARE(r.statut, 303);
    QCOMPARE(QUrl::fromPercentEncoding(r.entete("Location")), QStringLiteral("/connexion?suite=/flotte"));
    // La session de l'agent du test, elle, vit toujours.
    QCOMPARE(m_agent->get(url(QStringLiteral("/"))).statut, 200);
}

void TestAccueilGuichet::recherche_data()
{
    QTest::addColumn<QString>("requete");
    QTest::addColumn<QList<int>>("attendus"); // les rangs des envois, du plus récent au plus ancien

    QTest::newRow("ticket") << QStringLiteral("ticket=INC-2001") << QList<int>{1, 0};
    QTest::newRow("ticket sans tenir compte de la casse")
        << QStringLiteral("ticket=INC-3001") << QList<int>{3};
    QTest::newRow("ticket inconnu") << QStringLiteral("ticket=INC-9999") << QList<int>{};
    QTest::newRow("poste") << QStringLiteral("poste=poste-a") << QList<int>{2, 1, 0};
    QTest::newRow("texte d'une anomalie") << QStringLiteral("texte=nkb de mrq") << QList<int>{3, 2, 1};
    // %25 decodes to a single percent sign. Taken as an SQL wildcard it would match whatever
    // report has an anomaly; the empty result shows that it is looked up as an ordinary character.
    QTest::newRow("texte pris comme texte") << QStringLiteral("texte=%25") << QList<int>{};
    QTest::newRow("produit et version")
        << QStringLiteral("produit=MRQ&version=1.40.10") << QList<int>{3, 2, 1};
    QTest::newRow("produit seul") << QStringLiteral("produit=Zerna&poste=poste-c") << QList<int>{4};
    // Positions 0 and 4 are the two reports sent without an anomaly.
    QTest::newRow("couleur") << QStringLiteral("couleur=verte") << QList<int>{4, 0};
    QTest::newRow("poste et couleur") << QStringLiteral("poste=poste-a&couleur=rouge") << QList<int>{2, 1};
    // Both ends are today, and arg() fills each %1 with the same date. The five reports match
    // although most were diagnosed on earlier days, so the period applies to the date of
    // reception. The next row, which ends yesterday, finds nothing for the same reason.
    QTest::newRow("période") << QStringLiteral("du=%1&au=%1").arg(QDate::currentDate().toString(Qt::ISODate))
                             << QList<int>{4, 3, 2, 1, 0};
    QTest::newRow("période passée") << QStringLiteral("au=%1").arg(
                                           QDate::currentDate().addDays(-1).toString(Qt::ISODate))
                                    << QList<int>{};
}

void TestAccueilGuichet::recherche()
{
    QFETCH(QString, requete);
    QFETCH(QList<int>, attendus);
    QUrl u = url(QStringLiteral("/"));
    u.setQuery(requete);
    const ReponseHttp r = m_agent->get(u);
    QCOMPARE(r.statut, 200);
    QStringList trouves;
    // Matches the links that lead straight to a report, in page order. Download links go on after
    // the number and are left out. Since the two lists are compared as they stand, the order,
    // newest first, is checked along with the content.
    static const QRegularExpression lien(QStringLiteral("<a href=\"/rapports/(R-[0-9-]+)\">"));
    for (auto it = lien.globalMatch(r.texte()); it.hasNext();)
        trouves << it.next().captured(1);
    QStringList voulus;
    for (int i : attendus)
        voulus << m_recus.at(i);
    QCOMPARE(trouves, voulus);
    if (attendus.isEmpty())
        QVERIFY(r.texte().contains(QStringLiteral("Aucun rapport ne répond à cette recherche.")));
}

void TestAccueilGuichet::rechercheFausse()
{
    // A date in another format is refused with a message that quotes it, rather than ignored,
    // which would show an unfiltered list as if it were the answer.
    const ReponseHttp r = m_agent->get(url(QStringLiteral("/?du=16/12/2026")));
    QCOMPARE(r.statut, 400);
    QVERIFY(r.texte().contains(QStringLiteral("La date « 16/12/2026 » n'est pas une date AAAA-MM-JJ.")));
}

void TestAccueilGuichet::textesMontresCommeTexte()
{
    envoisessai::Rapport r;
    r.poste = QStringLiteral("poste-<i>italique</i>");
    r.ticket = QStringLiteral("<script>alert('ticket')</script>");
    r.commentaire = QStringLiteral("\"><img src=x onerror=alert(1)> ' OR 1=1; --");
    r.anomalies = QStringList{QStringLiteral("<b>Anomalie</b> & \"guillemets\"")};
    const QString recu = envoie(r);
    QVERIFY(!recu.isEmpty());
    QUrl u = url(QStringLiteral("/"));
    // The ticket must be percent-encoded because it holds characters that have a meaning of their
    // own in a web address. The station name below also contains a slash, which would otherwise
    // split the path in two.
    u.setQuery(QStringLiteral("ticket=") + QString::fromLatin1(QUrl::toPercentEncoding(r.ticket)));
    const QString liste = m_agent->get(u).texte();
    const QString rapport = m_agent->get(url(QStringLiteral("/rapports/") + recu)).texte();
    const QString poste =
        m_agent->get(url(QStringLiteral("/postes/") + QString::fromLatin1(QUrl::toPercentEncoding(r.poste))))
            .texte();
    // Checks the same values on the list and on the report page, which must each escape them. The
    // apostrophes stay as they are, while the angle brackets become entities.
    for (const QString& page : {liste, rapport}) {
        QVERIFY(page.contains(QStringLiteral("&lt;script&gt;alert('ticket')&lt;/script&gt;")));
        QVERIFY(!page.contains(QStringLiteral("<script")));
        QVERIFY(!page.contains(QStringLiteral("<i>italique")));
        QVERIFY(page.contains(QStringLiteral("poste-&lt;i&gt;italique&lt;/i&gt;")));
    }
    QVERIFY(rapport.contains(QStringLiteral("&quot;&gt;&lt;img src=x onerror=alert(1)&gt; ' OR 1=1; --")));
    QVERIFY(!rapport.contains(QStringLiteral("<img src=x")));
    QVERIFY(!rapport.contains(QStringLiteral("<b>Anomalie")));
    QVERIFY(poste.contains(QStringLiteral("&lt;b&gt;Anomalie&lt;/b&gt; &amp; &quot;guillemets&quot;")));
}

void TestAccueilGuichet::pageRapport()
{
    // Position 2 is the only report of the set with both a comment and the newer ticket, so the
    // banner has something to show in each field.
    const ReponseHttp r = m_agent->get(url(QStringLiteral("/rapports/") + m_recus.at(2)));
    QCOMPARE(r.statut, 200);
    const QString page = r.texte();
    // Le bandeau du guichet…
    QVERIFY(page.contains(QStringLiteral("<h1>Rapport %1</h1>").arg(m_recus.at(2))));
    QVERIFY(page.contains(QStringLiteral("<dd id=\"ticket\">INC-2002</dd>")));
    QVERIFY(page.contains(QStringLiteral("<dd id=\"commentaire\">Rappel : le lecteur reste muet.</dd>")));
    QVERIFY(page.contains(QStringLiteral("<a href=\"/postes/poste-a\">poste-a</a>")));
    // …puis le rapport rendu par la feuille du programme, comme sur le poste : sa synthèse, ses produits.
    QVERIFY(page.contains(QStringLiteral("Rapport de Diagnostic Ardenza (Veskor v1.32.02)")));
    QVERIFY(page.contains(QStringLiteral("Le module NKB de MRQ 1.40.10 ne répond pas.")));
    QVERIFY(page.contains(QStringLiteral("id=\"produit-2\"")));
    // The banner must come before the report's own summary, although the two parts are produced
    // separately and joined in one page.
    QVERIFY(page.indexOf(QStringLiteral("id=\"bandeau\"")) < page.indexOf(QStringLiteral("id=\"synthese\"")));
    QVERIFY(page.contains(QStringLiteral("<link rel=\"stylesheet\" href=\"/style.css\">")));
    // Par son identifiant aussi.
    const QString id =
        m_pair.sql(QStringLiteral("SELECT id FROM rapports WHERE recu = '%1'").arg(m_recus.at(2))).value(0);
    QCOMPARE(m_agent->get(url(QStringLiteral("/rapports/") + id)).statut, 200);
}

void TestAccueilGuichet::telechargements()
{
    envoisessai::Rapport r;
    r.poste = QStringLiteral("poste-accents");
    r.anomalies = QStringList{QStringLiteral("Le lecteur « Salle d'attente » est débranché.")};
    // The object sent is kept so that the downloads can be compared with the exact content posted.
    // The quotation marks and accents in the anomaly exist in ISO-8859-1, where each takes one
    // byte; UTF-8 would use two, so a wrong encoding changes the bytes and fails the comparison.
    const QJsonObject envoi = envoisessai::objet(r);
    const ReponseHttp depot =
        m_agent->post(url(QStringLiteral("/api/v1/rapports")), envoisessai::corps(envoi));
    QCOMPARE(depot.statut, 201);
    const QString recu = depot.json().value(QStringLiteral("recu")).toString();

    const ReponseHttp xml = m_agent->get(url(QStringLiteral("/rapports/%1/rapport.xml").arg(recu)));
    QCOMPARE(xml.statut, 200);
    QCOMPARE(xml.entete("Content-Type"), QByteArray("application/xml; charset=iso-8859-1"));
    QCOMPARE(xml.entete("Content-Disposition"),
             QByteArray("attachment; filename=\"") + recu.toUtf8() + ".xml\"");
    // Les octets de rapport.xml tel que le poste l'a écrit (ISO-8859-1).
    QCOMPARE(xml.corps, QTextCodec::codecForName("ISO-8859-1")
                            ->fromUnicode(envoi.value(QStringLiteral("rapport")).toString()));

    const ReponseHttp json = m_agent->get(url(QStringLiteral("/rapports/%1/rapport.json").arg(recu)));
    QCOMPARE(json.statut, 200);
    QCOMPARE(json.entete("Content-Type"), QByteArray("application/json; charset=utf-8"));
    // Compared as JSON objects, so the order of the keys and the spacing do not count.
    QCOMPARE(json.json(), envoi.value(QStringLiteral("resume")).toObject());
}

void TestAccueilGuichet::rapportInconnu()
{
    QCOMPARE(m_agent->get(url(QStringLiteral("/rapports/R-1999-000001"))).statut, 404);
    QCOMPARE(m_agent->get(url(QStringLiteral("/rapports/R-1999-000001/rapport.json"))).statut, 404);
    // A malformed number gets the same 404 as a well-formed one that does not exist.
    QCOMPARE(m_agent->get(url(QStringLiteral("/rapports/pas-un-recu"))).statut, 404);
    QCOMPARE(m_agent->get(url(QStringLiteral("/postes/poste-inconnu"))).statut, 404);
}

void TestAccueilGuichet::historiquePoste()
{
    const ReponseHttp r = m_agent->get(url(QStringLiteral("/postes/poste-a")));
    QCOMPARE(r.statut, 200);
    const QString page = r.texte();
    // Counts only this station's reports, so no other test may send one under this name.
    QVERIFY(page.contains(QStringLiteral("3 rapport(s) reçu(s)")));
    // Du plus récent au plus ancien, chacun avec ce qui a changé depuis le précédent.
    const int recent = page.indexOf(m_recus.at(2));
    // The heading shows the diagnosis time in local time, so the expected text is converted too:
    // 09:00+01:00 reads 08:00 on a machine set to UTC. Finding the whole heading, and not just the
    // number, gives the exact start of the middle entry.
    const int milieu = page.indexOf(
        QStringLiteral("<h2>%1 · <a href=\"/rapports/%2\">")
            .arg(jour(2).toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")), m_recus.at(1)));
    const int ancien = page.lastIndexOf(m_recus.at(0));
    QVERIFY2(recent >= 0 && milieu > recent && ancien > milieu, qPrintable(page));
    // Cuts out the middle entry alone, up to its closing tag, so that a line found in a
    // neighbouring entry cannot satisfy the checks.
    const QString changementsMilieu =
        page.mid(milieu, page.indexOf(QStringLiteral("</div>"), milieu) - milieu);
    // Report 1 replaced the default product list of report 0, hence one product that gains a
    // version and another that loses it. The two differ by name, so they are shown as two changes
    // and not as an update from one version to the other.
    for (const char* ligne :
         {"La synthèse est passée du vert au rouge.",
          "Anomalie apparue : Le module NKB de MRQ 1.40.10 ne répond pas.",
          "MRQ : version 1.40.10 (aucune auparavant)", "MRQ 1.40.9 : plus de version (1.40.9 auparavant)"})
        QVERIFY2(changementsMilieu.contains(QString::fromUtf8(ligne)), ligne);
    const QString changementsRecent = page.mid(recent, milieu - recent);
    QVERIFY(changementsRecent.contains(QStringLiteral("<li>Rien n'a changé.</li>")));
    QVERIFY(page.mid(ancien).contains(QStringLiteral("Premier rapport reçu de ce poste.")));
}

void TestAccueilGuichet::flotte()
{
    // Une anomalie qui gagne des postes : un poste il y a dix jours (la période d'avant), trois
    // cette semaine.
    const QString message = QStringLiteral("Le service Korvel ne démarre plus depuis la mise à jour.");
    // Four stations send the same anomaly. Number 0 has an older product version and is then moved
    // ten days back, leaving numbers 1 to 3 in the current week.
    for (int i = 0; i < 4; ++i) {
        envoisessai::Rapport r;
        r.poste = QStringLiteral("poste-flotte-%1").arg(i);
        r.anomalies = QStringList{message};
        r.produits = {
            {QStringLiteral("Korvel"), i == 0 ? QStringLiteral("2.030.12") : QStringLiteral("2.040.01"), 1}};
        QVERIFY(!envoie(r).isEmpty());
    }
    bool ok = false;
    // The date of reception is stored in three tables, and the three are moved together so that
    // the counts by anomaly and by version agree. Ten days falls outside the last seven but inside
    // the seven before them, and also inside the last thirty.
    m_pair.sql(QStringLiteral("UPDATE anomalies SET recu_le = now() - interval '10 days' WHERE poste_id = "
                              "(SELECT id FROM postes WHERE identifiant = 'poste-flotte-0'); "
                              "UPDATE versions SET recu_le = now() - interval '10 days' WHERE poste_id = "
                              "(SELECT id FROM postes WHERE identifiant = 'poste-flotte-0'); "
                              "UPDATE rapports SET recu_le = now() - interval '10 days' WHERE poste_id = "
                              "(SELECT id FROM postes WHERE identifiant = 'poste-flotte-0')"),
               &ok);
    QVERIFY(ok);
    const ReponseHttp r = m_agent->get(url(QStringLiteral("/flotte")));
    QCOMPARE(r.statut, 200);
    const QString page = r.texte();
    const int sept = page.indexOf(QStringLiteral("<section id=\"flotte-7\""));
    const int trente = page.indexOf(QStringLiteral("<section id=\"flotte-30\""));
    QVERIFY(sept >= 0 && trente > sept);
    // The two periods are cut apart so that a row of the thirty-day table cannot satisfy a check
    // meant for the seven-day one.
    const QString semaine = page.mid(sept, trente - sept);
    const QString mois = page.mid(trente);
    // The columns after the message are stations, reports, stations in the previous period, and
    // trend. Seven days gives 3, 3, 1 and a rise of 2; thirty days gives 4, 4, 0 and a new
    // anomaly.
    const QString ligne =
        QStringLiteral("%1</a></td><td class=\"nombre postes\">%2</td><td class=\"nombre\">%3</td>"
                       "<td class=\"nombre\">%4</td><td>%5</td>");
    // Sur sept jours : trois postes, un seul la semaine d'avant → en hausse.
    QVERIFY2(
        semaine.contains(ligne.arg(message, QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("1"),
                                   QStringLiteral("<span class=\"hausse\">en hausse (+2)</span>"))),
        qPrintable(semaine));
    // Sur trente jours : les quatre, rien avant → nouvelle.
    QVERIFY2(mois.contains(ligne.arg(message, QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("0"),
                                     QStringLiteral("<span class=\"hausse\">nouvelle</span>"))),
             qPrintable(mois));
    // Par version : la nouvelle version de Korvel porte les trois postes de la semaine.
    QVERIFY(semaine.contains(
        QStringLiteral("<tr><td>%1</td><td>Korvel</td><td>2.040.01</td><td class=\"nombre postes\">3</td>"
                       "<td class=\"nombre\">0</td><td><span class=\"hausse\">nouvelle</span></td></tr>")
            .arg(message)));
    // Le poste rouge de la semaine précédente et la mise à jour de MRQ, comptés aussi.
    QVERIFY(semaine.contains(QStringLiteral(
        "Le module NKB de MRQ 1.40.10 ne répond pas.</a></td><td class=\"nombre postes\">2</td>")));
}

void TestAccueilGuichet::flotteCsv()
{
    envoisessai::Rapport r;
    r.poste = QStringLiteral("poste-tableur");
    // Starts with an equals sign, so a spreadsheet would compute it. The export puts an apostrophe
    // in front, doubles the inner quotation marks and encloses the whole in quotation marks, since
    // the text also contains the semicolon that separates the columns.
    r.anomalies = QStringList{QStringLiteral("=HYPERLINK(\"https://exemple.test\";\"cliquer\")")};
    QVERIFY(!envoie(r).isEmpty());
    const ReponseHttp csv = m_agent->get(url(QStringLiteral("/flotte.csv?jours=7&par=message")));
    QCOMPARE(csv.statut, 200);
    QCOMPARE(csv.entete("Content-Type"), QByteArray("text/csv; charset=utf-8"));
    QCOMPARE(csv.entete("Content-Disposition"),
             QByteArray("attachment; filename=\"flotte-7-jours-par-message.csv\""));
    // Le BOM, que QString::fromUtf8 retire : les tableurs y reconnaissent l'UTF-8.
    QVERIFY(csv.corps.startsWith("\xef\xbb\xbf"));
    // texte() has already dropped the byte order mark, so the first line begins directly with the
    // column names. Splitting on CR LF also checks the line ending: with a bare LF the first entry
    // would hold the whole file.
    const QStringList lignesCsv = csv.texte().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lignesCsv.value(0),
             QStringLiteral("anomalie;postes;rapports;postes_periode_precedente;tendance"));
    // Une anomalie qui ressemble à une formule reste un texte pour le tableur.
    QVERIFY2(lignesCsv.contains(QStringLiteral(
                 "\"'=HYPERLINK(\"\"https://exemple.test\"\";\"\"cliquer\"\")\";1;1;0;nouvelle")),
             qPrintable(csv.texte()));
    const ReponseHttp parVersion = m_agent->get(url(QStringLiteral("/flotte.csv?jours=30&par=version")));
    QCOMPARE(parVersion.statut, 200);
    QVERIFY(parVersion.texte().startsWith(QStringLiteral("anomalie;produit;version;postes;")));
    // Two stations but three reports: the first station sent this anomaly twice and the second
    // once. The previous thirty days are empty, hence 0 and a new anomaly.
    QVERIFY(parVersion.texte().contains(QStringLiteral(
        "\"Le module NKB de MRQ 1.40.10 ne répond pas.\";\"MRQ\";\"1.40.10\";2;3;0;nouvelle")));
    // A period the export does not offer is refused rather than replaced by another.
    QCOMPARE(m_agent->get(url(QStringLiteral("/flotte.csv?jours=365&par=message"))).statut, 400);
}

void TestAccueilGuichet::api_data()
{
    QTest::addColumn<QString>("requete");
    QTest::addColumn<QByteArray>("autorisation"); // "session" : le cookie de l'agent
    QTest::addColumn<int>("statut");
    // Set to -1 where the status is not 200; api() returns before reading it in those rows.
    QTest::addColumn<int>("nombre");

    QTest::newRow("sans jeton ni session") << QStringLiteral("ticket=INC-2001") << QByteArray() << 401 << -1;
    QTest::newRow("jeton faux") << QStringLiteral("ticket=INC-2001") << QByteArray("Bearer vsk_invente")
                                << 401 << -1;
    QTest::newRow("jeton") << QStringLiteral("ticket=INC-2001") << QByteArray("jeton") << 200 << 2;
    QTest::newRow("session") << QStringLiteral("poste=poste-a") << QByteArray("session") << 200 << 3;
    // depuis : la date de réception (tous les envois de l'essai sont reçus aujourd'hui).
    QTest::newRow("texte et depuis")
        << QStringLiteral("texte=NKB&depuis=%1").arg(QDate::currentDate().addDays(-1).toString(Qt::ISODate))
        << QByteArray("jeton") << 200 << 3;
    // Nothing has been received after today, so the answer is a valid empty list with status 200
    // and not an error.
    QTest::newRow("depuis demain")
        << QStringLiteral("depuis=%1T00:00:00").arg(QDate::currentDate().addDays(1).toString(Qt::ISODate))
        << QByteArray("jeton") << 200 << 0;
    // The misspelt name must be refused. If it were ignored, the caller would get unfiltered
    // reports and take them for the result of the search.
    QTest::newRow("paramètre inconnu")
        << QStringLiteral("tickt=INC-2001") << QByteArray("jeton") << 400 << -1;
    QTest::newRow("depuis illisible") << QStringLiteral("depuis=hier") << QByteArray("jeton") << 400 << -1;
    QTest::newRow("limite hors bornes") << QStringLiteral("limite=5000") << QByteArray("jeton") << 400 << -1;
}

void TestAccueilGuichet::api()
{
    QFETCH(QString, requete);
    QFETCH(QByteArray, autorisation);
    QFETCH(int, statut);
    QFETCH(int, nombre);
    QUrl u = url(QStringLiteral("/api/v1/rapports"));
    u.setQuery(requete);
    ClientAccueil inconnu(m_pair.autorite());
    ReponseHttp r;
    // The words "session" and "jeton" are markers: the first uses the signed-in client, the second
    // is replaced by the real token. Another non-empty value is sent as it stands, and an empty
    // one sends no header at all.
    if (autorisation == "session")
        r = m_agent->get(u);
    else if (autorisation == "jeton")
        r = inconnu.get(u, {{"Authorization", "Bearer " + m_jeton.toUtf8()}});
    else if (!autorisation.isEmpty())
        r = inconnu.get(u, {{"Authorization", autorisation}});
    else
        r = inconnu.get(u);
    QCOMPARE(r.statut, statut);
    // Errors are JSON too. Unlike the pages, the API answers 401 to an unknown caller instead of
    // redirecting to the login form, which a program could not fill in.
    QVERIFY(r.entete("Content-Type").startsWith("application/json"));
    if (statut != 200) {
        QVERIFY(!r.json().value(QStringLiteral("erreur")).toString().isEmpty());
        return;
    }
    const QJsonArray rapports = r.json().value(QStringLiteral("rapports")).toArray();
    QCOMPARE(rapports.size(), nombre);
    if (nombre == 0)
        return;
    const QJsonObject premier = rapports.first().toObject();
    // These keys must be present even when their value is empty, so that a client can read them
    // without testing for each one.
    for (const char* cle : {"recu", "id", "poste", "ticket", "commentaire", "version", "couleur", "recuLe",
                            "dateDiagnostic", "anomalies", "page", "xml", "json"})
        QVERIFY2(premier.contains(QLatin1String(cle)), cle);
    QCOMPARE(premier.value(QStringLiteral("page")).toString(),
             QStringLiteral("/rapports/") + premier.value(QStringLiteral("recu")).toString());
}

void TestAccueilGuichet::apiPagination()
{
    const ClientAccueil::Entetes jeton{{"Authorization", "Bearer " + m_jeton.toUtf8()}};
    QStringList vus;
    QString avant;
    // One report per page for a station that has three. The value read from suivant on one page is
    // sent as avant for the next, and the first request goes without it.
    for (int page = 0; page < 3; ++page) {
        QUrl u = url(QStringLiteral("/api/v1/rapports"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("poste"), QStringLiteral("poste-a"));
        q.addQueryItem(QStringLiteral("limite"), QStringLiteral("1"));
        if (!avant.isEmpty())
            q.addQueryItem(QStringLiteral("avant"), avant);
        u.setQuery(q);
        const ReponseHttp r = m_agent->get(u, jeton);
        QCOMPARE(r.statut, 200);
        const QJsonArray rapports = r.json().value(QStringLiteral("rapports")).toArray();
        QCOMPARE(rapports.size(), 1);
        vus << rapports.first().toObject().value(QStringLiteral("recu")).toString();
        avant = r.json().value(QStringLiteral("suivant")).toString();
        // The first two pages must name a following one and the third must not, although it is as
        // full as the others. The end is therefore known without asking for an extra empty page.
        QCOMPARE(avant.isEmpty(), page == 2);
    }
    QCOMPARE(vus, QStringList({m_recus.at(2), m_recus.at(1), m_recus.at(0)}));
}

void TestAccueilGuichet::commandes()
{
    QString sortie, erreurs;
    // Exit code 3 stands for input the command refuses: a password that is too short, a name with
    // a space, or no name at all. A valid request about an account that does not exist ends with 1
    // further down.
    QCOMPARE(
        commande({QStringLiteral("compte-ajoute"), QStringLiteral("court")}, "court\n", nullptr, &erreurs),
        3);
    QVERIFY(erreurs.contains(QStringLiteral("Le mot de passe doit avoir au moins 12 caractères.")));
    QCOMPARE(commande({QStringLiteral("compte-ajoute"), QStringLiteral("un nom")}, "un mot de passe long\n",
                      nullptr, &erreurs),
             3);
    QVERIFY(erreurs.contains(QStringLiteral("Le nom « un nom » ne convient pas")));
    QCOMPARE(commande({QStringLiteral("compte-ajoute")}, QByteArray(), nullptr, &erreurs), 3);

    // Le mot de passe remplacé ferme les sessions ouvertes avec l'ancien.
    ClientAccueil client(m_pair.autorite());
    QCOMPARE(
        commande({QStringLiteral("compte-ajoute"), QStringLiteral("remplacant")}, "premier mot de passe\n"),
        0);
    QCOMPARE(connecte(client, QStringLiteral("remplacant"), QStringLiteral("premier mot de passe")).statut,
             303);
    // The capital letter must lead to the same account, and the message repeats the name as typed.
    // The input ends with CR LF: both characters have to be removed, or the login with the second
    // password below would fail.
    QCOMPARE(commande({QStringLiteral("compte-ajoute"), QStringLiteral("Remplacant")},
                      "second mot de passe\r\n", &sortie),
             0);
    QCOMPARE(sortie,
             QStringLiteral("Mot de passe du compte Remplacant remplacé ; ses sessions sont fermées.\n"));
    // This client signed in with the first password, so the redirect shows that its session was
    // closed by the replacement.
    QCOMPARE(client.get(url(QStringLiteral("/"))).statut, 303);
    QCOMPARE(connecte(client, QStringLiteral("remplacant"), QStringLiteral("premier mot de passe")).statut,
             401);
    QCOMPARE(connecte(client, QStringLiteral("remplacant"), QStringLiteral("second mot de passe")).statut,
             303);
    // Le mot de passe n'est gardé qu'en empreinte argon2id.
    const QString empreinte =
        m_pair.sql(QStringLiteral("SELECT empreinte FROM comptes WHERE nom = 'remplacant'")).value(0);
    QVERIFY2(empreinte.startsWith(QStringLiteral("$argon2id$")), qPrintable(empreinte));
    QVERIFY(!empreinte.contains(QStringLiteral("second")));
    // Removing the account must also end the session that was just opened with the second
    // password.
    QCOMPARE(commande({QStringLiteral("compte-retire"), QStringLiteral("remplacant")}, QByteArray(), &sortie),
             0);
    QCOMPARE(client.get(url(QStringLiteral("/"))).statut, 303);
    // The account is already gone, so the same command now fails with 1 instead of reporting
    // success again.
    QCOMPARE(commande({QStringLiteral("compte-retire"), QStringLiteral("remplacant")}, QByteArray(), nullptr,
                      &erreurs),
             1);

    // Un jeton retiré n'ouvre plus l'API ; la base n'en garde que l'empreinte.
    QCOMPARE(commande({QStringLiteral("jeton-ajoute"), QStringLiteral("jetable")}, QByteArray(), &sortie), 0);
    const QByteArray jetable = sortie.trimmed().toUtf8();
    // Looks for a piece of the token in the stored digests: mid(4, 10) skips the four characters
    // of the common prefix and takes the next ten. An underscore in that piece matches whatever
    // character is there in LIKE, which can only widen the search, so a count of 0 remains
    // conclusive.
    QCOMPARE(
        m_pair.nombre(
            QStringLiteral("SELECT count(*) FROM jetons_api WHERE encode(empreinte, 'escape') LIKE '%%1%'")
                .arg(QString::fromUtf8(jetable.mid(4, 10)))),
        0);
    ClientAccueil outil(m_pair.autorite());
    // The token must work before it is withdrawn; otherwise the 401 at the end would prove
    // nothing.
    QCOMPARE(
        outil.get(url(QStringLiteral("/api/v1/rapports")), {{"Authorization", "Bearer " + jetable}}).statut,
        200);
    QCOMPARE(commande({QStringLiteral("jeton-retire"), QStringLiteral("jetable")}, QByteArray(), &sortie), 0);
    QCOMPARE(sortie, QStringLiteral("1 jeton(s) jetable retiré(s).\n"));
    QCOMPARE(
        outil.get(url(QStringLiteral("/api/v1/rapports")), {{"Authorization", "Bearer " + jetable}}).statut,
        401);
}

// Starts a QCoreApplication without a graphical interface, which is enough for HTTP requests and
// lets the test run where there is no display.
QTEST_GUILESS_MAIN(TestAccueilGuichet)
#include "TestAccueilGuichet.moc"
