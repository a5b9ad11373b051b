// L'objet application du programme : son icône (barre des tâches, fenêtres), son entrée du menu des
// applications et les textes de Qt en français.
#include "application.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest>

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void iconeEtEntreeDuMenu();
    void textesDeQtEnFrancais();
};

void TestApplication::iconeEtEntreeDuMenu()
{
    QVERIFY(!QApplication::windowIcon().isNull());
    // Les deux images passent par un QPixmap (alpha prémultiplié) : l'arrondi de l'aller-retour
    // dépend des instructions du processeur, pas du programme.
    QCOMPARE(QApplication::windowIcon().pixmap(256).toImage(),
             QPixmap(QStringLiteral(":/ressources/veskor.png")).toImage());
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("veskor"));
}

void TestApplication::textesDeQtEnFrancais()
{
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Oui"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("&Non"));
    QCOMPARE(QLocale().language(), QLocale::French);
}

int main(int argc, char* argv[])
{
    Application application(argc, argv);
    TestApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestApplication.moc"
