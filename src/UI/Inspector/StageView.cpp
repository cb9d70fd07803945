/*
 * Lays out and paints one stage of the signal chain. setStage stores the new stage, positions the
 * child badge widget, then asks for a new layout and a repaint. The line rectangles come from
 * place(), which heightForWidth, placeBadge and paintEvent all call, so the height told to the
 * layout and the text on screen follow the same arithmetic. A change to how a line is drawn
 * therefore has to be matched in place().
 */
#include "UI/Inspector/StageView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

#include "UI/Inspector/PathToneColor.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/QualityBadgeView.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

namespace {

constexpr double kBadge = 30;
// Text starts at x = 42: the badge's 30 and a margin of 12.
constexpr double kColumn = kBadge + 12;
constexpr double kGap = 3;
// Space under the lines of a stage that is not the last; the rail runs through it towards the next
// stage.
constexpr double kBelow = 18;
constexpr double kSymbol = 13;

QString q(const std::string& s) { return QString::fromStdString(s); }

QFont captionFont() {
    QFont f = Fonts::mono(10.5, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return f;
}

QFont lineFont(PathLine::Style style) {
    switch (style) {
        case PathLine::Style::mono:
        case PathLine::Style::badge: return Theme::mono();
        case PathLine::Style::callout: return Fonts::text(13, QFont::Medium);
        case PathLine::Style::caption: return Fonts::text(11);
        case PathLine::Style::body: return Fonts::text(13);
    }
    return Fonts::text(13);
}

}  // namespace

StageView::StageView(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StageView::setStage(const PathStage& stage) {
    if (stage == stage_) return;
    const bool reshaped = stage.lines.size() != stage_.lines.size() || stage.last != stage_.last;
    stage_ = stage;
    ++changes_;
    // Comes after the assignment, because it reads the lines, tier and detail from stage_.
    placeBadge();
    if (reshaped) updateGeometry();
    else updateGeometry();  // a text may wrap onto another line
    update();
}

// Stacks the lines from top to bottom for a given width and writes the total height to *height,
// which must not be null. The results point into stage_.lines, so they hold only until the next
// setStage.
std::vector<StageView::Placed> StageView::place(double width, double* height) const {
    std::vector<Placed> out;
    // The floor keeps the wrapping width positive: a width of 60 would leave 18, and 40 is used.
    const double textWidth = std::max(40.0, width - kColumn);
    double y = QFontMetricsF(captionFont()).height() + kGap;
    // Without a badge this is an invalid size with height -1, so the max below falls back to the
    // font's height.
    const QSizeF badge = badge_ ? QSizeF(badge_->sizeHint()) : QSizeF();
    for (const PathLine& l : stage_.lines) {
        const QFontMetricsF m(lineFont(l.style));
        double h = m.height();
        if (l.style == PathLine::Style::badge) {
            h = std::max(h, badge.height()) + 4;  // 2 above and below
        } else if (!l.elideMiddle) {
            // The symbol's 13 and a gap of 5 take 18 from the wrapping width; paintEvent moves the
            // text right by the same 18. If the two differed, text could wrap onto a line that was
            // not measured.
            const double inset = l.symbol.empty() ? 0 : kSymbol + 5;
            // The height of 1e6 leaves the wrapped text unbounded. Lines elided in the middle skip
            // this and keep the height of one row.
            h = m.boundingRect(QRectF(0, 0, textWidth - inset, 1e6), Qt::TextWordWrap, q(l.text)).height();
        }
        out.push_back({QRectF(kColumn, y, textWidth, h), &l});
        y += h + kGap;
    }
    // Takes back the gap added after the last line, or after the caption when there are no lines.
    y -= kGap;
    // The total is never less than the badge needs: 30 for the last stage, 30 + 18 = 48 for the
    // others.
    if (!stage_.last) y += kBelow;
    *height = std::max(y, kBadge + (stage_.last ? 0 : kBelow));
    return out;
}

int StageView::heightForWidth(int width) const {
    double h = 0;
    place(width, &h);
    // Rounded up, so a fractional height does not cut into the bottom row.
    return int(std::ceil(h));
}

QSize StageView::sizeHint() const { return {300, heightForWidth(300)}; }
QSize StageView::minimumSizeHint() const { return {160, heightForWidth(300)}; }

// Only the badge is a child widget with a stored position; the text is placed afresh at each
// paint.
void StageView::resizeEvent(QResizeEvent*) { placeBadge(); }

// Creates the badge at the first stage that needs one and keeps it from then on, hidden while no
// line has the badge style. If several lines had that style, the last would carry it.
void StageView::placeBadge() {
    const PathLine* badgeLine = nullptr;
    for (const PathLine& l : stage_.lines)
        if (l.style == PathLine::Style::badge) badgeLine = &l;
    if (!badgeLine) {
        if (badge_) badge_->hide();
        return;
    }
    if (!badge_) badge_ = new QualityBadgeView(stage_.badgeTier, q(stage_.badgeDetail), 1.0, this);
    // Must precede place(), which takes the row's height from the badge's size hint.
    badge_->set(stage_.badgeTier, q(stage_.badgeDetail));
    double h = 0;
    for (const Placed& p : place(width(), &h))
        if (p.line == badgeLine) {
            const QSize s = badge_->sizeHint();
            // Centred in its row: a badge 20 tall in a row of 24 sits 2 below the row's top.
            badge_->setGeometry(int(p.rect.left()), int(p.rect.top() + (p.rect.height() - s.height()) / 2), s.width(),
                                s.height());
        }
    // A child created after its parent was shown stays hidden until it is shown explicitly.
    badge_->show();
}

void StageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tone = pathToneColor(stage_.tone);

    // The rail: the connector first, so the badge covers its top.
    const QPointF centre(kBadge / 2, kBadge / 2);
    if (!stage_.last) {
        QLinearGradient g(QPointF(0, kBadge), QPointF(0, height()));
        QColor top = HomeStyle::amber();
        top.setAlphaF(0.7f);
        QColor bottom = HomeStyle::magenta();
        bottom.setAlphaF(0.5f);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        // Two wide and centred on the badge's middle at x = 15, so it covers 14 to 16.
        p.fillRect(QRectF(kBadge / 2 - 1, kBadge, 2, height() - kBadge), g);
    }
    QRadialGradient glow(centre, kBadge / 2 + 6);
    QColor halo = tone;
    halo.setAlphaF(0.4f);
    // Gradient stops are fractions of the radius: 15 / 21 is about 0.71, the badge's edge. The
    // halo is strongest there and fades to nothing 6 further out; the part inside is covered by
    // the disc drawn next.
    glow.setColorAt(kBadge / 2 / (kBadge / 2 + 6), halo);
    halo.setAlphaF(0);
    glow.setColorAt(1, halo);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, kBadge / 2 + 6, kBadge / 2 + 6);
    p.setBrush(HomeStyle::card());
    QColor ring = tone;
    ring.setAlphaF(0.6f);
    p.setPen(QPen(ring, 1));
    // The radius of 14.5 plus half of the 1 wide pen ends exactly at the badge's 15.
    p.drawEllipse(centre, kBadge / 2 - 0.5, kBadge / 2 - 0.5);
    const QPixmap symbol = Symbols::pixmap(stage_.symbol, 14, tone, devicePixelRatioF());
    p.drawPixmap(QPointF(centre.x() - 7, centre.y() - 7), symbol);

    // The caption and the lines.
    p.setFont(captionFont());
    p.setPen(HomeStyle::copper());
    const QFontMetricsF cm(captionFont());
    // Drawing at a point sets the baseline, so the ascent puts the caption's top at 0, where
    // place() assumes it.
    p.drawText(QPointF(kColumn, cm.ascent()), q(stage_.label).toUpper());

    double h = 0;
    for (const Placed& placed : place(width(), &h)) {
        const PathLine& l = *placed.line;
        QRectF r = placed.rect;
        const QColor colour = pathToneColor(l.tone);
        p.setFont(lineFont(l.style));
        p.setPen(colour);
        if (l.style == PathLine::Style::badge) {
            // The text follows the badge, or starts at the column's left edge while the badge is
            // not visible.
            const double left = badge_ && badge_->isVisible() ? badge_->geometry().right() + 8 : r.left();
            p.drawText(QRectF(left, r.top(), r.right() - left, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       q(l.text));
            continue;
        }
        if (!l.symbol.empty()) {
            const QFontMetricsF m(p.font());
            p.drawPixmap(QPointF(r.left(), r.top() + (m.height() - kSymbol) / 2),
                         Symbols::pixmap(l.symbol, int(kSymbol), colour, devicePixelRatioF()));
            r.setLeft(r.left() + kSymbol + 5);
        }
        if (l.elideMiddle) {
            const QString shown = QFontMetricsF(p.font()).elidedText(q(l.text), Qt::ElideMiddle, r.width());
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop, shown);
        } else {
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, q(l.text));
        }
    }
}

}  // namespace quavel
