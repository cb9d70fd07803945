/*
 * Paints a VU meter with a QPainter and wraps that painting in a widget. The drawing is split into
 * a fixed part (bezel, scale, lamp), the needle and a glass sheen, laid in that order. Layers
 * caches the fixed part and the glass, so a frame normally strokes only the needle; the uncached
 * paint() path draws the same parts directly. The setters store into face_ and request a repaint,
 * as small as the needle's old and new areas when only the deflection changed. The dial geometry
 * is written out separately in the scale, needle and needle-area code, and these must agree.
 */
#include "UI/Meters/VUMeterFace.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "UI/Kit/Fonts.h"
#include "UI/Meters/MeterPaint.h"

namespace quavel {

namespace {

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

QColor faded(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Polar geometry of the dial: P is the pivot and R the reference radius that the drawing code
// scales, both in canvas units. Angle 0 points straight up and positive angles lean right; y is
// subtracted because it grows downwards on screen.
struct Dial {
    double w, h, R;
    QPointF P;
    QPointF at(double r, double degrees) const {
        const double t = radians(degrees);
        return {P.x() + r * std::sin(t), P.y() - r * std::cos(t)};
    }
    // Arc through the top between two scale angles.
    QPainterPath arc(double r, double from, double to) const {
        // The path has to start exactly where the arc starts, or arcTo() would add a connecting
        // line. From -48 to 0 the arc starts at Qt angle 138 and sweeps -48, which is clockwise.
        QPainterPath path(at(r, from));
        const QRectF box(P.x() - r, P.y() - r, 2 * r, 2 * r);
        // Qt's angles run counter-clockwise from 3 o'clock; the scale's from 12, clockwise.
        path.arcTo(box, 90 - from, -(to - from));
        return path;
    }
};

QFont roundedFont(double size, QFont::Weight weight) { return Fonts::text(size, weight); }

}  // namespace

VUMeterFace::Colors VUMeterFace::colors(VUTheme theme) {
    const QColor ink = rgb(0.09, 0.11, 0.08);
    const QColor red = rgb(0.78, 0.12, 0.10);
    const QColor needle = rgb(0.08, 0.08, 0.08);
    // Green has no return of its own in the switch, so a value outside the enum is painted green
    // too.
    switch (theme) {
    case VUTheme::amber: return {rgb(1.00, 0.83, 0.50), rgb(0.72, 0.45, 0.12), red, needle, ink};
    case VUTheme::ivory: return {rgb(0.97, 0.94, 0.85), rgb(0.74, 0.68, 0.55), red, needle, ink};
    case VUTheme::blue:
        return {rgb(0.10, 0.20, 0.36), rgb(0.02, 0.05, 0.10), rgb(1.00, 0.42, 0.38), rgb(0.95, 0.97, 1.00),
                rgb(0.55, 0.80, 1.00)};
    case VUTheme::green: break;
    }
    return {rgb(0.80, 0.93, 0.62), rgb(0.36, 0.55, 0.24), red, needle, ink};
}

double VUMeterFace::scaleAngle(double v) {
    // Linear in amplitude: vMin lands on -48°, vMax on +48°, and 1.0 gives f = 0.9 / 1.3125 =
    // 0.686, about 17.8° right of the vertical.
    const double f = (v - vMin) / (vMax - vMin);
    return (2 * f - 1) * kHalfSpanDegrees;
}

double VUMeterFace::needleAngle(double deflection) {
    // The clamp forms the two stops, slightly outside the printed scale. Deflections under about
    // 0.061 rest on the left stop and those over about 1.49 on the right one, so changes beyond a
    // stop don't move the needle.
    const double n = std::clamp((std::max(deflection, 0.0) - vMin) / (vMax - vMin), -0.03, 1.06);
    return (2 * n - 1) * kHalfSpanDegrees;
}

void VUMeterFace::paintDial(QPainter& p, double w, double h, const Face& face) {
    paintScale(p, w, h, face);
    paintNeedle(p, w, h, face);
}

void VUMeterFace::paintScale(QPainter& p, double w, double h, const Face& face) {
    const Colors c = colors(face.theme);
    // The pivot lies below the canvas, at 1.18 h, which makes the scale a shallow arc: its top is
    // at 1.18 h - 0.78 * 0.98 h, about 0.42 h from the upper edge. strokeNeedle() and needleArea()
    // repeat these numbers; change all three together or the needle will no longer match the
    // marks.
    const Dial d{w, h, 0.98 * h, QPointF(0.5 * w, 1.18 * h)};
    const double R = d.R;
    // Decibels become amplitude before they are placed: -6 gives 0.501 and so about -18.7°. This
    // is why the marks crowd together towards the left.
    auto dB = [](double L) { return scaleAngle(std::pow(10.0, L / 20.0)); };
    const double zero = scaleAngle(1.0);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QRadialGradient dial(QPointF(0.5 * w, 0.75 * h), 0.75 * w);
    dial.setColorAt(0, c.faceCenter);
    dial.setColorAt(1, c.faceEdge);
    QPainterPath body;
    body.addRoundedRect(QRectF(0, 0, w, h), 6, 6);
    p.fillPath(body, dial);

    auto stroke = [&](const QPainterPath& path, const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
        p.strokePath(path, QPen(color, width, Qt::SolidLine, cap));
    };
    auto radial = [&](double angle, double r0, double r1, const QColor& color, double width) {
        QPainterPath line(d.at(r0, angle));
        line.lineTo(d.at(r1, angle));
        stroke(line, color, width);
    };
    // Centres the string on a point; the large box only serves as an anchor for the alignment. The
    // painter's font and pen stay changed afterwards.
    auto text = [&](const QString& s, QPointF centre, const QFont& font, const QColor& color) {
        p.setFont(font);
        p.setPen(color);
        const QRectF box(centre.x() - 200, centre.y() - 100, 400, 200);
        p.drawText(box, Qt::AlignCenter, s);
    };

    stroke(d.arc(0.78 * R, -kHalfSpanDegrees, zero), c.ink, 1.4);
    stroke(d.arc(0.785 * R, zero, kHalfSpanDegrees), c.red, 5);

    static constexpr std::pair<int, const char*> marks[] = {{-20, "20"}, {-10, "10"}, {-7, "7"}, {-5, "5"},
                                                            {-3, "3"},   {-2, "2"},   {-1, "1"}, {0, "0"},
                                                            {1, "1"},    {2, "2"},    {3, "3"}};
    const QFont markFont = roundedFont(0.085 * h, QFont::Medium);
    // Labels carry no sign, since the large minus and plus drawn below tell the two halves apart.
    // 0 keeps the ink colour and gets only a thicker tick; red begins at +1.
    for (const auto& [L, label] : marks) {
        const QColor color = L > 0 ? c.red : c.ink;
        const double a = dB(L);
        radial(a, 0.78 * R, 0.88 * R, color, L == 0 ? 2.0 : 1.3);
        text(QString::fromLatin1(label), d.at(0.96 * R, a), markFont, color);
    }
    for (int L : {-8, -6, -4}) radial(dB(L), 0.78 * R, 0.83 * R, c.ink, 0.9);

    const QColor inkSoft = faded(c.ink, 0.7);
    const QFont pctFont = roundedFont(0.06 * h, QFont::Normal);
    for (int pct = 0; pct <= 100; pct += 20) {
        // 0 % lies below vMin and is pulled up to the left end of the scale, where it gets a tick
        // but no number. 20 % falls at about -40.7° and 100 % at the angle of 0 VU.
        const double a = scaleAngle(std::max(pct / 100.0, vMin));
        radial(a, 0.76 * R, 0.72 * R, inkSoft, 0.9);
        if (pct >= 20) text(QString::number(pct), d.at(0.665 * R, a), pctFont, inkSoft);
    }

    const QFont signFont = Fonts::text(0.12 * h, QFont::Bold);
    text(QStringLiteral("\u2212"), {0.1 * w, 0.18 * h}, signFont, c.ink);
    text(QStringLiteral("+"), {0.9 * w, 0.18 * h}, signFont, c.red);

    QFont captionFont(QStringLiteral("Serif"));
    captionFont.setStyleHint(QFont::Serif);
    // Captions of up to three characters are set larger: with h = 100 they get 16 pixels, longer
    // ones 10. The lower bound of 1 matters on tiny canvases, because Qt rejects a pixel size of
    // zero.
    captionFont.setPixelSize(std::max(1, int(std::lround((face.caption.size() <= 3 ? 0.16 : 0.1) * h))));
    captionFont.setWeight(QFont::DemiBold);
    text(face.caption, {0.5 * w, 0.74 * h}, captionFont, c.ink);
    text(face.channel, {0.1 * w, 0.86 * h}, Fonts::mono(0.075 * h, QFont::DemiBold), faded(c.ink, 0.75));

    const QRectF lamp(0.86 * w, 0.8 * h, 0.08 * h, 0.08 * h);
    // text() has left a pen set, which would outline the lamp.
    p.setPen(Qt::NoPen);
    if (face.peak) {
        p.setBrush(rgb(1.0, 0.15, 0.10));
        p.drawEllipse(lamp);
        p.setBrush(QColor(255, 59, 48, 64));  // the system red at 25 %
        p.drawEllipse(lamp.adjusted(-4, -4, 4, 4));
    } else {
        p.setBrush(QColor(0, 0, 0, 89));
        p.drawEllipse(lamp);
    }
    text(QStringLiteral("PEAK"), {lamp.center().x(), lamp.bottom() + 0.05 * h}, Fonts::text(0.05 * h, QFont::Bold),
         inkSoft);
}

namespace {

// Strokes the shadow first and the needle over it. The line starts at the pivot below the canvas,
// so callers have to clip to the canvas to hide its lower end.
void strokeNeedle(QPainter& p, double w, double h, const VUMeterFace::Face& face) {
    const VUMeterFace::Colors c = VUMeterFace::colors(face.theme);
    const Dial d{w, h, 0.98 * h, QPointF(0.5 * w, 1.18 * h)};
    p.setRenderHint(QPainter::Antialiasing);
    auto stroke = [&](const QPainterPath& path, const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
        p.strokePath(path, QPen(color, width, Qt::SolidLine, cap));
    };
    const double a = VUMeterFace::needleAngle(face.deflection);
    const double R = d.R;
    QPainterPath needle(d.P);
    needle.lineTo(d.at(0.93 * R, a));
    stroke(needle.translated(2, 3), QColor(0, 0, 0, 46), 1.6);
    stroke(needle, c.needle, 1.6, Qt::RoundCap);
}

// A white sheen fading to nothing at 0.45 h. The lower corners of its path are rounded as well,
// but the gradient is already transparent there.
void glassOver(QPainter& p, double w, double h) {
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient glass(0, 0, 0, 0.45 * h);
    glass.setColorAt(0, QColor(255, 255, 255, 41));
    glass.setColorAt(1, QColor(255, 255, 255, 0));
    QPainterPath top;
    top.addRoundedRect(QRectF(0, 0, w, 0.45 * h), 6, 6);
    p.fillPath(top, glass);
}

}  // namespace

void VUMeterFace::paintNeedle(QPainter& p, double w, double h, const Face& face) {
    strokeNeedle(p, w, h, face);
    glassOver(p, w, h);
}

namespace {

// The dial's canvas inside the bezel, and a painter clipped to it with its
// origin at the canvas' corner.
QRectF canvasOf(const QRectF& bounds) {
    // A fitted rectangle under 14 units wide or high comes out empty or negative here, so users of
    // the result test its size first.
    return MeterPaint::fit(bounds, VUMeterFace::kAspect).adjusted(7, 7, -7, -7);
}

// Runs `draw()` clipped to `rect` as an antialiased clip to it would weigh
// each pixel, for a drawing that never reaches its left and right edges:
// whole rows of device pixels clip as a rectangle (no mask to rasterise),
// and each partly covered top or bottom row as a one-pixel rectangle at the
// share of it the rectangle covers. `draw` may run up to three times.
template <class Draw>
void clipRows(QPainter& p, const QRectF& rect, Draw draw) {
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale) {
        // Rotated: a mask after all.
        p.save();
        QPainterPath path;
        path.addRect(rect);
        p.setClipPath(path, Qt::IntersectClip);
        draw();
        p.restore();
        return;
    }
    const QTransform back = device.inverted();
    // Work in device pixels, where whole rows can be told from partly covered ones; each clip is
    // mapped back through the inverse. Left and right are widened to whole pixels, which shows
    // nothing extra because the drawing stays clear of them.
    const QRectF span = device.mapRect(rect);
    const double top = span.top(), bottom = span.bottom();
    const double left = std::floor(span.left()), right = std::ceil(span.right());
    auto clipped = [&](double y0, double y1, double share) {
        // Skips the whole-row band when it is empty, and an edge row when the rectangle ends
        // exactly on a pixel boundary.
        if (y1 <= y0 || share <= 0) return;
        p.save();
        p.setClipRect(back.mapRect(QRectF(left, y0, right - left, y1 - y0)), Qt::IntersectClip);
        // Multiplying keeps whatever opacity the caller had set.
        if (share < 1) p.setOpacity(p.opacity() * share);
        draw();
        p.restore();
    };
    const double firstWhole = std::ceil(top), lastWhole = std::floor(bottom);
    // Top and bottom fall inside the same pixel row: from 10.2 to 10.7 the bounds are 11 and 10,
    // and row 10 is drawn once with share 0.5.
    if (firstWhole > lastWhole) {
        clipped(std::floor(top), std::floor(top) + 1, bottom - top);
        return;
    }
    // From 10.25 to 20.5, rows 11 to 19 are drawn in full, row 10 at 0.75 and row 20 at 0.5. The
    // bands don't overlap, so no pixel receives the drawing twice.
    clipped(firstWhole, lastWhole, 1);
    clipped(firstWhole - 1, firstWhole, firstWhole - top);
    clipped(lastWhole, lastWhole + 1, bottom - lastWhole);
}

template <class Draw>
void inCanvas(QPainter& p, const QRectF& canvas, Draw draw) {
    if (canvas.width() <= 0 || canvas.height() <= 0) return;
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(canvas, 6, 6);
    // The clip is given in the caller's coordinates and so must be set before the origin moves to
    // the canvas corner.
    p.setClipPath(clip, Qt::IntersectClip);
    p.translate(canvas.topLeft());
    draw(canvas.width(), canvas.height());
    p.restore();
}

}  // namespace

void VUMeterFace::paint(QPainter& p, const QRectF& bounds, const Face& face) {
    MeterPaint::bezel(p, MeterPaint::fit(bounds, kAspect));
    inCanvas(p, canvasOf(bounds), [&](double w, double h) { paintDial(p, w, h, face); });
}

bool VUMeterFace::needleMoved(double from, double to, const QRectF& bounds, double pixels) {
    const QRectF canvas = canvasOf(bounds);
    if (canvas.width() <= 0 || canvas.height() <= 0) return true;
    // Distance from pivot to tip in device pixels; times the angle in radians it gives the length
    // of the tip's path. A canvas 158 high at ratio 1 gives 144, so one pixel is about 0.4°.
    const double tip = 0.93 * 0.98 * canvas.height() * pixels;
    return std::abs(radians(needleAngle(to) - needleAngle(from))) * tip >= 1;
}

QRectF VUMeterFace::needleArea(const QRectF& bounds, double deflection) {
    const QRectF canvas = canvasOf(bounds);
    if (canvas.width() <= 0 || canvas.height() <= 0) return {};
    const double w = canvas.width(), h = canvas.height();
    const Dial d{w, h, 0.98 * h, QPointF(0.5 * w, 1.18 * h)};
    // The tip lies above the pivot, so the rectangle spanned by the two has a negative height
    // until normalized() turns it round. The final intersection cuts off the part below the
    // canvas.
    const QPointF tip = d.at(0.93 * d.R, needleAngle(deflection));
    // The line with its round cap, and its shadow 2 right and 3 down.
    const QRectF line = QRectF(d.P, tip).normalized().adjusted(-1, -1, 3, 4);
    return line.translated(canvas.topLeft()).intersected(canvas);
}

void VUMeterFace::Layers::paint(QPainter& p, const QRectF& bounds, const Face& face) {
    // Without that alignment the kept pictures aren't used and everything is drawn directly.
    if (!MeterLayer::aligned(p, bounds.topLeft())) {
        VUMeterFace::paint(p, bounds, face);
        return;
    }
    const QRectF canvas = canvasOf(bounds);
    // The key names what the scale picture depends on. The lamp is left out because it selects one
    // of the two dial layers, and the deflection because the needle isn't in the picture.
    const QString look = QString::number(int(face.theme)) + QLatin1Char('|') + face.caption +
                         QLatin1Char('|') + face.channel;
    const double m = MeterPaint::kShadowReach;
    dial[face.peak ? 1 : 0].paint(p, bounds.adjusted(-m, -m, m, m), look, [&](QPainter& q) {
        MeterPaint::bezel(q, MeterPaint::fit(bounds, kAspect));
        inCanvas(q, canvas, [&](double w, double h) { paintScale(q, w, h, face); });
    });
    paintBareNeedle(p, canvas, face);
    // The glass lies over the window's top: only that part is kept and laid each frame.
    const QRectF glassArea(bounds.left() - m, bounds.top() - m, bounds.width() + 2 * m,
                           canvas.top() - bounds.top() + m + std::ceil(0.45 * canvas.height()) + 1);
    glass.paint(p, glassArea, QString(), [&](QPainter& q) { paintGlass(q, canvas); });
}

void VUMeterFace::paintBareNeedle(QPainter& p, const QRectF& canvas, const Face& face) {
    if (canvas.width() <= 0 || canvas.height() <= 0) return;
    // The canvas is in the caller's coordinates, so the origin moves only inside the callback.
    // clipRows() needs a drawing clear of the side edges: at the right stop the tip is about 0.74
    // h from the middle, while half of a canvas from canvasOf() is at least 0.875 h.
    clipRows(p, canvas, [&] {
        p.save();
        p.translate(canvas.topLeft());
        strokeNeedle(p, canvas.width(), canvas.height(), face);
        p.restore();
    });
}

void VUMeterFace::paintGlass(QPainter& p, const QRectF& canvas) {
    inCanvas(p, canvas, [&](double w, double h) { glassOver(p, w, h); });
}

void VUMeterFace::Layers::drop() {
    for (MeterLayer& layer : dial) layer.drop();
    glass.drop();
}

VUMeterFace::VUMeterFace(QString channel, QWidget* parent) : QWidget(parent) {
    face_.channel = std::move(channel);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void VUMeterFace::setDeflection(double deflection) {
    if (deflection == face_.deflection) return;
    // Only a needle whose tip moves by a device pixel is drawn again.
    if (!needleMoved(face_.deflection, deflection, QRectF(rect()), devicePixelRatioF())) return;
    // Must be taken before the new value is stored, or the old needle would stay on screen.
    const QRectF before = needleArea(QRectF(rect()), face_.deflection);
    face_.deflection = deflection;
    // Only the needle moves: repaint where it was and where it is.
    update((before | needleArea(QRectF(rect()), deflection)).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void VUMeterFace::setPeak(bool peak) {
    if (peak == face_.peak) return;
    // The lamp belongs to the scale picture, so the whole widget is repainted, now from the other
    // dial layer.
    face_.peak = peak;
    update();
}

void VUMeterFace::setTheme(VUTheme theme) {
    if (theme == face_.theme) return;
    face_.theme = theme;
    update();
}

int VUMeterFace::heightForWidth(int w) const { return int(std::lround(w / kAspect)); }

void VUMeterFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    layers_.paint(p, QRectF(rect()), face_);
}

void VUMeterFace::resizeEvent(QResizeEvent*) { layers_.drop(); }

void VUMeterFace::changeEvent(QEvent* e) {
    // The picture key holds neither palette nor style, so the layers are dropped by hand.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) layers_.drop();
    QWidget::changeEvent(e);
}

}  // namespace quavel
