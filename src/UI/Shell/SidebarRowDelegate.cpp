#include "UI/Shell/SidebarRowDelegate.h"

#include <QPainter>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"

namespace quavel {

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const QString count = index.data(kCountRole).toString();
    if (count.isEmpty()) return;
    painter->save();
    QFont font = Fonts::mono(11);
    painter->setFont(font);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : Theme::muted());
    painter->drawText(option.rect.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, count);
    painter->restore();
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 26));
    return size;
}

}  // namespace quavel
