#pragma once
// The small on/off switch of the DSP rack (the chain's master switch and
// each module card's switch), in the theme's accent. Checkable; a click
// toggles it and emits toggled(). Main thread.

#include <QAbstractButton>

namespace quavel {

class RackSwitch : public QAbstractButton {
    Q_OBJECT
public:
    // title: shown to the left of the switch; empty for a bare switch.
    explicit RackSwitch(const QString& title = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace quavel
