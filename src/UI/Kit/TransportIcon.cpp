#include "UI/Kit/TransportIcon.h"

#include <QPainter>

#include <cmath>

#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

TransportIcon::TransportIcon(std::string symbol, double size, bool active, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), size_(size), active_(active) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize TransportIcon::sizeHint() const {
    const int side = int(std::ceil(size_ * 1.8));
    return {side, side};
}

void TransportIcon::setSymbol(const std::string& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void TransportIcon::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    update();
}

void TransportIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor color = active_ ? Gold::text() : Graphite::text();
    if (!isEnabled()) color.setAlphaF(0.35f);
    else if (isDown()) color = color.darker(125);
    const int s = int(std::round(size_ * 1.15));  // the icon font's glyphs sit inside their em box
    p.drawPixmap(QPointF((width() - s) / 2.0, (height() - s) / 2.0),
                 Symbols::pixmap(symbol_, s, color, devicePixelRatioF()));
}

}  // namespace quavel
