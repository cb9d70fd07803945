#pragma once
// The card most page sections sit in: a dark rounded panel (radius 18) with a
// faint copper glow from its top-left corner and a hairline outline. While
// the pointer is over it the glow brightens and the outline turns copper,
// fading in and out over 0.25 s. Put the content in its layout; `padding` is
// the inner margin on all sides. Main thread.

#include <QFrame>

class QVariantAnimation;

namespace quavel {

class WebCard : public QFrame {
    Q_OBJECT
public:
    explicit WebCard(double padding, QWidget* parent = nullptr);

    // 0 at rest, 1 with the pointer over the card.
    double hoverAmount() const { return hover_; }
    bool hovered() const { return hovered_; }
    // The outline's colour now.
    QColor outlineColor() const;
    // Skips the fade (tests and reduced motion).
    static void setAnimated(bool animated);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void fadeTo(double target);

    QVariantAnimation* fade_;
    double hover_ = 0;
    bool hovered_ = false;
};

}  // namespace quavel
