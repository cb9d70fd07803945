#pragma once
// Draws the sidebar's rows: the platform's row with, at its trailing edge, the
// row's count (a ready text in the count role) in small monospaced digits in
// the muted colour. Main thread.

#include <QStyledItemDelegate>

namespace quavel {

class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCountRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quavel
