// Les textes qu'une fenêtre ne montre pas en entier avec la police et la résolution du moment :
// libellés, titres de cadres et d'onglets, boutons, en-têtes et cellules des tables et des arbres.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

#include <functional>

namespace textescoupes {

inline QString nom(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
           (w->objectName().isEmpty() ? QStringLiteral("(sans nom)") : w->objectName());
}

// Un libellé : son texte (simple ou riche, sur une ligne ou à la ligne) tient-il dans son cadre ?
inline void libelle(const QLabel* l, QStringList& coupes)
{
    if (l->text().isEmpty())
        return;
    const QSize besoin =
        l->wordWrap() ? QSize(l->minimumSizeHint().width(), l->heightForWidth(l->width())) : l->sizeHint();
    if (besoin.width() > l->width() || besoin.height() > l->height())
        coupes << QStringLiteral("%1 « %2 » : %3x%4 pour %5x%6")
                      .arg(nom(l), l->text().left(60))
                      .arg(besoin.width())
                      .arg(besoin.height())
                      .arg(l->width())
                      .arg(l->height());
}

// Le titre d'un cadre : le style lui donne la place de son texte ; il faut encore que le cadre soit
// assez large pour lui.
inline void cadre(const QGroupBox* g, QStringList& coupes)
{
    if (g->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(g);
    option.text = g->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect titre = g->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
    const int fin = titre.left() + g->fontMetrics().horizontalAdvance(g->title());
    if (fin > g->width())
        coupes << QStringLiteral("%1 « %2 » : jusqu'à %3 pour %4")
                      .arg(nom(g), g->title())
                      .arg(fin)
                      .arg(g->width());
}

inline void bouton(const QAbstractButton* b, QStringList& coupes)
{
    if (b->text().isEmpty())
        return;
    if (b->sizeHint().width() > b->width() || b->sizeHint().height() > b->height())
        coupes << QStringLiteral("%1 « %2 » : %3 pour %4")
                      .arg(nom(b), b->text())
                      .arg(b->sizeHint().width())
                      .arg(b->width());
}

inline void onglets(const QTabBar* barre, QStringList& coupes)
{
    for (int i = 0; i < barre->count(); ++i) {
        const int largeur = barre->fontMetrics().horizontalAdvance(barre->tabText(i));
        if (largeur > barre->tabRect(i).width())
            coupes << QStringLiteral("onglet « %1 » : %2 pour %3")
                          .arg(barre->tabText(i))
                          .arg(largeur)
                          .arg(barre->tabRect(i).width());
    }
}

// La place que demande le texte d'une section d'en-tête, dans sa police, marges du style comprises
// (la taille que le modèle suggère pour la section n'y entre pas : elle ne dit rien du texte).
inline QSize besoinSection(const QHeaderView* h, int section)
{
    QStyleOptionHeader option;
    option.initFrom(h);
    option.section = section;
    option.orientation = h->orientation();
    option.text = h->model()->headerData(section, h->orientation()).toString();
    const QVariant police = h->model()->headerData(section, h->orientation(), Qt::FontRole);
    option.fontMetrics = QFontMetrics(police.isValid() ? police.value<QFont>() : h->font());
    return h->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), h);
}

inline void entete(const QHeaderView* h, QStringList& coupes)
{
    if (!h->model())
        return;
    const bool horizontal = h->orientation() == Qt::Horizontal;
    const int epaisseur = horizontal ? h->height() : h->width();
    for (int i = 0; i < h->count(); ++i) {
        if (h->isSectionHidden(i))
            continue;
        const QSize besoin = besoinSection(h, i);
        const int long_ = horizontal ? besoin.width() : besoin.height();
        const int large = horizontal ? besoin.height() : besoin.width();
        if (long_ > h->sectionSize(i) || large > epaisseur)
            coupes << QStringLiteral("en-tête %1 de %2 « %3 » : %4x%5 pour %6x%7")
                          .arg(i)
                          .arg(nom(h->parentWidget()), h->model()->headerData(i, h->orientation()).toString())
                          .arg(long_)
                          .arg(large)
                          .arg(h->sectionSize(i))
                          .arg(epaisseur);
    }
}

// Chaque colonne et chaque ligne d'une table ou d'un arbre (ses branches ouvertes) est assez grande
// pour ce qu'elle montre. La dernière colonne d'un arbre s'étire : un texte trop long pour elle doit
// pouvoir se lire dans sa bulle.
inline void cellules(const QAbstractItemView* vue, QStringList& coupes)
{
    const QAbstractItemModel* modele = vue->model();
    if (!modele)
        return;
    const auto* arbre = qobject_cast<const QTreeView*>(vue);
    const auto* table = qobject_cast<const QTableView*>(vue);
    if (!arbre && !table)
        return;
    for (int c = 0; c < modele->columnCount(); ++c) {
        const int largeur = arbre ? arbre->columnWidth(c) : table->columnWidth(c);
        const int besoin = vue->sizeHintForColumn(c);
        if (besoin <= largeur)
            continue;
        const bool derniere =
            arbre && c == modele->columnCount() - 1 && arbre->header()->stretchLastSection();
        if (derniere)
            continue;
        coupes
            << QStringLiteral("colonne %1 de %2 : %3 pour %4").arg(c).arg(nom(vue)).arg(besoin).arg(largeur);
    }
    if (table) {
        for (int r = 0; r < modele->rowCount(); ++r) {
            if (vue->sizeHintForRow(r) > table->rowHeight(r))
                coupes << QStringLiteral("ligne %1 de %2 : %3 pour %4")
                              .arg(r)
                              .arg(nom(vue))
                              .arg(vue->sizeHintForRow(r))
                              .arg(table->rowHeight(r));
        }
    }
    if (arbre) {
        // Les textes de la dernière colonne qui dépassent : leur bulle les montre en entier.
        const int derniere = modele->columnCount() - 1;
        std::function<void(const QModelIndex&)> parcourt = [&](const QModelIndex& parent) {
            for (int r = 0; r < modele->rowCount(parent); ++r) {
                const QModelIndex i = modele->index(r, derniere, parent);
                const QString texte = i.data().toString();
                const int besoin =
                    arbre->fontMetrics().horizontalAdvance(texte) +
                    2 * (arbre->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, arbre) + 1);
                if (!texte.isEmpty() && besoin > arbre->columnWidth(derniere) &&
                    i.data(Qt::ToolTipRole).toString().isEmpty())
                    coupes << QStringLiteral("cellule %1 de %2 « %3 » sans bulle")
                                  .arg(r)
                                  .arg(nom(vue), texte.left(60));
                if (arbre->isExpanded(modele->index(r, 0, parent)))
                    parcourt(modele->index(r, 0, parent));
            }
        };
        parcourt(QModelIndex());
    }
}

} // namespace textescoupes

// Tout ce qui est coupé dans les widgets visibles de `fenetre` ; vide quand tout se lit en entier.
inline QStringList textesCoupes(const QWidget* fenetre)
{
    QStringList coupes;
    for (const QWidget* w : fenetre->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != fenetre->window())
            continue;
        if (const auto* l = qobject_cast<const QLabel*>(w))
            textescoupes::libelle(l, coupes);
        else if (const auto* g = qobject_cast<const QGroupBox*>(w))
            textescoupes::cadre(g, coupes);
        else if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            textescoupes::bouton(b, coupes);
        else if (const auto* t = qobject_cast<const QTabBar*>(w))
            textescoupes::onglets(t, coupes);
        else if (const auto* h = qobject_cast<const QHeaderView*>(w))
            textescoupes::entete(h, coupes);
        else if (const auto* v = qobject_cast<const QAbstractItemView*>(w))
            textescoupes::cellules(v, coupes);
    }
    return coupes;
}
