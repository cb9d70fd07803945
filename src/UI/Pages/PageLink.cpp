#include "UI/Pages/PageLink.h"

#include <QKeyEvent>

#include "UI/Kit/FocusRing.h"

namespace quavel {

PageLink::PageLink(std::function<void()> open, QWidget* parent, double ringRadius) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // A link draws on the page it lies in, whatever a window's style gives its buttons.
    setBackgroundRole(QPalette::Window);
    FocusRing::showOver(*this, ringRadius);
    connect(this, &QAbstractButton::clicked, this, [open = std::move(open)] {
        if (open) open();
    });
}

void PageLink::keyPressEvent(QKeyEvent* event) {
    // Return opens a link, as on a web page; Space as on a button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace quavel
