#include "UI/Pages/PageLink.h"

#include <QMouseEvent>

namespace quavel {

PageLink::PageLink(std::function<void()> open, QWidget* parent) : QWidget(parent), open_(std::move(open)) {
    setCursor(Qt::PointingHandCursor);
}

void PageLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open_) open_();
}

}  // namespace quavel
