#include "UI/Pages/SideRow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <cstdlib>

#include "UI/Kit/WheelRule.h"
#include "UI/Pages/ItemListLayout.h"

namespace quavel {

namespace {
constexpr int kNotch = 120;  // a wheel's step, in eighths of a degree

// Hands the items' mouse events to the row's drag. A plain object: a scroll
// area watching other widgets would take their wheel events as its own.
class DragWatch : public QObject {
public:
    DragWatch(QObject* parent, std::function<bool(QObject*, QEvent*)> watch)
        : QObject(parent), watch_(std::move(watch)) {}
    bool eventFilter(QObject* watched, QEvent* event) override { return watch_(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> watch_;
};

// The items side by side at their own sizes, aligned top, `spacing` apart; a
// negative spacing lets their margins overlap (a box layout would take it for
// its style's spacing).
class StripLayout : public ItemListLayout {
public:
    StripLayout(QWidget* strip, int spacing) : ItemListLayout(strip), spacing_(spacing) {
        setContentsMargins(0, 0, 0, 0);
    }
    QSize sizeHint() const override { return arrange(QPoint(), false); }
    QSize minimumSize() const override { return sizeHint(); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect.topLeft(), true);
    }

private:
    QSize arrange(QPoint at, bool apply) const {
        int x = 0, height = 0;
        bool first = true;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            if (!first) x += spacing_;
            first = false;
            const QSize size = item->sizeHint();
            if (apply) item->setGeometry(QRect(at + QPoint(x, 0), size));
            x += size.width();
            height = std::max(height, size.height());
        }
        return {x, height};
    }

    int spacing_;
};
}  // namespace

SideRow::SideRow(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    setFocusPolicy(Qt::NoFocus);
}

// The items' watch calls into the row: they go while the row is still whole,
// not among the scroll area's children after it.
SideRow::~SideRow() { delete takeWidget(); }

void SideRow::fill(const std::vector<QWidget*>& items, int spacing) {
    auto* strip = new QWidget;
    auto* line = new StripLayout(strip, spacing);
    for (QWidget* item : items) line->addWidget(item);
    strip->adjustSize();
    const int offset = this->offset();
    delete takeWidget();
    setWidget(strip);
    setFixedHeight(strip->sizeHint().height());
    // A press anywhere on the items may begin a drag.
    auto* watch = new DragWatch(strip, [this](QObject* item, QEvent* event) { return dragEvent(item, event); });
    strip->installEventFilter(watch);
    for (QWidget* w : strip->findChildren<QWidget*>()) w->installEventFilter(watch);
    fit();
    moveTo(offset);
    settle();
}

int SideRow::offset() const { return horizontalScrollBar()->value(); }

std::vector<int> SideRow::stops() const {
    const int end = horizontalScrollBar()->maximum();
    std::vector<int> out{0};
    if (QWidget* strip = widget(); strip && strip->layout()) {
        for (int i = 0; i < strip->layout()->count(); ++i)
            if (QWidget* item = strip->layout()->itemAt(i)->widget(); item && !item->isHidden())
                out.push_back(std::clamp(item->x(), 0, end));
    }
    out.push_back(end);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void SideRow::fit() {
    QWidget* strip = widget();
    if (!strip) return;
    if (strip->layout()) strip->layout()->activate();
    const int view = viewport()->width();
    QScrollBar* bar = horizontalScrollBar();
    bar->setRange(0, std::max(0, strip->width() - view));
    bar->setPageStep(view);
    const bool scrolls = bar->maximum() > 0;
    setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
}

void SideRow::moveTo(int offset) { horizontalScrollBar()->setValue(offset); }

void SideRow::settle() {
    const std::vector<int> at = stops();
    const int now = offset();
    const auto nearest = std::min_element(at.begin(), at.end(),
                                          [now](int a, int b) { return std::abs(a - now) < std::abs(b - now); });
    moveTo(*nearest);
}

bool SideRow::step(int count) {
    const std::vector<int> at = stops();
    const int now = offset();
    // The stop the row is at, or the one it passed going this way.
    auto here = std::upper_bound(at.begin(), at.end(), now);
    int index = int(here - at.begin()) - 1;
    if (count < 0 && at[size_t(index)] < now) ++index;  // between two stops: back counts from the next
    const int target = std::clamp(index + count, 0, int(at.size()) - 1);
    if (at[size_t(target)] == now) return false;
    moveTo(at[size_t(target)]);
    return true;
}

void SideRow::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    const bool across = std::abs(angle.x()) > std::abs(angle.y());
    const bool sideways = across || (event->modifiers() & Qt::ShiftModifier);
    if (horizontalScrollBar()->maximum() == 0 || (!sideways && WheelRule::scrollsPast(*this))) {
        event->ignore();
        return;
    }
    const int delta = across ? angle.x() : angle.y();
    if ((delta < 0) != (wheelRest_ < 0)) wheelRest_ = 0;  // turned the other way
    wheelRest_ += delta;
    const int steps = wheelRest_ / kNotch;
    wheelRest_ -= steps * kNotch;
    // A turn down or to the right brings the items further on into view.
    const bool moved = steps == 0 || step(-steps);
    // At an end the plain wheel goes on to the page; the sideways one stops here.
    if (moved || sideways) event->accept();
    else event->ignore();
}

void SideRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: step(-1); break;
    case Qt::Key_Right: step(1); break;
    case Qt::Key_Home: moveTo(0); break;
    case Qt::Key_End: moveTo(horizontalScrollBar()->maximum()); break;
    default:
        // Up, Down and the page keys scroll the page around the row.
        event->ignore();
        return;
    }
    event->accept();
}

void SideRow::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fit();
    settle();
}

bool SideRow::dragEvent(QObject* item, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            drag_ = Drag{int(mouse->globalPosition().x()), offset(), false};
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!drag_ || !(mouse->buttons() & Qt::LeftButton)) break;
        const int moved = int(mouse->globalPosition().x()) - drag_->from;
        if (!drag_->moving && std::abs(moved) < QApplication::startDragDistance()) break;
        if (!drag_->moving && horizontalScrollBar()->maximum() > 0) setFocus(Qt::MouseFocusReason);
        drag_->moving = true;
        moveTo(drag_->offset - moved);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !drag_) break;
        const bool dragged = drag_->moving;
        drag_.reset();
        if (!dragged) break;
        settle();
        // A drag is not a click on the item it began on; a button there lets go.
        if (auto* button = qobject_cast<QAbstractButton*>(item)) button->setDown(false);
        return true;
    }
    default:
        break;
    }
    return false;
}

}  // namespace quavel
