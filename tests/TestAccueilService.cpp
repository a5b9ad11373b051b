// Le service d'accueil pour de vrai : veskor-accueil sur 127.0.0.1 en TLS (autorité d'essai), une base
// PostgreSQL jetable, des requêtes d'un vrai client HTTPS. La réception des rapports et tous ses
// refus, la base arrêtée en plein travail, les migrations, la conservation, la ligne de commande.
#include "clientaccueil.h"
#include "envoisessai.h"
#include "pairaccueil.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestAccueilService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void recoitUnRapport();
    void memeEnvoiDeuxFois();
    void memeEnvoiEnParallele();
    void gzipAccepte();
    void refus_data();
    void refus();
    void tropGrand_data();
    void tropGrand();
    void corpsParMorceauxTropGrand();
    void cleDeDeploiement_data();
    void cleDeDeploiement();
    void refusPuisEnvoiSurLaMemeConnexion_data();
    void refusPuisEnvoiSurLaMemeConnexion();
    void debitParAdresse();
    void scriptEtSqlGardesCommeTexte();
    void baseArreteePuisRedemarree();
    void baseArreteeEnPleinEnvoi();
    void schemaCree();
    void baseAncienneMigree_data();
    void baseAncienneMigree();
    void baseTropRecente();
    void journalUneLigneParRequete();
    void aideEtVersion();
    void mauvaiseUtilisation_data();
    void mauvaiseUtilisation();
    void demarrageImpossible_data();
    void demarrageImpossible();
    void conservationAppliquee();
    void arretParSignal();

private:
    QUrl api(const QUrl& service) const { return service.resolved(QUrl(QStringLiteral("/api/v1/rapports"))); }
    QUrl api() const { return api(m_pair.url()); }
    qint64 nombre(const QString& requete) { return m_pair.nombre(requete); }
    QString valeur(const QString& requete);
    // Lance veskor-accueil avec `arguments` ; rend son code de sortie, sa sortie et ses erreurs.
    int lance(const QStringList& arguments, QString* sortie = nullptr, QString* erreurs = nullptr);
    // curl (un autre vrai client) avec l'autorité d'essai et un corps JSON ; ses lignes écrites.
    QStringList curl(const QStringList& arguments);
    // Un fichier de l'essai ; rend son chemin.
    QString fichier(const QString& nom, const QByteArray& contenu);
    // Une configuration qui reprend le certificat et la base de l'essai, modifiée par `remplacements`.
    QString config(const QString& nom, const QList<QPair<QString, QString>>& remplacements = {});
    // Une autre instance du service, démarrée à la première demande.
    QUrl instance(const QString& nom, const PairAccueil::Options& options);
    void arreteInstance(const QString& nom);

    PairAccueil m_pair;
    QHash<QString, QUrl> m_instances;
    std::unique_ptr<ClientAccueil> m_client;
    QTemporaryDir m_dir;
};

namespace {

const QRegularExpression FORME_RECU(QStringLiteral("^R-([0-9]{4})-[0-9]{6}$"));

envoisessai::Rapport
rapportRouge(const QString& poste = QStringLiteral("7c4e9a10-3b2f-4d61-9e8a-5f0c2b7d1a93"))
{
    envoisessai::Rapport r;
    r.poste = poste;
    r.ticket = QStringLiteral("INC-1001");
    r.commentaire = QStringLiteral("Le lecteur ne répond plus depuis la mise à jour.");
    r.anomalies = QStringList{QStringLiteral("Le logiciel Zerna n'est pas correctement installé."),
                              QStringLiteral("Aucun lecteur n'a été détecté.")};
    return r;
}

} // namespace

void TestAccueilService::initTestCase()
{
    // La trace du rapport, que les envois fabriquent, n'a rien à faire dans la sortie du test.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY(m_dir.isValid());
    const QString raison = m_pair.demarre();
    QVERIFY2(raison.isEmpty(), qPrintable(raison));
    m_client = std::make_unique<ClientAccueil>(m_pair.autorite());
}

QString TestAccueilService::valeur(const QString& requete)
{
    return m_pair.sql(requete).join(QLatin1Char('\n'));
}

QUrl TestAccueilService::instance(const QString& nom, const PairAccueil::Options& options)
{
    if (m_instances.contains(nom))
        return m_instances.value(nom);
    QString raison;
    const QUrl url = m_pair.demarreService(nom, options, raison);
    if (!url.isValid())
        qWarning().noquote() << raison;
    else
        m_instances.insert(nom, url);
    return url;
}

void TestAccueilService::arreteInstance(const QString& nom)
{
    m_pair.arreteService(nom);
    m_instances.remove(nom);
}

int TestAccueilService::lance(const QStringList& arguments, QString* sortie, QString* erreurs)
{
    return m_pair.lanceProgramme(arguments, QByteArray(), sortie, erreurs);
}

QStringList TestAccueilService::curl(const QStringList& arguments)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("curl")),
            QStringList{QStringLiteral("-sS"), QStringLiteral("--cacert"), m_pair.autorite(),
                        QStringLiteral("-H"), QStringLiteral("Content-Type: application/json")} +
                arguments);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString TestAccueilService::fichier(const QString& nom, const QByteArray& contenu)
{
    QFile f(m_dir.filePath(nom));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(contenu);
    return f.fileName();
}

QString TestAccueilService::config(const QString& nom, const QList<QPair<QString, QString>>& remplacements)
{
    QFile modele(m_pair.configuration());
    modele.open(QIODevice::ReadOnly);
    QString texte = QString::fromUtf8(modele.readAll());
    const QDir essai(m_pair.repertoire());
    texte.replace(QStringLiteral("certificat=serveur.pem"),
                  QStringLiteral("certificat=") + essai.filePath(QStringLiteral("serveur.pem")));
    texte.replace(QStringLiteral("cle=serveur.key"),
                  QStringLiteral("cle=") + essai.filePath(QStringLiteral("serveur.key")));
    for (const auto& r : remplacements)
        texte.replace(QRegularExpression(r.first, QRegularExpression::MultilineOption), r.second);
    return fichier(nom, texte.toUtf8());
}

void TestAccueilService::recoitUnRapport()
{
    const envoisessai::Rapport rapport = rapportRouge();
    const QJsonObject envoi = envoisessai::objet(rapport);
    const QString id = envoi.value(QStringLiteral("id")).toString();
    const ReponseHttp r = m_client->post(api(), envoisessai::corps(envoi));
    QCOMPARE(r.statut, 201);
    QVERIFY(r.entete("Content-Type").startsWith("application/json"));
    const QString recu = r.json().value(QStringLiteral("recu")).toString();
    const QRegularExpressionMatch m = FORME_RECU.match(recu);
    QVERIFY2(m.hasMatch(), qPrintable(recu));
    QCOMPARE(m.captured(1).toInt(), QDate::currentDate().year());
    QCOMPARE(r.json().value(QStringLiteral("id")).toString(), id);
    QCOMPARE(r.entete("Location"), QByteArray("/rapports/") + recu.toUtf8());

    const QString ligne =
        valeur(QStringLiteral("SELECT r.recu, p.identifiant, r.ticket, r.commentaire, r.couleur, "
                              "r.nombre_anomalies, r.premiere_anomalie, r.version_programme, "
                              "r.resume->>'couleur', md5(r.xml) FROM rapports r "
                              "JOIN postes p ON p.id = r.poste_id WHERE r.id = '%1'")
                   .arg(id));
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(envoi.value(QStringLiteral("rapport")).toString().toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex());
    QCOMPARE(ligne, QStringList({recu, rapport.poste, rapport.ticket, rapport.commentaire,
                                 QStringLiteral("rouge"), QStringLiteral("2"), rapport.anomalies.first(),
                                 QStringLiteral("1.32.02"), QStringLiteral("rouge"), md5})
                        .join(QLatin1Char('|')));
    QCOMPARE(m_pair.sql(QStringLiteral(
                            "SELECT a.rang, m.texte FROM anomalies a JOIN messages m ON m.id = a.message_id "
                            "WHERE a.rapport_id = '%1' ORDER BY a.rang")
                            .arg(id)),
             QStringList({QStringLiteral("1|") + rapport.anomalies.at(0),
                          QStringLiteral("2|") + rapport.anomalies.at(1)}));
    QCOMPARE(m_pair.sql(QStringLiteral(
                            "SELECT p.nom, p.version FROM versions v JOIN produits p ON p.id = v.produit_id "
                            "WHERE v.rapport_id = '%1' ORDER BY v.rang")
                            .arg(id)),
             QStringList({QStringLiteral("Zerna|5.20"), QStringLiteral("MRQ 1.40.9|1.40.9")}));
}

void TestAccueilService::memeEnvoiDeuxFois()
{
    const QJsonObject envoi = envoisessai::objet(rapportRouge(QStringLiteral("poste-deux-fois")));
    const QString id = envoi.value(QStringLiteral("id")).toString();
    const ReponseHttp premier = m_client->post(api(), envoisessai::corps(envoi));
    QCOMPARE(premier.statut, 201);
    const ReponseHttp second = m_client->post(api(), envoisessai::corps(envoi));
    QCOMPARE(second.statut, 200);
    QCOMPARE(second.json(), premier.json());
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports WHERE id = '%1'").arg(id)), 1);
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM anomalies WHERE rapport_id = '%1'").arg(id)), 2);
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM versions WHERE rapport_id = '%1'").arg(id)), 2);
}

void TestAccueilService::memeEnvoiEnParallele()
{
    // Renvoyé par un poste qui n'a pas eu la réponse, pendant que le premier envoi est encore traité.
    const QJsonObject envoi = envoisessai::objet(rapportRouge(QStringLiteral("poste-parallele")));
    const QString id = envoi.value(QStringLiteral("id")).toString();
    const QByteArray corps = envoisessai::corps(envoi);
    QList<QNetworkReply*> reponses;
    ClientAccueil client(m_pair.autorite());
    QNetworkRequest requete(api());
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslCertificate::fromPath(m_pair.autorite()));
    requete.setSslConfiguration(ssl);
    requete.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (int i = 0; i < 8; ++i)
        reponses << client.gestionnaire().post(requete, corps);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(reponses.cbegin(), reponses.cend(), [](QNetworkReply* r) { return r->isFinished(); }),
        60000);
    QSet<QString> recus;
    int crees = 0;
    for (QNetworkReply* r : reponses) {
        const int statut = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QVERIFY2(statut == 201 || statut == 200, qPrintable(QString::number(statut) + r->errorString()));
        crees += statut == 201;
        recus.insert(QJsonDocument::fromJson(r->readAll()).object().value(QStringLiteral("recu")).toString());
        r->deleteLater();
    }
    QCOMPARE(crees, 1);
    QCOMPARE(recus.size(), 1);
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports WHERE id = '%1'").arg(id)), 1);
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM anomalies WHERE rapport_id = '%1'").arg(id)), 2);
}

void TestAccueilService::gzipAccepte()
{
    const QJsonObject envoi = envoisessai::objet(rapportRouge(QStringLiteral("poste-gzip")));
    const ReponseHttp r =
        m_client->post(api(), enGzip(envoisessai::corps(envoi)), {{"Content-Encoding", "gzip"}});
    QCOMPARE(r.statut, 201);
    QCOMPARE(valeur(QStringLiteral("SELECT r.ticket FROM rapports r WHERE r.id = '%1'")
                        .arg(envoi.value(QStringLiteral("id")).toString())),
             QStringLiteral("INC-1001"));
}

void TestAccueilService::refus_data()
{
    QTest::addColumn<QByteArray>("corps");
    QTest::addColumn<QByteArray>("codage");
    QTest::addColumn<int>("statut");
    QTest::addColumn<QString>("erreur");

    const QJsonObject bon = envoisessai::objet(rapportRouge(QStringLiteral("poste-refuse")));
    const QByteArray entier = envoisessai::corps(bon);
    const QString xml = bon.value(QStringLiteral("rapport")).toString();
    auto avecRapport = [&bon](const QString& rapport) {
        QJsonObject o = bon;
        o.insert(QStringLiteral("rapport"), rapport);
        return envoisessai::corps(o);
    };
    QTest::newRow("pas du JSON") << QByteArray("<diagnostic/>") << QByteArray() << 400
                                 << QStringLiteral("Le corps n'est pas du JSON valide");
    QTest::newRow("JSON tronqué") << entier.left(entier.size() - 100) << QByteArray() << 400
                                  << QStringLiteral("Le corps n'est pas du JSON valide");
    QTest::newRow("rapport mal formé") << avecRapport(xml.left(xml.size() / 2)) << QByteArray() << 400
                                       << QStringLiteral("n'est pas un document XML bien formé");
    QTest::newRow("rapport d'une autre forme")
        << avecRapport(QStringLiteral("<diagnostic><produits/></diagnostic>")) << QByteArray() << 400
        << QStringLiteral("n'a pas la forme d'un rapport technique");
    const QByteArray gz = enGzip(entier);
    QTest::newRow("gzip tronqué") << gz.left(gz.size() / 2) << QByteArray("gzip") << 400
                                  << QStringLiteral("Le corps compressé est illisible ou tronqué.");
    QTest::newRow("gzip annoncé, corps en clair")
        << entier << QByteArray("gzip") << 400
        << QStringLiteral("Le corps compressé est illisible ou tronqué.");
    QTest::newRow("codage inconnu") << entier << QByteArray("br") << 415
                                    << QStringLiteral("Codage du corps non pris en charge : br");
}

void TestAccueilService::refus()
{
    QFETCH(QByteArray, corps);
    QFETCH(QByteArray, codage);
    QFETCH(int, statut);
    QFETCH(QString, erreur);
    const qint64 rapports = nombre(QStringLiteral("SELECT count(*) FROM rapports"));
    const qint64 postes = nombre(QStringLiteral("SELECT count(*) FROM postes"));
    ClientAccueil::Entetes entetes;
    if (!codage.isEmpty())
        entetes << qMakePair(QByteArray("Content-Encoding"), codage);
    const ReponseHttp r = m_client->post(api(), corps, entetes);
    QCOMPARE(r.statut, statut);
    QVERIFY2(r.json().value(QStringLiteral("erreur")).toString().contains(erreur), r.corps.constData());
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports")), rapports);
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM postes")), postes);
}

void TestAccueilService::tropGrand_data()
{
    QTest::addColumn<QByteArray>("corps");
    QTest::addColumn<bool>("gzip");

    const QByteArray bon = envoisessai::corps(rapportRouge(QStringLiteral("poste-trop-grand")));
    // Des blancs devant l'objet : du JSON valide, qui ne tient pas dans 64 Ko.
    QTest::newRow("corps trop grand") << QByteArray(100 * 1024, ' ') + bon << false;
    QTest::newRow("un peu trop grand") << QByteArray(65 * 1024 - bon.size(), ' ') + bon << false;
    // 64 Mo compressés en 64 Ko : la décompression s'arrête à la limite.
    QTest::newRow("bombe gzip") << enGzip(QByteArray(64 * 1024 * 1024, ' ') + bon) << true;
}

void TestAccueilService::tropGrand()
{
    QFETCH(QByteArray, corps);
    QFETCH(bool, gzip);
    PairAccueil::Options options;
    options.taille = 64 * 1024;
    const QUrl petit = instance(QStringLiteral("petit"), options);
    QVERIFY(petit.isValid());
    const qint64 avant = nombre(QStringLiteral("SELECT count(*) FROM rapports"));
    ClientAccueil::Entetes entetes;
    if (gzip)
        entetes << qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip"));
    const ReponseHttp r = m_client->post(api(petit), corps, entetes);
    QCOMPARE(r.statut, 413);
    QCOMPARE(r.json().value(QStringLiteral("erreur")).toString(),
             QStringLiteral("Le rapport dépasse la taille permise (65536 octets)."));
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports")), avant);
    // Le même service reçoit ensuite un rapport de taille normale.
    QCOMPARE(
        m_client->post(api(petit), envoisessai::corps(rapportRouge(QStringLiteral("poste-petit")))).statut,
        201);
}

void TestAccueilService::corpsParMorceauxTropGrand()
{
    // Sans longueur annoncée (Transfer-Encoding: chunked), par curl : la limite tient aussi.
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        QSKIP("curl manque (scripts/installer-dependances.sh)");
    PairAccueil::Options options;
    options.taille = 64 * 1024;
    const QUrl petit = instance(QStringLiteral("petit"), options);
    QVERIFY(petit.isValid());
    const QStringList sortie = curl(
        {QStringLiteral("-H"), QStringLiteral("Transfer-Encoding: chunked"), QStringLiteral("--data-binary"),
         QStringLiteral("@") + fichier(QStringLiteral("gros.json"),
                                       QByteArray(200 * 1024, ' ') + envoisessai::corps(rapportRouge(
                                                                         QStringLiteral("poste-morceaux")))),
         QStringLiteral("-w"), QStringLiteral("\n%{http_code}"), api(petit).toString()});
    QCOMPARE(sortie.value(1), QStringLiteral("413"));
    QVERIFY(sortie.value(0).contains(QStringLiteral("dépasse la taille permise")));
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM postes WHERE identifiant = 'poste-morceaux'")), 0);
}

void TestAccueilService::cleDeDeploiement_data()
{
    QTest::addColumn<QByteArray>("autorisation");
    QTest::addColumn<int>("statut");

    QTest::newRow("sans clé") << QByteArray() << 401;
    QTest::newRow("clé fausse") << QByteArray("Bearer cle-de-deploiement-fausse") << 401;
    QTest::newRow("clé tronquée") << QByteArray("Bearer cle-de-deploiement-d-essai") << 401;
    QTest::newRow("clé en Basic") << QByteArray("Basic cle-de-deploiement-d-essai-42") << 401;
    QTest::newRow("bonne clé") << QByteArray("Bearer cle-de-deploiement-d-essai-42") << 201;
    QTest::newRow("bonne clé, bearer en minuscules")
        << QByteArray("bearer cle-de-deploiement-d-essai-42") << 201;
}

void TestAccueilService::cleDeDeploiement()
{
    QFETCH(QByteArray, autorisation);
    QFETCH(int, statut);
    PairAccueil::Options options;
    options.cle = QStringLiteral("cle-de-deploiement-d-essai-42");
    const QUrl avecCle = instance(QStringLiteral("cle"), options);
    QVERIFY(avecCle.isValid());
    const QJsonObject envoi = envoisessai::objet(rapportRouge(QStringLiteral("poste-cle")));
    ClientAccueil::Entetes entetes;
    if (!autorisation.isEmpty())
        entetes << qMakePair(QByteArray("Authorization"), autorisation);
    const ReponseHttp r = m_client->post(api(avecCle), envoisessai::corps(envoi), entetes);
    QCOMPARE(r.statut, statut);
    const qint64 gardes = nombre(QStringLiteral("SELECT count(*) FROM rapports WHERE id = '%1'")
                                     .arg(envoi.value(QStringLiteral("id")).toString()));
    if (statut == 401) {
        QCOMPARE(r.json().value(QStringLiteral("erreur")).toString(),
                 QStringLiteral("Clé de déploiement absente ou fausse."));
        QCOMPARE(r.entete("WWW-Authenticate"), QByteArray("Bearer realm=\"veskor-accueil\""));
        QCOMPARE(gardes, 0);
    } else {
        QCOMPARE(gardes, 1);
    }
}

void TestAccueilService::refusPuisEnvoiSurLaMemeConnexion_data()
{
    QTest::addColumn<QStringList>("entetes");
    QTest::addColumn<QString>("statut");
    QTest::newRow("clé fausse") << QStringList{QStringLiteral(
                                       "Authorization: Bearer cle-de-deploiement-fausse")}
                                << QStringLiteral("401");
    QTest::newRow("codage inconnu") << QStringList{QStringLiteral(
                                                       "Authorization: Bearer cle-de-deploiement-d-essai-42"),
                                                   QStringLiteral("Content-Encoding: br")}
                                    << QStringLiteral("415");
}

void TestAccueilService::refusPuisEnvoiSurLaMemeConnexion()
{
    // Un refus donné avant la lecture du corps : le corps est lu quand même, et la requête suivante de
    // la connexion gardée (curl la réutilise : aucune nouvelle connexion) est reçue normalement.
    QFETCH(QStringList, entetes);
    QFETCH(QString, statut);
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        QSKIP("curl manque (scripts/installer-dependances.sh)");
    PairAccueil::Options options;
    options.cle = QStringLiteral("cle-de-deploiement-d-essai-42");
    const QUrl avecCle = instance(QStringLiteral("cle"), options);
    QVERIFY(avecCle.isValid());
    const QJsonObject envoi = envoisessai::objet(rapportRouge(QStringLiteral("poste-apres-refus")));
    const QStringList transfert{QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                QStringLiteral("-H"), QStringLiteral("Expect:"),
                                QStringLiteral("-w"), QStringLiteral("%{http_code} %{num_connects}\n")};
    QStringList premiere = transfert;
    for (const QString& e : entetes)
        premiere << QStringLiteral("-H") << e;
    premiere << QStringLiteral("--data-binary")
             << QStringLiteral("@") +
                    fichier(QStringLiteral("refuse.json"),
                            QByteArray(200 * 1024, ' ') +
                                envoisessai::corps(rapportRouge(QStringLiteral("poste-refuse-curl"))))
             << api(avecCle).toString();
    // --next : les options de la seconde requête repartent de zéro.
    const QStringList seconde =
        QStringList{QStringLiteral("--next"),   QStringLiteral("-sS"),
                    QStringLiteral("--cacert"), m_pair.autorite(),
                    QStringLiteral("-H"),       QStringLiteral("Content-Type: application/json")} +
        transfert +
        QStringList{QStringLiteral("-H"),
                    QStringLiteral("Authorization: Bearer cle-de-deploiement-d-essai-42"),
                    QStringLiteral("--data-binary"),
                    QStringLiteral("@") + fichier(QStringLiteral("bon.json"), envoisessai::corps(envoi)),
                    api(avecCle).toString()};
    QCOMPARE(curl(premiere + seconde), QStringList({statut + QStringLiteral(" 1"), QStringLiteral("201 0")}));
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports WHERE id = '%1'")
                        .arg(envoi.value(QStringLiteral("id")).toString())),
             1);
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM postes WHERE identifiant = 'poste-refuse-curl'")),
             0);
}

void TestAccueilService::debitParAdresse()
{
    PairAccueil::Options options;
    options.debit = 3;
    const QUrl lent = instance(QStringLiteral("lent"), options);
    QVERIFY(lent.isValid());
    // Chaque envoi compte, même refusé.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_client->post(api(lent), QByteArray("{}")).statut, 400);
    const ReponseHttp r =
        m_client->post(api(lent), envoisessai::corps(rapportRouge(QStringLiteral("poste-lent"))));
    QCOMPARE(r.statut, 429);
    QVERIFY(r.json()
                .value(QStringLiteral("erreur"))
                .toString()
                .startsWith(QStringLiteral("Trop d'envois depuis cette adresse")));
    QVERIFY(r.entete("Retry-After").toInt() > 0);
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM postes WHERE identifiant = 'poste-lent'")), 0);
    // L'instance principale, elle, a son propre compte.
    QCOMPARE(m_client->post(api(), QByteArray("{}")).statut, 400);
}

void TestAccueilService::scriptEtSqlGardesCommeTexte()
{
    envoisessai::Rapport r = rapportRouge(QStringLiteral("poste-'); DROP TABLE postes; --"));
    r.ticket = QStringLiteral("<script>alert('ticket')</script>");
    r.commentaire =
        QStringLiteral("'); DELETE FROM rapports; --\n<img src=x onerror=alert(1)> \"guillemets\" & co");
    r.anomalies =
        QStringList{QStringLiteral("Anomalie'); TRUNCATE anomalies; --"), QStringLiteral("<b>gras</b>")};
    r.produits = {{QStringLiteral("Zerna\"; DROP TABLE produits; --"), QStringLiteral("5.20'--"), 1}};
    const qint64 avant = nombre(QStringLiteral("SELECT count(*) FROM rapports"));
    const QJsonObject envoi = envoisessai::objet(r);
    const QString id = envoi.value(QStringLiteral("id")).toString();
    QCOMPARE(m_client->post(api(), envoisessai::corps(envoi)).statut, 201);
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports")), avant + 1);
    QCOMPARE(valeur(QStringLiteral(
                        "SELECT encode(convert_to(ticket || commentaire, 'UTF8'), 'base64') FROM rapports "
                        "WHERE id = '%1'")
                        .arg(id))
                 .remove(QLatin1Char('\n')),
             QString::fromLatin1((r.ticket + r.commentaire).toUtf8().toBase64()));
    QCOMPARE(valeur(QStringLiteral("SELECT p.identifiant FROM postes p JOIN rapports r ON r.poste_id = p.id "
                                   "WHERE r.id = '%1'")
                        .arg(id)),
             r.poste);
    QCOMPARE(
        m_pair.sql(QStringLiteral("SELECT m.texte FROM anomalies a JOIN messages m ON m.id = a.message_id "
                                  "WHERE a.rapport_id = '%1' ORDER BY a.rang")
                       .arg(id)),
        r.anomalies);
    QCOMPARE(
        valeur(QStringLiteral("SELECT p.nom || '=' || p.version FROM versions v JOIN produits p ON p.id = "
                              "v.produit_id WHERE v.rapport_id = '%1'")
                   .arg(id)),
        r.produits.first().nom + QLatin1Char('=') + r.produits.first().version);
    QVERIFY(nombre(QStringLiteral("SELECT count(*) FROM anomalies")) > 0);
}

void TestAccueilService::baseArreteePuisRedemarree()
{
    const QJsonObject envoi = envoisessai::objet(rapportRouge(QStringLiteral("poste-base-arretee")));
    const QString id = envoi.value(QStringLiteral("id")).toString();
    // Le service a déjà des connexions ouvertes : elles se rompent avec l'arrêt de la base.
    QCOMPARE(m_client->post(api(), QByteArray("{}")).statut, 400);
    const qint64 avant = nombre(QStringLiteral("SELECT count(*) FROM rapports"));
    QVERIFY(m_pair.arreteBase());
    const ReponseHttp r = m_client->post(api(), envoisessai::corps(envoi));
    QCOMPARE(r.statut, 503);
    QVERIFY(r.json()
                .value(QStringLiteral("erreur"))
                .toString()
                .startsWith(QStringLiteral("La base de l'assistance ne répond pas")));
    QCOMPARE(r.entete("Retry-After"), QByteArray("30"));
    QVERIFY(m_pair.demarreBase());
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports")), avant);
    // Renvoyé après le redémarrage : gardé une fois.
    QCOMPARE(m_client->post(api(), envoisessai::corps(envoi)).statut, 201);
    QCOMPARE(m_client->post(api(), envoisessai::corps(envoi)).statut, 200);
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports")), avant + 1);
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM anomalies WHERE rapport_id = '%1'").arg(id)), 2);
}

void TestAccueilService::baseArreteeEnPleinEnvoi()
{
    // Quarante postes envoient ; la base s'arrête pendant ce temps. Chaque envoi est gardé en entier
    // ou pas du tout, et tous le sont une fois renvoyés après le redémarrage.
    const int n = 40;
    QList<QByteArray> corps;
    QStringList ids;
    for (int i = 0; i < n; ++i) {
        const QJsonObject o = envoisessai::objet(rapportRouge(QStringLiteral("poste-coupure-%1").arg(i)));
        ids << o.value(QStringLiteral("id")).toString();
        corps << envoisessai::corps(o);
    }
    QNetworkRequest requete(api());
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslCertificate::fromPath(m_pair.autorite()));
    requete.setSslConfiguration(ssl);
    requete.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    ClientAccueil client(m_pair.autorite());
    QList<QNetworkReply*> reponses;
    for (const QByteArray& c : corps)
        reponses << client.gestionnaire().post(requete, c);
    QTRY_VERIFY_WITH_TIMEOUT(std::count_if(reponses.cbegin(), reponses.cend(),
                                           [](QNetworkReply* r) { return r->isFinished(); }) >= 3,
                             60000);
    QVERIFY(m_pair.arreteBase());
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(reponses.cbegin(), reponses.cend(), [](QNetworkReply* r) { return r->isFinished(); }),
        120000);
    QVERIFY(m_pair.demarreBase());
    QList<QByteArray> aRenvoyer;
    for (int i = 0; i < n; ++i) {
        const int statut = reponses.at(i)->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QVERIFY2(statut == 201 || statut == 503,
                 qPrintable(QStringLiteral("%1 %2").arg(statut).arg(reponses.at(i)->errorString())));
        if (statut == 201)
            QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports WHERE id = '%1'").arg(ids.at(i))),
                     1);
        else
            aRenvoyer << corps.at(i);
        reponses.at(i)->deleteLater();
    }
    const QString incomplets =
        QStringLiteral("SELECT count(*) FROM rapports r JOIN postes p ON p.id = r.poste_id "
                       "WHERE p.identifiant LIKE 'poste-coupure-%' AND (r.nombre_anomalies <> "
                       "(SELECT count(*) FROM anomalies a WHERE a.rapport_id = r.id) OR 2 <> "
                       "(SELECT count(*) FROM versions v WHERE v.rapport_id = r.id))");
    QCOMPARE(nombre(incomplets), 0);
    for (const QByteArray& c : aRenvoyer) {
        // 200 quand la base avait gardé l'envoi sans que la réponse ait pu le dire.
        const int statut = m_client->post(api(), c).statut;
        QVERIFY2(statut == 201 || statut == 200, qPrintable(QString::number(statut)));
    }
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports r JOIN postes p ON p.id = r.poste_id "
                                   "WHERE p.identifiant LIKE 'poste-coupure-%'")),
             n);
    QCOMPARE(nombre(incomplets), 0);
}

namespace {

QStringList fichiersMigrations()
{
    return QDir(QDir(qEnvironmentVariable("VESKOR_SOURCES")).filePath(QStringLiteral("accueil/migrations")))
        .entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
}

} // namespace

void TestAccueilService::schemaCree()
{
    // La base de l'essai était vide : le service y a créé tout son schéma.
    const QStringList migrations = fichiersMigrations();
    QVERIFY(!migrations.isEmpty());
    QCOMPARE(nombre(QStringLiteral("SELECT max(version) FROM accueil_migrations")), migrations.size());
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM accueil_migrations")), migrations.size());
    for (const char* table : {"postes", "rapports", "anomalies", "versions", "messages", "produits"})
        QCOMPARE(valeur(QStringLiteral("SELECT to_regclass('%1') IS NOT NULL").arg(QLatin1String(table))),
                 QStringLiteral("t"));
}

void TestAccueilService::baseAncienneMigree_data()
{
    QTest::addColumn<int>("version");
    const int n = fichiersMigrations().size();
    QTest::newRow("base vide") << 0;
    for (int v = 1; v < n; ++v)
        QTest::newRow(qPrintable(QStringLiteral("schéma %1").arg(v))) << v;
}

void TestAccueilService::baseAncienneMigree()
{
    QFETCH(int, version);
    const QString base = QStringLiteral("ancienne_%1").arg(version);
    bool ok = false;
    m_pair.sql(QStringLiteral("CREATE DATABASE %1").arg(base), &ok);
    QVERIFY(ok);
    const QDir dir(
        QDir(qEnvironmentVariable("VESKOR_SOURCES")).filePath(QStringLiteral("accueil/migrations")));
    const QStringList migrations = fichiersMigrations();
    if (version > 0) {
        m_pair.sql(
            QStringLiteral("CREATE TABLE accueil_migrations (version integer PRIMARY KEY, nom text NOT NULL, "
                           "appliquee_le timestamptz NOT NULL DEFAULT now())"),
            &ok, base);
        QVERIFY(ok);
    }
    for (int v = 1; v <= version; ++v) {
        QFile f(dir.filePath(migrations.at(v - 1)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        m_pair.sql(QString::fromUtf8(f.readAll()), &ok, base);
        QVERIFY(ok);
        m_pair.sql(
            QStringLiteral("INSERT INTO accueil_migrations (version, nom) VALUES (%1, 'essai')").arg(v), &ok,
            base);
        QVERIFY(ok);
    }
    if (version >= 1) {
        // Un rapport gardé par la version précédente du service.
        m_pair.sql(
            QStringLiteral(
                "INSERT INTO postes (identifiant, premier_rapport, dernier_rapport) "
                "VALUES ('poste-ancien', now(), now()); "
                "INSERT INTO rapports (id, recu, poste_id, date_diagnostic, ticket, commentaire, "
                "version_programme, couleur, nombre_anomalies, xml, resume) SELECT "
                "'0f0e0d0c-0b0a-4908-8706-050403020100', 'R-2025-000001', id, now(), 'INC-ANCIEN', '', "
                "'1.32.01', 'verte', 0, '<diagnostic/>', '{}' FROM postes"),
            &ok, base);
        QVERIFY(ok);
    }
    PairAccueil::Options options;
    options.base = base;
    const QUrl url = instance(QStringLiteral("migre"), options);
    QVERIFY(url.isValid());
    arreteInstance(QStringLiteral("migre"));
    QCOMPARE(m_pair.nombre(QStringLiteral("SELECT max(version) FROM accueil_migrations"), base),
             migrations.size());
    QCOMPARE(m_pair.nombre(QStringLiteral("SELECT count(*) FROM accueil_migrations"), base),
             migrations.size());
    if (version >= 1)
        QCOMPARE(m_pair.sql(QStringLiteral("SELECT recu, ticket FROM rapports"), nullptr, base),
                 QStringList{QStringLiteral("R-2025-000001|INC-ANCIEN")});
}

void TestAccueilService::baseTropRecente()
{
    bool ok = false;
    m_pair.sql(QStringLiteral("CREATE DATABASE future"), &ok);
    QVERIFY(ok);
    m_pair.sql(
        QStringLiteral("CREATE TABLE accueil_migrations (version integer PRIMARY KEY, nom text NOT NULL, "
                       "appliquee_le timestamptz NOT NULL DEFAULT now()); "
                       "INSERT INTO accueil_migrations (version, nom) VALUES (999, 'future')"),
        &ok, QStringLiteral("future"));
    QVERIFY(ok);
    QString erreurs;
    const QString fichier = config(QStringLiteral("future.ini"),
                                   {{QStringLiteral("dbname=accueil$"), QStringLiteral("dbname=future")}});
    QCOMPARE(lance({QStringLiteral("--config"), fichier}, nullptr, &erreurs), 1);
    QVERIFY2(
        erreurs.contains(QStringLiteral("La base est au schéma 999 ; ce programme ne connaît que le schéma")),
        qPrintable(erreurs));
}

void TestAccueilService::journalUneLigneParRequete()
{
    PairAccueil::Options options;
    options.cle = QStringLiteral("cle-secrete-du-journal-0042");
    const QUrl url = instance(QStringLiteral("journal"), options);
    QVERIFY(url.isValid());
    QUrl recherche = api(url);
    recherche.setQuery(QStringLiteral("ticket=SECRET-DU-TICKET"));
    m_client->get(recherche);
    const ReponseHttp r =
        m_client->post(api(url), envoisessai::corps(rapportRouge(QStringLiteral("poste-journal"))),
                       {{"Authorization", "Bearer cle-secrete-du-journal-0042"}});
    QCOMPARE(r.statut, 201);
    const QString recu = r.json().value(QStringLiteral("recu")).toString();
    arreteInstance(QStringLiteral("journal"));
    const QStringList lignes =
        m_pair.journal(QStringLiteral("journal")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QRegularExpression requete(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z 127\\.0\\.0\\.1 "
                       "(GET|POST) /api/v1/rapports (\\d{3}) \\d+\\.\\d ms"));
    int parRequete = 0;
    for (const QString& l : lignes) {
        QVERIFY2(!l.contains(QStringLiteral("SECRET-DU-TICKET")) &&
                     !l.contains(QStringLiteral("cle-secrete")),
                 qPrintable(l));
        if (requete.match(l).hasMatch())
            ++parRequete;
    }
    QCOMPARE(parRequete, 2);
    QVERIFY(lignes
                .filter(QRegularExpression(QStringLiteral("POST /api/v1/rapports 201 .* ") + recu +
                                           QLatin1Char('$')))
                .size() == 1);
    QVERIFY(lignes.last().endsWith(QStringLiteral(" arrêté")));
}

void TestAccueilService::aideEtVersion()
{
    QString sortie;
    QCOMPARE(lance({QStringLiteral("--help")}, &sortie), 0);
    QVERIFY(sortie.startsWith(QStringLiteral("Usage : veskor-accueil --config <fichier> [commande]")));
    for (const char* mot :
         {"conservation-applique", "[BASE] connexion", "[ENVOI] cle", "[CONSERVATION] mois"})
        QVERIFY2(sortie.contains(QLatin1String(mot)), mot);
    QCOMPARE(lance({QStringLiteral("--version")}, &sortie), 0);
    QCOMPARE(sortie, QStringLiteral("veskor-accueil 1.32.02\n"));
}

void TestAccueilService::mauvaiseUtilisation_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("erreur");
    QTest::newRow("sans configuration") << QStringList() << QStringLiteral("--config <fichier> manque.");
    QTest::newRow("configuration sans fichier")
        << QStringList{QStringLiteral("--config")} << QStringLiteral("--config demande un fichier.");
    QTest::newRow("option inconnue") << QStringList{QStringLiteral("--port"), QStringLiteral("8443")}
                                     << QStringLiteral("option inconnue : --port.");
    QTest::newRow("commande inconnue")
        << QStringList{QStringLiteral("--config"), QStringLiteral("a.ini"), QStringLiteral("efface-tout")}
        << QStringLiteral("commande inconnue ou incomplète : efface-tout.");
}

void TestAccueilService::mauvaiseUtilisation()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, erreur);
    QString erreurs;
    QCOMPARE(lance(arguments, nullptr, &erreurs), 3);
    QVERIFY2(erreurs.startsWith(QStringLiteral("veskor-accueil : ") + erreur), qPrintable(erreurs));
    QVERIFY(erreurs.contains(QStringLiteral("Voir veskor-accueil --help.")));
}

void TestAccueilService::demarrageImpossible_data()
{
    QTest::addColumn<QString>("fichier");
    QTest::addColumn<QString>("erreur");
    QTest::newRow("fichier absent") << QStringLiteral("absent.ini") << QStringLiteral("ne s'ouvre pas");
    QTest::newRow("clé manquante") << QStringLiteral("sans-port.ini")
                                   << QStringLiteral("[HTTPS] port manque");
    QTest::newRow("base injoignable")
        << QStringLiteral("sans-base.ini") << QStringLiteral("[BASE] connexion : la base ne répond pas");
    QTest::newRow("port déjà pris")
        << QStringLiteral("port-pris.ini")
        << QStringLiteral("[HTTPS] adresse et [HTTPS] port : impossible d'écouter sur 127.0.0.1 port");
    QTest::newRow("clé d'un autre certificat")
        << QStringLiteral("autre-cle.ini") << QStringLiteral("[HTTPS] certificat et [HTTPS] cle");
}

void TestAccueilService::demarrageImpossible()
{
    QFETCH(QString, fichier);
    QFETCH(QString, erreur);
    config(QStringLiteral("sans-port.ini"), {{QStringLiteral("^port=.*\n"), QString()}});
    config(QStringLiteral("sans-base.ini"),
           {{QStringLiteral("^connexion=.*$"), QStringLiteral("connexion=host=%1 user=veskor dbname=accueil")
                                                   .arg(m_dir.filePath(QStringLiteral("aucune-base")))}});
    config(QStringLiteral("port-pris.ini"),
           {{QStringLiteral("^port=0$"), QStringLiteral("port=%1").arg(m_pair.url().port())}});
    // La clé de l'autorité d'essai ne va pas avec le certificat du service.
    config(QStringLiteral("autre-cle.ini"), {{QStringLiteral("serveur\\.key"), QStringLiteral("ac.key")}});
    QString erreurs;
    QCOMPARE(lance({QStringLiteral("--config"), m_dir.filePath(fichier)}, nullptr, &erreurs), 1);
    QVERIFY2(erreurs.startsWith(QStringLiteral("veskor-accueil : ")) && erreurs.contains(erreur),
             qPrintable(erreurs));
}

void TestAccueilService::conservationAppliquee()
{
    const QJsonObject ancien = envoisessai::objet(rapportRouge(QStringLiteral("poste-conservation-ancien")));
    const QJsonObject recent = envoisessai::objet(rapportRouge(QStringLiteral("poste-conservation-recent")));
    QCOMPARE(m_client->post(api(), envoisessai::corps(ancien)).statut, 201);
    QCOMPARE(m_client->post(api(), envoisessai::corps(recent)).statut, 201);
    const QString idAncien = ancien.value(QStringLiteral("id")).toString();
    bool ok = false;
    m_pair.sql(
        QStringLiteral("UPDATE rapports SET recu_le = now() - interval '25 months' WHERE id = '%1'; "
                       "UPDATE anomalies SET recu_le = now() - interval '25 months' WHERE rapport_id = '%1'")
            .arg(idAncien),
        &ok);
    QVERIFY(ok);
    const qint64 avant = nombre(QStringLiteral("SELECT count(*) FROM rapports"));
    QString sortie;
    const QString fichier = config(QStringLiteral("conservation.ini"));
    QCOMPARE(lance({QStringLiteral("--config"), fichier, QStringLiteral("conservation-applique")}, &sortie),
             0);
    QCOMPARE(sortie, QStringLiteral("1 rapport(s) reçu(s) il y a plus de 24 mois retiré(s).\n"));
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports")), avant - 1);
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports WHERE id = '%1'").arg(idAncien)), 0);
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM anomalies WHERE rapport_id = '%1'").arg(idAncien)),
             0);
    QCOMPARE(
        nombre(QStringLiteral("SELECT count(*) FROM postes WHERE identifiant = 'poste-conservation-ancien'")),
        0);
    QCOMPARE(
        nombre(QStringLiteral("SELECT count(*) FROM postes WHERE identifiant = 'poste-conservation-recent'")),
        1);

    const QString sansLimite =
        config(QStringLiteral("sans-limite.ini"), {{QStringLiteral("^mois=.*$"), QStringLiteral("mois=0")}});
    QCOMPARE(
        lance({QStringLiteral("--config"), sansLimite, QStringLiteral("conservation-applique")}, &sortie), 0);
    QVERIFY(sortie.contains(QStringLiteral("gardés sans limite")));
    QCOMPARE(nombre(QStringLiteral("SELECT count(*) FROM rapports")), avant - 1);
}

void TestAccueilService::arretParSignal()
{
    const QUrl url = instance(QStringLiteral("signal"), PairAccueil::Options());
    QVERIFY(url.isValid());
    QFile pid(QDir(m_pair.repertoire()).filePath(QStringLiteral("signal.pid")));
    QVERIFY(pid.open(QIODevice::ReadOnly));
    const qint64 numero = pid.readAll().trimmed().toLongLong();
    QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-TERM"), QString::number(numero)});
    QTRY_VERIFY_WITH_TIMEOUT(m_pair.journal(QStringLiteral("signal")).contains(QStringLiteral(" arrêté\n")),
                             10000);
    QVERIFY(m_pair.journal(QStringLiteral("signal")).contains(QStringLiteral("arrêt demandé (signal 15)")));
}

QTEST_GUILESS_MAIN(TestAccueilService)
#include "TestAccueilService.moc"
