/*
 * Paints each row through QTreeView, then lays an arrow over the top-level ones; drawBranches()
 * stays empty so the style's own indicators do not appear.
 */
#include "qcustomtreeview.h"

#include <QPainter>
#include <QPixmap>

QCustomTreeView::QCustomTreeView(QWidget* parent) : QTreeView(parent)
{
    setStyleSheet(
        QStringLiteral("selection-background-color: rgb(139, 174, 216);border-radius: 20px;border:20px;"));
}

void QCustomTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    if (index.parent().isValid())
        return;
    QPixmap fleche(isExpanded(index) ? QStringLiteral(":/ressources/gray-arrow-down.png")
                                     : QStringLiteral(":/ressources/gray-arrow.png"));
    if (fleche.isNull())
        return;
    // The second scaling fixes the width at 15 and keeps proportions: a square image on a 30-pixel
    // row ends up 15 by 15.
    fleche = fleche.scaledToHeight(option.rect.height(), Qt::SmoothTransformation)
                 .scaledToWidth(15, Qt::SmoothTransformation);
    painter->drawPixmap(option.rect.topLeft(), fleche);
}

void QCustomTreeView::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {}
