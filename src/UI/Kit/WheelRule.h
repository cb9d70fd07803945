#pragma once
// One rule for the mouse wheel over a control that changes a value (a combo
// box, a spin box, a slider) inside a scroll area: the control takes the wheel
// only while it has the keyboard focus; otherwise the wheel scrolls the area,
// so scrolling down a page never changes a setting on the way. Outside a
// scroll area the wheel works the control as before. The wheel alone no
// longer gives such a control the focus (a click or Tab does). Main thread.

#include <QObject>

class QWidget;

namespace quavel {

class WheelRule : public QObject {
    Q_OBJECT
public:
    // The rule for every widget of the application, from now on and for as
    // long as the returned object (a child of `owner`) lives.
    static WheelRule* install(QObject* owner);

    // Whether the wheel over `control` scrolls its scroll area instead: it
    // lies inside one and does not have the focus.
    static bool scrollsPast(const QWidget& control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelRule(QObject* owner);
};

}  // namespace quavel
