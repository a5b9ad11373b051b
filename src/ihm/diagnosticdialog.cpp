/*
 * Shows a progress window while a diagnostic runs and starts the engine thread once the window is
 * visible and the launch has been requested. Announced steps add up in m_nombreEtapes and
 * completed ones in m_etapesFaites, from the engine, the network test and the main window alike.
 * The first announcement starts the network test, and diagnosticFinished() is emitted when both
 * totals meet. The close and reject handlers keep the user from dismissing the window meanwhile.
 */
#include "diagnosticdialog.h"
#include "ui_diagnosticdialog.h"

#include "diagnosticbuilder.h"
#include "maindialog.h"
#include "updatemanager.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

DiagnosticDialog::DiagnosticDialog(UpdateManager* updateManager, QWidget* parent, DiagnosticBuilder* builder)
    : QDialog(parent), m_ui(new Ui::DiagnosticDialog), m_updateManager(updateManager), m_builder(builder)
{
    qDebug() << ">DiagnosticDialog::DiagnosticDialog";
    setWindowFlags(windowFlags() & ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
    m_ui->setupUi(this);

    if (const QScreen* ecran = QGuiApplication::primaryScreen()) {
        const QRect g = ecran->geometry();
        // Centres on the primary screen, whose origin need not be 0: at x = 1920 with a width of
        // 1280, a window 400 wide goes to 1920 + 640 - 200 = 2360.
        move(g.x() + g.width() / 2 - width() / 2, g.y() + g.height() / 2 - height() / 2);
    }

    // Barre occupée tant qu'aucune étape n'est annoncée.
    m_ui->progressBar->setMaximum(0);
    m_ui->progressBar->setValue(0);

    // With any other kind of parent the cast gives null, and the connections to the main window
    // are skipped.
    MainDialog* principale = qobject_cast<MainDialog*>(parent);
    if (principale)
        connect(this, &DiagnosticDialog::diagnosticFinished, principale, &MainDialog::endDiagnostic,
                Qt::UniqueConnection);
    if (m_builder) {
        connect(m_builder, &DiagnosticBuilder::diagnosticInProgress, this,
                &DiagnosticDialog::diagnosticInProgress, Qt::UniqueConnection);
        connect(m_builder, &DiagnosticBuilder::addSequence, this, &DiagnosticDialog::addSequence,
                Qt::UniqueConnection);
    }
    // This links two objects that don't belong to this window, so the link outlives it. Without
    // UniqueConnection, each new diagnostic window would add one more and the slot would run
    // several times per signal.
    if (m_updateManager && principale)
        connect(m_updateManager, &UpdateManager::httpFinish, principale, &MainDialog::ajouteSyntheseReseau,
                Qt::UniqueConnection);
    if (principale)
        connect(principale, &MainDialog::diagnosticInProgress, this, &DiagnosticDialog::diagnosticInProgress,
                Qt::UniqueConnection);
    if (m_updateManager)
        connect(m_updateManager, &UpdateManager::addSequence, this, &DiagnosticDialog::addSequence,
                Qt::UniqueConnection);
    qDebug() << "<DiagnosticDialog::DiagnosticDialog";
}

DiagnosticDialog::~DiagnosticDialog() = default;

void DiagnosticDialog::generateDiagnostic()
{
    qDebug() << ">DiagnosticDialog::generateDiagnostic";
    // show() can call showEvent() before returning, while the request flag is still false; that
    // first tryStart() does nothing and the one below starts the engine. If the window becomes
    // visible later, showEvent() does it instead.
    show();
    m_demandeLancement = true;
    tryStart();
    qDebug() << "<DiagnosticDialog::generateDiagnostic";
}

void DiagnosticDialog::tryStart()
{
    // Called from two places whose order may vary, so it waits for both flags. m_lance then limits
    // the launch to one per window, even if the window is hidden and shown again.
    if (!m_affiche || !m_demandeLancement || m_lance || !m_builder)
        return;
    m_lance = true;
    // Le fil du diagnostic précédent a compté sa dernière étape mais peut ne pas être tout à fait
    // terminé : un start() à ce moment serait sans effet et la fenêtre attendrait pour toujours.
    if (m_builder->isRunning())
        m_builder->wait();
    m_builder->start(QThread::InheritPriority);
}

void DiagnosticDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (isVisible()) {
        m_affiche = true;
        tryStart();
    }
}

void DiagnosticDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void DiagnosticDialog::reject() {}

// A total of 0 stands for "nothing announced yet". With announcements of 12 and then 3, the first
// sets the maximum to 12 and starts the network test, and the second raises it to 15.
void DiagnosticDialog::addSequence(int value)
{
    if (m_nombreEtapes != 0) {
        m_nombreEtapes += value;
        m_ui->progressBar->setMaximum(m_nombreEtapes);
        return;
    }
    m_nombreEtapes = value;
    m_ui->progressBar->setMaximum(m_nombreEtapes);
    // Started after the total is set: if the network test announces its own steps during this
    // call, they are added to it and don't count as a first announcement.
    if (m_updateManager)
        m_updateManager->diagnosticReseau();
}

void DiagnosticDialog::diagnosticInProgress()
{
    qDebug() << ">DiagnosticDialog::diagnosticInProgress";
    ++m_etapesFaites;
    m_ui->progressBar->setValue(m_etapesFaites);
    // The test is an equality made at each completed step, so further steps must be announced
    // before the current total is reached. If 3 more came after 12 of 12, the end would be
    // signalled at 12 and again at 15. The second condition rules out an end while nothing has
    // been announced.
    if (m_etapesFaites == m_nombreEtapes && m_nombreEtapes != 0) {
        // La fenêtre principale peut détruire cette fenêtre en recevant le signal : plus rien
        // n'utilise les membres après lui.
        emit diagnosticFinished();
    }
    qDebug() << "<DiagnosticDialog::diagnosticInProgress";
}
