#pragma once
// The page kit's capsule button: JetBrains Mono 12 px semibold, letter-spaced,
// in the surrounding text colour, on a faint white capsule (brighter while
// pressed) with a hairline outline. Main thread.

#include <QPushButton>

namespace quavel {

class PillButton : public QPushButton {
    Q_OBJECT
public:
    explicit PillButton(const QString& text, QWidget* parent = nullptr);

    // The capsule's fill now: white at 7 %, 16 % while pressed.
    QColor fill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace quavel
