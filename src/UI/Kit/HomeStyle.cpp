/*
 * Supplies the pages' fixed colours and builds the gradients and chart series from them, so a
 * change to amber(), copper() or magenta() carries through to both.
 */
#include "UI/Kit/HomeStyle.h"

namespace quavel::HomeStyle {

QColor bg() { return QColor(0x0B, 0x0A, 0x0C); }
QColor card() { return QColor(0x17, 0x14, 0x1A); }
QColor line() { return QColor::fromRgbF(1, 1, 1, 0.08f); }
QColor fg() { return QColor(0xF4, 0xEF, 0xE9); }
QColor muted() { return QColor(0xA3, 0x9A, 0x93); }
QColor amber() { return QColor(0xFF, 0xB3, 0x5C); }
QColor copper() { return QColor(0xFF, 0x8A, 0x3D); }
QColor magenta() { return QColor(0xFF, 0x2D, 0x7A); }
QColor violet() { return QColor(0x8B, 0x5C, 0xF6); }

QLinearGradient grad(const QRectF& rect) {
    QLinearGradient g(rect.left(), rect.center().y(), rect.right(), rect.center().y());
    g.setColorAt(0, amber());
    g.setColorAt(0.5, copper());
    g.setColorAt(1, magenta());
    return g;
}

QLinearGradient bar(const QRectF& rect) { return grad(rect); }

const std::array<QColor, 5>& palette() {
    // Built on the first call and kept, so the returned reference stays valid afterwards.
    static const std::array<QColor, 5> colours{amber(), copper(), magenta(), violet(), QColor(0xFF, 0x7A, 0xA8)};
    return colours;
}

QColor series(long long index) {
    const long long n = static_cast<long long>(palette().size());
    // A C++ remainder takes the dividend's sign: −1 % 5 is −1, and adding 5 gives 4, the last
    // colour. For 7 it is 2, then 7, and the second remainder brings it back to 2, magenta.
    return palette()[size_t(((index % n) + n) % n)];
}

}  // namespace quavel::HomeStyle
