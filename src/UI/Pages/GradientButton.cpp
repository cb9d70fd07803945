/*
 * Paints the whole button itself: the gradient capsule, a dark film while pressed, then icon,
 * label and focus ring. sizeHint and paintEvent share the icon, gap and padding sizes, so the
 * content is centred by the same sum that sized it.
 */
#include "UI/Pages/GradientButton.h"

#include <QPainter>

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

namespace {
constexpr int kIcon = 15;
constexpr int kGap = 8;
}  // namespace

GradientButton::GradientButton(const QString& text, const std::string& symbol, int padding, QWidget* parent)
    : QPushButton(text, parent), padding_(padding) {
    setFont(Fonts::text(15, QFont::DemiBold));
    setIcon(Symbols::icon(symbol, Qt::white, kIcon));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
}

QSize GradientButton::sizeHint() const {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(text()) + kIcon + kGap + 2 * padding_, m.height() + 24};
}

void GradientButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(HomeStyle::grad(box));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (isDown()) {
        p.setBrush(QColor(0, 0, 0, 30));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    // Centres the content when the button is wider than its hint: at 200 wide with a hint of 150
    // and a padding of 24, the icon starts at 25 + 24 = 49.
    const int x = (width() - sizeHint().width()) / 2 + padding_;
    p.drawPixmap(x, (height() - kIcon) / 2, icon().pixmap(kIcon, kIcon));
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(QRect(x + kIcon + kGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    FocusRing::paint(p, *this, height() / 2.0);
}

}  // namespace quavel
