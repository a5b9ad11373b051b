// Les textes de Qt lui-même en français : boutons standard des boîtes, sélecteur de répertoire. La
// traduction se cherche d'abord dans le dossier "translations" à côté du programme (le paquet
// Windows l'y livre), puis dans celui de la bibliothèque Qt (sous Debian, qttranslations5-l10n).
#include "boitesdialogue.h"
#include "captures.h"
#include "traductions.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Button texts carry their keyboard shortcut mark: "&Oui" becomes "Oui", so the comparisons do not
// depend on which letter is underlined.
QString sansMnemonique(QString texte)
{
    return texte.remove(QLatin1Char('&'));
}

// The catalogue installed with Qt serves both as the condition for running the tests and as the
// file copied to play the delivered one.
QString catalogueDeQt()
{
    return QDir(QLibraryInfo::location(QLibraryInfo::TranslationsPath))
        .filePath(QStringLiteral("qtbase_fr.qm"));
}

} // namespace

class TestTraductions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ordreDesRepertoires();
    void dossierACoteDuProgrammeEnPremier();
    void introuvable();
    void questionOuiNon();
    void selecteurDeRepertoire();
};

void TestTraductions::initTestCase()
{
    // A skip in initTestCase() skips the whole class, so the tests below may rely on the catalogue
    // being present.
    if (!QFile::exists(catalogueDeQt()))
        QSKIP("qtbase_fr.qm absent : scripts/installer-dependances.sh installe qttranslations5-l10n");
}

void TestTraductions::ordreDesRepertoires()
{
    // The order is part of the contract: installe() takes the first directory that holds the
    // catalogue.
    QCOMPARE(
        traductions::repertoires(),
        (QStringList{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
                     QLibraryInfo::location(QLibraryInfo::TranslationsPath)}));
}

void TestTraductions::dossierACoteDuProgrammeEnPremier()
{
    QTemporaryDir programme;
    const QString livre = QDir(programme.path()).filePath(QStringLiteral("translations"));
    QVERIFY(QDir().mkpath(livre));
    QVERIFY(QFile::copy(catalogueDeQt(), QDir(livre).filePath(QStringLiteral("qtbase_fr.qm"))));
    // installe() returns the path of the catalogue it loaded, which tells the two identical copies
    // apart.
    QCOMPARE(traductions::installe({livre, QLibraryInfo::location(QLibraryInfo::TranslationsPath)}),
             QDir(livre).filePath(QStringLiteral("qtbase_fr.qm")));
    // Sans copie livrée, celle de la bibliothèque Qt.
    QTemporaryDir vide;
    QCOMPARE(traductions::installe({vide.path(), QLibraryInfo::location(QLibraryInfo::TranslationsPath)}),
             QDir(QLibraryInfo::location(QLibraryInfo::TranslationsPath))
                 .filePath(QStringLiteral("qtbase_fr.qm")));
}

void TestTraductions::introuvable()
{
    QTemporaryDir vide;
    // An empty string is the answer for "nothing found"; the widget tests check it before they
    // look at any text.
    QCOMPARE(traductions::installe({vide.path()}), QString());
}

// La boîte que pose l'éditeur de fichiers à la fermeture, montrée pour de vrai.
void TestTraductions::questionOuiNon()
{
    QVERIFY(!traductions::installe().isEmpty());
    QStringList boutons;
    // question() blocks in its own event loop, so the timer is armed beforehand and fires once
    // that loop runs. The lambda reads the texts, then clicks to let question() return.
    QTimer::singleShot(0, this, [&boutons] {
        auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!boite)
            return;
        for (QAbstractButton* b : boite->buttons())
            boutons << sansMnemonique(b->text());
        enregistreCapture(boite, QStringLiteral("QMessageBox-question-Oui-Non"));
        boite->button(QMessageBox::No)->click();
    });
    const QMessageBox::StandardButton reponse = boites::question(
        nullptr, QStringLiteral("Quittez?"), QStringLiteral("Voulez-vous enregistrer vos modifications ?"),
        QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(reponse, QMessageBox::No);
    // The order of the buttons follows the platform's style, so the texts are sorted before they
    // are compared.
    boutons.sort();
    QCOMPARE(boutons, (QStringList{QStringLiteral("Non"), QStringLiteral("Oui")}));
}

void TestTraductions::selecteurDeRepertoire()
{
    QVERIFY(!traductions::installe().isEmpty());
    QFileDialog selecteur(nullptr, QStringLiteral("Sélection du répertoire de sauvegarde du rapport"));
    // A native dialog has no Qt child widgets to search; Qt's own one exposes its button box and
    // its translated labels.
    selecteur.setOption(QFileDialog::DontUseNativeDialog);
    selecteur.setFileMode(QFileDialog::Directory);
    selecteur.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selecteur));
    auto* boutons = selecteur.findChild<QDialogButtonBox*>();
    QVERIFY(boutons);
    QCOMPARE(sansMnemonique(boutons->button(QDialogButtonBox::Cancel)->text()), QStringLiteral("Annuler"));
    QCOMPARE(selecteur.labelText(QFileDialog::LookIn), QStringLiteral("Voir dans :"));
    QVERIFY(!enregistreCapture(&selecteur, QStringLiteral("QFileDialog-francais")).isEmpty());
}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Tests open and close windows one after another. By default, closing the last one would ask
    // the application to quit while tests remain to be run.
    QApplication::setQuitOnLastWindowClosed(false);
    TestTraductions test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestTraductions.moc"
