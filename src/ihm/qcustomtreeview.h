#pragma once

#include <QTreeView>

// L'arbre des détails : ni indicateurs ni traits de branche du style, une flèche grise devant chaque
// ligne de premier niveau, ouverte ou fermée.
class QCustomTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit QCustomTreeView(QWidget* parent = nullptr);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
};
