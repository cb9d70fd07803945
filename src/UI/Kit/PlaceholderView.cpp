/*
 * Paints an icon and a title around the middle of a plain background. Colours are fetched at each
 * paint, so a theme change needs no more than a repaint.
 */
#include "UI/Kit/PlaceholderView.h"

#include <QPainter>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

PlaceholderView::PlaceholderView(const QString& title, const std::string& symbol, QSize preferred, QWidget* parent)
    : QWidget(parent), title_(title), symbol_(symbol), preferred_(preferred) {
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void PlaceholderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Theme::bg());
    const int icon = 44;
    const QPointF centre = QRectF(rect()).center();
    // The icon ends 6 above the centre and the title starts 4 below it: at height 320 they are at
    // 110 to 154 and from 164.
    p.drawPixmap(QPointF(centre.x() - icon / 2.0, centre.y() - icon - 6),
                 Symbols::pixmap(symbol_, icon, Theme::accent(), devicePixelRatioF()));
    p.setFont(Fonts::text(18, QFont::DemiBold));
    p.setPen(Theme::text());
    p.drawText(QRectF(0, centre.y() + 4, width(), 28), Qt::AlignHCenter | Qt::AlignTop, title_);
}

}  // namespace quavel
