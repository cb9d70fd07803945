/*
 * Draws a two-part quality badge: a metal plate with a name and sub-label on the left, a dark
 * field with the detail on the right, and a glow around both. One layout computation feeds the
 * size hint, the plate rectangle and the painting, so they agree. A lossy tier yields an all-zero
 * layout, which makes the badge empty. Lengths are multiples of the scale, apart from the
 * outline's width and the rounding up to whole units.
 */
#include "UI/Kit/QualityBadgeView.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"

namespace quavel {
namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), int(s.size())); }

// Used for both measuring and painting; a change made in just one of those places would let the
// text outgrow its column.
QFont nameFont(double s) {
    QFont f = Fonts::text(12 * s, QFont::Black);
    f.setStretch(QFont::Condensed);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6 * s);
    return f;
}

QFont subFont(double s) {
    QFont f = Fonts::text(6 * s, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8 * s);
    return f;
}

QFont detailFont(double s) { return Fonts::mono(10.5 * s, QFont::DemiBold); }

}  // namespace

QualityBadgeView::QualityBadgeView(QualityTier tier, const QString& detail, double scale, QWidget* parent)
    : QWidget(parent), tier_(tier), detail_(detail), scale_(scale) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QString::fromStdString(QualityBadge::help(tier_)));
}

QualityBadgeView* QualityBadgeView::forTrack(const Track& track, double scale, QWidget* parent) {
    return new QualityBadgeView(qualityTier(track), QString::fromStdString(QualityBadge::detail(track)), scale, parent);
}

QualityBadgeView* QualityBadgeView::forFormat(const SourceFormat& format, double scale, QWidget* parent) {
    return new QualityBadgeView(qualityTier(format), QString::fromStdString(QualityBadge::detail(format)), scale,
                                parent);
}

// The new detail or tier can change the width, or empty the badge, so the parent layout is told to
// ask for the size again before the repaint.
void QualityBadgeView::set(QualityTier tier, const QString& detail) {
    tier_ = tier;
    detail_ = detail;
    setToolTip(QString::fromStdString(QualityBadge::help(tier_)));
    updateGeometry();
    update();
}

QualityBadgeView::Layout QualityBadgeView::layout() const {
    Layout l;
    // The zero height left here is what the other methods test for "no badge".
    if (tier_ == QualityTier::lossy) return l;
    const double s = scale_;
    const double nameW = QFontMetricsF(nameFont(s)).horizontalAdvance(qs(QualityBadge::name(tier_)));
    const double subW = QFontMetricsF(subFont(s)).horizontalAdvance(qs(QualityBadge::subLabel(tier_)));
    // The 12 is 6 of padding on each side, matching the 6 by which painting indents the text.
    l.leftWidth = std::ceil(std::max(nameW, subW) + 12 * s);
    l.rightWidth = std::ceil(QFontMetricsF(detailFont(s)).horizontalAdvance(detail_) + 12 * s);
    l.height = 24 * s;
    // Room around the plate for the glow, which would otherwise be cut off at the widget's edge.
    // At scale 1.5 the height is 36 and the margin 5, so the widget is 46 high.
    l.margin = std::ceil(3 * s);
    return l;
}

QRectF QualityBadgeView::plateRect() const {
    const Layout l = layout();
    if (l.height == 0) return {};
    return QRectF(l.margin, l.margin, l.leftWidth + l.rightWidth, l.height);
}

QSize QualityBadgeView::sizeHint() const {
    const Layout l = layout();
    if (l.height == 0) return QSize(0, 0);
    return QSize(int(std::ceil(l.leftWidth + l.rightWidth + 2 * l.margin)), int(std::ceil(l.height + 2 * l.margin)));
}

void QualityBadgeView::paintEvent(QPaintEvent*) {
    const Layout l = layout();
    if (l.height == 0) return;
    const double s = scale_;
    const std::vector<Color> metal = QualityBadge::metal(tier_);
    const QColor first = Theme::qcolor(metal.front());
    const QRectF plate = plateRect();
    const double radius = 3.5 * s;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Glow: the first stop at 25 %, fading out over 3·s points.
    const int rings = std::max(1, int(l.margin));
    // Each ring is a filled shape, so the smaller ones lie on top of the larger and the colour
    // builds up towards the plate. At scale 1 there are three, with alphas of about 0.03, 0.06 and
    // 0.09 from the outside in.
    for (int i = rings; i >= 1; --i) {
        QColor glow = first;
        glow.setAlphaF(0.25f * float(rings - i + 1) / float(rings + 1) / 2.0f);
        QPainterPath ring;
        ring.addRoundedRect(plate.adjusted(-i, -i, i, i), radius + i, radius + i);
        p.fillPath(ring, glow);
    }

    QPainterPath shape;
    shape.addRoundedRect(plate, radius, radius);
    p.save();
    // The two halves are plain rectangles; this clip gives them the plate's rounded corners. It
    // must be lifted before the outline is drawn.
    p.setClipPath(shape);

    const QRectF left(plate.left(), plate.top(), l.leftWidth, l.height);
    QLinearGradient metalFill(left.topLeft(), left.bottomRight());
    // A single stop is handled apart because the spacing below divides by the count less one.
    // Three stops would land at 0, 0.5 and 1.
    if (metal.size() == 1) {
        metalFill.setColorAt(0, first);
        metalFill.setColorAt(1, first);
    } else {
        for (size_t i = 0; i < metal.size(); ++i)
            metalFill.setColorAt(double(i) / double(metal.size() - 1), Theme::qcolor(metal[i]));
    }
    p.fillRect(left, metalFill);
    // With QRectF, right() is exactly left plus width, so the halves meet without a gap.
    const QRectF right(left.right(), plate.top(), l.rightWidth, l.height);
    p.fillRect(right, QColor::fromRgbF(0, 0, 0, 0.9f));

    // Left column: name over sub-label, overlapping by s points, centred as a block.
    const QFontMetricsF nameFm(nameFont(s)), subFm(subFont(s));
    // The overlap is taken off the block's height here and off the sub-label's baseline below;
    // both must change together to stay centred.
    const double block = nameFm.height() + subFm.height() - s;
    const double top = plate.top() + (l.height - block) / 2;
    p.setPen(QColor::fromRgbF(0, 0, 0, 0.85f));
    p.setFont(nameFont(s));
    p.drawText(QPointF(left.left() + 6 * s, top + nameFm.ascent()), qs(QualityBadge::name(tier_)));
    p.setFont(subFont(s));
    p.drawText(QPointF(left.left() + 6 * s, top + nameFm.height() - s + subFm.ascent()),
               qs(QualityBadge::subLabel(tier_)));

    p.setFont(detailFont(s));
    p.setPen(first);
    p.drawText(right.adjusted(6 * s, 0, -6 * s, 0), Qt::AlignLeft | Qt::AlignVCenter, detail_);
    p.restore();

    // Outline inside the edge, 0.8 wide whatever the scale.
    QColor outline = first;
    outline.setAlphaF(0.8f);
    p.setPen(QPen(outline, 0.8));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, with the radius reduced to match, so the stroke's outer edge
    // follows the plate's.
    p.drawRoundedRect(plate.adjusted(0.4, 0.4, -0.4, -0.4), radius - 0.4, radius - 0.4);
}

}  // namespace quavel
