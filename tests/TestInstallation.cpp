// L'installation sous Linux : cmake --install dans un préfixe temporaire met les programmes,
// dépouillés, dans bin/, leurs données là où ils les trouvent, l'entrée du menu des applications et
// son icône ; le diagnostic sans fenêtre installé rend alors son rapport HTML sur un hôte nu.
#include "hotenu.h"
#include "postedetravail.h"

#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Outcome of one child process. code stays at -1 when the program could not be started or did not
// finish in time, becomes -2 when it crashed, and otherwise holds the exit code, so a caller
// expecting 0 or 1 cannot mistake a failed run for a result.
struct Sortie {
    int code = -1;
    QString sortie;
    QString erreurs;
};

// Runs a program to its end and collects what it wrote. The two output channels are kept apart so
// that a caller can demand an empty error channel while it reads the standard one. The environment
// is a parameter because the bare host test must replace it; the default limit is 120 s.
Sortie execute(const QString& programme, const QStringList& arguments,
               const QProcessEnvironment& environnement = QProcessEnvironment::systemEnvironment(),
               int attenteMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(environnement);
    p.start(programme, arguments);
    Sortie s;
    // waitForFinished also returns false when the program could not be started, so a wrong path
    // ends here too, with the reason in erreurs and code still at -1.
    if (!p.waitForFinished(attenteMs)) {
        p.kill();
        // Waits for the killed child to end before p is destroyed by the return.
        p.waitForFinished();
        s.erreurs = QStringLiteral("%1 : pas fini (%2)").arg(programme, p.errorString());
        return s;
    }
    // exitCode() has a meaning only after a normal exit, hence the separate value for a crash.
    s.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    s.sortie = QString::fromUtf8(p.readAllStandardOutput());
    s.erreurs = QString::fromUtf8(p.readAllStandardError());
    return s;
}

} // namespace

// Qt Test calls initTestCase first and does not run the test functions if it fails, so the others
// can count on a filled prefix. They only read it and do not depend on one another.
class TestInstallation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fichiersInstalles_data();
    void fichiersInstalles();
    void programmesDepouilles_data();
    void programmesDepouilles();
    void entreeDuMenu();
    void diagnosticSansFenetreSurHoteNu();

private:
    // Deleted together with the test object, so the installed files last for the whole run and
    // leave nothing behind.
    QTemporaryDir m_prefixe;
    QDir prefixe() const { return QDir(m_prefixe.path()); }
};

void TestInstallation::initTestCase()
{
    QVERIFY(m_prefixe.isValid());
    const QString cmake = qEnvironmentVariable("VESKOR_CMAKE");
    QVERIFY2(!cmake.isEmpty(), "VESKOR_CMAKE : chemin de cmake");
    // --prefix replaces the prefix chosen when the build was configured, so the installation goes
    // to the temporary directory and needs no special rights.
    const Sortie s = execute(cmake, {QStringLiteral("--install"), PosteDeTravail::construction(),
                                     QStringLiteral("--prefix"), m_prefixe.path()});
    QVERIFY2(s.code == 0, qPrintable(s.sortie + s.erreurs));
}

// An empty source marks a program. It is checked for presence and execution rights, since its
// stripped copy differs from the built file; a data file names its original in the source tree and
// must match it byte for byte.
void TestInstallation::fichiersInstalles_data()
{
    QTest::addColumn<QString>("chemin");
    QTest::addColumn<QString>("source");
    QTest::newRow("veskor") << "bin/veskor" << QString();
    QTest::newRow("veskor-rapport") << "bin/veskor-rapport" << QString();
    QTest::newRow("veskor-sonde") << "bin/veskor-sonde" << QString();
    QTest::newRow("feuille de style") << "share/veskor/rapportTechnique.xsl"
                                      << "ressources/rapportTechnique.xsl";
    QTest::newRow("veskor.ini") << "share/veskor/veskor.ini"
                                << "ressources/veskor.ini";
    QTest::newRow("entrée du menu") << "share/applications/veskor.desktop"
                                    << "ressources/veskor.desktop";
    QTest::newRow("icône") << "share/icons/hicolor/256x256/apps/veskor.png"
                           << "ressources/images/veskor.png";
}

void TestInstallation::fichiersInstalles()
{
    QFETCH(QString, chemin);
    QFETCH(QString, source);
    const QFileInfo installe(prefixe().filePath(chemin));
    QVERIFY2(installe.isFile(), qPrintable(installe.filePath()));
    if (source.isEmpty()) {
        QVERIFY(installe.isExecutable());
        return;
    }
    QFile a(installe.filePath());
    QFile b(QDir(PosteDeTravail::sources()).filePath(source));
    // Both files must open before they are compared, otherwise two failed reads would give two
    // empty arrays that are equal.
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), b.readAll());
}

void TestInstallation::programmesDepouilles_data()
{
    QTest::addColumn<QString>("programme");
    QTest::newRow("veskor") << "veskor";
    QTest::newRow("veskor-rapport") << "veskor-rapport";
    QTest::newRow("veskor-sonde") << "veskor-sonde";
}

// Relies on the description printed by the file command, where -b leaves out the file name so that
// the path cannot influence the search.
void TestInstallation::programmesDepouilles()
{
    QFETCH(QString, programme);
    const QString file = QStandardPaths::findExecutable(QStringLiteral("file"));
    if (file.isEmpty())
        QSKIP("file est absent (scripts/installer-dependances.sh l'installe)");
    const Sortie installe =
        execute(file, {QStringLiteral("-b"), prefixe().filePath(QStringLiteral("bin/") + programme)});
    // The comma matters: "not stripped" also contains the word stripped, but ", not stripped" does
    // not contain ", stripped".
    QVERIFY2(installe.sortie.contains(QStringLiteral(", stripped")), qPrintable(installe.sortie));
    // Le programme construit, lui, garde ses symboles de débogage.
    const Sortie construit =
        execute(file, {QStringLiteral("-b"),
                       QDir(PosteDeTravail::construction()).filePath(QStringLiteral("src/") + programme)});
    QVERIFY2(construit.sortie.contains(QStringLiteral("not stripped")), qPrintable(construit.sortie));
}

void TestInstallation::entreeDuMenu()
{
    const QString entree = prefixe().filePath(QStringLiteral("share/applications/veskor.desktop"));
    const QString valide = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (valide.isEmpty())
        QSKIP("desktop-file-validate est absent (scripts/installer-dependances.sh l'installe)");
    const Sortie s = execute(valide, {entree});
    // Exit code 0 is not enough: both channels must also be silent, so a mere remark from the
    // validator fails the test.
    QVERIFY2(s.code == 0 && s.sortie.isEmpty() && s.erreurs.isEmpty(), qPrintable(s.sortie + s.erreurs));

    // L'entrée lance le programme installé par son nom et montre l'icône installée.
    QSettings desktop(entree, QSettings::IniFormat);
    // QSettings exposes a section of an INI file as a group, so the keys below are read from
    // [Desktop Entry] and not from another section.
    desktop.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(desktop.value(QStringLiteral("Exec")).toString(), QStringLiteral("veskor"));
    QCOMPARE(desktop.value(QStringLiteral("Icon")).toString(), QStringLiteral("veskor"));
    QVERIFY(QFileInfo(prefixe().filePath(QStringLiteral("bin/veskor"))).isExecutable());
    const QImage icone(prefixe().filePath(QStringLiteral("share/icons/hicolor/256x256/apps/veskor.png")));
    // An image that is missing or cannot be decoded is null and has size 0 x 0, so this comparison
    // also proves that the icon is readable. The size must agree with the 256x256 directory it is
    // installed in.
    QCOMPARE(icone.size(), QSize(256, 256));
}

// Le programme installé trouve sa feuille de style à côté de lui (share/veskor) quand le poste n'a pas
// le répertoire de veskor de ses données communes.
void TestInstallation::diagnosticSansFenetreSurHoteNu()
{
    // Root of the simulated host, distinct from the installation prefix, so the report and the
    // trace are not mixed with the installed files.
    QTemporaryDir racine;
    QVERIFY(racine.isValid());
    const QString sortie = QDir(racine.path()).filePath(QStringLiteral("sortie"));
    const Sortie s = execute(prefixe().filePath(QStringLiteral("bin/veskor-rapport")),
                             {QStringLiteral("--sortie"), sortie}, environnementHoteNu(racine.path()));
    // The expected exit code on this host is 1, not 0. A program that did not start (-1) or
    // crashed (-2) fails here as well.
    QVERIFY2(s.code == 1, qPrintable(QString::number(s.code) + QLatin1Char(' ') + s.erreurs));
    QVERIFY2(s.erreurs.isEmpty(), qPrintable(s.erreurs));
    // Other lines may come before, but the output must finish with the exact path of the report
    // and a line feed.
    QVERIFY(s.sortie.endsWith(QStringLiteral("Rapport : ") +
                              QDir(sortie).filePath(QStringLiteral("rapport.html")) + QLatin1Char('\n')));
    QFile html(QDir(sortie).filePath(QStringLiteral("rapport.html")));
    QVERIFY(html.open(QIODevice::ReadOnly));
    QVERIFY(html.readAll().contains("<h1>"));

    // The trace is expected to hold the canonical path, so symbolic links in the temporary path
    // are resolved here before comparing. A missing directory would give an empty path.
    const QString donnees = QFileInfo(prefixe().filePath(QStringLiteral("share/veskor"))).canonicalFilePath();
    const QStringList trace = messagesDeTrace(traceHoteNu(racine.path()));
    QVERIFY2(trace.contains(QStringLiteral("Repertoire des donnees installees= ") + donnees +
                            QStringLiteral(" present")),
             qPrintable(trace.join(QLatin1Char('\n'))));
    QVERIFY(trace.contains(QStringLiteral("\t Repertoire= ") + donnees));
    // Les bibliothèques de la suite sont vérifiées dans veskor-sonde, installé à côté.
    for (const QString& m : trace)
        QVERIFY2(!m.startsWith(QLatin1String("veskor-sonde")), qPrintable(m));
}

QTEST_GUILESS_MAIN(TestInstallation)
#include "TestInstallation.moc"
