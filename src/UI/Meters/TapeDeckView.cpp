#include "UI/Meters/TapeDeckView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <tuple>
#include <cmath>
#include <numbers>

#include "UI/Meters/MeterPaint.h"
#include "UI/Meters/TapeDeckArt.h"

namespace quavel::TapeDeckView {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double kRowY[2] = {336, 368};

const QColor& zoneColor(int z) {
    static const QColor colors[3] = {QColor::fromRgbF(0.24f, 0.88f, 0.37f), QColor::fromRgbF(1.0f, 0.81f, 0.23f),
                                     QColor::fromRgbF(0.98f, 0.25f, 0.2f)};
    return colors[z];
}

QColor faded(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Arc around `c` of radius r from a0 to a1 degrees, clockwise on screen.
QPainterPath arc(QPointF c, double r, double a0, double a1) {
    QPainterPath path;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    path.arcMoveTo(box, -a0);
    path.arcTo(box, -a0, -(a1 - a0));
    return path;
}

}  // namespace

double packRadius(double f) { return std::sqrt(2116 + 14268 * f); }

namespace {

// The reels' centres in design units.
const QPointF kHubs[2] = {QPointF(315, 172), QPointF(645, 172)};
// How far from its centre a hub's picture reaches at s points a unit: the
// disc, its shadow and the rim light.
double hubReach(double s) { return 42 * s + std::ceil(6 * s) + 2; }
// The outer edge of the hub's turning holes; the ring around them is round.
constexpr double kHubTurning = 34;
// How far a pack's outline moves, in design units, for each radian it turns:
// its centre's offset and its two wobbles, at full strength (u = 1).
constexpr double kPackWobble = 0.01 + 3 * 0.004 + 5 * 0.0025;

}  // namespace

int zone(int segment) {
    const double x = segment / 29.0;
    return x < 0.6 ? 0 : x < 0.83 ? 1 : 2;
}

bool segmentLit(int segment, double v, double q) {
    return v * kSegments > segment || (q > 0.02 && int(std::floor(q * kSegments)) == segment);
}

// The hub discs' shadows, which only the size changes, and the tape packs'
// shadows, which change with the size and each pack's radius.
struct DiscShadows {
    double s = 0;
    double discS[2] = {0, 0};  // the size each hub disc's shadow was drawn for
    QImage image[2];
    QRectF area[2];
    double packR[2] = {-1, -1};  // the radius each pack shadow was drawn for
    QImage packImage[2];
    QRectF packArea[2];  // around the pack's centre
    // The glow of each row's lit segments of one zone (and the lamp's halo),
    // by row, zone and lit segments, for the size `glowS`.
    double glowS = 0;
    std::map<std::tuple<int, int, uint32_t>, std::pair<QImage, QRectF>> glows;
    // The tape texture scaled once to the packs' side in device pixels.
    double textureSide = 0;
    QImage texture;
    // Each reel's hub (shadowed disc, turning hub, rim light) by rotation step.
    StepPictures hubs[2];
};

namespace {

// Runs `draw(s)` with the origin at the deck's corner, s design units to the point.
template <class Draw>
void inDeck(QPainter& p, const QRectF& bounds, Draw draw) {
    const QRectF area = MeterPaint::fit(bounds, kAspect);
    if (area.isEmpty()) return;
    p.save();
    p.translate(area.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(area.width() / kDesignWidth);
    p.restore();
}

void paintBody(QPainter& p, double s) {
    p.drawImage(QRectF(0, 0, kDesignWidth * s, kDesignHeight * s), TapeDeckArt::base());
}

// The device pixels a painter unit when the painter only scales and moves
// (the deck drawn on the pixel grid), else 0.
double deviceScale(const QPainter& p) {
    const QTransform t = p.deviceTransform();
    return t.type() <= QTransform::TxScale && t.m11() == t.m22() && t.m11() > 0 ? t.m11() : 0;
}

// The packs' dark fill with the tape texture over it, the texture scaled to
// `side` device pixels as a frame drew it scaled, with a margin of
// kTextureMargin pixels of fill around it.
constexpr int kTextureMargin = 2;
QImage packFill(double side) {
    const int n = int(std::ceil(side)) + 2 * kTextureMargin;
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgbF(0.11f, 0.11f, 0.11f));
    QPainter q(&image);
    q.setRenderHint(QPainter::Antialiasing);
    q.setRenderHint(QPainter::SmoothPixmapTransform);
    q.drawImage(QRectF(kTextureMargin, kTextureMargin, side, side), TapeDeckArt::pack());
    return image;
}

// The pack outline's points on the unit circle and the harmonics of its
// wobble, so that a frame's outline takes two sines a reel, not two a point.
constexpr int kOutline = 96;
struct OutlineTable {
    double cos[kOutline + 1], sin[kOutline + 1], cos3[kOutline + 1], sin3[kOutline + 1], cos5[kOutline + 1],
        sin5[kOutline + 1];
};
const OutlineTable& outlineTable() {
    static const OutlineTable table = [] {
        OutlineTable t;
        for (int k = 0; k <= kOutline; ++k) {
            const double beta = 2 * pi * k / kOutline;
            t.cos[k] = std::cos(beta), t.sin[k] = std::sin(beta);
            t.cos3[k] = std::cos(3 * beta), t.sin3[k] = std::sin(3 * beta);
            t.cos5[k] = std::cos(5 * beta), t.sin5[k] = std::sin(5 * beta);
        }
        return t;
    }();
    return table;
}

// The tape packs: shadow, dark fill, texture and sheen.
void paintPacks(QPainter& p, double s, const State& state, DiscShadows* kept) {
    const QPointF centres[2] = {kHubs[0] * s, kHubs[1] * s};
    const double phases[2] = {0.9, 2.6};
    const double fractions[2] = {state.leftFraction, 1 - state.leftFraction};
    const double angles[2] = {state.leftPackAngle.value_or(state.leftAngle),
                              state.rightPackAngle.value_or(state.rightAngle)};
    const OutlineTable& table = outlineTable();
    DiscShadows once;
    DiscShadows& shadow = kept ? *kept : once;
    for (int reel = 0; reel < 2; ++reel) {
        const double f = std::clamp(fractions[reel], 0.0, 1.0);
        const double r = packRadius(f), R = r * s, u = (r - 46) / 82;
        const double g = phases[reel], a = angles[reel] * pi / 180;
        const double phi = a + g;
        const QPointF centre = centres[reel] + 0.01 * u * R * QPointF(std::cos(phi), std::sin(phi));
        // sin(2g + 3(β − a)) and sin(g + 5(β − a)) by their angle sums.
        const double c3 = std::cos(2 * g - 3 * a), s3 = std::sin(2 * g - 3 * a);
        const double c5 = std::cos(g - 5 * a), s5 = std::sin(g - 5 * a);
        QPainterPath outline;
        for (int k = 0; k <= kOutline; ++k) {
            const double h = 1 + 0.004 * u * (table.sin3[k] * c3 + table.cos3[k] * s3) +
                             0.0025 * u * (table.sin5[k] * c5 + table.cos5[k] * s5);
            const QPointF pt = centre + R * h * QPointF(table.cos[k], table.sin[k]);
            if (k == 0) outline.moveTo(pt);
            else outline.lineTo(pt);
        }
        outline.closeSubpath();
        // The shadow is the round pack's, blurred around its own centre and
        // laid where the pack stands: the wobble is far smaller than the blur.
        // Kept, it is blurred again only when the radius moved by a quarter pixel.
        if (shadow.s != s || std::abs(shadow.packR[reel] - R) * MeterLayer::ratio(p) > 0.25) {
            QPainterPath round;
            round.addEllipse(QPointF(0, 3 * s), R, R);
            shadow.packImage[reel] = MeterPaint::Mask(round, 5 * s)
                                         .blurred(QColor(0, 0, 0, int(std::lround(0.6 * 255))), 5 * s,
                                                  shadow.packArea[reel]);
            shadow.packR[reel] = R;
        }
        if (!shadow.packImage[reel].isNull())
            p.drawImage(shadow.packArea[reel].topLeft() + centre, shadow.packImage[reel]);
        const double side = 260 * s;
        if (const double k = deviceScale(p)) {
            // The fill and the texture over it are kept as one picture at
            // device size, laid at the whole pixel nearest the pack's corner:
            // a frame fills the outline with it once and scales nothing.
            if (shadow.textureSide != side * k) {
                shadow.texture = packFill(side * k);
                shadow.textureSide = side * k;
            }
            const QTransform device = p.deviceTransform();
            const QPointF corner = device.map(centre - QPointF(side / 2, side / 2));
            QBrush fill(shadow.texture);
            fill.setTransform(QTransform::fromTranslate(std::round(corner.x()) - kTextureMargin,
                                                        std::round(corner.y()) - kTextureMargin) *
                              device.inverted());
            p.fillPath(outline, fill);
        } else {
            p.fillPath(outline, QColor::fromRgbF(0.11f, 0.11f, 0.11f));
            p.save();
            p.setClipPath(outline, Qt::IntersectClip);
            p.drawImage(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), TapeDeckArt::pack());
            p.restore();
        }
        p.strokePath(arc(centre, std::max(R - 6 * s, 0.0), 200, 250),
                     QPen(QColor(255, 255, 255, 41), 2 * s, Qt::SolidLine, Qt::RoundCap));
    }
}

// A hub disc with its shadow, the hub turned by `angle` and the rim light.
void paintHub(QPainter& p, double s, int reel, QPointF c, double angle, DiscShadows* kept) {
    QPainterPath disc;
    disc.addEllipse(c, 40 * s, 40 * s);
    const QColor fill = QColor::fromRgbF(0.39f, 0.39f, 0.39f);
    if (!kept) {
        MeterPaint::shadowedFill(p, disc, fill, 0.6, 3 * s, QPointF(0, 2 * s));
    } else {
        // What shadowedFill draws, with the blurred shadow kept.
        if (kept->discS[reel] != s) {
            kept->image[reel] = MeterPaint::Mask(disc.translated(0, 2 * s), 3 * s)
                                    .blurred(QColor(0, 0, 0, int(std::lround(0.6 * 255))), 3 * s, kept->area[reel]);
            kept->discS[reel] = s;
        }
        if (!kept->image[reel].isNull()) p.drawImage(kept->area[reel].topLeft(), kept->image[reel]);
        p.fillPath(disc, fill);
    }
    p.save();
    p.translate(c);
    p.rotate(angle);
    p.drawImage(QRectF(-40 * s, -40 * s, 80 * s, 80 * s), TapeDeckArt::hub());
    p.restore();
    p.strokePath(arc(c, 39 * s, 200, 330), QPen(QColor::fromRgbF(0.82f, 0.82f, 0.82f, 0.6f), 1.5 * s));
}

// The hub discs with their shadows and the turning hubs. On the pixel grid
// each hub is drawn at the nearest of its rotation steps, kept as a picture
// in device pixels per step, so that a frame copies it.
void paintHubs(QPainter& p, double s, const State& state, DiscShadows* kept) {
    const QPointF centres[2] = {kHubs[0] * s, kHubs[1] * s};
    const double angles[2] = {state.leftAngle, state.rightAngle};
    const double k = deviceScale(p);
    if (!k) {
        for (int reel = 0; reel < 2; ++reel) paintHub(p, s, reel, centres[reel], angles[reel], kept);
        return;
    }
    DiscShadows once;
    DiscShadows& cache = kept ? *kept : once;
    // The hub looks the same every 120°; its steps lie a quarter of a device
    // pixel apart along its rim, a degree at most.
    const int steps = std::clamp(int(std::ceil(120.0 * pi / 180 * 40 * s * k / 0.25)), 1, 120);
    const double step = 120.0 / steps;
    const double reach = hubReach(s);
    for (int reel = 0; reel < 2; ++reel) {
        const QPointF c = centres[reel];
        const int index = int(((std::llround(angles[reel] / step) % steps) + steps) % steps);
        cache.hubs[reel].put(p, s, index, steps, QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach),
                             [&](QPainter& q) { paintHub(q, s, reel, c, index * step, &cache); });
    }
}

// Lays the picture of what lies under the deck's `row` (device pixels) over
// it at `opacity`.
using Uncover = std::function<void(const QRect& row, double opacity)>;

// With `hubs` false, the kept path draws the packs alone.
void paintReels(QPainter& p, double s, const State& state, DiscShadows* kept = nullptr, const Uncover& uncover = {},
                bool hubs = true) {
    const QRectF window(84 * s, 54 * s, 792 * s, 232 * s);
    if (!kept) {
        p.save();
        QPainterPath rounded;
        rounded.addRoundedRect(window, 10 * s, 10 * s);
        p.setClipPath(rounded, Qt::IntersectClip);
        if (deviceScale(p)) {
            // The reels are seen through the window as one picture.
            const QTransform device = p.deviceTransform();
            const QRect pixels = device.mapRect(window).toAlignedRect();
            QImage reels(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            reels.fill(Qt::transparent);
            {
                QPainter q(&reels);
                q.setRenderHints(p.renderHints());
                q.setTransform(device * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
                paintPacks(q, s, state, nullptr);
                paintHubs(q, s, state, nullptr);
            }
            reels.setDevicePixelRatio(device.m11());
            p.drawImage(device.inverted().map(QPointF(pixels.topLeft())), reels);
        } else {
            paintPacks(p, s, state, nullptr);
            paintHubs(p, s, state, nullptr);
        }
        p.restore();
        return;
    }
    // The reels never reach the window's rounded corners (the packs span
    // x 170 … 790 of 84 … 876), only its top and bottom edges, which fall
    // between pixels. They are drawn once over the whole rows the window
    // touches; an edge row then gets the body back over it by the share of
    // the row the window leaves out, which is the reels, as one picture,
    // laid over the body by the share the window covers.
    const QTransform device = p.deviceTransform();
    const QRectF span = device.mapRect(window);
    const int left = int(std::floor(span.left())), right = int(std::ceil(span.right()));
    const int top = int(std::floor(span.top())), bottom = int(std::ceil(span.bottom()));
    if (right <= left || bottom <= top) return;
    p.save();
    p.setClipRect(device.inverted().mapRect(QRectF(left, top, right - left, bottom - top)), Qt::IntersectClip);
    paintPacks(p, s, state, kept);
    if (hubs) paintHubs(p, s, state, kept);
    kept->s = s;  // the shadows are made for this size
    p.restore();
    auto edge = [&](int row, double share) {
        if (share < 1) uncover(QRect(left, row, right - left, 1), 1 - share);
    };
    if (bottom - top == 1) {
        edge(top, span.height());
        return;
    }
    edge(top, top + 1 - span.top());
    edge(bottom - 1, span.bottom() - (bottom - 1));
}

// The LED bars, their glow and the play lamp.
// Segments first … first + count − 1 of a row, lit or dim, in design units.
QRectF segments(int row, int first, int count, double s) {
    return {(110 + 25.45 * first) * s, kRowY[row] * s, (25.45 * (count - 1) + 21.95) * s, 18 * s};
}

// Draws a row's segments first … first + count − 1, lit or dim, from kept pictures.
using SegmentCopy = std::function<void(int row, int first, int count, bool lit)>;

void paintLights(QPainter& p, double s, const State& state, const SegmentCopy& copy = {},
                 DiscShadows* kept = nullptr) {
    bool on[2][kSegments];
    // A glow blurred once per row, zone and lit segments, then copied when kept.
    if (kept && kept->glowS != s) {
        kept->glows.clear();
        kept->glowS = s;
    }
    // `shape` is built only when the glow is not kept yet.
    auto glow = [&](int row, int z, uint32_t bits, const std::function<QPainterPath()>& shape, const QColor& color) {
        if (!kept) return MeterPaint::glow(p, shape(), color, 4 * s);
        if (kept->glows.size() > 4096) kept->glows.clear();
        auto it = kept->glows.find({row, z, bits});
        if (it == kept->glows.end()) {
            QRectF area;
            QImage image = MeterPaint::Mask(shape(), 4 * s).blurred(color, 4 * s, area);
            it = kept->glows.emplace(std::make_tuple(row, z, bits), std::make_pair(std::move(image), area)).first;
        }
        if (!it->second.first.isNull()) p.drawImage(it->second.second.topLeft(), it->second.first);
    };
    for (int c = 0; c < 2; ++c) {
        const double v = c < int(state.levels.size()) ? state.levels[size_t(c)] : 0;
        const double q = c < int(state.peaks.size()) ? state.peaks[size_t(c)] : 0;
        for (int i = 0; i < kSegments; ++i) on[c][i] = segmentLit(i, v, q);
    }
    // Each zone's lit or dim segments as one path.
    auto zonePath = [&](int z, bool lit) {
        QPainterPath path;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kSegments; ++i)
                if (on[c][i] == lit && zone(i) == z) path.addRoundedRect(segments(c, i, 1, s), 2 * s, 2 * s);
        return path;
    };
    // Runs of segments in one state, each drawn with one copy.
    auto runs = [&](bool lit) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kSegments;) {
                int j = i;
                while (j < kSegments && on[c][j] == on[c][i]) ++j;
                if (on[c][i] == lit) copy(c, i, j - i, lit);
                i = j;
            }
    };
    // The segments never share a pixel, so one fill per zone draws what a fill per segment would.
    if (copy) runs(false);
    else
        for (int z = 0; z < 3; ++z) p.fillPath(zonePath(z, false), faded(zoneColor(z), 0.13));
    // Each row's glow of a zone is blurred on its own: the rows lie further
    // apart than a glow reaches, and a row's lit segments repeat.
    for (int c = 0; c < 2; ++c)
        for (int z = 0; z < 3; ++z) {
            uint32_t bits = 0;
            for (int i = 0; i < kSegments; ++i)
                if (on[c][i] && zone(i) == z) bits |= 1u << i;
            if (!bits) continue;
            glow(c, z, bits, [&] {
                QPainterPath row;
                for (int i = 0; i < kSegments; ++i)
                    if (bits & (1u << i)) row.addRoundedRect(segments(c, i, 1, s), 2 * s, 2 * s);
                return row;
            }, faded(zoneColor(z), 0.8));
        }
    if (copy) runs(true);
    else
        for (int z = 0; z < 3; ++z) p.fillPath(zonePath(z, true), zoneColor(z));

    const QRectF lamp(850 * s, 424 * s, 10 * s, 10 * s);
    QPainterPath dot;
    dot.addEllipse(lamp);
    if (state.playing) {
        glow(2, 0, 0, [&] {
            QPainterPath halo;
            halo.addEllipse(lamp.adjusted(-2 * s, -2 * s, 2 * s, 2 * s));
            return halo;
        }, faded(zoneColor(0), 0.9));
        p.fillPath(dot, zoneColor(0));
    } else {
        p.fillPath(dot, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    }
}

// Every segment in one state, for copying from.
void paintAllSegments(QPainter& p, double s, bool lit) {
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kSegments; ++i) {
            QPainterPath seg;
            seg.addRoundedRect(segments(c, i, 1, s), 2 * s, 2 * s);
            p.fillPath(seg, lit ? zoneColor(zone(i)) : faded(zoneColor(zone(i)), 0.13));
        }
}

}  // namespace

namespace {

// The deck's rectangle `r` (in design units) fitted into `bounds`, `pad` pixels wider each way.
QRect fitted(const QRectF& bounds, const QRectF& r, bool glow) {
    const QRectF area = MeterPaint::fit(bounds, kAspect);
    if (area.isEmpty()) return {};
    const double s = area.width() / kDesignWidth;
    const double pad = glow ? std::ceil(8 * s) + 2 : 1;  // how far a 4-unit glow reaches, and a pixel more
    return QRectF(area.topLeft() + r.topLeft() * s, r.size() * s).adjusted(-pad, -pad, pad, pad).toAlignedRect();
}

}  // namespace

// The reels and their shadows span x 170 … 790 of the window's 84 … 876.
QRegion reelArea(const QRectF& bounds) { return QRegion(fitted(bounds, QRectF(170, 54, 620, 232), false)); }

QRegion lightArea(const QRectF& bounds) {
    return QRegion(fitted(bounds, QRectF(110, 336, 760, 50), true)) + fitted(bounds, QRectF(848, 422, 14, 14), true);
}

QRegion movingArea(const QRectF& bounds) { return reelArea(bounds) + lightArea(bounds); }

QRegion hubArea(const QRectF& bounds, int reel) {
    const QRectF area = MeterPaint::fit(bounds, kAspect);
    if (area.isEmpty()) return {};
    const double s = area.width() / kDesignWidth, reach = hubReach(s) + 1;
    const QPointF c = area.topLeft() + kHubs[reel] * s;
    return QRegion(QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).toAlignedRect()) & reelArea(bounds);
}

QRegion changedArea(const State& shown, const State& now, const QRectF& bounds, double dpr) {
    QRegion changed;
    // Each segment that went on or off, with its glow; the lamp when it did.
    for (int c = 0; c < 2; ++c) {
        auto at = [c](const std::vector<double>& v) { return c < int(v.size()) ? v[size_t(c)] : 0.0; };
        for (int i = 0; i < kSegments; ++i)
            if (segmentLit(i, at(shown.levels), at(shown.peaks)) != segmentLit(i, at(now.levels), at(now.peaks)))
                changed += fitted(bounds, segments(c, i, 1, 1), true);
    }
    if (shown.playing != now.playing) changed += fitted(bounds, QRectF(848, 422, 14, 14), true);
    const double unit = MeterPaint::fit(bounds, kAspect).width() / kDesignWidth * dpr;  // device pixels a unit
    // The packs' edges: grown, or moved by their wobble as they turned.
    const double shownAngles[2] = {shown.leftAngle, shown.rightAngle}, nowAngles[2] = {now.leftAngle, now.rightAngle};
    const std::optional<double> shownPacks[2] = {shown.leftPackAngle, shown.rightPackAngle},
                                nowPacks[2] = {now.leftPackAngle, now.rightPackAngle};
    double packs = 0;
    for (int reel = 0; reel < 2; ++reel) {
        const double f = std::clamp(reel == 0 ? shown.leftFraction : 1 - shown.leftFraction, 0.0, 1.0),
                     g = std::clamp(reel == 0 ? now.leftFraction : 1 - now.leftFraction, 0.0, 1.0);
        const double r = packRadius(f), u = (r - 46) / 82;
        const double turn = std::abs(shownPacks[reel].value_or(shownAngles[reel]) - nowPacks[reel].value_or(nowAngles[reel]));
        packs = std::max(packs, std::abs(r - packRadius(g)) + turn * pi / 180 * kPackWobble * r * u);
    }
    if (packs * unit >= 1) return changed + reelArea(bounds);
    // Else each hub whose turning holes moved.
    for (int reel = 0; reel < 2; ++reel)
        if (std::abs(shownAngles[reel] - nowAngles[reel]) * pi / 180 * kHubTurning * unit >= 1)
            changed += hubArea(bounds, reel);
    return changed;
}

void paint(QPainter& p, const QRectF& bounds, const State& state) {
    inDeck(p, bounds, [&](double s) {
        paintBody(p, s);
        paintReels(p, s, state);
        paintLights(p, s, state);
    });
}

void Layers::paint(QPainter& p, const QRectF& bounds, const State& state, const QRegion& dirty) {
    if (!MeterLayer::aligned(p, bounds.topLeft())) {
        TapeDeckView::paint(p, bounds, state);
        return;
    }
    const double dpr = MeterLayer::ratio(p);
    const QRectF area = MeterPaint::fit(bounds, kAspect);
    const bool reels = dirty.isEmpty() || dirty.intersects(reelArea(bounds));
    const bool lights = dirty.isEmpty() || dirty.intersects(lightArea(bounds));
    // The reels' window without its hubs, kept while the packs stand still,
    // so that a frame in which only hubs turned copies it under them.
    const QRectF under(reelArea(bounds).boundingRect());
    const bool keepsPacks = MeterLayer::aligned(p, under.topLeft());
    body.keep(p, bounds, QString(), [&](QPainter& q) { inDeck(q, bounds, [&](double s) { paintBody(q, s); }); });
    if (reels && keepsPacks) {
        // The packs' picture covers its window whole: the body goes around it.
        const QRegion around = (dirty.isEmpty() ? QRegion(bounds.toAlignedRect()) : dirty) - under.toRect();
        if (!around.isEmpty()) {
            p.save();
            p.setClipRegion(around, Qt::IntersectClip);
            body.put(p, bounds);
            p.restore();
        }
    } else {
        body.put(p, bounds);
    }
    // A run of segments is copied with the whole pixels around it, which
    // must hold no pixel of the next segment: at least a pixel between them.
    const bool copies = (25.45 - 21.95) * area.width() / kDesignWidth * dpr >= 1;
    if (copies)
        for (bool on : {false, true})
            (on ? lit : dim).keep(p, bounds, QString(), [&](QPainter& q) {
                inDeck(q, bounds, [&](double s) { paintAllSegments(q, s, on); });
            });
    if (!discs) discs = std::make_shared<DiscShadows>();
    const QTransform outer = p.transform();
    // Lays the body's pixels of a device row of `q` over it at an opacity;
    // made before `q` is moved into the deck.
    const auto uncover = [&](QPainter& q) -> Uncover {
        return [&q, &bounds, dpr, this, outer = q.transform(),
                corner = q.deviceTransform().map(bounds.topLeft()).toPoint()](const QRect& row, double opacity) {
            const QRect pixels = row.translated(-corner);
            q.save();
            q.setTransform(outer);
            q.setOpacity(q.opacity() * opacity);
            body.put(q, QRectF(QPointF(pixels.topLeft()) / dpr + bounds.topLeft(), QSizeF(pixels.size()) / dpr), pixels);
            q.restore();
        };
    };
    const Uncover uncoverDeck = uncover(p);
    inDeck(p, bounds, [&](double s) {
        if (reels && keepsPacks) {
            const std::array<double, 3> look = {state.leftPackAngle.value_or(state.leftAngle),
                                                state.rightPackAngle.value_or(state.rightAngle), state.leftFraction};
            if (look != packsLook) packs.stale();
            packsLook = look;
            packs.keep(p, under, QString(), [&](QPainter& q) {
                body.put(q, bounds);
                const Uncover uncoverPacks = uncover(q);
                inDeck(q, bounds, [&](double t) { paintReels(q, t, state, discs.get(), uncoverPacks, false); });
            });
            p.save();
            p.setTransform(outer);
            packs.put(p, under);
            p.restore();
            paintHubs(p, s, state, discs.get());
        } else if (reels) {
            paintReels(p, s, state, discs.get(), uncoverDeck);
        }
        if (!lights) return;
        if (!copies) {
            paintLights(p, s, state, {}, discs.get());
            return;
        }
        paintLights(p, s, state, [&](int row, int first, int count, bool on) {
            const QRectF run = segments(row, first, count, s);
            const QRect pixels =
                QRectF((run.topLeft() + area.topLeft() - bounds.topLeft()) * dpr, run.size() * dpr).toAlignedRect();
            const QRectF target(QPointF(pixels.topLeft()) / dpr + bounds.topLeft() - area.topLeft(),
                                QSizeF(pixels.size()) / dpr);
            (on ? lit : dim).put(p, target, pixels);
        }, discs.get());
    });
}

void Layers::drop() {
    for (MeterLayer* layer : {&body, &lit, &dim, &packs}) layer->drop();
    discs.reset();
}

}  // namespace quavel::TapeDeckView
