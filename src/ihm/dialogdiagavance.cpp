/*
 * Shows one tab per product and acts on clicks in its tables: a repair through Windows Installer,
 * or an INI or log file opened in an editor. Each slot finds the tab that owns the clicked table,
 * then uses the row as an index into that tab's list of codes or paths. These lists must therefore
 * stay in the order of the table rows. Clicks are traced whether or not they lead to an action.
 */
#include "dialogdiagavance.h"
#include "ui_dialogdiagavance.h"

#include "constantes.h"
#include "dialogtexteditor.h"
#include "generaltab.h"
#include "plateforme.h"
#include "produit.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTableWidget>

#include <string>
#include <vector>

namespace {

// Ligne de position des clics : fichier source, slot et ligne, pour le support qui lit la trace.
void tracePosition(const char* slot, int ligne)
{
    qDebug().noquote().nospace() << "src\\ihm\\dialogdiagavance:" << slot << ':' << ligne;
}

void traceCellule(int ligne, int colonne)
{
    qDebug().nospace() << "Row = " << ligne << " Col = " << colonne;
}

} // namespace

DialogDiagAvance::DialogDiagAvance(QWidget* parent) : QDialog(parent), m_ui(new Ui::DialogDiagAvance)
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
}

DialogDiagAvance::~DialogDiagAvance() = default;

QTabWidget* DialogDiagAvance::onglets() const
{
    return m_ui->tabInfoTech;
}

// Destroys the tabs of the products shown so far; ajouteProduit() only adds, so without this call
// a new set of products would go after the old one.
void DialogDiagAvance::videOnglets()
{
    // clear() ne fait que retirer les pages : elles sont détruites ici. Les éditeurs ouverts depuis
    // un onglet sont les enfants de la fenêtre et restent ouverts.
    QList<QWidget*> pages;
    for (int i = 0; i < m_ui->tabInfoTech->count(); ++i)
        pages << m_ui->tabInfoTech->widget(i);
    m_ui->tabInfoTech->clear();
    qDeleteAll(pages);
}

// A null product is ignored. Nothing checks for duplicates: adding the same product twice gives
// two tabs.
void DialogDiagAvance::ajouteProduit(Produit* produit)
{
    if (!produit)
        return;
    qDebug().noquote() << ">DialogDiagAvance::ajouteProduit" << produit->nom();
    auto* onglet = new GeneralTab(*produit, m_ui->tabInfoTech);
    m_ui->tabInfoTech->addTab(onglet, produit->nom());
    m_ui->tabInfoTech->setTabShape(QTabWidget::Triangular);
    // The tables belong to the tab, so these connections disappear with it when videOnglets()
    // destroys the page.
    connect(onglet->tableInstalleurs(), &QTableWidget::cellClicked, this,
            &DialogDiagAvance::tableCellClicked);
    connect(onglet->tableFicIni(), &QTableWidget::cellClicked, this,
            &DialogDiagAvance::tableFicIniCellClicked);
    connect(onglet->tableFicLog(), &QTableWidget::cellClicked, this,
            &DialogDiagAvance::tableFicLogCellClicked);
    qDebug() << "<DialogDiagAvance::ajouteProduit";
}

// The anchored pattern must cover the whole string, with groups of 8, 4, 4, 4 and 12 hexadecimal
// digits. "{12345678-ABCD-1234-ABCD-123456789ABC}" passes; the same code without braces, or
// followed by a space and an option, doesn't.
bool DialogDiagAvance::estCodeProduit(const QString& code)
{
    static const QRegularExpression guid(QRegularExpression::anchoredPattern(
        QStringLiteral("\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}")));
    return guid.match(code).hasMatch();
}

// Climbs from the clicked table through its parents to the enclosing tab, so the answer doesn't
// depend on which tab is in front. Outside a signal sender() is null, the loop is skipped and the
// current tab is used; the result is null if there is none.
GeneralTab* DialogDiagAvance::ongletDuClic() const
{
    for (QObject* o = sender(); o; o = o->parent()) {
        if (auto* onglet = qobject_cast<GeneralTab*>(o))
            return onglet;
    }
    return qobject_cast<GeneralTab*>(m_ui->tabInfoTech->currentWidget());
}

void DialogDiagAvance::repare(const QString& productCode)
{
    // Le code vient du registre du poste : seul un GUID entre accolades est passé à l'installeur,
    // et toujours comme un argument à part.
    if (!estCodeProduit(productCode)) {
        qDebug().noquote() << "\t code produit invalide, réparation non lancée :" << productCode;
        return;
    }
    // An empty path means that the installer wasn't found. As with the other failures here, the
    // user sees no message: the outcome appears only in the trace.
    const std::string installeur = plateforme::programmeInstalleur();
    if (installeur.empty()) {
        qDebug() << "\t Windows Installer (msiexec) introuvable, réparation non lancée";
        return;
    }
    const std::vector<std::string> arguments{"/fpecms", productCode.toStdString()};
    std::string erreur;
    if (plateforme::lanceDetache(installeur, arguments, erreur))
        qDebug().noquote() << "\t réparation lancée :" << QString::fromStdString(installeur) << "/fpecms"
                           << productCode;
    else
        qDebug().noquote() << "\t réparation non lancée :" << QString::fromStdString(erreur);
}

void DialogDiagAvance::ouvreFichier(const QStringList& chemins, int ligne, const char* genre)
{
    // Row and list are compared before at(), which requires a valid index: with two paths, rows 0
    // and 1 are accepted and row 2 is ignored.
    if (ligne < 0 || ligne >= chemins.size())
        return;
    const QString chemin = chemins.at(ligne);
    // The list can hold this text in place of a path, to keep its positions aligned with the rows;
    // there is then no file to open.
    if (chemin == QLatin1String(veskor::TEXTE_FICHIER_ABSENT))
        return;
    auto* editeur = new DialogTextEditor(chemin, this);
    // show() returns at once even for a modal window, so the editor has to outlive this function.
    // It is allocated with new and deletes itself on closing.
    editeur->setAttribute(Qt::WA_DeleteOnClose);
    editeur->setModal(true);
    editeur->show();
    qDebug().noquote() << QStringLiteral("\t ouverture fichier ") + QLatin1String(genre) + QLatin1Char('=') +
                              chemin;
}

void DialogDiagAvance::tableCellClicked(int ligne, int colonne)
{
    qDebug() << ">DialogDiagAvance::tableCellClicked";
    GeneralTab* onglet = ongletDuClic();
    // The order of the conditions matters: the tab is checked before its lists are read, and the
    // bounds before at(). An empty code means that the row has nothing to repair, so the click is
    // only traced.
    if (onglet && colonne == GeneralTab::COLONNE_REPARER && ligne >= 0 &&
        ligne < onglet->productCodes().size() && !onglet->productCodes().at(ligne).isEmpty())
        repare(onglet->productCodes().at(ligne));
    tracePosition(__func__, __LINE__);
    traceCellule(ligne, colonne);
    qDebug() << "<DialogDiagAvance::tableCellClicked";
}

void DialogDiagAvance::tableFicIniCellClicked(int ligne, int colonne)
{
    qDebug() << ">DialogDiagAvance::tableFicIniCellClicked";
    GeneralTab* onglet = ongletDuClic();
    // Other columns do nothing. The kind passed as the last argument serves only the trace, and
    // the path comes from the INI list, not from the text in the cell.
    if (onglet && colonne == GeneralTab::COLONNE_FICHIER)
        ouvreFichier(onglet->cheminsInis(), ligne, "ini");
    tracePosition(__func__, __LINE__);
    traceCellule(ligne, colonne);
    qDebug() << "<DialogDiagAvance::tableFicIniCellClicked";
}

void DialogDiagAvance::tableFicLogCellClicked(int ligne, int colonne)
{
    qDebug() << ">DialogDiagAvance::tableFicLogCellClicked";
    GeneralTab* onglet = ongletDuClic();
    // Same path as for INI files, but with the list of logs: a row number is meaningful only in
    // the list of its own table.
    if (onglet && colonne == GeneralTab::COLONNE_FICHIER)
        ouvreFichier(onglet->cheminsLogs(), ligne, "log");
    tracePosition(__func__, __LINE__);
    traceCellule(ligne, colonne);
    qDebug() << "<DialogDiagAvance::tableFicLogCellClicked";
}
