/*
 * Builds one product's tab in a single pass from the constructor: a header grid, then frames for
 * components, log and ini files, and installers. While filling the file and installer tables, it
 * also fills lists of paths and product codes in the same row order, so that a clicked row number
 * leads straight to its entry. Clicks are not acted on here: the tables emit cellClicked, and the
 * event filter makes Enter emit the same signal. The table pointers are set by the construit
 * methods, so these must run before the filters are installed.
 */
#include "generaltab.h"

#include "composant.h"
#include "constantes.h"
#include "fichier.h"
#include "installation.h"
#include "processus.h"
#include "produit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const char STYLE_TITRE[] = "QLabel {font: bold 10pt MS Shell Dlg 2;color:rgb(11,114,181); }";
const char STYLE_GROUPE_FICHIERS[] =
    "QGroupBox {padding-left:0ex;padding-bottom:0ex;font: bold 8pt MS Shell Dlg 2; }";
const char IMAGE_LOUPE[] = ":/ressources/icone_loupe.png";
const char IMAGE_REPARER[] = ":/ressources/icone_reparer.png";

// The object name makes the label reachable through findChild; the parent owns it, so callers only
// place it in a layout.
QLabel* titre(const QString& texte, const QString& nomObjet, QWidget* parent)
{
    auto* l = new QLabel(texte, parent);
    l->setObjectName(nomObjet);
    l->setStyleSheet(QLatin1String(STYLE_TITRE));
    return l;
}

QLabel* valeur(const QString& texte, const QString& nomObjet, QWidget* parent)
{
    auto* l = new QLabel(texte, parent);
    l->setObjectName(nomObjet);
    return l;
}

// The text is taken as ready-made HTML, so it must hold the anchor element itself; a bare address
// would be displayed but not be clickable. With open external links set, Qt opens the target
// without any slot here.
QLabel* lien(const QString& html, const QString& nomObjet, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(nomObjet);
    l->setTextFormat(Qt::RichText);
    l->setText(html);
    l->setOpenExternalLinks(true);
    return l;
}

// Cellule en lecture seule des installeurs : tout sauf la modification.
QTableWidgetItem* celluleFigee(const QString& texte)
{
    auto* e = new QTableWidgetItem(texte);
    // Lists the default item flags except ItemIsEditable. The installers table keeps its default
    // edit triggers, so these flags alone stop a double click from opening an editor in its cells.
    e->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
                Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
    return e;
}

QStandardItem* celluleComposant(const QString& texte)
{
    auto* e = new QStandardItem(texte);
    e->setEditable(false);
    return e;
}

// Lignes et colonnes à la taille de ce qu'elles montrent, en-têtes compris, quelles que soient la
// police et la résolution : rien n'est coupé ; une table plus large que sa place défile.
void ajusteAuContenu(QTableView* table)
{
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Un titre centré sur une longue colonne de chemins sortirait de la vue : à gauche, au-dessus
    // du début des textes.
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Jamais plus basse que son en-tête, ses trois premières lignes et une barre de défilement.
    const auto* vue = static_cast<const QAbstractItemView*>(table);
    // The view must already have its model and rows, since the height is measured from them. With
    // a frame of 1, a header of 25, a scroll bar of 17 and rows of 22, a table of five rows gets 2
    // + 25 + 17 + 3 × 22 = 110, and an empty one 44.
    int hauteur = 2 * table->frameWidth() + table->horizontalHeader()->sizeHint().height() +
                  table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    // sizeHintForRow is protected in QTableView but public in QAbstractItemView, hence the call
    // through the base pointer.
    for (int r = 0; r < qMin(table->model()->rowCount(), 3); ++r)
        hauteur += vue->sizeHintForRow(r);
    table->setMinimumHeight(hauteur);
}

// Une cellule de chemin : le chemin entier aussi dans sa bulle.
QTableWidgetItem* celluleChemin(QTableWidgetItem* e, const QString& chemin)
{
    // Returns the item it was given, so that the call can be nested directly inside setItem.
    e->setToolTip(chemin);
    return e;
}

} // namespace

GeneralTab::GeneralTab(const Produit& produit, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GeneralTab"));
    auto* disposition = new QVBoxLayout(this);
    disposition->setObjectName(QStringLiteral("verticalLayoutOnglet"));
    disposition->addLayout(construitEntete(produit));
    // La hauteur se partage selon le nombre de lignes de chaque cadre : une table vide ne prend pas
    // la place d'une table pleine.
    const int fichiers = qMax(produit.fichiersLogs().size(), produit.fichiersInis().size());
    // The stretch factors are row counts plus one, the extra one standing for the header and
    // keeping an empty frame from getting a factor of 0. Ten components, three files and one
    // installer share the height as 11 : 4 : 2. Log and ini tables sit side by side, so only the
    // longer one counts.
    disposition->addWidget(construitComposants(produit), produit.composants().size() + 1);
    disposition->addWidget(construitFichiers(produit), fichiers + 1);
    disposition->addWidget(construitInstalleurs(produit), produit.installations().size() + 1);
    // The three pointers are null until construitFichiers and construitInstalleurs have run, so
    // this loop has to stay after them. The components table is left out because none of its cells
    // acts on a click.
    for (QTableWidget* table : {m_tableFicLog, m_tableFicIni, m_tableInstalleurs})
        table->installEventFilter(this);
}

bool GeneralTab::eventFilter(QObject* objet, QEvent* evenement)
{
    // Entrée sur une cellule fait ce que fait un clic : ouvrir le fichier, réparer l'installation.
    if (evenement->type() == QEvent::KeyPress) {
        // The cast is valid only because the event type was tested just before.
        const auto* touche = static_cast<QKeyEvent*>(evenement);
        auto* table = qobject_cast<QTableWidget*>(objet);
        // The Enter key of the numeric keypad arrives with KeypadModifier, so that modifier is
        // masked out before the comparison; Ctrl+Enter or Shift+Enter still goes through to the
        // table. Without a current cell the row and column would be -1, hence the validity test.
        if (table && (touche->key() == Qt::Key_Return || touche->key() == Qt::Key_Enter) &&
            (touche->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            table->currentIndex().isValid()) {
            emit table->cellClicked(table->currentRow(), table->currentColumn());
            // Returning true consumes the key, so the table does not handle it a second time.
            return true;
        }
    }
    return QWidget::eventFilter(objet, evenement);
}

// Each process adds its name, its state and a trailing separator. Two processes A, running twice,
// and B, not running, give "A (actif 2 fois), B (inactif)".
QString GeneralTab::resumeProcessus(const Produit& produit)
{
    if (produit.processus().isEmpty())
        return QStringLiteral("-");
    QString resume;
    for (const Processus* p : produit.processus()) {
        resume += p->nom();
        if (p->nombre() >= 1)
            resume += QStringLiteral(" (actif ") + QString::number(p->nombre()) + QStringLiteral(" fois), ");
        else
            resume += QStringLiteral(" (inactif), ");
    }
    // Both branches end with a comma and a space, so exactly two characters go. The early return
    // guarantees at least one process here.
    resume.chop(2);
    return resume;
}

// Grid columns: 1 holds the icon, 2 and 3 the captions and values, 5 and 6 the link captions and
// links. Row 0 is only a top margin of 10 pixels. The large stretch on column 5, with its
// right-aligned captions, pushes the links to the right edge. The grid has no parent until the
// constructor adds it to its layout.
QGridLayout* GeneralTab::construitEntete(const Produit& produit)
{
    auto* grille = new QGridLayout;
    grille->setObjectName(QStringLiteral("gridLayoutEntete"));
    grille->setRowMinimumHeight(0, 10);
    grille->setColumnStretch(0, 5);
    grille->setColumnStretch(5, 100);

    // The path stays empty, and no icon is created, for the NOM_TESSARO product and for any state
    // other than CORRECT or ANOMALIE.
    QString image;
    if (produit.nom() != QLatin1String(Produit::NOM_TESSARO)) {
        if (produit.etat() == Produit::CORRECT)
            image = QLatin1String(veskor::IMAGE_CORRECT);
        else if (produit.etat() == Produit::ANOMALIE)
            image = QLatin1String(veskor::IMAGE_DEFAUT);
    }
    if (!image.isEmpty()) {
        auto* icone = new QLabel(this);
        icone->setObjectName(QStringLiteral("labelIcone"));
        icone->setPixmap(QPixmap(image));
        // Spans rows 1 and 2, so that the icon sits beside both the version and the processes.
        grille->addWidget(icone, 1, 1, 2, 1);
    }

    grille->addWidget(
        titre(QStringLiteral("Version Installée : "), QStringLiteral("labelTitreVersion"), this), 1, 2);
    grille->addWidget(valeur(produit.version(), QStringLiteral("labelVersion"), this), 1, 3);
    grille->addWidget(titre(QStringLiteral("Processus : "), QStringLiteral("labelTitreProcessus"), this), 2,
                      2);
    grille->addWidget(valeur(resumeProcessus(produit), QStringLiteral("labelProcessus"), this), 2, 3);

    const struct {
        QString libelle;
        QString lien;
        int ligne;
    } liens[] = {{produit.libelleLien1(), produit.lien1(), 1}, {produit.libelleLien2(), produit.lien2(), 2}};
    // The row number also serves as the object name suffix, giving labelLien1 and labelLien2. An
    // empty link is skipped without moving the other one up: a product with only a second link
    // shows it on row 2.
    for (const auto& l : liens) {
        if (l.lien.isEmpty())
            continue;
        const QString n = QString::number(l.ligne);
        grille->addWidget(titre(l.libelle, QStringLiteral("labelLibelleLien") + n, this), l.ligne, 5,
                          Qt::AlignRight);
        grille->addWidget(lien(l.lien, QStringLiteral("labelLien") + n, this), l.ligne, 6);
    }
    return grille;
}

QGroupBox* GeneralTab::construitComposants(const Produit& produit)
{
    auto* groupe = new QGroupBox(QStringLiteral("Composants installés"), this);
    groupe->setObjectName(QStringLiteral("groupBoxComposants"));
    auto* disposition = new QVBoxLayout(groupe);

    // The group owns the model, because a view does not take ownership of the model it is given.
    auto* modele = new QStandardItemModel(0, 4, groupe);
    modele->setObjectName(QStringLiteral("modeleComposants"));
    modele->setHorizontalHeaderLabels({QStringLiteral("Composant"), QStringLiteral("Version"),
                                       QStringLiteral("Description"), QStringLiteral("Chemin d'accès")});
    for (const Composant* c : produit.composants()) {
        QString description = c->commentaire();
        // The comment wins when there is one; the table name only fills an otherwise empty
        // description.
        if (description.isEmpty() && !c->table().isEmpty())
            description = QStringLiteral("Table = ") + c->table();
        auto* chemin = celluleComposant(c->cheminAcces());
        chemin->setToolTip(c->cheminAcces());
        modele->appendRow({celluleComposant(c->nom()), celluleComposant(c->versionAffichee()),
                           celluleComposant(description), chemin});
    }

    auto* vue = new QTableView(groupe);
    vue->setObjectName(QStringLiteral("tableComposants"));
    vue->setModel(modele);
    vue->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vue->verticalHeader()->hide();
    // Called once the model is set and filled, since the minimum height is computed from the rows
    // present at that moment.
    ajusteAuContenu(vue);
    disposition->addWidget(vue);
    return groupe;
}

// Appends to chemins exactly one entry per row, in row order, so that an index in the list equals
// a row in the table. The list is not cleared first: each call needs its own empty list.
QTableWidget* GeneralTab::construitTableFichiers(const QList<Fichier*>& fichiers, bool inis,
                                                 QStringList& chemins, const QString& nomObjet)
{
    auto* table = new QTableWidget(fichiers.size(), 3, this);
    table->setObjectName(nomObjet);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Fichier"), QStringLiteral("Chemin d'accès"), QStringLiteral("Description")});
    // Les tables de fichiers se lisent : un clic sur l'icône ouvre l'éditeur, rien ne s'y modifie.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    int ligne = 0;
    for (const Fichier* f : fichiers) {
        // The state decides three things for the row: the magnifier icon, the description and the
        // entry stored in the path list.
        const bool present = f->etat() == Composant::CORRECT;
        auto* nom = celluleChemin(new QTableWidgetItem(f->nom()), f->cheminAcces());
        if (present)
            nom->setIcon(QIcon(QLatin1String(IMAGE_LOUPE)));
        table->setItem(ligne, 0, nom);
        table->setItem(ligne, 1, celluleChemin(new QTableWidgetItem(f->cheminAcces()), f->cheminAcces()));
        // A present log file keeps an empty description; only ini files show their comment.
        QString description;
        if (!present)
            description = QStringLiteral("Fichier absent");
        else if (inis)
            description = f->commentaire();
        table->setItem(ligne, 2, new QTableWidgetItem(description));
        // A missing file still takes a slot, filled with the fixed text instead of its path;
        // skipping it would shift the entries of the rows below. The cell itself keeps showing the
        // expected path.
        chemins << (present ? f->cheminAcces() : QString::fromUtf8(veskor::TEXTE_FICHIER_ABSENT));
        ++ligne;
    }
    ajusteAuContenu(table);
    return table;
}

QGroupBox* GeneralTab::construitFichiers(const Produit& produit)
{
    auto* groupe =
        new QGroupBox(QStringLiteral("Fichiers (pour lire, cliquez sur l'icône correspondant)"), this);
    groupe->setObjectName(QStringLiteral("groupBoxFichiers"));
    auto* cote = new QHBoxLayout(groupe);

    auto* log = new QGroupBox(QStringLiteral("Log"), groupe);
    log->setObjectName(QStringLiteral("groupBoxLog"));
    log->setStyleSheet(QLatin1String(STYLE_GROUPE_FICHIERS));
    // The table is created with the tab as parent; adding it to the frame's layout then moves it
    // under the frame.
    m_tableFicLog =
        construitTableFichiers(produit.fichiersLogs(), false, m_cheminsLogs, QStringLiteral("tableFicLog"));
    (new QVBoxLayout(log))->addWidget(m_tableFicLog);

    auto* ini = new QGroupBox(QStringLiteral("Ini"), groupe);
    ini->setObjectName(QStringLiteral("groupBoxIni"));
    ini->setStyleSheet(QLatin1String(STYLE_GROUPE_FICHIERS));
    m_tableFicIni =
        construitTableFichiers(produit.fichiersInis(), true, m_cheminsInis, QStringLiteral("tableFicIni"));
    (new QVBoxLayout(ini))->addWidget(m_tableFicIni);

    cote->addWidget(log);
    cote->addWidget(ini);
    return groupe;
}

QGroupBox* GeneralTab::construitInstalleurs(const Produit& produit)
{
    auto* groupe = new QGroupBox(QStringLiteral("Installeurs"), this);
    groupe->setObjectName(QStringLiteral("groupBoxInstalleurs"));
    auto* disposition = new QVBoxLayout(groupe);

    m_tableInstalleurs = new QTableWidget(produit.installations().size(), 4, groupe);
    m_tableInstalleurs->setObjectName(QStringLiteral("tableInstalleurs"));
    m_tableInstalleurs->setHorizontalHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Version"),
                                                   QStringLiteral("Réparer"),
                                                   QStringLiteral("Répertoire d'installation")});
    int ligne = 0;
    // The row count was fixed from the same list, so ligne stays within the table.
    for (const Installation* i : produit.installations()) {
        m_tableInstalleurs->setItem(ligne, 0, celluleFigee(i->nom()));
        m_tableInstalleurs->setItem(ligne, 1, celluleFigee(i->version()));
        // Une cellule qui agit au clic ne se modifie pas.
        auto* reparer = celluleFigee(QString());
        // Without a product code the cell shows a dash instead of the repair icon.
        if (i->productCode().isEmpty())
            reparer->setText(QStringLiteral("-"));
        else
            reparer->setIcon(QIcon(QLatin1String(IMAGE_REPARER)));
        m_tableInstalleurs->setItem(ligne, COLONNE_REPARER, reparer);
        m_tableInstalleurs->setItem(ligne, 3, celluleChemin(celluleFigee(i->dir()), i->dir()));
        // Empty codes are stored too, which keeps this list aligned with the table rows.
        m_productCodes << i->productCode();
        ++ligne;
    }
    m_tableInstalleurs->verticalHeader()->hide();
    ajusteAuContenu(m_tableInstalleurs);
    disposition->addWidget(m_tableInstalleurs);
    return groupe;
}
