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

QTEST_GUILESS_MAIN(TestConfiguration)
#include "TestConfiguration.moc"
