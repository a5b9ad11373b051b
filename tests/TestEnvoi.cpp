// L'envoi des rapports au service d'assistance, face au vrai service (veskor-accueil en TLS sur
// 127.0.0.1, autorité d'essai, base PostgreSQL jetable) : le reçu, le renvoi sans double, chaque
// cause d'échec avec sa phrase et le rapport gardé dans la boîte d'envoi, puis envoyé une seule fois
// quand le service revient ; la boîte bornée aux dix plus récents.
#include "boiteenvoi.h"
#include "capturetrace.h"
#include "clientaccueil.h"
#include "configuration.h"
#include "envoisessai.h"
#include "expediteur.h"
#include "pairaccueil.h"
#include "postedetravail.h"
#include "serveurtlsmuet.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

using Issue = ResultatEnvoi::Issue;

// veskor.ini du poste : l'adresse d'envoi et les réglages de [SAV] donnés.
void ecritIni(PosteDeTravail& poste, const QString& serveur, const QString& reglages = QString())
{
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut().replace(
                             QStringLiteral("serveurEnvoi=https://sav.exemple.test/rapports"),
                             QStringLiteral("serveurEnvoi=") + serveur) +
                         reglages);
}

QString reglageAutorite(const QString& fichier)
{
    return QStringLiteral("autoriteEnvoi=") + fichier + QStringLiteral("\r\n");
}

// Un rapport déposé dans la boîte d'envoi du poste : rend son envoi.
BoiteEnvoi::Envoi depose(PosteDeTravail& poste, const QString& id, const QString& ticket = QString())
{
    envoisessai::Rapport r;
    r.id = id;
    r.ticket = ticket;
    QString erreur;
    const BoiteEnvoi::Envoi e = BoiteEnvoi(poste.journauxVeskor()).depose(id, envoisessai::corps(r), erreur);
    if (e.chemin.isEmpty())
        qWarning().noquote() << erreur;
    return e;
}

ResultatEnvoi envoieLaBoite(PosteDeTravail& poste)
{
    const Configuration configuration;
    BoiteEnvoi boite(poste.journauxVeskor());
    Expediteur expediteur(&configuration, boite);
    const QList<ResultatEnvoi> r = expediteur.envoieEtAttend(boite.enAttente());
    return r.isEmpty() ? ResultatEnvoi() : r.last();
}

QStringList idsEnAttente(PosteDeTravail& poste)
{
    QStringList r;
    for (const BoiteEnvoi::Envoi& e : BoiteEnvoi(poste.journauxVeskor()).enAttente())
        r << e.id;
    return r;
}

QByteArray lit(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestEnvoi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void recuPuisRenvoiSansDouble();
    void echecs_data();
    void echecs();
    void renvoiQuandLeServiceRevient();
    void corpsInvalideRetireDeLaBoite();
    void adresseQuiNEstPasHttps();
    void boiteBorneeAuxDixPlusRecents();

private:
    qint64 lignes(const QString& id) { return m_pair.nombre(QStringLiteral("SELECT count(*) FROM rapports WHERE id = '%1'").arg(id)); }

    PairAccueil m_pair;
    QUrl m_avecCle;
    QUrl m_petit;
    // Un certificat signé par l'autorité d'essai, mais pour un autre nom que 127.0.0.1.
    ServeurTlsMuet m_autreNom;
};

void TestEnvoi::initTestCase()
{
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(v);
    const QString e = m_pair.demarre();
    QVERIFY2(e.isEmpty(), qPrintable(e));
    QString raison;
    PairAccueil::Options cle;
    cle.cle = QStringLiteral("cle-de-deploiement-essai");
    m_avecCle = m_pair.demarreService(QStringLiteral("cle"), cle, raison);
    QVERIFY2(m_avecCle.isValid(), qPrintable(raison));
    PairAccueil::Options petit;
    petit.taille = 1500;
    m_petit = m_pair.demarreService(QStringLiteral("petit"), petit, raison);
    QVERIFY2(m_petit.isValid(), qPrintable(raison));
    QString certificat, cleTls;
    raison = ServeurTlsMuet::certificatPour(QStringLiteral("autre.exemple.test"), m_pair.autorite(),
                                            QDir(m_pair.repertoire()).filePath(QStringLiteral("ac.key")),
                                            m_pair.repertoire(), certificat, cleTls);
    QVERIFY2(raison.isEmpty(), qPrintable(raison));
    raison = m_autreNom.demarre(certificat, cleTls);
    QVERIFY2(raison.isEmpty(), qPrintable(raison));
}

void TestEnvoi::recuPuisRenvoiSansDouble()
{
    PosteDeTravail poste;
    ecritIni(poste, m_pair.url().toString() + QStringLiteral("/"), reglageAutorite(m_pair.autorite()));
    const QString id = envoisessai::nouvelId();
    QVERIFY(!depose(poste, id, QStringLiteral("INC-4711")).chemin.isEmpty());
    CaptureTrace trace;
    const ResultatEnvoi r = envoieLaBoite(poste);
    QVERIFY2(r.reussi(), qPrintable(r.phrase));
    QVERIFY2(QRegularExpression(QStringLiteral("^R-\\d{4}-\\d{6}$")).match(r.recu).hasMatch(), qPrintable(r.recu));
    QCOMPARE(r.statut, 201);
    const QString phrase = QStringLiteral("Rapport reçu par l'assistance sous le numéro ") + r.recu;
    QCOMPARE(r.phrase, phrase);
    // Le reçu dans la trace, dans l'historique des envois, et à l'assistance sous le même numéro.
    QVERIFY(trace.contient(phrase));
    QVERIFY(QString::fromUtf8(lit(BoiteEnvoi(poste.journauxVeskor()).fichierHistorique())).contains(phrase));
    QVERIFY(idsEnAttente(poste).isEmpty());
    QCOMPARE(m_pair.sql(QStringLiteral("SELECT recu, ticket FROM rapports WHERE id = '%1'").arg(id)),
             QStringList{r.recu + QStringLiteral("|INC-4711")});

    // La réponse perdue : le même envoi repart, le service le reconnaît, rien n'est gardé deux fois.
    QVERIFY(!depose(poste, id, QStringLiteral("INC-4711")).chemin.isEmpty());
    const ResultatEnvoi encore = envoieLaBoite(poste);
    QVERIFY2(encore.reussi(), qPrintable(encore.phrase));
    QCOMPARE(encore.statut, 200);
    QCOMPARE(encore.recu, r.recu);
    QCOMPARE(lignes(id), 1);
}

void TestEnvoi::echecs_data()
{
    QTest::addColumn<QString>("serveur");  // "principal", "cle", "petit", "autreNom", "ferme", "muet" ou une adresse
    QTest::addColumn<QString>("autorite"); // "essai", "" (magasin du système) ou un fichier
    QTest::addColumn<QString>("reglages");
    QTest::addColumn<int>("issue");
    QTest::addColumn<QString>("phrase"); // le début de la phrase

    QTest::newRow("service arrêté") << "ferme"
                                    << "essai" << QString() << int(Issue::ServiceArrete)
                                    << "Le serveur d'envoi des rapports (127.0.0.1:";
    QTest::newRow("nom introuvable") << "https://hote-inexistant.invalid"
                                     << "essai" << QString() << int(Issue::NomInconnu)
                                     << "Le nom du serveur d'envoi des rapports (hote-inexistant.invalid) est "
                                        "introuvable : vérifiez l'accès au réseau.";
    QTest::newRow("certificat d'une autre autorité")
        << "principal"
        << "/etc/ssl/certs/ca-certificates.crt" << QString() << int(Issue::CertificatRefuse)
        << "Le certificat du serveur d'envoi des rapports (127.0.0.1) n'est pas reconnu : la connexion est refusée.";
    QTest::newRow("magasin du système, qui ne connaît pas l'autorité d'essai")
        << "principal" << QString() << QString() << int(Issue::CertificatRefuse)
        << "Le certificat du serveur d'envoi des rapports (127.0.0.1) n'est pas reconnu";
    QTest::newRow("certificat de l'autorité d'essai pour un autre nom")
        << "autreNom"
        << "essai" << QString() << int(Issue::CertificatRefuse)
        << "Le certificat du serveur d'envoi des rapports (127.0.0.1) n'est pas reconnu : la connexion est refusée.";
    QTest::newRow("fichier des autorités absent") << "principal"
                                                  << "absent.pem" << QString() << int(Issue::AutoriteIllisible)
                                                  << "Le fichier des autorités de l'envoi (";
    QTest::newRow("clé de déploiement absente")
        << "cle"
        << "essai" << QString() << int(Issue::Refuse)
        << "Le serveur d'envoi des rapports a refusé le rapport : « Clé de déploiement absente ou fausse. »";
    QTest::newRow("clé de déploiement fausse")
        << "cle"
        << "essai" << QStringLiteral("cleEnvoi=pas-la-bonne\r\n") << int(Issue::Refuse)
        << "Le serveur d'envoi des rapports a refusé le rapport : « Clé de déploiement absente ou fausse. »";
    QTest::newRow("trop gros (413)") << "petit"
                                     << "essai" << QString() << int(Issue::TropGros)
                                     << "Le rapport est trop volumineux pour le serveur d'envoi des rapports : « Le "
                                        "rapport dépasse la taille permise (1500 octets). »";
    QTest::newRow("serveur muet, délai de veskor.ini") << "muet"
                                                       << "essai" << QStringLiteral("delaiEnvoi=1\r\n")
                                                       << int(Issue::DelaiDepasse)
                                                       << "Le serveur d'envoi des rapports n'a pas répondu dans le "
                                                          "délai de veskor.ini ([SAV] delaiEnvoi : 1 s";
}

void TestEnvoi::echecs()
{
    QFETCH(QString, serveur);
    QFETCH(QString, autorite);
    QFETCH(QString, reglages);
    QFETCH(int, issue);
    QFETCH(QString, phrase);
    // Un port où rien n'écoute, et un serveur qui accepte la connexion sans jamais rien dire.
    QTcpServer muet;
    QVERIFY(muet.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> connexions;
    connect(&muet, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* s = muet.nextPendingConnection())
            connexions << s;
    });
    quint16 portFerme = 0;
    {
        QTcpServer ferme;
        QVERIFY(ferme.listen(QHostAddress::LocalHost));
        portFerme = ferme.serverPort();
    }
    QString adresse = serveur;
    if (serveur == QLatin1String("principal"))
        adresse = m_pair.url().toString();
    else if (serveur == QLatin1String("cle"))
        adresse = m_avecCle.toString();
    else if (serveur == QLatin1String("petit"))
        adresse = m_petit.toString();
    else if (serveur == QLatin1String("autreNom"))
        adresse = QStringLiteral("https://127.0.0.1:%1").arg(m_autreNom.serverPort());
    else if (serveur == QLatin1String("ferme"))
        adresse = QStringLiteral("https://127.0.0.1:%1").arg(portFerme);
    else if (serveur == QLatin1String("muet"))
        adresse = QStringLiteral("https://127.0.0.1:%1").arg(muet.serverPort());

    PosteDeTravail poste;
    QString r = reglages;
    if (autorite == QLatin1String("essai"))
        r += reglageAutorite(m_pair.autorite());
    else if (!autorite.isEmpty())
        r += reglageAutorite(autorite);
    ecritIni(poste, adresse, r);
    const QString id = envoisessai::nouvelId();
    QVERIFY(!depose(poste, id).chemin.isEmpty());
    const ResultatEnvoi resultat = envoieLaBoite(poste);
    QCOMPARE(int(resultat.issue), issue);
    QVERIFY2(resultat.phrase.startsWith(phrase), qPrintable(resultat.phrase));
    // Le rapport reste dans la boîte d'envoi, et rien n'est arrivé à l'assistance.
    QVERIFY(resultat.gardeEnAttente);
    QCOMPARE(idsEnAttente(poste), QStringList{id});
    QCOMPARE(lignes(id), 0);
    // Rien du rapport n'a quitté le poste vers un serveur qui ne s'est pas fait reconnaître.
    QVERIFY2(m_autreNom.recu().isEmpty(), m_autreNom.recu().left(200).constData());
    qDeleteAll(connexions);
}

// La base de l'assistance arrêtée (503), puis une clé refusée : le rapport attend ; le service
// revenu, il part une seule fois.
void TestEnvoi::renvoiQuandLeServiceRevient()
{
    PosteDeTravail poste;
    ecritIni(poste, m_pair.url().toString(), reglageAutorite(m_pair.autorite()));
    const QString id = envoisessai::nouvelId();
    QVERIFY(!depose(poste, id).chemin.isEmpty());
    QVERIFY(m_pair.arreteBase());
    const ResultatEnvoi indisponible = envoieLaBoite(poste);
    QVERIFY(m_pair.demarreBase());
    QCOMPARE(int(indisponible.issue), int(Issue::Indisponible));
    QCOMPARE(indisponible.statut, 503);
    QVERIFY2(indisponible.phrase.startsWith(
                 QStringLiteral("Le service d'assistance ne peut pas recevoir le rapport pour le moment : « La base")),
             qPrintable(indisponible.phrase));
    QCOMPARE(idsEnAttente(poste), QStringList{id});

    const ResultatEnvoi recu = envoieLaBoite(poste);
    QVERIFY2(recu.reussi(), qPrintable(recu.phrase));
    QVERIFY(idsEnAttente(poste).isEmpty());
    QCOMPARE(lignes(id), 1);
}

// Un corps que le service juge invalide (400) ne repart pas.
void TestEnvoi::corpsInvalideRetireDeLaBoite()
{
    PosteDeTravail poste;
    ecritIni(poste, m_pair.url().toString(), reglageAutorite(m_pair.autorite()));
    const QString id = envoisessai::nouvelId();
    QString erreur;
    QVERIFY(!BoiteEnvoi(poste.journauxVeskor()).depose(id, QByteArrayLiteral("{\"id\": 1}"), erreur).chemin.isEmpty());
    const ResultatEnvoi r = envoieLaBoite(poste);
    QCOMPARE(int(r.issue), int(Issue::Refuse));
    QCOMPARE(r.statut, 400);
    QVERIFY2(r.phrase.startsWith(QStringLiteral("Le serveur d'envoi des rapports a refusé définitivement le rapport : « ")),
             qPrintable(r.phrase));
    QVERIFY(!r.gardeEnAttente);
    QVERIFY(idsEnAttente(poste).isEmpty());
}

void TestEnvoi::adresseQuiNEstPasHttps()
{
    PosteDeTravail poste;
    ecritIni(poste, QStringLiteral("support@exemple.test"));
    const QString id = envoisessai::nouvelId();
    QVERIFY(!depose(poste, id).chemin.isEmpty());
    const ResultatEnvoi r = envoieLaBoite(poste);
    QCOMPARE(int(r.issue), int(Issue::AdresseInvalide));
    QCOMPARE(idsEnAttente(poste), QStringList{id});
}

void TestEnvoi::boiteBorneeAuxDixPlusRecents()
{
    PosteDeTravail poste;
    BoiteEnvoi boite(poste.journauxVeskor());
    QStringList ids;
    for (int i = 0; i < 12; ++i) {
        ids << envoisessai::nouvelId();
        QVERIFY(!depose(poste, ids.last()).chemin.isEmpty());
        // Deux dépôts dans la même milliseconde garderaient leur ordre par hasard.
        QTest::qWait(2);
    }
    QCOMPARE(idsEnAttente(poste), ids.mid(2));
    // Le même envoi déposé de nouveau remplace le premier dépôt et devient le plus récent.
    QVERIFY(!depose(poste, ids.at(5)).chemin.isEmpty());
    QStringList attendu = ids.mid(2);
    attendu.removeAll(ids.at(5));
    attendu << ids.at(5);
    QCOMPARE(idsEnAttente(poste), attendu);
    // Ce qui est déposé est le corps compressé en gzip.
    const QByteArray gz = lit(boite.enAttente().last().chemin);
    QVERIFY(gz.startsWith("\x1f\x8b"));
    // Un identifiant qui n'est pas un UUID ne devient jamais un nom de fichier.
    QString erreur;
    QVERIFY(boite.depose(QStringLiteral("../../pas-un-uuid"), QByteArrayLiteral("{}"), erreur).chemin.isEmpty());
    QCOMPARE(erreur, QStringLiteral("L'identifiant de l'envoi n'est pas un UUID."));
}

QTEST_GUILESS_MAIN(TestEnvoi)
#include "TestEnvoi.moc"
