/*
 * Paints the verdict card from four stored values. set() keeps them and asks for a repaint if one
 * differs; title(), subtitle() and paintEvent each get the wording, symbol and tone from
 * SignalPathModel::look, so no derived text is stored that could go stale. The card is painted
 * from back to front: background, colour wash, outline, glow, badge, then text.
 */
#include "UI/Inspector/VerdictHero.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "UI/Inspector/PathToneColor.h"
#include "UI/Inspector/SignalPathModel.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

namespace {
constexpr double kPad = 14;
constexpr double kBadge = 46;

// Works on its own copy, so the caller's tone can be reused at several opacities.
QColor alpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}
}  // namespace

VerdictHero::VerdictHero(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The badge's 46 with a padding of 14 above and below; the size hints in the header give the
    // same height.
    setFixedHeight(74);
}

void VerdictHero::set(Verdict verdict, bool playing, bool bySoundServer, bool ready) {
    if (verdict == verdict_ && playing == playing_ && bySoundServer == bySoundServer_ && ready == ready_) return;
    verdict_ = verdict;
    playing_ = playing;
    bySoundServer_ = bySoundServer;
    ready_ = ready;
    update();
}

QString VerdictHero::title() const { return QString::fromStdString(SignalPathModel::look(verdict_, bySoundServer_, ready_).title); }
QString VerdictHero::subtitle() const { return QString::fromStdString(SignalPathModel::look(verdict_, bySoundServer_, ready_).subtitle); }

void VerdictHero::paintEvent(QPaintEvent*) {
    const auto look = SignalPathModel::look(verdict_, bySoundServer_, ready_);
    const QColor c = pathToneColor(look.tone);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel keeps the whole width of the outline inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 16, 16);
    p.fillPath(shape, HomeStyle::card());
    QLinearGradient wash(card.topLeft(), card.topRight());
    wash.setColorAt(0, alpha(c, 0.16));
    wash.setColorAt(1, alpha(c, 0));
    p.fillPath(shape, wash);
    p.setPen(QPen(alpha(c, 0.35), 1));
    p.drawPath(shape);

    // With the fixed height of 74 this is (37, 37).
    const QPointF centre(kPad + kBadge / 2, height() / 2.0);
    if (playing_) {
        QRadialGradient glow(centre, kBadge / 2 + 10);
        // The stop is 23 / 33, about 0.70, which is the badge's edge. From there the glow fades
        // out over 10, spanning 4 to 70 of the card's height.
        glow.setColorAt(kBadge / 2 / (kBadge / 2 + 10), alpha(c, 0.45));
        glow.setColorAt(1, alpha(c, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, kBadge / 2 + 10, kBadge / 2 + 10);
    }
    // The opaque disc hides the inside of the glow; without it the translucent tint that follows
    // would be laid over the glow.
    p.setBrush(HomeStyle::card());
    p.drawEllipse(centre, kBadge / 2, kBadge / 2);
    p.setBrush(alpha(c, 0.14));
    p.setPen(QPen(alpha(c, 0.45), 1));
    p.drawEllipse(centre, kBadge / 2 - 0.5, kBadge / 2 - 0.5);
    p.drawPixmap(QPointF(centre.x() - 12, centre.y() - 12),
                 Symbols::pixmap(look.symbol, 24, c, devicePixelRatioF()));

    // The text starts at 14 + 46 + 14 = 74.
    const double x = kPad + kBadge + 14;
    const QFont titleFont = Fonts::text(21, QFont::Bold);
    const QFont subFont = Fonts::text(12);
    const QFontMetricsF tm(titleFont), sm(subFont);
    // Centres title and subtitle as one block with 3 between them: heights of 28 and 15 give a top
    // of 14.
    const double top = (height() - tm.height() - 3 - sm.height()) / 2;
    p.setFont(titleFont);
    p.setPen(c);
    p.drawText(QPointF(x, top + tm.ascent()), QString::fromStdString(look.title));
    p.setFont(subFont);
    p.setPen(HomeStyle::muted());
    // Leaves the card's padding on the right: a card 320 wide has 320 - 74 - 14 = 232 for the
    // subtitle.
    const QString sub = sm.elidedText(QString::fromStdString(look.subtitle), Qt::ElideRight, width() - x - kPad);
    p.drawText(QPointF(x, top + tm.height() + 3 + sm.ascent()), sub);
}

}  // namespace quavel
