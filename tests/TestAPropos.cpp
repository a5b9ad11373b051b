// La boîte "A propos" : son formulaire, ses textes, sa fermeture, et son ouverture depuis le menu.
#include "TestMainDialogOutils.h"
#include "aboutdialog.h"
#include "maindialog.h"
#include "postedetravail.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using namespace outilsihm;

// Drives the dialog in three ways: built directly to check its size, labels and layouts, run with
// exec() to check that both ways of closing it end the call, and opened from the main window's
// menu action. The last two block in a modal event loop, so each first queues a zero-delay timer
// that acts on the box from inside that loop, and the remaining checks run once the box has
// closed.
class TestAPropos : public QObject {
    Q_OBJECT
private slots:
    void formulaireEtTextes();
    void fermeture_data();
    void fermeture();
    void ouverteParLeMenu();
};

void TestAPropos::formulaireEtTextes()
{
    AboutDialog boite;
    QCOMPARE(boite.objectName(), QStringLiteral("AboutDialog"));
    // 435 x 357, plus haute seulement quand les polices du poste l'exigent.
    QCOMPARE(boite.width(), 435);
    QVERIFY(boite.height() >= 357);
    // The layout's need at this width wins only above the floor: a need of 340 gives 357, a need
    // of 380 gives 380.
    QCOMPARE(boite.height(), qMax(357, boite.layout()->heightForWidth(435)));
    QCOMPARE(boite.windowTitle(), QStringLiteral("A propos de Veskor"));
    QVERIFY(!(boite.windowFlags() & Qt::WindowContextHelpButtonHint));

    // Returns null when no label has that object name, so each use is preceded by a QVERIFY that
    // stops the test before the pointer is followed.
    auto label = [&](const char* nom) {
        return boite.findChild<QLabel*>(QString::fromLatin1(nom));
    };
    QVERIFY(label("lab_version"));
    QCOMPARE(label("lab_version")->text(), QStringLiteral("Version : 1.32.02"));
    QVERIFY(label("lab_logoHN"));
    QCOMPARE(label("lab_logoHN")->pixmap(Qt::ReturnByValue).size(), QSize(119, 36));
    QVERIFY(label("lab_copyright"));
    QCOMPARE(label("lab_copyright")->text(), QStringLiteral("© 2024 Halvorn. Tous droits réservés."));
    QVERIFY(label("lab_desc2"));
    QCOMPARE(
        label("lab_desc2")->text(),
        QStringLiteral("Logiciel concédé sous licence aux professionnels de santé. Toute reproduction ou "
                       "diffusion sans l'accord écrit de Halvorn est interdite."));

    QLabel* description = label("lab_desc1");
    QVERIFY(description);
    QCOMPARE(description->textFormat(), Qt::RichText);
    QVERIFY(description->wordWrap());
    const QString html = description->text();
    QVERIFY(
        html.contains(QStringLiteral("La mise en oeuvre des services &quot;Ardenza&quot; nécessite plusieurs "
                                     "logiciels. ")));
    QVERIFY(html.contains(
        QStringLiteral("L'outil &quot;Diagnostic Ardenza&quot; identifie ces logiciels et propose un "
                       "diagnostic du poste de travail pour le support.")));
    // Trois paragraphes justifiés : les deux textes séparés par un paragraphe vide.
    QTextDocument document;
    // The HTML is parsed again so that the paragraphs are counted as Qt lays them out.
    // toPlainText() puts one newline between blocks, so the empty middle block shows up below as
    // two newlines in a row.
    document.setHtml(html);
    QCOMPARE(document.blockCount(), 3);
    QCOMPARE(
        document.toPlainText(),
        QStringLiteral("La mise en oeuvre des services \"Ardenza\" nécessite plusieurs logiciels. \n\n"
                       "L'outil \"Diagnostic Ardenza\" identifie ces logiciels et propose un diagnostic du "
                       "poste de travail pour le support."));
    // The mask drops the vertical bits, so only the horizontal alignment of each block is
    // compared.
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        QCOMPARE(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::Alignment(Qt::AlignJustify));

    auto* ok = boite.findChild<QPushButton*>(QStringLiteral("OKButton"));
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    // SetFixedSize ties the window to the layout's size hint, which keeps the user from resizing
    // it.
    QCOMPARE(boite.findChild<QVBoxLayout*>(QStringLiteral("verticalLayout_3"))->sizeConstraint(),
             QLayout::SetFixedSize);
    for (const char* nom : {"verticalLayout", "horizontalLayout", "verticalLayout_2", "horizontalLayout_2"})
        QVERIFY2(boite.findChild<QLayout*>(QString::fromLatin1(nom)), nom);

    boite.show();
    QVERIFY(QTest::qWaitForWindowExposed(&boite));
    // Les textes tiennent dans la boîte, en entier : aucun libellé n'est plus bas que son texte.
    QCOMPARE(boite.width(), 435);
    // Label heights mean something only now that the window is shown and its layout applied.
    // Labels without word wrap are skipped, since their height does not depend on their width.
    for (const QLabel* l : boite.findChildren<QLabel*>()) {
        if (l->wordWrap())
            QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->objectName()));
    }
    capture(&boite, QStringLiteral("AboutDialog"));
}

void TestAPropos::fermeture_data()
{
    QTest::addColumn<bool>("parOK");
    QTest::newRow("bouton OK") << true;
    QTest::newRow("bouton de fermeture de la fenêtre") << false;
}

void TestAPropos::fermeture()
{
    QFETCH(bool, parOK);
    AboutDialog boite;
    // Must be queued before exec(), which does not return until the box closes. The lambda then
    // runs inside exec()'s own event loop, where it can click the button or close the native
    // window.
    QTimer::singleShot(0, &boite, [&] {
        QVERIFY(boite.isVisible());
        if (parOK)
            QTest::mouseClick(boite.findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
        else
            boite.windowHandle()->close();
    });
    boite.exec();
    QVERIFY(!boite.isVisible());
}

void TestAPropos::ouverteParLeMenu()
{
    PosteDeTravail poste;
    ConstructeurFactice moteur;
    ReseauFactice reseau;
    MainDialog fenetre(&moteur, &reseau, nullptr);
    // Waits up to 30 s for the main window to be shown with no diagnostic dialog left, so that the
    // modal widget found later is the box opened by the action.
    QVERIFY(QTest::qWaitFor([&] { return fenetre.isVisible() && !fenetre.diagnosticDialog(); }, 30000));

    // QPointer turns null by itself when the dialog is destroyed, which is what the check after
    // the trigger relies on. The modality and the parent are copied out while the dialog is still
    // alive.
    QPointer<AboutDialog> vue;
    bool modale = false;
    QWidget* parent = nullptr;
    // Queued before the trigger because the action blocks until the box closes. If no such box is
    // the active modal widget, the lambda returns early, modale stays false and the check after
    // the trigger reports it.
    QTimer::singleShot(0, &fenetre, [&] {
        vue = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
        if (!vue)
            return;
        modale = vue->isModal();
        parent = vue->parentWidget();
        capture(vue, QStringLiteral("AboutDialog-menu"));
        vue->close();
    });
    auto* action = fenetre.findChild<QAction*>(QStringLiteral("actionAPropos"));
    QVERIFY(action);
    action->trigger();
    QVERIFY2(modale, "la boîte A propos n'a pas été ouverte en fenêtre modale");
    QCOMPARE(parent, static_cast<QWidget*>(&fenetre));
    // La boîte vivait sur la pile de about() : elle n'existe plus.
    QVERIFY(!vue);
    QVERIFY(fenetre.findChildren<AboutDialog*>().isEmpty());
}

VESKOR_TEST_IHM_MAIN(TestAPropos)
#include "TestAPropos.moc"
