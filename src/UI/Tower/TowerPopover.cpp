/*
 * Keeps a popup widget and a flag held elsewhere in step. sync() reads the flag and shows or hides
 * the popup; when the popup is hidden by other means, the event filter clears the flag. syncing_
 * tells the two apart and also stops sync() from running inside itself.
 */
#include "UI/Tower/TowerPopover.h"

#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScreen>

namespace quavel {

TowerPopover::TowerPopover(QWidget* content, std::function<bool()> isOpen, std::function<void(bool)> setOpen,
                           QObject* parent)
    : QObject(parent), content_(content), isOpen_(std::move(isOpen)), setOpen_(std::move(setOpen)) {
    content_->setWindowFlags(Qt::Popup);
    content_->setAttribute(Qt::WA_NoMouseReplay);
    content_->installEventFilter(this);
}

// The view's window may have become the content's parent and deleted it already; the QPointer is
// then null and the delete does nothing.
TowerPopover::~TowerPopover() { delete content_; }

void TowerPopover::sync(const QGraphicsItem* anchor) {
    if (!content_ || syncing_) return;
    syncing_ = true;
    const bool open = isOpen_();
    if (open && !content_->isVisible()) {
        QPoint at;
        if (anchor && anchor->scene() && !anchor->scene()->views().isEmpty()) {
            QGraphicsView* view = anchor->scene()->views().first();
            const QRectF box = anchor->sceneBoundingRect();
            const QPoint bottom = view->mapFromScene(QPointF(box.center().x(), box.bottom()));
            // Centred under the item with a gap of 4: a content 200 wide starts 100 left of the
            // item's middle.
            at = view->viewport()->mapToGlobal(bottom) - QPoint(content_->width() / 2, -4);
            // The popup flag is passed again because setParent() without flags would make the
            // content an embedded child.
            if (content_->parentWidget() == nullptr) content_->setParent(view->window(), Qt::Popup);
        }
        content_->move(at);
        content_->show();
    } else if (!open && content_->isVisible()) {
        content_->hide();
    }
    syncing_ = false;
}

bool TowerPopover::eventFilter(QObject* watched, QEvent* e) {
    if (watched == content_ && e->type() == QEvent::Hide && !syncing_ && isOpen_()) setOpen_(false);
    return QObject::eventFilter(watched, e);
}

}  // namespace quavel
