/*
 * Paints three images with QPainter in design coordinates, each on a transparent ground with the
 * painter scaled by kScale. The accessors at the end call their makers on first use and then
 * return the same image. Brushing and tape rings come from generators with fixed seeds, so they
 * look alike in every run. TapeDeckView lays moving parts over these pictures with coordinates of
 * its own, so the window, LED rows, lamp and hub holes must be moved in both places. Text is drawn
 * into the body, which needs the Qt application object to exist before base() is called.
 */
#include "UI/Meters/TapeDeckArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>
#include <random>

#include "UI/Kit/Fonts.h"

namespace quavel::TapeDeckArt {

namespace {

constexpr double kScale = 2;  // pictures are drawn at twice the design size

QColor grey(double level, double alpha = 1) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

QImage makeBase() {
    QImage image(int(960 * kScale), int(470 * kScale), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the area outside the rounded plate is never
    // painted, so it has to be cleared.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(kScale, kScale);

    // Body: a dark anodised plate with a lighter top edge.
    QPainterPath body;
    body.addRoundedRect(QRectF(4, 4, 952, 462), 22, 22);
    QLinearGradient plate(0, 4, 0, 466);
    // The light edge fades within the first 8 percent of the height, by about y 41.
    plate.setColorAt(0, grey(0.22));
    plate.setColorAt(0.08, grey(0.17));
    plate.setColorAt(1, grey(0.10));
    p.fillPath(body, plate);
    // Fine horizontal brushing.
    std::mt19937 noise(7);
    // The value is the alpha of a white line, so the brushing lightens the plate by 5 percent at
    // most.
    std::uniform_real_distribution<double> shade(0.0, 0.05);
    p.save();
    // The lines run the full width and would stick out at the rounded corners without the clip. It
    // is lifted before the outline, whose outer half lies beyond the path.
    p.setClipPath(body);
    for (int y = 6; y < 466; y += 2) {
        p.setPen(QPen(grey(1, shade(noise)), 0.6));
        p.drawLine(QPointF(4, y), QPointF(956, y));
    }
    p.restore();
    p.setPen(QPen(grey(0.32), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);

    // The cassette door: a recessed frame around the reel window.
    QPainterPath door;
    door.addRoundedRect(QRectF(64, 34, 832, 272), 18, 18);
    QLinearGradient doorFill(0, 34, 0, 306);
    doorFill.setColorAt(0, grey(0.07));
    doorFill.setColorAt(1, grey(0.13));
    p.fillPath(door, doorFill);
    p.setPen(QPen(grey(0.03), 2));
    p.drawPath(door);

    // The cassette seen through the window: a smoky shell with a label strip.
    QPainterPath window;
    // TapeDeckView clips its reels to this same rectangle and radius.
    window.addRoundedRect(QRectF(84, 54, 792, 232), 10, 10);
    QLinearGradient shell(0, 54, 0, 286);
    shell.setColorAt(0, QColor::fromRgbF(0.16f, 0.15f, 0.14f));
    shell.setColorAt(1, QColor::fromRgbF(0.09f, 0.085f, 0.08f));
    p.fillPath(window, shell);
    // Inside the window: the smoky shell's ribs and the tape running
    // between the guide posts under the reels.
    p.save();
    p.setClipPath(window);
    p.setPen(QPen(QColor(255, 255, 255, 10), 1));
    for (int y = 70; y < 286; y += 24) p.drawLine(QPointF(84, y), QPointF(876, y));
    p.setPen(QPen(QColor::fromRgbF(0.32f, 0.2f, 0.12f), 3));
    p.drawLine(QPointF(240, 270), QPointF(720, 270));
    p.setPen(Qt::NoPen);
    p.setBrush(grey(0.3));
    // The posts are drawn after the tape to cover its ends.
    for (double x : {240.0, 720.0}) p.drawEllipse(QPointF(x, 270), 8, 8);
    p.restore();
    // Screws at the shell's corners.
    p.setBrush(grey(0.35));
    p.setPen(QPen(grey(0.12), 1));
    // Each screw sits 14 units in from both edges of the window.
    for (QPointF c : {QPointF(98, 68), QPointF(862, 68), QPointF(98, 272), QPointF(862, 272)}) {
        p.drawEllipse(c, 5, 5);
        p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
    }

    // The meter panel under the door.
    QPainterPath meters;
    meters.addRoundedRect(QRectF(96, 324, 768, 80), 8, 8);
    p.fillPath(meters, grey(0.04));
    p.setPen(QPen(grey(0.28), 1));
    // The screws left a grey brush behind, with which drawPath() would fill the panel again.
    p.setBrush(Qt::NoBrush);
    p.drawPath(meters);
    p.setFont(Fonts::mono(12, QFont::Bold));
    p.setPen(grey(0.55));
    // The letters' boxes share the top and height of the two LED rows, 336 and 368 by 18, so each
    // is centred on its row.
    p.drawText(QRectF(72, 336, 20, 18), Qt::AlignCenter, QStringLiteral("L"));
    p.drawText(QRectF(72, 368, 20, 18), Qt::AlignCenter, QStringLiteral("R"));
    p.setFont(Fonts::mono(9, QFont::Medium));
    p.setPen(grey(0.45));
    // Each number is the index of the LED segment its label belongs to. Segments start at 110 and
    // lie 25.45 apart; the box starts 10 units earlier and is 42 wide, which centres the text. For
    // index 5 the segment starts at 237.25 and the label's centre is 248.25.
    static const std::pair<int, const char*> scale[] = {{0, "\u221240"}, {5, "\u221230"}, {11, "\u221220"},
                                                        {18, "\u221210"}, {22, "\u22126"}, {25, "\u22123"},
                                                        {29, "0"}};
    for (const auto& [i, text] : scale)
        p.drawText(QRectF(110 + 25.45 * i - 10, 389, 42, 12), Qt::AlignCenter, QString::fromUtf8(text));

    // The lower strip: name, transport keys and the lamp's legend.
    p.setFont(Fonts::text(15, QFont::Bold));
    p.setPen(grey(0.78));
    p.drawText(QRectF(96, 412, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QUAVEL"));
    p.setFont(Fonts::mono(10, QFont::Medium));
    p.setPen(grey(0.5));
    p.drawText(QRectF(200, 412, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("STEREO CASSETTE DECK"));
    // Keys are 54 wide with gaps of 8; the last ends at 782, clear of the lamp's legend at 800.
    for (int k = 0; k < 5; ++k) {
        QPainterPath key;
        key.addRoundedRect(QRectF(480 + k * 62, 414, 54, 22), 4, 4);
        QLinearGradient kg(0, 414, 0, 436);
        kg.setColorAt(0, grey(0.34));
        kg.setColorAt(1, grey(0.2));
        p.fillPath(key, kg);
        p.setPen(QPen(grey(0.08), 1));
        p.drawPath(key);
    }
    p.setPen(grey(0.5));
    p.setFont(Fonts::mono(9, QFont::Bold));
    p.drawText(QRectF(800, 418, 44, 20), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("PLAY"));
    p.setBrush(grey(0.05));
    p.setPen(Qt::NoPen);
    // The dark socket for the lamp. The view draws a dot of radius 5 around the same centre, which
    // leaves a dark ring of 3 units.
    p.drawEllipse(QPointF(855, 429), 8, 8);
    return image;
}

// The picture must look the same after every turn of 120°, because the view keeps rotation steps
// for a third of a turn and reuses them for the rest. Six teeth and three holes satisfy that; a
// single mark would jump.
QImage makeHub() {
    const int side = int(80 * kScale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);
    const QPointF c(40, 40);
    // The white hub ring with its six driving teeth inside.
    QRadialGradient ring(c, 40);
    ring.setColorAt(0, grey(0.92));
    ring.setColorAt(1, grey(0.72));
    p.setPen(QPen(grey(0.5), 1));
    p.setBrush(ring);
    // Radius 38 of 40 leaves room for the outline inside the square.
    p.drawEllipse(c, 38, 38);
    p.setBrush(grey(0.1));
    p.drawEllipse(c, 17, 17);
    p.setPen(Qt::NoPen);
    p.setBrush(grey(0.85));
    for (int k = 0; k < 6; ++k) {
        // Saving and restoring for each tooth keeps the turns from adding up.
        p.save();
        p.translate(c);
        p.rotate(k * 60.0);
        p.drawRoundedRect(QRectF(-3, -17, 6, 8), 1.5, 1.5);
        p.restore();
    }
    // Three spokes with windows between them, so the turning shows.
    p.setBrush(grey(0.2, 0.9));
    for (int k = 0; k < 3; ++k) {
        p.save();
        p.translate(c);
        // The extra 30° puts the holes midway between teeth. They reach from 22 to 34 units out,
        // and the view uses that outer 34 to judge when a turn becomes visible.
        p.rotate(k * 120.0 + 30);
        QPainterPath hole;
        hole.addEllipse(QPointF(0, -28), 6, 6);
        p.drawPath(hole);
        p.restore();
    }
    return image;
}

QImage makePack() {
    const int side = int(260 * kScale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);
    const QPointF c(130, 130);
    // Wound tape: fine rings of slightly varying brown, darker towards the hub.
    std::mt19937 noise(3);
    std::uniform_real_distribution<double> jitter(-0.025, 0.025);
    p.setBrush(Qt::NoBrush);
    // The pen is 1.3 wide for a step of 1.2, so neighbouring rings overlap slightly and leave no
    // gaps. Nothing is drawn within about 20 units of the centre, where the view's hub disc of
    // radius 40 lies on top.
    for (double r = 130; r > 20; r -= 1.2) {
        // Brightness falls from about 0.22 at the rim to 0.17 at the innermost ring, give or take
        // 0.025. The alpha of 0.55 lets the view's dark fill show through.
        const double base = 0.16 + 0.06 * (r / 130) + jitter(noise);
        p.setPen(QPen(QColor::fromRgbF(float(base * 1.35), float(base * 0.95), float(base * 0.7), 0.55f), 1.3));
        p.drawEllipse(c, r, r);
    }
    return image;
}

}  // namespace

// The static image lives until the program ends, so callers may hold on to the reference.
const QImage& base() {
    static const QImage image = makeBase();
    return image;
}

// The hub is drawn unturned; the caller rotates it about the middle of the square.
const QImage& hub() {
    static const QImage image = makeHub();
    return image;
}

const QImage& pack() {
    static const QImage image = makePack();
    return image;
}

}  // namespace quavel::TapeDeckArt
