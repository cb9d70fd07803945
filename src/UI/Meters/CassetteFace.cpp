/*
 * Draws a cassette in design units in three parts laid over one another: the back, the two reels
 * seen through the window, and the front whose label leaves the window open. inDesign() gives the
 * parts one common mapping, so they line up in the same bounds. paint() draws them all afresh,
 * while Layers::paint() keeps the back, the front and the tape texture as pictures and draws the
 * reels anew between them. Both ways end in reels(), which takes an optional ReelPictures for its
 * shadows and hubs. differs() and reelArea() tell a view when the reels need a repaint and where.
 */
#include "UI/Meters/CassetteFace.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <numbers>

#include "UI/Kit/Fonts.h"
#include "UI/Meters/MeterPaint.h"
#include "UI/Meters/TapeDeckArt.h"

namespace quavel::CassetteFace {

namespace {

QColor grey(double level, double alpha = 1) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

QColor rgb(double r, double g, double b, double a = 1) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// The centres lie on the window's middle line (266 + 148 / 2 = 340), each 130 units from its
// nearer side. A full pack of radius 158 therefore reaches past the window and is cut by the clip
// in reels().
const QRectF kWindow(150, 266, 704, 148);
const QPointF kCentres[2] = {QPointF(280, 340), QPointF(724, 340)};

// QFont takes whole, positive pixel sizes, so the size is rounded and held at 1 or more. Two sizes
// that round alike give the same font.
QFont sized(QFont font, double size) {
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

// Centred on one line at the fitted size, never clipped.
void fittedText(QPainter& p, const QString& text, const QFont& font, double start, const QRectF& box,
                const QColor& color) {
    if (text.isEmpty()) return;
    const double size = fittedSize(text, font, start, box.width());
    p.setFont(sized(font, size));
    p.setPen(color);
    // The box is far wider than the text's place but has the same centre, so a text still too wide
    // at the smallest size runs over evenly on both sides.
    const QRectF wide(box.center().x() - 4000, box.top(), 8000, box.height());
    p.drawText(wide, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// Draws the tape texture over the pack (clipped to it), or draws it from a kept picture.
using Texture = std::function<void(QPainter&, const QRectF& pack)>;

}  // namespace

// The packs' shadows in design units, each blurred again only when its pack's
// radius moved by a quarter of a device pixel.
struct ReelPictures {
    // No pack has a radius of -1 (the smallest is 62), so the first frame at any ordinary scale
    // finds a difference and blurs.
    double radius[2] = {-1, -1};
    QImage image[2];
    QRectF area[2];
    // Each shadow as laid on the device through the reels' window, for the
    // device transform `at`, so that a frame copies it pixel for pixel.
    QTransform at[2];
    QImage laid[2];
    // The top left corner of the laid picture in device pixels, not design units.
    QPoint laidAt[2];
    // Each reel's hub body by rotation step.
    StepPictures hubs[2];
};

namespace {

// Paints one pack from the bottom up: shadow, brown fill, tape texture, sheen and edge. Without
// `texture` it draws the tape picture itself, and without `kept` it blurs the shadow directly on
// each call.
void pack(QPainter& p, int reel, double r, const Texture& texture = {}, ReelPictures* kept = nullptr,
          double saturation = 1) {
    const QPointF c = kCentres[reel];
    QPainterPath circle;
    circle.addEllipse(c, r, r);
    // A radial gradient needs a radius above zero, whatever `r` is.
    QRadialGradient fill(c, std::max(r, 0.01));
    fill.setColorAt(0, MeterPaint::saturated(rgb(0.36, 0.21, 0.11), saturation));
    fill.setColorAt(1, MeterPaint::saturated(rgb(0.50, 0.31, 0.16), saturation));
    const QColor shade(0, 0, 0, 140);
    if (!kept) {
        MeterPaint::glow(p, circle.translated(0, 3), shade, 6);
    } else {
        const double pixels = std::abs(p.transform().m11()) * MeterLayer::ratio(p);
        // Only the shadow seen through the window (and the design units a
        // device pixel at its edge samples) is blurred.
        const double edge = 4 + 2 / pixels + 2;
        // The first 4 in `edge` is the margin reels() clips to around the window, so the two must
        // change together. At half a device pixel a unit the edge is 4 + 4 + 2 = 10 units.
        const QRectF seen = kWindow.adjusted(-edge, -edge, edge, edge);
        const QTransform device = p.deviceTransform();
        // The radius is compared with that of the last blur, not of the last frame, so a slow
        // drift adds up until it reaches a quarter of a pixel.
        const bool blur = std::abs(kept->radius[reel] - r) * pixels > 0.25;
        if (blur) {
            kept->image[reel] =
                MeterPaint::Mask(circle.translated(0, 3), 6, seen).blurred(shade, 6, kept->area[reel]);
            kept->radius[reel] = r;
        }
        if (kept->image[reel].isNull()) {
            kept->laid[reel] = QImage();
        } else if (device.type() > QTransform::TxScale) {
            // Turned or sheared, the shadow cannot be copied pixel for pixel, so the painter
            // transforms the design-unit picture each time.
            p.drawImage(kept->area[reel].topLeft(), kept->image[reel]);
        } else {
            // A move or resize changes the device transform, and with it where and how large the
            // shadow lands, so it is laid again even when the blur itself still holds.
            if (blur || kept->at[reel] != device || kept->laid[reel].isNull()) {
                // Scaled to the device once, as a frame drew it.
                const QRect rect = device.mapRect(kept->area[reel] & seen).toAlignedRect();
                QImage laid(rect.size(), QImage::Format_ARGB32_Premultiplied);
                laid.fill(Qt::transparent);
                {
                    QPainter q(&laid);
                    q.setRenderHints(p.renderHints());
                    // Maps design units to device pixels first, then shifts `rect`'s corner to the
                    // picture's origin. The other order would scale the shift as well.
                    q.setTransform(device * QTransform::fromTranslate(-rect.x(), -rect.y()));
                    q.drawImage(kept->area[reel].topLeft(), kept->image[reel]);
                }
                // Set only after `q` has finished: its transform already counts device pixels, and
                // a ratio set earlier would scale the drawing a second time.
                laid.setDevicePixelRatio(MeterLayer::ratio(p));
                kept->laid[reel] = std::move(laid);
                kept->laidAt[reel] = rect.topLeft();
                kept->at[reel] = device;
            }
            if (!kept->laid[reel].isNull()) MeterLayer::lay(p, kept->laid[reel], kept->laidAt[reel]);
        }
    }
    p.fillPath(circle, fill);
    p.save();
    // Intersecting keeps the window clip set by reels(); replacing it would let the texture show
    // outside the window.
    p.setClipPath(circle, Qt::IntersectClip);
    if (texture) {
        texture(p, circle.boundingRect());
    } else {
        p.setOpacity(0.35);
        // The picture keeps its size and place, so a growing pack uncovers more of it instead of
        // stretching it. Its half width of 165 covers the largest radius, 158.
        p.drawImage(QRectF(c.x() - 165, c.y() - 165, 330, 330), TapeDeckArt::pack());
    }
    p.restore();
    const double hr = std::max(r - 5, 0.0);
    QPainterPath sheen;
    const QRectF box(c.x() - hr, c.y() - hr, 2 * hr, 2 * hr);
    // Qt counts arc angles anticlockwise from three o'clock. -200° is the same as 160°, and the
    // sweep of -55° runs clockwise to 105°, so the sheen lies on the upper left, 5 units inside
    // the edge.
    sheen.arcMoveTo(box, -200);
    sheen.arcTo(box, -200, -55);
    p.strokePath(sheen, QPen(QColor(255, 255, 255, 77), 2, Qt::SolidLine, Qt::RoundCap));
    p.strokePath(circle, QPen(MeterPaint::saturated(rgb(0.20, 0.11, 0.05, 0.8), saturation), 1.5));
}

// The hub's parts that look the same every 120°, turned by `angle`: the
// disc, the hub picture, the six teeth, the centre and the rim.
void hubBody(QPainter& p, QPointF c, double angle) {
    p.save();
    p.translate(c);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(grey(0.93));
    p.drawEllipse(QPointF(0, 0), 50, 50);
    p.save();
    p.setOpacity(0.35);
    p.drawImage(QRectF(-50, -50, 100, 100), TapeDeckArt::hub());
    p.restore();
    p.setBrush(grey(0.55));
    for (int k = 0; k < 6; ++k) {
        p.save();
        p.rotate(60.0 * k);
        // A tooth spans radius 12 to 26; the centre disc of radius 17 is drawn later and covers
        // its inner end.
        p.drawRoundedRect(QRectF(-5, -26, 10, 14), 2, 2);
        p.restore();
    }
    p.setBrush(grey(0.16));
    p.drawEllipse(QPointF(0, 0), 17, 17);
    p.restore();
    // The rim is a plain circle, so it is drawn after the restore, without the rotation.
    QPainterPath ring;
    ring.addEllipse(c, 50, 50);
    p.strokePath(ring, QPen(QColor(0, 0, 0, 89), 1.5));
}

// The marker on the hub (between the teeth and the rim, touching neither),
// which shows the turn of a whole revolution.
void hubMarker(QPainter& p, QPointF c, double angle) {
    p.save();
    p.translate(c);
    p.rotate(angle);
    // Spans radius 31 to 46, between the teeth's end at 26 and the rim at 50.
    p.fillRect(QRectF(31, -3, 15, 6), grey(0.60));
    p.restore();
}

// The hub turned by `angle`. On the pixel grid it is drawn at the nearest of
// its rotation steps, a quarter of a device pixel apart along its rim (a
// degree at most), its body made as a picture and laid; with `kept`, the
// picture is kept per step.
void hub(QPainter& p, int reel, QPointF c, double angle, ReelPictures* kept) {
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale) {
        hubBody(p, c, angle);
        hubMarker(p, c, angle);
        return;
    }
    const double k = std::abs(device.m11());  // device pixels a design unit
    // Steps in a third of a turn, since the body looks the same every 120°. At 0.2 device pixels a
    // unit, the rim's arc is 20.9 pixels, which gives 84 steps of about 1.43°. At 0.35 the count
    // would be 147 and is held at 120, so a step is never finer than one degree.
    const int steps = std::clamp(int(std::ceil(120.0 * std::numbers::pi / 180 * 50 * k / 0.25)), 1, 120);
    const double step = 120.0 / steps;
    const long long turn = std::llround(angle / step);
    // The second modulo brings negative turns into range: with 120 steps, turn -1 becomes 119 and
    // turn 250 becomes 10.
    const int index = int(((turn % steps) + steps) % steps);
    // Without kept pictures a temporary set takes their place, so both ways share the same
    // rounding to steps and draw the hub alike.
    ReelPictures once;
    ReelPictures& pictures = kept ? *kept : once;
    // The square leaves 51 units around the centre, enough for the rim's radius of 50 and half its
    // pen, 0.75.
    pictures.hubs[reel].put(p, k, index, steps, QRectF(c.x() - 51, c.y() - 51, 102, 102),
                            [&](QPainter& q) { hubBody(q, c, index * step); });
    // The marker has no threefold symmetry, so it takes the full rounded angle and not the index.
    // At 250° with one-degree steps the body is the picture for 10° while the marker stands at
    // 250°.
    hubMarker(p, c, double(turn) * step);
}

}  // namespace

// The pack's area, not its radius, grows evenly with the share: 3844 is 62² and 21120 + 3844 is
// 158². Half the tape gives about 120 units rather than the mean of 110. Shares outside 0 to 1
// count as the nearer end.
double packRadius(double f) { return std::sqrt(std::clamp(f, 0.0, 1.0) * 21120 + 3844); }

QFont artistFont(double size) {
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setStretch(QFont::Condensed);
    font.setWeight(QFont::Black);
    return sized(font, size);
}

QFont albumFont(double size) { return Fonts::text(size, QFont::Medium); }

QFont titleFont(double size) {
    QFont font(QStringLiteral("Comic Neue"));
    font.setWeight(QFont::Bold);
    return sized(font, size);
}

// Each try measures the rounded pixel size, but the size returned keeps its fraction. A start of 8
// or less comes back unchanged, and a text may still be wider than `width` when the loop ends.
double fittedSize(const QString& text, QFont font, double size, double width) {
    while (size > 8 && QFontMetricsF(sized(font, size)).horizontalAdvance(text) > width) size -= 1;
    return size;
}

namespace {

// Runs `draw` in design units inside `bounds`.
template <class Draw>
void inDesign(QPainter& p, const QRectF& bounds, Draw draw) {
    const QRectF area = MeterPaint::fit(bounds, kDesignWidth / kDesignHeight);
    // An empty area would give a scale of zero, so `draw` is not called at all. Otherwise a fitted
    // width of 502 gives a scale of 0.5.
    if (area.isEmpty()) return;
    const double s = area.width() / kDesignWidth;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(area.topLeft());
    p.scale(s, s);
    // `draw` may change the clip, hints and pen freely, since the restore after it puts the
    // caller's painter back.
    draw(s);
    p.restore();
}

// Shared by the shell's fill in paintBack() and the gloss in paintFront(), so that both have the
// same outline.
QPainterPath shellPath() { return rounded(QRectF(4, 4, 996, 630), 34); }

}  // namespace

void paintBack(QPainter& p, const QRectF& bounds) {
    inDesign(p, bounds, [&](double) {
        const QPainterPath shell = shellPath();
        QLinearGradient shellFill(0, 0, 0, 638);
        // The shell is slightly see-through, so what lies behind the cassette shows faintly.
        shellFill.setColorAt(0, grey(0.26, 0.94));
        shellFill.setColorAt(1, grey(0.12, 0.96));
        p.fillPath(shell, shellFill);
        p.strokePath(shell, QPen(QColor(255, 255, 255, 56), 2));
        p.fillPath(rounded(QRectF(40, 214, 924, 390), 22), QColor(0, 0, 0, 31));
        QLinearGradient backing(0, kWindow.top(), 0, kWindow.bottom());
        backing.setColorAt(0, rgb(0.80, 0.81, 0.83));
        backing.setColorAt(1, rgb(0.62, 0.64, 0.67));
        p.fillPath(rounded(kWindow, 18), backing);
    });
}

namespace {

// The hubs are grey throughout, which desaturating keeps as it is.
void reels(QPainter& p, const QRectF& bounds, const Face& face, const Texture& texture, ReelPictures* kept = nullptr,
           double saturation = 1) {
    inDesign(p, bounds, [&](double) {
        // Only the window shows the reels; clipping keeps the shadows' work small.
        p.setClipRect(kWindow.adjusted(-4, -4, 4, 4), Qt::IntersectClip);
        // The two packs share one tape: what the left one lacks is on the right, so at 0.25 the
        // right pack holds 0.75.
        const double fractions[2] = {face.leftFraction, 1 - face.leftFraction};
        const double angles[2] = {face.leftAngle, face.rightAngle};
        for (int reel = 0; reel < 2; ++reel)
            pack(p, reel, packRadius(fractions[reel]), texture, kept, saturation);
        for (int reel = 0; reel < 2; ++reel) hub(p, reel, kCentres[reel], angles[reel], kept);
    });
}

}  // namespace

void paintReels(QPainter& p, const QRectF& bounds, const Face& face) { reels(p, bounds, face, {}); }

// Looks at the angles and the left share only. A change of artist, title or album is not reported
// here and needs its own repaint.
bool differs(const Face& shown, const Face& now, const QRectF& bounds, double dpr) {
    const double unit = MeterPaint::fit(bounds, kDesignWidth / kDesignHeight).width() / kDesignWidth * dpr;
    // The hubs' rims (radius 50) and the packs' edges.
    const double turn = std::max(std::abs(shown.leftAngle - now.leftAngle), std::abs(shown.rightAngle - now.rightAngle));
    // At 0.35 device pixels a unit, one degree moves the rim by 0.31 pixels, so a turn of about
    // 3.3° counts. Angles are compared as they stand: 0° and 360° are different.
    if (turn * std::numbers::pi / 180 * 50 * unit >= 1) return true;
    // The moves of both packs' edges are added, so two shifts of half a pixel count as one.
    const double grow = std::abs(packRadius(shown.leftFraction) - packRadius(now.leftFraction)) +
                        std::abs(packRadius(1 - shown.leftFraction) - packRadius(1 - now.leftFraction));
    return grow * unit >= 1;
}

// Must follow the clip in reels(), with the same fit and margin of 4, or a repaint of this area
// would leave stale edges. Bounds of 1004 × 638 at the origin give 712 × 156 at (146, 262).
QRectF reelArea(const QRectF& bounds) {
    const QRectF area = MeterPaint::fit(bounds, kDesignWidth / kDesignHeight);
    const double s = area.width() / kDesignWidth;
    const QRectF window = kWindow.adjusted(-4, -4, 4, 4);
    return {area.left() + window.left() * s, area.top() + window.top() * s, window.width() * s, window.height() * s};
}

// Draws back, reels and front in paint()'s order. Off the pixel grid the kept pictures are neither
// used nor changed, and the whole cassette is drawn afresh.
void Layers::paint(QPainter& p, const QRectF& bounds, const Face& face, double saturation) {
    if (!MeterLayer::aligned(p, bounds.topLeft())) {
        if (saturation >= 1) {
            CassetteFace::paint(p, bounds, face);
            return;
        }
        // Off the pixel grid, a whole frame drawn and desaturated.
        const QRect box = p.transform().mapRect(bounds).toAlignedRect();
        const double dpr = MeterLayer::ratio(p);
        QImage frame(box.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(dpr);
        frame.fill(Qt::transparent);
        {
            QPainter f(&frame);
            f.translate(-box.topLeft());
            // Combined with the shift above, this applies the caller's transform first and then
            // moves the box's corner to the frame's origin.
            f.setTransform(p.transform(), true);
            CassetteFace::paint(f, bounds, face);
        }
        MeterPaint::saturate(frame, saturation);
        p.save();
        // The frame already carries the caller's transform, so it is laid without one.
        p.resetTransform();
        p.drawImage(box.topLeft(), frame);
        p.restore();
        return;
    }
    // Made on first use and again after drop(). The shared pointer lets the header declare
    // ReelPictures without defining it.
    if (!pictures) pictures = std::make_shared<ReelPictures>();
    // The null characters keep the three texts apart in the key: without them "ab" + "c" and "a" +
    // "bc" would look the same and keep the wrong front.
    const QString texts = face.artist + QChar(0) + face.title + QChar(0) + face.album;
    back.keep(p, bounds, QString(), [&](QPainter& q) { paintBack(q, bounds); });
    // Both packs' textures where they stand, each pack showing it through its own outline.
    textures.keep(p, bounds, QString(), [&](QPainter& q) {
        inDesign(q, bounds, [&](double) {
            q.setOpacity(0.35);
            for (const QPointF& c : kCentres) q.drawImage(QRectF(c.x() - 165, c.y() - 165, 330, 330), TapeDeckArt::pack());
        });
    });
    front.keep(p, bounds, texts, [&](QPainter& q) { paintFront(q, bounds, face); });
    // Dimmed, each picture is a desaturated copy of the coloured one, made
    // once per saturation (a fade makes a few, a dimmed widget keeps one).
    const bool grey = saturation < 1;
    // The coloured layer must be kept before this runs, since the copy is painted from it. The key
    // holds the texts as well as the saturation, so new texts renew the grey front too; 17 digits
    // tell any two doubles apart.
    auto shown = [&](MeterLayer& colour, MeterLayer& copy, const QString& look) -> MeterLayer& {
        if (!grey) return colour;
        copy.keep(p, bounds, look + QChar(0) + QString::number(saturation, 'g', 17),
                  [&](QPainter& q) { colour.put(q, bounds); },
                  [&](QImage& image) { MeterPaint::saturate(image, saturation); });
        return copy;
    };
    MeterLayer& backShown = shown(back, greyBack, QString());
    MeterLayer& texturesShown = shown(textures, greyTextures, QString());
    MeterLayer& frontShown = shown(front, greyFront, texts);
    backShown.put(p, bounds);
    // Taken before reels() switches to design units, so the texture callback can get back to the
    // units in which the layers are laid.
    const QTransform outer = p.transform();
    const double dpr = MeterLayer::ratio(p);
    reels(p, bounds, face, [&](QPainter& q, const QRectF& pack) {
        // Only the pixels around this pack, from the picture of both textures.
        const QRectF box = outer.inverted().mapRect(q.transform().mapRect(pack));
        // Rounded outwards to whole pixels of the picture: at a ratio of 2, a left edge 10.3 units
        // from the bounds is pixel 20.6 and becomes 20. The target rectangle below is worked back
        // from these pixels, so source and target agree.
        const QRect pixels = QRectF((box.topLeft() - bounds.topLeft()) * dpr, box.size() * dpr).toAlignedRect();
        // The clip to the pack's circle stays in force through this change, and pack() restores
        // the transform afterwards.
        q.setTransform(outer);
        texturesShown.put(q, QRectF(QPointF(pixels.topLeft()) / dpr + bounds.topLeft(), QSizeF(pixels.size()) / dpr),
                          pixels);
    }, pictures.get(), saturation);
    frontShown.put(p, bounds);
}

// Releases the pictures' memory; the next paint on the pixel grid builds them again.
void Layers::drop() {
    for (MeterLayer* layer : {&back, &textures, &front, &greyBack, &greyTextures, &greyFront}) layer->drop();
    pictures.reset();
}

void paintFront(QPainter& p, const QRectF& bounds, const Face& face) {
    inDesign(p, bounds, [&](double s) {
        const QPainterPath window = rounded(kWindow, 18);
        QPainterPath bridge;
        bridge.moveTo(262, 556);
        bridge.lineTo(742, 556);
        bridge.lineTo(800, 632);
        bridge.lineTo(204, 632);
        bridge.closeSubpath();
        QPainterPath holed = bridge;
        // With the odd-even rule the rectangles added inside the outline become holes. The stroke
        // below uses the plain `bridge`, so the holes get no outline.
        holed.setFillRule(Qt::OddEvenFill);
        for (const QRectF& hole : {QRectF(250, 590, 46, 30), QRectF(346, 590, 58, 30), QRectF(470, 588, 64, 34),
                                   QRectF(600, 590, 58, 30), QRectF(708, 590, 46, 30)})
            holed.addRoundedRect(hole, 4, 4);
        p.fillPath(holed, grey(0.09, 0.97));
        p.strokePath(bridge, QPen(QColor(255, 255, 255, 26), 1.5));
        p.fillRect(QRectF(488, 606, 28, 12), rgb(0.55, 0.50, 0.42));

        QPainterPath label = rounded(QRectF(56, 34, 892, 468), 12);
        label.setFillRule(Qt::OddEvenFill);
        // Cuts the window out of the label, so that the reels painted before the front stay
        // visible.
        label.addRoundedRect(kWindow, 18, 18);
        MeterPaint::glow(p, label.translated(0, 2), QColor(0, 0, 0, 102), 4);
        p.fillPath(label, rgb(0.95, 0.91, 0.83));
        p.fillRect(QRectF(56, 222, 892, 12), rgb(0.91, 0.45, 0.16));
        p.fillRect(QRectF(56, 238, 892, 10), rgb(0.77, 0.20, 0.14));

        p.strokePath(window, QPen(grey(0.08, 0.85), 5));
        QLinearGradient glass(kWindow.topLeft(), kWindow.bottomRight());
        glass.setColorAt(0, QColor(255, 255, 255, 36));
        glass.setColorAt(0.35, QColor(255, 255, 255, 0));
        glass.setColorAt(1, QColor(255, 255, 255, 13));
        p.fillPath(window, glass);

        // Does no fitting, so it suits short fixed texts only.
        auto centred = [&](const QString& text, QPointF c, const QFont& font, const QColor& color) {
            p.setFont(font);
            p.setPen(color);
            p.drawText(QRectF(c.x() - 300, c.y() - 60, 600, 120), Qt::AlignCenter, text);
        };
        centred(QStringLiteral("A"), {106, 104}, Fonts::text(54, QFont::Black), rgb(0.77, 0.20, 0.14));
        QFont brand = Fonts::text(14, QFont::DemiBold);
        brand.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        centred(QStringLiteral("QUAVEL"), {876, 62}, brand, grey(0.35));

        // Fitting works on the sizes as drawn on screen; the text is then
        // drawn back in design units.
        auto fitted = [&](const QString& text, QFont (*make)(double), double start, const QRectF& box,
                          const QColor& color) {
            if (text.isEmpty()) return;
            // At a scale of 0.35 the artist line starts at 24.5 pixels against a width of 239.4.
            // The size found is divided by the scale for drawing, and fittedText() measures once
            // more in design units and may lower it further.
            const double size = fittedSize(text, make(start * s), start * s, box.width() * s);
            fittedText(p, text, make(size / s), size / s, box, color);
        };
        fitted(face.artist.toUpper(), artistFont, 70, QRectF(160, 60, 684, 90), grey(0.12));
        fitted(face.album, albumFont, 24, QRectF(160, 164, 684, 40), grey(0.32));

        const QPainterPath strip = rounded(QRectF(96, 428, 812, 58), 6);
        MeterPaint::glow(p, strip.translated(0, 1), QColor(0, 0, 0, 64), 2);
        p.fillPath(strip, rgb(0.99, 0.98, 0.95));
        p.setPen(QPen(rgb(0.55, 0.70, 0.90, 0.6), 1));
        p.drawLine(QPointF(116, 474), QPointF(888, 474));
        fitted(face.title, titleFont, 38, QRectF(120, 430, 764, 44), rgb(0.10, 0.16, 0.45));

        for (QPointF c : {QPointF(30, 30), QPointF(974, 30), QPointF(30, 608), QPointF(974, 608), QPointF(502, 572)}) {
            p.setPen(Qt::NoPen);
            p.setBrush(grey(0.55));
            p.drawEllipse(c, 11, 11);
            p.setPen(QPen(grey(0.25), 2));
            p.drawLine(c - QPointF(6.6, 0), c + QPointF(6.6, 0));
            p.drawLine(c - QPointF(0, 6.6), c + QPointF(0, 6.6));
        }
        p.setPen(QPen(QColor(255, 255, 255, 71), 2, Qt::SolidLine, Qt::RoundCap));
        // Three parallel diagonals in the lower right corner; each runs as far across as it does
        // down, 6, 15 and 24 units.
        for (double k : {0.0, 9.0, 18.0}) p.drawLine(QPointF(986 - k, 626), QPointF(992, 620 - k));

        QLinearGradient gloss(0, 0, 1004, 638);
        gloss.setColorAt(0, QColor(255, 255, 255, 23));
        gloss.setColorAt(0.45, QColor(255, 255, 255, 0));
        gloss.setColorAt(0.70, QColor(255, 255, 255, 10));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        // Painted last, so the gloss lies over the label, the screws and the reels in the window
        // alike.
        p.fillPath(shellPath(), gloss);
    });
}

// Keeps nothing between calls. The order matters: the back's window backing would cover the reels,
// and the front's glass and frame belong over them.
void paint(QPainter& p, const QRectF& bounds, const Face& face) {
    paintBack(p, bounds);
    paintReels(p, bounds, face);
    paintFront(p, bounds, face);
}

}  // namespace quavel::CassetteFace
