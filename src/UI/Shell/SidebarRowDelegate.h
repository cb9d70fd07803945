#pragma once
// Draws the sidebar's rows: the platform's row with, at its trailing edge, the
// row's count (a ready text in the count role) in small monospaced digits in
// the muted colour. A title longer than the room beside the count is cut in
// the middle, so the ends that tell two lists apart ("… (copy)", "… (copy) 2")
// stay in view; rows never ask for more width than the column has. Main thread.

#include <QStyledItemDelegate>

namespace quavel {

class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCountRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The title as the row shows it in `option`'s rectangle.
    QString shownTitle(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

}  // namespace quavel
