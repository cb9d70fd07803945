/*
 * Paints a round button by hand in three layers, glow, disc and symbol, with a dark film over the
 * disc while it is pressed. Painting and hit testing both take their geometry from disc(), so the
 * clickable area stays on the circle drawn.
 */
#include "UI/PlayerViews/BarPlayButton.h"

#include <QPainter>
#include <QRadialGradient>

#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

BarPlayButton::BarPlayButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void BarPlayButton::setSymbol(const std::string& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

// At the fixed size of 48 by 50 the disc starts at (4, 2), which leaves 8 px below it for the glow
// and 2 above.
QRectF BarPlayButton::disc() const {
    return QRectF((width() - kSide) / 2.0, (height() - kSide) / 2.0 - 3, kSide, kSide);
}

// Compares squared distances: the radius is 20, so the limit is 400 and the corners do not react.
bool BarPlayButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - disc().center();
    return d.x() * d.x() + d.y() * d.y() <= kSide * kSide / 4.0;
}

void BarPlayButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF d = disc();
    // Glow: magenta at 30 %, 8 px soft, 3 px down.
    const QPointF glowCentre = d.center() + QPointF(0, 3);
    QRadialGradient glow(glowCentre, kSide / 2.0 + 8);
    QColor magenta = HomeStyle::magenta();
    magenta.setAlphaF(0.3f);
    // The stop is at 20 / 28 − 0.05, about 0.66, just inside the disc's radius, and the glow fades
    // out from there.
    glow.setColorAt(kSide / 2.0 / (kSide / 2.0 + 8) - 0.05, magenta);
    magenta.setAlphaF(0);
    glow.setColorAt(1, magenta);
    p.setBrush(glow);
    p.drawEllipse(glowCentre, kSide / 2.0 + 8, kSide / 2.0 + 8);

    p.setBrush(HomeStyle::grad(d));
    p.drawEllipse(d);
    if (isDown()) {
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.15f));
        p.drawEllipse(d);
    }
    const int s = 20;
    p.drawPixmap(QPointF(d.center().x() - s / 2.0, d.center().y() - s / 2.0),
                 Symbols::pixmap(symbol_, s, Qt::white, devicePixelRatioF()));
}

}  // namespace quavel
