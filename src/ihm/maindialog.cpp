/*
 * Drives a diagnostic and presents its outcome. A run hides the window, clears the previous
 * results and hands over to the waiting dialog; the first network result is recorded on the way,
 * then endDiagnostic fills the summary box, the "where to start" panel, the tree and the advanced
 * tabs before showing the window again. The counters and fault flags are reset at the start of a
 * run and updated while lines are produced, so what reads them has to come after. Links in the
 * summary use the veskor scheme and come back through openUrl.
 */
#include "maindialog.h"
#include "ui_maindialog.h"

#include "aboutdialog.h"
#include "boitesdialogue.h"
#include "chainecarte.h"
#include "configuration.h"
#include "constantes.h"
#include "diagnosticbuilder.h"
#include "diagnosticdialog.h"
#include "dialogdiagavance.h"
#include "dialogdiagtechnique.h"
#include "infosysteme.h"
#include "lecteur.h"
#include "navigateur.h"
#include "portcom.h"
#include "produit.h"
#include "qcustomtreeview.h"
#include "rapportjson.h"
#include "rapporttechnique.h"
#include "updatedialog.h"
#include "updatemanager.h"

#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyleOptionHeader>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

const char STYLE_VERT[] = "QGroupBox{background-color: rgb(122, 181, 29);border: "
                          "none;padding-top:22px;}QGroupBox::title {padding: 10px}";
const char STYLE_ROUGE[] = "QGroupBox{background-color: rgb(235, 31, 31);border: "
                           "none;padding-top:22px;}QGroupBox::title {padding: 10px}";
const char STYLE_LIGNE[] = "QLabel{padding-left:4ex;color:rgb(236, 237, 237);}";
const char STYLE_PREMIER_MAILLON[] = "QLabel{color:rgb(30, 42, 54);background-color:rgb(253, 238, 238);"
                                     "border-left:6px solid rgb(235, 31, 31);padding:6px 10px;}";
const char STYLE_AUTRES_ANOMALIES[] = "QLabel{color:rgb(90, 102, 117);padding:2px 16px;}";
const char STYLE_MENU[] =
    "QMenuBar {background-color:lightgray;} QMenuBar::item {background: lightgray} QMenuBar::item:selected "
    "{background: #a8a8a8}";
// Holds accented UTF-8 text, so it is read with fromUtf8; the two paths below are plain ASCII and
// can go through QLatin1String.
const char TEXTE_MISE_A_JOUR[] = "Une mise à jour du logiciel veskor est disponible.";
// The leading slash matters: appended to "veskor:" it gives a URL whose path() is exactly this
// string, which is what openUrl compares.
const char CHEMIN_MISE_A_JOUR[] = "/mettreajour";
const char CHEMIN_CHANGEMENTS[] = "/changements";

// Un texte venu du poste (nom d'appareil, chemin, réponse d'une bibliothèque) affiché tel quel dans
// un libellé en texte riche.
QString echappe(const QString& texte)
{
    // Escaping comes first; done the other way round, the inserted line breaks would themselves be
    // escaped and appear as text.
    return texte.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br/>"));
}

QStandardItem* element(const QString& texte)
{
    auto* e = new QStandardItem(texte);
    e->setEditable(false);
    return e;
}

// La colonne "Description" s'étire sur la place qui reste : un texte plus long s'y lit en entier dans
// sa bulle.
QStandardItem* description(const QString& texte)
{
    auto* e = element(texte);
    // Une bulle contenant du balisage serait rendue en HTML : un texte du poste reste du texte.
    e->setToolTip(Qt::mightBeRichText(texte) ? Qt::convertFromPlainText(texte) : texte);
    return e;
}

// Première cellule d'une ligne de premier niveau.
void styleRacine(QStandardItem* e)
{
    e->setSizeHint(QSize(200, 36));
    QFont police = e->font();
    police.setBold(true);
    e->setFont(police);
    e->setTextAlignment(Qt::AlignCenter);
    e->setEditable(false);
}

} // namespace

// Both pointers to the builder and the update manager are tested before use in the methods below,
// so either may be null. The run started on the last line relies on everything set up above it.
MainDialog::MainDialog(DiagnosticBuilder* builder, UpdateManager* updateManager,
                       const Configuration* configuration, QWidget* parent)
    : QDialog(parent), m_builder(builder), m_updateManager(updateManager)
{
    m_ui.reset(new Ui::MainDialog);
    m_updateDialog = new UpdateDialog(this, m_updateManager);
    qDebug() << ">MainDialog::MainDialog";
    m_dialogDiagTechnique = new DialogDiagTechnique(this, configuration);
    m_dialogDiagAvance = new DialogDiagAvance(this);
    // Null means that no run is in progress; generateDiagnostic tests it, so it has to be set
    // before the call that ends this constructor.
    m_diagnosticDialog = nullptr;

    m_ui->setupUi(this);
    // With CustomizeWindowHint only the listed title bar elements are requested, which leaves out
    // the context help button that dialogs may get by default.
    setWindowFlags(Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

    if (const QScreen* ecran = QGuiApplication::primaryScreen()) {
        const QRect g = ecran->geometry();
        // Centres the dialog, using the size given by setupUi. On a screen starting at 0 and 1920
        // wide, an 800 wide dialog goes to 960 - 400 = 560. The screen origin is added because it
        // is not always 0.
        move(g.x() + g.width() / 2 - width() / 2, g.y() + g.height() / 2 - height() / 2);
    }

    m_nombreLignesMax = 3;
    m_treeView = new QCustomTreeView(this);
    // The filter sits on the viewport, not on the tree, because the viewport's width is what
    // etireDescription shares out.
    m_treeView->viewport()->installEventFilter(this);
    m_model = new QStandardItemModel(4, 4, this);

    setWindowTitle(QStringLiteral("Diagnostic Ardenza version ") + QLatin1String(veskor::VERSION_COURTE));

    // The configuration may be null; the default help address is used then.
    const QString aide = configuration ? configuration->adresseAide()
                                       : QString::fromLatin1(Configuration::ADRESSE_AIDE_DEFAUT);
    m_ui->besoinaide->setText(QStringLiteral("<a href=\"") + aide.toHtmlEscaped() +
                              QStringLiteral("\"><img src=\":/ressources/besoinaide.png\" /></a>"));

    // Links of the veskor scheme, opened by labels through QDesktopServices, are routed to the
    // slot named here. The slot is looked up by its name as a string, so renaming openUrl without
    // changing this line would compile and break the links.
    QDesktopServices::setUrlHandler(QStringLiteral("veskor"), this, "openUrl");
    connect(m_ui->buttonGenerateDiagnostic, &QPushButton::clicked, this, &MainDialog::generateDiagnostic);
    connect(m_ui->buttonAfficheRapport, &QPushButton::clicked, this, &MainDialog::afficheRapportTechnique);
    connect(m_ui->buttonModeAvance, &QPushButton::clicked, this, &MainDialog::afficheModeAvance);
    // Le téléchargement terminé lance l'installeur : le programme doit alors se terminer.
    connect(m_updateDialog, &UpdateDialog::closeApplication, qApp, &QCoreApplication::quit);
    m_dialogDiagAvance->hide();
    m_dialogDiagTechnique->hide();

    // Created without a parent; adding it to the layout below gives it to the dialog.
    auto* barre = new QMenuBar;
    barre->setObjectName(QStringLiteral("menuBar"));
    QMenu* menu = barre->addMenu(QStringLiteral("Veskor"));
    menu->setObjectName(QStringLiteral("menuVeskor"));
    QAction* miseAJour = menu->addAction(QStringLiteral("Mettre à jour"));
    miseAJour->setObjectName(QStringLiteral("actionMettreAJour"));
    connect(miseAJour, &QAction::triggered, this, &MainDialog::updateSoftware);
    menu->addSeparator();
    QAction* aPropos = menu->addAction(QStringLiteral("A propos"));
    aPropos->setObjectName(QStringLiteral("actionAPropos"));
    connect(aPropos, &QAction::triggered, this, &MainDialog::about);
    menu->addSeparator();
    QAction* quitter = menu->addAction(QStringLiteral("Quitter"));
    quitter->setObjectName(QStringLiteral("actionQuitter"));
    connect(quitter, &QAction::triggered, this, &MainDialog::close);
    barre->setStyleSheet(QLatin1String(STYLE_MENU));
    m_ui->m_menuBarLayout->addWidget(barre);

    // Has to precede generateDiagnostic, whose reset hides the panel created here.
    construitParOuCommencer();

    // Le lien d'aide s'atteint aussi au clavier (Tab, puis Entrée).
    m_ui->besoinaide->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Placed after the interaction flags, which give the help label its keyboard focus. The order
    // is set again at the end of each run, because the summary lines are replaced.
    ordreDeTabulation();

    // The first run starts by itself; the window is shown by endDiagnostic, once there is
    // something to display.
    generateDiagnostic();
    qDebug() << "<MainDialog::MainDialog";
}

void MainDialog::keyPressEvent(QKeyEvent* evenement)
{
    // Échap fermerait la fenêtre principale, et avec elle le programme, sans un mot : seuls la
    // croix de la fenêtre et "Quitter" le terminent.
    if (evenement->matches(QKeySequence::Cancel)) {
        // Accepting the event stops it here, so it does not reach QDialog, which would reject the
        // dialog.
        evenement->accept();
        return;
    }
    QDialog::keyPressEvent(evenement);
}

void MainDialog::ordreDeTabulation()
{
    // L'ordre de l'écran, de haut en bas et de gauche à droite : les liens de la synthèse, l'arbre,
    // les trois boutons, le lien d'aide.
    QList<QWidget*> ordre;
    // Only summary lines that carry a link accept Tab focus, thanks to the flags set in
    // ajouteLigneSynthese; plain lines are passed over, as are layout items without a widget.
    for (int i = 0; i < m_ui->_2->count(); ++i) {
        QWidget* ligne = m_ui->_2->itemAt(i)->widget();
        if (ligne && (ligne->focusPolicy() & Qt::TabFocus))
            ordre << ligne;
    }
    ordre << m_treeView << m_ui->buttonGenerateDiagnostic << m_ui->buttonModeAvance
          << m_ui->buttonAfficheRapport << m_ui->besoinaide;
    // setTabOrder links two widgets at a time, so the whole chain is made of successive pairs:
    // first to second, second to third, and so on.
    for (int i = 1; i < ordre.size(); ++i)
        setTabOrder(ordre.at(i - 1), ordre.at(i));
}

MainDialog::~MainDialog()
{
    // Not null only when the window is destroyed during a run; deleting a null pointer does
    // nothing.
    delete m_diagnosticDialog;
}

// Does nothing while a run is in progress. Otherwise it hides the window and suspends its
// repainting until endDiagnostic undoes both.
void MainDialog::generateDiagnostic()
{
    qDebug() << ">MainDialog::generateDiagnostic";
    if (!m_diagnosticDialog) {
        hide();
        setUpdatesEnabled(false);
        m_diagnosticDialog = new DiagnosticDialog(m_updateManager, this, m_builder);
        // The reset comes before the run starts, since results arriving during the run already
        // write to the summary and to the counters.
        razSyntheseDiagnostic();
        m_diagnosticDialog->generateDiagnostic();
    }
    qDebug() << "<MainDialog::generateDiagnostic";
}

// Brings the summary, the counters and the tree model back to an empty state. The fault flags must
// return to 0 here because the methods that build the rows only ever raise them.
void MainDialog::razSyntheseDiagnostic()
{
    qDebug() << "razSyntheseDiagnostic";
    m_nombreLignes = 0;
    m_defautLogiciel = 0;
    m_defautMateriel = 0;
    m_resultatReseauPris = 0;
    // -1 stands for "no network result yet" until ajouteSyntheseReseau stores a code.
    m_codeReseau = -1;
    m_messagesMasques = 0;
    m_parOuCommencer->hide();

    // takeAt hands over the layout item, which must be deleted, but not the label it refers to.
    // The label is hidden at once because deleteLater only destroys it when control returns to the
    // event loop.
    while (QLayoutItem* item = m_ui->_2->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    // clear() also removes the header items and the columns, which is why the headers are rebuilt
    // on each run.
    m_model->clear();
    m_treeView->setAlternatingRowColors(true);
    const QStringList entetes{QStringLiteral("Produit"), QStringLiteral("Version"), QStringLiteral("Etat"),
                              QStringLiteral("Description")};
    for (int i = 0; i < entetes.size(); ++i) {
        auto* entete = new QStandardItem(entetes.at(i));
        QFont police = entete->font();
        police.setBold(true);
        entete->setFont(police);
        // "Description" est aussi large que son plus long texte et l'arbre défile : centré, son titre
        // sortirait de la vue ; il se lit à gauche, au-dessus des textes.
        entete->setTextAlignment(i == entetes.size() - 1 ? Qt::AlignLeft | Qt::AlignVCenter
                                                         : Qt::AlignCenter);
        entete->setSizeHint(QSize(200, 30));
        m_model->setHorizontalHeaderItem(i, entete);
    }
    m_treeView->setModel(m_model);
    // These widths are starting points: ajusteColonnes widens a column whose content needs more,
    // but does not narrow it below them. They are set after the headers, because the columns must
    // exist.
    m_treeView->setColumnWidth(0, 290);
    m_treeView->setColumnWidth(2, 50);
}

void MainDialog::ajouteMessageSynthese(const QString& message)
{
    // The message is escaped for display, while the trace receives it unchanged.
    ajouteLigneSynthese(echappe(message), message);
}

// Takes ready-made HTML, so callers escape any text they insert. Every message goes to the trace,
// even one that finds no room on screen.
void MainDialog::ajouteLigneSynthese(const QString& html, const QString& trace, bool horsLimite)
{
    qDebug().noquote() << "message diagnostic :" << trace;
    // Beyond three lines a message is only counted. With an update line already present and five
    // anomalies, two anomalies are shown and three counted, which later gives "… et 3 autres
    // anomalies". A line marked horsLimite is added regardless and is not part of that count.
    if (!horsLimite && m_nombreLignes >= m_nombreLignesMax) {
        ++m_messagesMasques;
        return;
    }
    auto* ligne = new QLabel(QStringLiteral("- ") + html);
    ligne->setTextFormat(Qt::RichText);
    ligne->setWordWrap(true);
    ligne->setStyleSheet(QLatin1String(STYLE_LIGNE));
    ligne->setOpenExternalLinks(true);
    // Une ligne qui porte un lien (la mise à jour) s'atteint au clavier.
    if (html.contains(QLatin1String("<a ")))
        ligne->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_ui->_2->addWidget(ligne);
    ++m_nombreLignes;
}

void MainDialog::endDiagnostic()
{
    qDebug() << ">MainDialog::endDiagnostic";
    if (m_diagnosticDialog) {
        // Appelée pendant l'émission du signal de fin par la fenêtre d'attente : sa destruction
        // attend le retour à la boucle d'événements.
        m_diagnosticDialog->hide();
        m_diagnosticDialog->deleteLater();
        // Makes a new run possible, since generateDiagnostic starts one only when this pointer is
        // null.
        m_diagnosticDialog = nullptr;
    }

    // A missing builder gives an empty list and thus takes the green branch.
    const QStringList syntheses = m_builder ? m_builder->syntheses() : QStringList();
    if (syntheses.isEmpty()) {
        qDebug() << "couleur verte";
        m_ui->syntheseDiagnostic->setStyleSheet(QLatin1String(STYLE_VERT));
        ajouteMessageSynthese(QString::fromUtf8(veskor::TEXTE_AUCUNE_ANOMALIE));
    } else {
        qDebug() << "couleur rouge";
        m_ui->syntheseDiagnostic->setStyleSheet(QLatin1String(STYLE_ROUGE));
        for (const QString& message : syntheses)
            ajouteMessageSynthese(message);
    }
    // Comes after the anomalies so that it ends the list; being outside the limit, it takes no
    // place from them.
    ajouteLigneChangements();
    // Needs the final number of hidden messages, so it follows the last line added to the summary.
    afficheParOuCommencer();

    generateArbre();

    m_dialogDiagAvance->videOnglets();
    if (m_builder) {
        // Absent products get no tab. The suite's products come first, then the MRQ ones.
        for (Produit* p : qAsConst(m_builder->produits())) {
            if (p->etat() != Produit::ABSENT)
                m_dialogDiagAvance->ajouteProduit(p);
        }
        for (Produit* p : qAsConst(m_builder->produitsMRQ())) {
            if (p->etat() != Produit::ABSENT)
                m_dialogDiagAvance->ajouteProduit(p);
        }
    }

    ordreDeTabulation();
    // Repainting resumes only once the content is complete, then the window hidden by
    // generateDiagnostic reappears.
    setUpdatesEnabled(true);
    show();
    qDebug() << "<MainDialog::endDiagnostic";
}

// Une ligne qui ouvre la liste de ce qui a changé depuis le diagnostic précédent, quand il y en a.
void MainDialog::ajouteLigneChangements()
{
    if (!m_builder)
        return;
    // No line appears on a first diagnostic, which has nothing to be compared with, nor when
    // nothing differs.
    const Changements& changements = m_builder->rapport()->changements();
    if (changements.premierDiagnostic() || changements.aucun())
        return;
    const QString texte = QStringLiteral("Ce qui a changé depuis le ") + changements.datePrecedente();
    const QString lien = QStringLiteral("<a href=\"veskor:") + QLatin1String(CHEMIN_CHANGEMENTS) +
                         QStringLiteral("\" style=\"color:rgb(236, 237, 237);\">") + echappe(texte) +
                         QStringLiteral("</a>");
    ajouteLigneSynthese(lien, texte, true);
}

void MainDialog::afficheChangements()
{
    if (!m_builder)
        return;
    const Changements& changements = m_builder->rapport()->changements();
    boites::information(this, changements.titre(), changements.lignes().join(QLatin1Char('\n')));
}

// Creates the panel once, hidden, with its two labels; afficheParOuCommencer only changes their
// text and visibility after each run.
void MainDialog::construitParOuCommencer()
{
    m_parOuCommencer = new QWidget(this);
    m_parOuCommencer->setObjectName(QStringLiteral("parOuCommencer"));
    auto* disposition = new QVBoxLayout(m_parOuCommencer);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->setSpacing(2);
    m_lignePremierMaillon = new QLabel(m_parOuCommencer);
    m_lignePremierMaillon->setObjectName(QStringLiteral("labelParOuCommencer"));
    m_lignePremierMaillon->setStyleSheet(QLatin1String(STYLE_PREMIER_MAILLON));
    m_ligneAutresAnomalies = new QLabel(m_parOuCommencer);
    m_ligneAutresAnomalies->setObjectName(QStringLiteral("labelAutresAnomalies"));
    m_ligneAutresAnomalies->setStyleSheet(QLatin1String(STYLE_AUTRES_ANOMALIES));
    for (QLabel* l : {m_lignePremierMaillon, m_ligneAutresAnomalies}) {
        l->setTextFormat(Qt::RichText);
        l->setWordWrap(true);
        disposition->addWidget(l);
    }
    // Juste sous la boîte de synthèse.
    QBoxLayout* colonne = m_ui->horizontalLayout_2;
    // Inserting at the summary box's index plus one puts the panel directly below it, whatever
    // else the column contains.
    colonne->insertWidget(colonne->indexOf(m_ui->syntheseDiagnostic) + 1, m_parOuCommencer);
    m_parOuCommencer->hide();
}

// Établi une fois le test du réseau pris ; le rapport technique le reprend dans sa section.
void MainDialog::afficheParOuCommencer()
{
    if (!m_builder)
        return;
    // Combines the builder's findings with the network code, which is still -1 if no result came
    // in, and the update manager's message.
    const PremierMaillon premier =
        chaine::etablit(*m_builder, {m_codeReseau, m_updateManager ? m_updateManager->message() : QString()});
    m_lignePremierMaillon->setVisible(premier.rompu());
    if (premier.rompu())
        m_lignePremierMaillon->setText(QStringLiteral("<b>Par où commencer :</b> ") +
                                       echappe(premier.maillon) + QStringLiteral(" — ") +
                                       echappe(premier.action));
    // The two labels are independent: a broken link can be named with no hidden message, and the
    // reverse.
    m_ligneAutresAnomalies->setVisible(m_messagesMasques > 0);
    if (m_messagesMasques > 0)
        m_ligneAutresAnomalies->setText(
            m_messagesMasques == 1
                ? QStringLiteral("… et 1 autre anomalie (voir les détails)")
                : QStringLiteral("… et %1 autres anomalies (voir les détails)").arg(m_messagesMasques));
    // The container is hidden when both labels are, so that it leaves no gap under the summary
    // box.
    m_parOuCommencer->setVisible(premier.rompu() || m_messagesMasques > 0);
}

// Only the first result of a run counts: later calls are traced but change neither the code nor
// the summary, and do not emit the signal again.
void MainDialog::ajouteSyntheseReseau(int code)
{
    qDebug() << ">MainDialog::ajouteSyntheseReseau";
    qDebug().noquote() << QStringLiteral("\t testReseau=0x") + QString::number(code, 16);
    if (!m_resultatReseauPris) {
        m_codeReseau = code;
        if (m_updateManager && m_updateManager->majDisponible()) {
            const QString lien = QStringLiteral("<a href=\"veskor:") + QLatin1String(CHEMIN_MISE_A_JOUR) +
                                 QStringLiteral("\" style=\"color:rgb(236, 237, 237);\">") +
                                 QString::fromUtf8(TEXTE_MISE_A_JOUR) + QStringLiteral("</a>");
            // The line goes through the normal limit, so it uses one of the three places.
            ajouteLigneSynthese(lien, QString::fromUtf8(TEXTE_MISE_A_JOUR));
        }
        // Le drapeau est levé avant l'émission : l'étape peut terminer le diagnostic sur-le-champ.
        m_resultatReseauPris = 1;
        emit diagnosticInProgress();
    }
    qDebug() << "<MainDialog::ajouteSyntheseReseau";
}

void MainDialog::updateSoftware()
{
    qDebug() << ">MainDialog::updateSoftware";
    // Without an available update the user is always told why: state 0 reads as up to date, any
    // other state shows the manager's own message.
    if (m_updateManager && !m_updateManager->majDisponible()) {
        boites::information(nullptr, QStringLiteral("Mise à jour"),
                            m_updateManager->etat() == 0 ? QStringLiteral("Le logiciel est à jour")
                                                         : m_updateManager->message());
    } else if (m_updateManager && m_updateDialog->confirme()) {
        // The download starts only after the user has confirmed.
        m_updateDialog->downloadLastVersion();
    }
    qDebug() << "<MainDialog::updateSoftware";
}

// Receives every URL of the veskor scheme and chooses by path; an unknown path is traced and
// ignored.
void MainDialog::openUrl(const QUrl& url)
{
    qDebug().noquote() << ">MainDialog::openUrl" << url.toString();
    if (url.path() == QLatin1String(CHEMIN_MISE_A_JOUR))
        updateSoftware();
    else if (url.path() == QLatin1String(CHEMIN_CHANGEMENTS))
        afficheChangements();
}

void MainDialog::afficheRapportTechnique()
{
    qDebug() << ">MainDialog::afficheRapportTechnique";
    if (!m_builder)
        return;
    // The network section is given to the report before it is saved, so that the saved report
    // contains it.
    if (m_updateManager)
        m_builder->rapport()->setReseau(
            m_updateManager->texteResultat(),
            m_updateManager->majDisponible() ? QString::fromUtf8(TEXTE_MISE_A_JOUR) : QString());
    // An empty string means success; otherwise its text is shown and the report window is not
    // opened.
    const QString erreur = m_builder->sauvegardeRapportTechnique();
    if (!erreur.isEmpty()) {
        boites::information(nullptr, QStringLiteral("Rapport technique"), erreur);
        return;
    }
    m_dialogDiagTechnique->afficheRapport(m_builder->rapport()->rapportHtml(),
                                          m_builder->rapport()->cheminRapportHtml());
    // The report's network part is an empty JSON object when there is no update manager.
    m_dialogDiagTechnique->setRapportAEnvoyer(
        m_builder->rapport(),
        m_updateManager ? rapportjson::reseau(m_updateManager->etat(), m_updateManager->texteResultat(),
                                              m_updateManager->majDisponible())
                        : QJsonObject());
    m_dialogDiagTechnique->show();
    m_dialogDiagTechnique->raise();
    qDebug() << "<MainDialog::afficheRapportTechnique";
}

void MainDialog::afficheModeAvance()
{
    qDebug() << ">MainDialog::afficheModeAvance";
    m_dialogDiagAvance->show();
    m_dialogDiagAvance->raise();
}

void MainDialog::about()
{
    AboutDialog dialogue(this);
    dialogue.exec();
}

QList<QStandardItem*> MainDialog::prepareRow(const QString& first, const QString& second,
                                             const QString& third, const QString& fourth)
{
    // The third column stays without an icon here: such a row informs and carries no verdict. The
    // full description is also available in its tooltip.
    return {element(first), element(second), element(third), description(fourth)};
}

QList<QStandardItem*> MainDialog::prepareRowInfo(const QString& first, const QString& second)
{
    return {element(first), element(second), element(QString()), element(QString())};
}

QList<QStandardItem*> MainDialog::prepareRowProduit(const QString& first, const QString& second, int third,
                                                    const QString& fourth)
{
    auto* etat = element(QString());
    // Only 0 gives the "correct" image; any other value, whatever its meaning, shows the fault
    // image.
    etat->setIcon(QIcon(QLatin1String(third == 0 ? veskor::IMAGE_CORRECT : veskor::IMAGE_DEFAUT)));
    return {element(first), element(second), etat, description(fourth)};
}

// Builds three branches: software, system information, hardware. The order of the steps matters
// because the rows of a branch determine the icon of its root.
void MainDialog::generateArbre()
{
    qDebug() << ">MainDialog::generateArbre";
    // Must come before the root is created: lignesLogiciels raises m_defautLogiciel when it meets
    // a faulty product, and the root's icon reads that flag on the next line.
    const QList<QList<QStandardItem*>> logiciels = lignesLogiciels();
    QList<QStandardItem*> racineLogiciels =
        prepareRowProduit(QStringLiteral("Etat des logiciels"), QString(), m_defautLogiciel, QString());
    styleRacine(racineLogiciels.first());
    m_model->insertRow(0, racineLogiciels);

    auto* racineInformations = new QStandardItem(QStringLiteral("Informations système"));
    styleRacine(racineInformations);

    // The same dependency as for software: the reader rows set m_defautMateriel, read just below.
    const QList<QList<QStandardItem*>> materiel = lignesMateriel();
    QList<QStandardItem*> racineMateriel =
        prepareRowProduit(QStringLiteral("Etat du matériel"), QString(), m_defautMateriel, QString());
    styleRacine(racineMateriel.first());
    // Hardware is at row 1 only for now; system information is inserted at row 1 further down and
    // pushes it to row 2.
    m_model->insertRow(1, racineMateriel);

    for (const QList<QStandardItem*>& ligne : logiciels)
        ligne.at(1)->setTextAlignment(Qt::AlignCenter);
    const QList<QList<QStandardItem*>> informations = lignesInformations();

    // Children hang from the first item of the root row, the one in column 0, which is where a
    // tree view looks for them. The model then owns them.
    for (const QList<QStandardItem*>& ligne : logiciels)
        racineLogiciels.first()->appendRow(ligne);
    for (const QList<QStandardItem*>& ligne : informations)
        racineInformations->appendRow(ligne);
    for (const QList<QStandardItem*>& ligne : materiel)
        racineMateriel.first()->appendRow(ligne);
    m_model->insertRow(1, racineInformations);

    m_treeView->setGeometry(0, 0, 400, 500);
    // The tree joins the layout on the first run only; later runs find it there already.
    if (m_ui->_4->indexOf(m_treeView) < 0)
        m_ui->_4->addWidget(m_treeView);
    ajusteColonnes();
    qDebug() << "<MainDialog::generateArbre";
}

void MainDialog::ajusteColonnes()
{
    // Toutes les lignes comptent, celles des branches fermées comme les autres : une branche ouverte
    // plus tard ne coupe pas ses noms.
    m_treeView->expandAll();
    QHeaderView* entete = m_treeView->header();
    const int derniere = m_model->columnCount() - 1;
    for (int c = 0; c <= derniere; ++c) {
        // The title is measured with the font set on its own header item, which is bold, because
        // measuring with the header's ordinary font could cut it off.
        QStyleOptionHeader option;
        option.initFrom(entete);
        option.section = c;
        option.text = m_model->headerData(c, Qt::Horizontal).toString();
        const QVariant police = m_model->headerData(c, Qt::Horizontal, Qt::FontRole);
        option.fontMetrics = QFontMetrics(police.isValid() ? police.value<QFont>() : entete->font());
        const int titre =
            entete->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), entete).width();
        // QTreeView la rend protégée ; elle est publique pour toute vue.
        const int besoin =
            qMax(titre, static_cast<const QAbstractItemView*>(m_treeView)->sizeHintForColumn(c));
        // The last column's need is only stored, since its final width also depends on the room
        // left, which etireDescription computes.
        if (c == derniere)
            m_largeurDescription = besoin;
        else if (besoin > m_treeView->columnWidth(c))
            m_treeView->setColumnWidth(c, besoin);
    }
    m_treeView->collapseAll();
    // With the stretch on, Qt would set the last column's width itself and could not let it exceed
    // the view; etireDescription does both.
    entete->setStretchLastSection(false);
    etireDescription();
}

void MainDialog::etireDescription()
{
    const int derniere = m_model->columnCount() - 1;
    int autres = 0;
    for (int c = 0; c < derniere; ++c)
        autres += m_treeView->columnWidth(c);
    // Takes the larger of what the text needs and what is left. In a viewport of 900 with other
    // columns totalling 460, a need of 300 is stretched to 440, while a need of 600 stays 600 and
    // the tree scrolls.
    m_treeView->setColumnWidth(derniere,
                               qMax(m_largeurDescription, m_treeView->viewport()->width() - autres));
}

bool MainDialog::eventFilter(QObject* objet, QEvent* evenement)
{
    // Recomputes the last column on each resize, then lets the event continue, since the viewport
    // still has to handle it.
    if (objet == m_treeView->viewport() && evenement->type() == QEvent::Resize)
        etireDescription();
    return QDialog::eventFilter(objet, evenement);
}

// Les logiciels de la suite, le résumé des installations de MRQ, puis les navigateurs.
QList<QList<QStandardItem*>> MainDialog::lignesLogiciels()
{
    QList<QList<QStandardItem*>> lignes;
    if (!m_builder)
        return lignes;
    // Besides building rows, this loop sets the fault flag read by generateArbre. A product other
    // than NOM_TESSARO raises it in any state but CORRECT, being absent included.
    for (const Produit* p : qAsConst(m_builder->produits())) {
        if (p->nom() == QLatin1String(Produit::NOM_TESSARO)) {
            lignes << prepareRow(p->description(), QStringLiteral("-"), QString(),
                                 p->etat() == Produit::ABSENT ? QStringLiteral("Aucun produit détecté.")
                                                              : QStringLiteral("Un produit détecté."));
            // Skips the rest of the loop, so this product shows no state icon and never affects
            // the overall verdict.
            continue;
        }
        lignes << prepareRowProduit(p->description(), p->version(), p->etat(), p->commentaire());
        if (p->etat() != Produit::CORRECT)
            m_defautLogiciel = 1;
    }

    // MRQ products are reduced to one counted row; their state does not touch the fault flag.
    int presentsMRQ = 0;
    for (const Produit* p : qAsConst(m_builder->produitsMRQ())) {
        if (p->etat() != Produit::ABSENT)
            ++presentsMRQ;
    }
    QString resume;
    if (presentsMRQ == 0)
        resume = QStringLiteral("Aucun produit détecté.");
    else if (presentsMRQ == 1)
        resume = QStringLiteral("un produit détecté.");
    else
        resume = QString::number(presentsMRQ) + QStringLiteral(" produits détectés.");
    lignes << prepareRow(QStringLiteral("Founitures Halvorn(MRQ)"), QStringLiteral("-"), QString(), resume);

    for (const Navigateur* n : qAsConst(m_builder->navigateurs()))
        lignes << prepareRow(n->nom(), n->version(), QString(),
                             n->parDefaut() ? QStringLiteral("Par défaut.") : QString());
    return lignes;
}

// Les lecteurs, puis les cartes numérotées.
QList<QList<QStandardItem*>> MainDialog::lignesMateriel()
{
    QList<QList<QStandardItem*>> lignes;
    if (!m_builder)
        return lignes;
    for (const Lecteur* l : qAsConst(m_builder->lecteurs())) {
        lignes << prepareRowProduit(l->nom(), QString(), l->etat(), l->description());
        // Only readers can raise the flag; the cards below are always shown with state 0.
        if (l->etat() != 0)
            m_defautMateriel = 1;
    }
    int numero = 1;
    // Numbering starts at 1 and follows the list order. A null entry still takes its number and
    // shows an empty description.
    for (const QString* carte : qAsConst(m_builder->cartes()))
        lignes << prepareRowProduit(QStringLiteral("Carte n°") + QString::number(numero++), QString(), 0,
                                    carte ? *carte : QString());
    return lignes;
}

// Le système, puis les ports COM.
QList<QList<QStandardItem*>> MainDialog::lignesInformations()
{
    QList<QList<QStandardItem*>> lignes;
    if (!m_builder)
        return lignes;
    // Without system information its rows are left out, but the COM ports are still listed.
    if (const InfoSysteme* info = m_builder->infoSysteme()) {
        lignes << prepareRow(QStringLiteral("Processeur"), QString(), QString(), info->processeur())
               << prepareRow(QStringLiteral("Nom"), QString(), QString(), info->nom())
               << prepareRow(QStringLiteral("Version"), QString(), QString(), info->version())
               << prepareRow(QStringLiteral("Service Pack"), QString(), QString(), info->csd())
               << prepareRow(QStringLiteral("Type"), QString(), QString(), info->type())
               << prepareRow(QStringLiteral("GUID"), QString(), QString(), info->guid())
               << prepareRow(QStringLiteral("Windows Installeur"), QString(), QString(),
                             info->windowsInstalleur());
    }
    for (const PortCOM* p : qAsConst(m_builder->portsCOM()))
        lignes << prepareRow(p->nom(), QString(), QString(), p->description());
    return lignes;
}
