#include "UI/Kit/WheelRule.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

#include "UI/Kit/GoldSlider.h"

namespace quavel {

namespace {

// A control whose value the wheel changes; a scroll bar is the area's own.
bool isValueControl(const QObject* object) {
    if (qobject_cast<const QScrollBar*>(object)) return false;
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
           qobject_cast<const QAbstractSlider*>(object) || qobject_cast<const GoldSlider*>(object);
}

// The scroll area the control lies in, if any, within its window.
QAbstractScrollArea* scrollAreaAround(const QWidget& control) {
    for (QWidget* w = control.parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area;
        if (w->isWindow()) break;
    }
    return nullptr;
}

}  // namespace

WheelRule::WheelRule(QObject* owner) : QObject(owner) {}

WheelRule* WheelRule::install(QObject* owner) {
    auto* rule = new WheelRule(owner);
    qApp->installEventFilter(rule);
    return rule;
}

bool WheelRule::scrollsPast(const QWidget& control) { return !control.hasFocus() && scrollAreaAround(control); }

bool WheelRule::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Polish:
            // The toolkit would focus such a control on the wheel before the
            // control sees it, and the rule could never tell the two apart.
            if (isValueControl(watched)) {
                auto* control = static_cast<QWidget*>(watched);
                if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
            }
            break;
        case QEvent::Wheel:
            if (isValueControl(watched) && scrollsPast(*static_cast<QWidget*>(watched))) {
                // The wheel goes to the area instead, as if the control were not there.
                QAbstractScrollArea* area = scrollAreaAround(*static_cast<QWidget*>(watched));
                const auto* wheel = static_cast<QWheelEvent*>(event);
                QWheelEvent scroll(area->viewport()->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                                   wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                                   wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
                QCoreApplication::sendEvent(area->viewport(), &scroll);
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace quavel
