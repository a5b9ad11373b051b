#include "capturetrace.h"
#include "configuration.h"
#include "postedetravail.h"

#include <QtTest>

class TestConfiguration : public QObject {
    Q_OBJECT
private slots:
    void codes_data();
    void codes();
    void sansRepertoireVeskor();
    void reglagesFacultatifs();
    void limites_data();
    void limites();
    void veskorIniQuiNeSeLitPas_data();
    void veskorIniQuiNeSeLitPas();
    void adresseEnvoi_data();
    void adresseEnvoi();
    void reglagesEnvoi();
};

void TestConfiguration::codes_data()
{
    QTest::addColumn<QString>("contenu");
    QTest::addColumn<int>("erreur");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("telephone");
    QTest::newRow("complet") << PosteDeTravail::veskorIniParDefaut(QStringLiteral("https://maj.test")) << 0
                             << "https://maj.test"
                             << "0 810 000 000";
    QTest::newRow("sans SAV") << "[MAJ]\nurl=https://maj.test\n"
                              << 24 << "https://maj.test"
                              << "";
    QTest::newRow("sans url") << "[MAJ]\n[SAV]\ntelephone=1\ntexte=t\nserveurEnvoi=s\n"
                              << 23 << ""
                              << "";
    QTest::newRow("url commentée seulement") << "[MAJ]\n;url=https://maj.test\n"
                                             << 23 << ""
                                             << "";
    QTest::newRow("sans texte") << "[MAJ]\nurl=u\n[SAV]\ntelephone=1\nserveurEnvoi=s\n"
                                << 25 << "u"
                                << "1";
    QTest::newRow("sans serveur") << "[MAJ]\nurl=u\n[SAV]\ntelephone=1\ntexte=t\n"
                                  << 26 << "u"
                                  << "1";
}

void TestConfiguration::codes()
{
    QFETCH(QString, contenu);
    QFETCH(int, erreur);
    QFETCH(QString, url);
    QFETCH(QString, telephone);
    PosteDeTravail poste;
    poste.ecritVeskorIni(contenu);
    const Configuration c;
    QCOMPARE(c.erreur(), erreur);
    QCOMPARE(c.url(), url);
    QCOMPARE(c.telephone(), telephone);
    QCOMPARE(c.messageErreur(),
             erreur == 0 ? QString() : QStringLiteral("Mauvais paramétrage du fichier veskor.ini."));
    if (erreur == 24) {
        QVERIFY(c.texte().isEmpty());
        QVERIFY(c.serveur().isEmpty());
    }
}

void TestConfiguration::sansRepertoireVeskor()
{
    PosteDeTravail poste;
    poste.ombrelisCommun().mkpath(QStringLiteral("."));
    {
        const Configuration c;
        QCOMPARE(c.erreur(), 13);
        QVERIFY(c.url().isEmpty());
        QCOMPARE(c.messageErreur(), QStringLiteral("Mauvais paramétrage du fichier veskor.ini."));
    }
    poste.veskorCommun().mkpath(QStringLiteral("."));
    const Configuration c;
    QCOMPARE(c.erreur(), 6);
}

void TestConfiguration::reglagesFacultatifs()
{
    PosteDeTravail poste;
    poste.ecritVeskorIni();
    {
        const Configuration c;
        QCOMPARE(c.erreur(), 0);
        QCOMPARE(c.courrielSupport(), QStringLiteral("support@exemple.test"));
        QCOMPARE(c.adresseAide(), QLatin1String(Configuration::ADRESSE_AIDE_DEFAUT));
        QCOMPARE(c.adresseTestSSL(), QLatin1String(Configuration::ADRESSE_TEST_SSL_DEFAUT));
        QCOMPARE(c.fichierAutorites(), poste.veskorCommun().filePath(QStringLiteral("autorites.pem")));
    }
    poste.ecritVeskorIni(
        PosteDeTravail::veskorIniParDefaut() +
        QStringLiteral("\r\n[LIENS]\r\naide=https://aide.test\r\ntestSSL=https://ssl.test\r\n"));
    const Configuration c;
    QCOMPARE(c.adresseAide(), QStringLiteral("https://aide.test"));
    QCOMPARE(c.adresseTestSSL(), QStringLiteral("https://ssl.test"));
}

void TestConfiguration::limites_data()
{
    // Sections ajoutées à un veskor.ini complet ; attendus en ms (et en octets pour la taille).
    QTest::addColumn<QString>("ajout");
    QTest::addColumn<QList<qint64>>(
        "attendu"); // vérification, inactivité, durée, taille, serveur local, lecteurs, bibliothèque
    QTest::addColumn<QString>("traceRefus");
    const QList<qint64> defaut{10000, 60000, 1800000, 1024LL << 20, 3000, 30000, 10000};
    QTest::newRow("absentes : valeurs par défaut") << QString() << defaut << QString();
    QTest::newRow("toutes réglées dans leurs bornes")
        << "[MAJ]\r\ndelaiVerification=5\r\ndelaiInactivite=20\r\ndureeTelechargement=600\r\n"
           "tailleInstalleur=200\r\n[DIAGNOSTIC]\r\ndelaiServeurLocal=8\r\nattenteLecteursOccupes=0\r\n"
           "delaiBibliotheque=25\r\n"
        << QList<qint64>{5000, 20000, 600000, 200LL << 20, 8000, 0, 25000} << QString();
    QTest::newRow("bornes extrêmes acceptées")
        << "[MAJ]\r\ndelaiVerification=300\r\ntailleInstalleur=4096\r\n[DIAGNOSTIC]\r\ndelaiServeurLocal="
           "1\r\n"
        << QList<qint64>{300000, 60000, 1800000, 4096LL << 20, 1000, 30000, 10000} << QString();
    QTest::newRow("bibliothèque : au-delà de cinq minutes, défaut tracé")
        << "[DIAGNOSTIC]\r\ndelaiBibliotheque=301\r\n"
        << defaut << "veskor.ini [DIAGNOSTIC] delaiBibliotheque=301 : pas un entier de 1 à 300, 10 retenu";
    QTest::newRow("zéro sous le minimum : défaut tracé")
        << "[MAJ]\r\ndelaiVerification=0\r\n"
        << defaut << "veskor.ini [MAJ] delaiVerification=0 : pas un entier de 1 à 300, 10 retenu";
    QTest::newRow("au-delà du maximum : défaut tracé")
        << "[DIAGNOSTIC]\r\nattenteLecteursOccupes=601\r\n"
        << defaut
        << "veskor.ini [DIAGNOSTIC] attenteLecteursOccupes=601 : pas un entier de 0 à 600, 30 retenu";
    QTest::newRow("négatif : défaut tracé")
        << "[MAJ]\r\ntailleInstalleur=-5\r\n"
        << defaut << "veskor.ini [MAJ] tailleInstalleur=-5 : pas un entier de 1 à 4096, 1024 retenu";
    QTest::newRow("pas un entier : défaut tracé")
        << "[MAJ]\r\ndelaiInactivite=dix\r\n"
        << defaut << "veskor.ini [MAJ] delaiInactivite=dix : pas un entier de 1 à 3600, 60 retenu";
    QTest::newRow("trop grand pour un entier : défaut tracé")
        << "[MAJ]\r\ndureeTelechargement=99999999999\r\n"
        << defaut
        << "veskor.ini [MAJ] dureeTelechargement=99999999999 : pas un entier de 1 à 86400, 1800 retenu";
    QTest::newRow("commentée : ignorée") << "[MAJ]\r\n;delaiVerification=3\r\n" << defaut << QString();
}

void TestConfiguration::limites()
{
    QFETCH(QString, ajout);
    QFETCH(QList<qint64>, attendu);
    QFETCH(QString, traceRefus);
    PosteDeTravail poste;
    // Ajoutées en fin de fichier : une seconde section [MAJ] n'est pas lue, la clé va dans la première.
    QString ini = PosteDeTravail::veskorIniParDefaut();
    if (ajout.startsWith(QLatin1String("[MAJ]\r\n"))) {
        const int fin = ajout.indexOf(QLatin1String("[DIAGNOSTIC]"));
        const QString maj = ajout.mid(7, fin < 0 ? -1 : fin - 7);
        ini.replace(QLatin1String("[MAJ]\r\n"), QLatin1String("[MAJ]\r\n") + maj);
        ini += fin < 0 ? QString() : ajout.mid(fin);
    } else {
        ini += ajout;
    }
    poste.ecritVeskorIni(ini);
    CaptureTrace trace;
    const Configuration c;
    QCOMPARE(c.erreur(), 0);
    const Configuration::Limites& l = c.limites();
    QCOMPARE((QList<qint64>{l.verificationMajMs, l.inactiviteTelechargementMs, l.dureeTelechargementMs,
                            l.tailleInstalleur, l.serveurLocalMs, l.lecteursOccupesMs, l.bibliothequeMs}),
             attendu);
    if (!traceRefus.isEmpty())
        QVERIFY2(trace.contient(traceRefus), qPrintable(trace.lignes().join(QLatin1Char('\n'))));
    else
        QVERIFY(!trace.commencePar(QStringLiteral("veskor.ini [")));
}

void TestConfiguration::veskorIniQuiNeSeLitPas_data()
{
    QTest::addColumn<QString>("genre");
    QTest::newRow("50 Mo (fichier creux)") << "gros";
    QTest::newRow("tube nommé sans écrivain") << "tube";
    QTest::newRow("lien vers /dev/zero") << "zero";
}

void TestConfiguration::veskorIniQuiNeSeLitPas()
{
    QFETCH(QString, genre);
    PosteDeTravail poste;
    poste.creeRepertoiresVeskor();
    if (genre == QLatin1String("gros"))
        poste.ecritVeskorIni();
    QVERIFY(PosteDeTravail::fabriqueHostile(poste.veskorCommun().filePath(QStringLiteral("veskor.ini")),
                                            genre, 50 << 20));
    const Configuration c;
    QCOMPARE(c.erreur(), Configuration::ERREUR_FICHIER_ILLISIBLE);
    QCOMPARE(c.messageErreur(), QStringLiteral("Mauvais paramétrage du fichier veskor.ini."));
    QVERIFY(c.url().isEmpty());
    QCOMPARE(c.limites().verificationMajMs, Configuration::Limites().verificationMajMs);
}

QTEST_GUILESS_MAIN(TestConfiguration)
#include "TestConfiguration.moc"

void TestConfiguration::adresseEnvoi_data()
{
    QTest::addColumn<QString>("serveurEnvoi");
    QTest::addColumn<bool>("parLeService");
    QTest::newRow("https avec chemin") << "https://sav.exemple.test/veskor/rapports" << true;
    QTest::newRow("https en capitales, port, blancs autour") << "  HTTPS://127.0.0.1:8443 " << true;
    QTest::newRow("adresse électronique (ancienne configuration)") << "support@exemple.test" << false;
    QTest::newRow("mailto") << "mailto:support@exemple.test" << false;
    QTest::newRow("http : jamais en clair") << "http://sav.exemple.test/rapports" << false;
    QTest::newRow("https sans hôte") << "https://" << false;
    QTest::newRow("identifiants dans l'adresse") << "https://moi:secret@sav.exemple.test" << false;
}

void TestConfiguration::adresseEnvoi()
{
    QFETCH(QString, serveurEnvoi);
    QFETCH(bool, parLeService);
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut().replace(
        QStringLiteral("serveurEnvoi=https://sav.exemple.test/rapports"),
        QStringLiteral("serveurEnvoi=") + serveurEnvoi));
    const Configuration c;
    QCOMPARE(c.erreur(), 0);
    QCOMPARE(c.serveur(), serveurEnvoi.trimmed());
    QCOMPARE(c.envoiParLeService(), parLeService);
}

void TestConfiguration::reglagesEnvoi()
{
    PosteDeTravail poste;
    poste.ecritVeskorIni();
    {
        // Sans réglage : le magasin du système, aucune clé, les délais par défaut.
        const Configuration c;
        QVERIFY(c.autoriteEnvoi().isEmpty());
        QVERIFY(c.cleEnvoi().isEmpty());
        QCOMPARE(c.limites().inactiviteEnvoiMs, 30000);
        QCOMPARE(c.limites().dureeEnvoiMs, 300000);
    }
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut() +
                         QStringLiteral("autoriteEnvoi=ac-envoi.pem\r\ncleEnvoi= d3p10iement-Cl3 \r\n"
                                        "delaiEnvoi=2\r\ndureeEnvoi=3600\r\n"));
    {
        // Un fichier relatif est celui du répertoire de veskor.ini, jamais du répertoire courant.
        const Configuration c;
        QCOMPARE(c.autoriteEnvoi(), poste.veskorCommun().filePath(QStringLiteral("ac-envoi.pem")));
        QCOMPARE(c.cleEnvoi(), QStringLiteral("d3p10iement-Cl3"));
        QCOMPARE(c.limites().inactiviteEnvoiMs, 2000);
        QCOMPARE(c.limites().dureeEnvoiMs, 3600000);
    }
    const QString absolu = QDir(poste.racine()).filePath(QStringLiteral("pki/ac.pem"));
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut() + QStringLiteral("autoriteEnvoi=") + absolu +
                         QStringLiteral("\r\ndelaiEnvoi=0\r\ndureeEnvoi=3601\r\n"));
    CaptureTrace trace;
    const Configuration c;
    QCOMPARE(c.autoriteEnvoi(), absolu);
    QCOMPARE(c.limites().inactiviteEnvoiMs, 30000);
    QCOMPARE(c.limites().dureeEnvoiMs, 300000);
    QVERIFY(trace.contient(QStringLiteral("veskor.ini [SAV] delaiEnvoi=0 : pas un entier de 1 à 600, 30 retenu")));
    QVERIFY(trace.contient(
        QStringLiteral("veskor.ini [SAV] dureeEnvoi=3601 : pas un entier de 1 à 3600, 300 retenu")));
}
