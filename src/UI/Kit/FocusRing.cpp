/*
 * Decides whether a control wears the keyboard's ring, in what colour, and draws it. Controls that
 * paint themselves call paint(); showOver() instead lays a transparent child over a control, which
 * follows its focus, size and showing through an event filter. keepInView() applies the same
 * keyboard test to scrolling.
 */
#include "UI/Kit/FocusRing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace quavel::FocusRing {

namespace {

constexpr int kWidth = 2;
constexpr const char* kOverlay = "quavel.focusRing";
constexpr const char* kKeptInView = "quavel.focusKeptInView";

// The ring over a control's edge: above its children (a frameless scroll
// area's view and scroll bars, a link's picture), shown only while the
// control wears it, letting every click through.
class Overlay : public QWidget {
public:
    Overlay(QWidget& area, double radius) : QWidget(&area), area_(area), radius_(radius) {
        setObjectName(QString::fromLatin1(kOverlay));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        // The overlay is a child of the control it watches, so the reference to the control lasts
        // as long as the overlay.
        area.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
        case QEvent::Show:
            follow();
            break;
        default:
            break;
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paint(&p, rect(), colour(area_.window()->palette()), radius_);
    }

private:
    void follow() {
        const auto* scroll = qobject_cast<const QAbstractScrollArea*>(&area_);
        // A scroll area whose frame is at least 2 px wide has room for the ring there and gets no
        // overlay.
        const bool wears = area_.hasFocus() && keyboardOn(area_) && (!scroll || scroll->frameWidth() < kWidth);
        if (wears) {
            setGeometry(area_.rect());
            // Children added since the last time would otherwise lie above the ring.
            raise();
        }
        setVisible(wears);
    }

    QWidget& area_;
    double radius_;
};

}  // namespace

bool keyboardOn(const QStyleOption& option, bool anyFocus) {
    return (option.state & QStyle::State_HasFocus) &&
           (anyFocus || (option.state & QStyle::State_KeyboardFocusChange));
}

bool keyboardOn(const QWidget& control) {
    QStyleOption option;
    // initFrom() copies the focus and the window's mark that the keyboard last moved it into the
    // option's state, so both overloads judge alike.
    option.initFrom(&control);
    return keyboardOn(option);
}

QColor colour(const QPalette& palette, bool isDefault) {
    constexpr int kLost = 80;  // largest channel difference at which the ring melts into the fill
    const QColor accent = palette.color(QPalette::Highlight), fill = palette.color(QPalette::Button);
    // An accent of (50, 130, 230) on a fill of (60, 120, 200) differs by 30 at most, under 80, so
    // the text colour is used; on white the red channel differs by 205 and the accent stays.
    const int apart = std::max({std::abs(accent.red() - fill.red()), std::abs(accent.green() - fill.green()),
                                std::abs(accent.blue() - fill.blue())});
    return isDefault || apart < kLost ? palette.color(QPalette::WindowText) : accent;
}

void paint(QPainter* painter, const QRect& rect, const QColor& colour, double radius) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(colour, kWidth));
    painter->setBrush(Qt::NoBrush);
    // The pen straddles its path, so an inset of half its width keeps the outer edge on the
    // rectangle.
    const qreal inset = kWidth / 2.0;
    const QRectF ring = QRectF(rect).adjusted(inset, inset, -inset, -inset);
    // In a 100 by 24 rectangle the ring is 98 by 22, so a radius of 50 becomes 11, a half circle
    // at each end.
    const qreal r = std::min<qreal>(radius, std::min(ring.width(), ring.height()) / 2);
    painter->drawRoundedRect(ring, r, r);
    painter->restore();
}

void paint(QPainter& painter, const QWidget& control, double radius) {
    if (!control.hasFocus() || !keyboardOn(control)) return;
    paint(&painter, control.rect(), colour(control.window()->palette()), radius);
}

void showOver(QWidget& control, double radius) {
    // Found by its object name; a second call keeps the first overlay and its radius.
    if (!control.findChild<Overlay*>(QString::fromLatin1(kOverlay), Qt::FindDirectChildrenOnly))
        new Overlay(control, radius);
}

void keepInView(QScrollArea& area) {
    // The property keeps a second call from connecting twice.
    if (area.property(kKeptInView).toBool()) return;
    area.setProperty(kKeptInView, true);
    // With the area as context, the connection ends when the area is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(qApp, &QApplication::focusChanged, &area, [a = &area](QWidget*, QWidget* now) {
        if (now && a->widget() && a->widget()->isAncestorOf(now) && keyboardOn(*now)) a->ensureWidgetVisible(now);
    });
}

}  // namespace quavel::FocusRing
