/*
 * Paints a clickable device row by hand: a tile with a gradient symbol, two or three lines of text
 * and a state mark at the right. What is drawn comes from fields_, the hover flag and the widget's
 * enabled state; setFields() replaces the first and asks for a repaint, and a click runs the
 * stored action. paintEvent() works inward from both ends: the tile fixes where the texts start
 * and the state mark where they end, so both are placed before any text is measured.
 */
#include "UI/Inspector/DeviceCard.h"

#include <QPainter>
#include <QPainterPath>

#include "Records/Loc.h"
#include "UI/Inspector/DeviceLook.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GradientSymbol.h"
#include "UI/Kit/HomeStyle.h"

namespace quavel {

namespace {

constexpr double kPad = 10;
constexpr double kRadius = 14;

QColor white(double a) { return QColor::fromRgbF(1, 1, 1, float(a)); }

QFont brandFont() {
    QFont f = Fonts::mono(9, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    return f;
}
QFont badgeFont() {
    QFont f = Fonts::mono(9.5, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return f;
}

}  // namespace

DeviceCard::DeviceCard(DeviceCardFields fields, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), fields_(std::move(fields)), action_(std::move(action)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A disabled button emits no clicked(), so the action cannot run.
    setEnabled(fields_.enabled);
    setAccessibleName(QString::fromStdString(fields_.name));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a card without an action just ignores the
        // click.
        if (action_) action_();
    });
}

void DeviceCard::setFields(const DeviceCardFields& fields) {
    // Equal fields cost no repaint, so callers can pass the same state repeatedly.
    if (fields == fields_) return;
    fields_ = fields;
    // The widget holds its own copies of the enabled state and accessible name, which must follow
    // the fields.
    setEnabled(fields_.enabled);
    setAccessibleName(QString::fromStdString(fields_.name));
    update();
}

std::string DeviceCard::symbol() const { return DeviceLook::symbol(fields_.lookText, fields_.transport); }
// No known brand becomes an empty string, which paintEvent() reads as no third line.
std::string DeviceCard::brand() const { return DeviceLook::brand(fields_.lookText).value_or(""); }

// The card's box loses 8 of this height to the shadow margins, which leaves 6 pixels above and
// below the tile.
QSize DeviceCard::sizeHint() const { return {300, int(kTile + 2 * kPad)}; }

void DeviceCard::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}
void DeviceCard::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void DeviceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Stays in force for the whole paint, so the texts and marks fade with the card.
    if (!isEnabled()) p.setOpacity(0.45);
    const QRectF box = QRectF(rect()).adjusted(6, 2, -6, -6);  // room for the shadow
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    if (fields_.active) {
        for (int i = 6; i >= 1; --i) {  // a soft magenta shadow, 4 down
            QPainterPath s;
            s.addRoundedRect(box.adjusted(-i, -i + 4, i, i + 4), kRadius + i, kRadius + i);
            QColor m = HomeStyle::magenta();
            // Each of the six layers has an opacity of 0.03; where all overlap they add up to
            // about 0.17, and the edge fades out as fewer remain.
            m.setAlphaF(0.18f / 6);
            p.fillPath(s, m);
        }
        p.fillPath(shape, HomeStyle::card());
        p.setPen(QPen(QBrush(HomeStyle::grad(box)), 1.5));
    } else {
        p.fillPath(shape, white(hover_ ? 0.05 : 0.025));
        p.setPen(QPen(HomeStyle::line(), 1));
    }
    // Both branches leave their pen set for this outline. No brush is set, so the fill stays as
    // painted.
    p.drawPath(shape);

    // The tile.
    const QRectF tile(box.left() + kPad, box.center().y() - kTile / 2.0, kTile, kTile);
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, kTile * 0.26, kTile * 0.26);
    p.fillPath(tileShape, white(0.05));
    // Comes to 0.55 of the tile's side, cut to whole pixels.
    const int glyph = int(kTile * 0.44 * 1.25);
    const QPixmap pic = gradientSymbol(symbol(), glyph, devicePixelRatioF());
    p.drawPixmap(QPointF(tile.center().x() - glyph / 2.0, tile.center().y() - glyph / 2.0), pic);
    p.setPen(QPen(HomeStyle::line(), 1));
    p.drawPath(tileShape);

    // The state mark, right-aligned.
    double right = box.right() - kPad;
    // Busy is tested first, so an active card that is busy shows the arc in place of the pill.
    if (fields_.busy) {
        const QRectF spin(right - 16, box.center().y() - 8, 16, 16);
        p.setPen(QPen(HomeStyle::muted(), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts in sixteenths of a degree, anticlockwise from three o'clock: this starts at
        // the top and leaves the upper right quarter open.
        p.drawArc(spin, 90 * 16, 270 * 16);
        right = spin.left() - 4;
    } else if (fields_.active) {
        const QString text = QString::fromStdString(Loc::translate("ACTIVO"));
        // Measured in the font the pill is drawn with, so the capsule fits the translated word
        // whatever its length.
        const QFontMetricsF m(badgeFont());
        const QRectF pill(right - m.horizontalAdvance(text) - 16, box.center().y() - (m.height() + 8) / 2,
                          m.horizontalAdvance(text) + 16, m.height() + 8);
        QPainterPath capsule;
        capsule.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.fillPath(capsule, HomeStyle::grad(pill));
        p.setFont(badgeFont());
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, text);
        right = pill.left() - 4;
    }

    // The texts.
    const double x = tile.right() + 12;
    // The floor of 10 keeps the eliding width positive when the card is very narrow.
    const double w = std::max(10.0, right - x);
    const QFont nameFont = Fonts::text(14, QFont::DemiBold);
    const QFont detailFont = Fonts::mono(10.5);
    const QString brandText = QString::fromStdString(brand());
    const QFontMetricsF nm(nameFont), dm(detailFont), bm(brandFont());
    // Adds up the lines and their 3 pixel gaps first, so the block stays centred with or without a
    // brand.
    double h = nm.height() + 3 + dm.height();
    if (!brandText.isEmpty()) h += 3 + bm.height();
    double y = box.center().y() - h / 2;
    p.setFont(nameFont);
    p.setPen(HomeStyle::fg());
    // Drawing at a point places the baseline there, so the ascent is added to the line's top.
    p.drawText(QPointF(x, y + nm.ascent()), nm.elidedText(QString::fromStdString(fields_.name), Qt::ElideRight, w));
    y += nm.height() + 3;
    p.setFont(detailFont);
    p.setPen(HomeStyle::muted());
    p.drawText(QPointF(x, y + dm.ascent()), dm.elidedText(QString::fromStdString(fields_.detail), Qt::ElideRight, w));
    if (!brandText.isEmpty()) {
        y += dm.height() + 3;
        p.setFont(brandFont());
        p.setPen(HomeStyle::copper());
        p.drawText(QPointF(x, y + bm.ascent()), brandText);
    }
    FocusRing::paint(p, *this, kRadius);
}

}  // namespace quavel
