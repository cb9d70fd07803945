#include "UI/Meters/TapeDeckView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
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
    QImage image[2];
    QRectF area[2];
    double packR[2] = {-1, -1};  // the radius each pack shadow was drawn for
    QImage packImage[2];
    QRectF packArea[2];  // around the pack's centre
    // The glow of each row's lit segments of one zone (and the lamp's halo),
    // by row, zone and lit segments, for the size `glowS`.
    double glowS = 0;
    std::map<std::tuple<int, int, uint32_t>, std::pair<QImage, QRectF>> glows;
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

// The tape packs: shadow, dark fill, texture and sheen.
void paintPacks(QPainter& p, double s, const State& state, DiscShadows* kept) {
    const QPointF centres[2] = {QPointF(315 * s, 172 * s), QPointF(645 * s, 172 * s)};
    const double phases[2] = {0.9, 2.6};
    const double fractions[2] = {state.leftFraction, 1 - state.leftFraction};
    const double angles[2] = {state.leftAngle, state.rightAngle};
    for (int reel = 0; reel < 2; ++reel) {
        const double f = std::clamp(fractions[reel], 0.0, 1.0);
        const double r = packRadius(f), R = r * s, u = (r - 46) / 82;
        const double g = phases[reel], a = angles[reel] * pi / 180;
        const double phi = a + g;
        const QPointF centre = centres[reel] + 0.01 * u * R * QPointF(std::cos(phi), std::sin(phi));
        QPainterPath outline;
        for (int k = 0; k <= 96; ++k) {
            const double beta = 2 * pi * k / 96;
            const double h = 1 + 0.004 * u * std::sin(2 * g + 3 * (beta - a)) + 0.0025 * u * std::sin(g + 5 * (beta - a));
            const QPointF pt = centre + R * h * QPointF(std::cos(beta), std::sin(beta));
            if (k == 0) outline.moveTo(pt);
            else outline.lineTo(pt);
        }
        outline.closeSubpath();
        // The shadow is the round pack's, blurred around its own centre and
        // laid where the pack stands: the wobble is far smaller than the blur.
        // Kept, it is blurred again only when the radius moved by a quarter pixel.
        DiscShadows once;
        DiscShadows& shadow = kept ? *kept : once;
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
        p.fillPath(outline, QColor::fromRgbF(0.11f, 0.11f, 0.11f));
        p.save();
        p.setClipPath(outline, Qt::IntersectClip);
        const double side = 260 * s;
        p.drawImage(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), TapeDeckArt::pack());
        p.restore();
        p.strokePath(arc(centre, std::max(R - 6 * s, 0.0), 200, 250),
                     QPen(QColor(255, 255, 255, 41), 2 * s, Qt::SolidLine, Qt::RoundCap));
    }
}

// The hub discs with their shadows and the turning hubs.
void paintHubs(QPainter& p, double s, const State& state, DiscShadows* kept) {
    const QPointF centres[2] = {QPointF(315 * s, 172 * s), QPointF(645 * s, 172 * s)};
    const double angles[2] = {state.leftAngle, state.rightAngle};
    for (int reel = 0; reel < 2; ++reel) {
        const QPointF c = centres[reel];
        QPainterPath disc;
        disc.addEllipse(c, 40 * s, 40 * s);
        const QColor fill = QColor::fromRgbF(0.39f, 0.39f, 0.39f);
        if (!kept) {
            MeterPaint::shadowedFill(p, disc, fill, 0.6, 3 * s, QPointF(0, 2 * s));
        } else {
            // What shadowedFill draws, with the blurred shadow kept.
            if (kept->s != s)
                kept->image[reel] = MeterPaint::Mask(disc.translated(0, 2 * s), 3 * s)
                                        .blurred(QColor(0, 0, 0, int(std::lround(0.6 * 255))), 3 * s, kept->area[reel]);
            if (!kept->image[reel].isNull()) p.drawImage(kept->area[reel].topLeft(), kept->image[reel]);
            p.fillPath(disc, fill);
        }
        p.save();
        p.translate(c);
        p.rotate(angles[reel]);
        p.drawImage(QRectF(-40 * s, -40 * s, 80 * s, 80 * s), TapeDeckArt::hub());
        p.restore();
        p.strokePath(arc(c, 39 * s, 200, 330), QPen(QColor::fromRgbF(0.82f, 0.82f, 0.82f, 0.6f), 1.5 * s));
    }
}

void paintReels(QPainter& p, double s, const State& state, DiscShadows* kept = nullptr) {
    const QRectF window(84 * s, 54 * s, 792 * s, 232 * s);
    if (!kept) {
        p.save();
        QPainterPath rounded;
        rounded.addRoundedRect(window, 10 * s, 10 * s);
        p.setClipPath(rounded, Qt::IntersectClip);
        paintPacks(p, s, state, nullptr);
        paintHubs(p, s, state, nullptr);
        p.restore();
        return;
    }
    // The reels never reach the window's rounded corners (the packs span
    // x 170 … 790 of 84 … 876), only its top and bottom edges.
    MeterPaint::clipRows(p, window, [&] {
        paintPacks(p, s, state, kept);
        paintHubs(p, s, state, kept);
        kept->s = s;  // the shadows are made for this size: the edge rows reuse them
    });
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

QRegion movingArea(const QRectF& bounds) {
    const QRectF area = MeterPaint::fit(bounds, kAspect);
    if (area.isEmpty()) return {};
    const double s = area.width() / kDesignWidth;
    const double glow = std::ceil(8 * s) + 2;  // how far a 4-unit glow reaches, and a pixel more
    auto at = [&](const QRectF& r, double pad) {
        return QRectF(area.topLeft() + r.topLeft() * s, r.size() * s).adjusted(-pad, -pad, pad, pad).toAlignedRect();
    };
    return QRegion(at(QRectF(84, 54, 792, 232), 1)) + at(QRectF(110, 336, 760, 50), glow) +
           at(QRectF(848, 422, 14, 14), glow);
}

bool differs(const State& shown, const State& now, const QRectF& bounds, double dpr) {
    if (shown.playing != now.playing) return true;
    for (int c = 0; c < 2; ++c) {
        auto at = [c](const std::vector<double>& v) { return c < int(v.size()) ? v[size_t(c)] : 0.0; };
        for (int i = 0; i < kSegments; ++i)
            if (segmentLit(i, at(shown.levels), at(shown.peaks)) != segmentLit(i, at(now.levels), at(now.peaks)))
                return true;
    }
    const double unit = MeterPaint::fit(bounds, kAspect).width() / kDesignWidth * dpr;  // device pixels a unit
    // The hubs' rims (radius 40) and the packs' edges.
    const double turn = std::max(std::abs(shown.leftAngle - now.leftAngle), std::abs(shown.rightAngle - now.rightAngle));
    if (turn * pi / 180 * 40 * unit >= 1) return true;
    const double grow = std::abs(packRadius(std::clamp(shown.leftFraction, 0.0, 1.0)) -
                                 packRadius(std::clamp(now.leftFraction, 0.0, 1.0))) +
                        std::abs(packRadius(std::clamp(1 - shown.leftFraction, 0.0, 1.0)) -
                                 packRadius(std::clamp(1 - now.leftFraction, 0.0, 1.0)));
    return grow * unit >= 1;
}

void paint(QPainter& p, const QRectF& bounds, const State& state) {
    inDeck(p, bounds, [&](double s) {
        paintBody(p, s);
        paintReels(p, s, state);
        paintLights(p, s, state);
    });
}

void Layers::paint(QPainter& p, const QRectF& bounds, const State& state) {
    if (!MeterLayer::aligned(p, bounds.topLeft())) {
        TapeDeckView::paint(p, bounds, state);
        return;
    }
    const double dpr = MeterLayer::ratio(p);
    const QRectF area = MeterPaint::fit(bounds, kAspect);
    body.paint(p, bounds, QString(), [&](QPainter& q) { inDeck(q, bounds, [&](double s) { paintBody(q, s); }); });
    // A run of segments is copied with the whole pixels around it, which
    // must hold no pixel of the next segment: at least a pixel between them.
    const bool copies = (25.45 - 21.95) * area.width() / kDesignWidth * dpr >= 1;
    if (copies)
        for (bool on : {false, true})
            (on ? lit : dim).keep(p, bounds, QString(), [&](QPainter& q) {
                inDeck(q, bounds, [&](double s) { paintAllSegments(q, s, on); });
            });
    if (!discs) discs = std::make_shared<DiscShadows>();
    inDeck(p, bounds, [&](double s) {
        paintReels(p, s, state, discs.get());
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
    for (MeterLayer* layer : {&body, &lit, &dim}) layer->drop();
    discs.reset();
}

}  // namespace quavel::TapeDeckView
