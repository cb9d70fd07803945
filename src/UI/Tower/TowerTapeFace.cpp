/*
 * Paints a cassette deck's window in layers, from the back: the frame with shell and label, the
 * turning reels, then the glare. paint() keeps the first and last as pictures and draws the reels
 * afresh, while drawFace() draws the same order straight into a given painter. setInputs() stores
 * the state both the label and the reels are drawn from, and asks for a repaint only when it
 * differs. Frame and reels take their centres from hubs(), so the reels land in the openings made
 * for them.
 */
#include "UI/Tower/TowerTapeFace.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Records/Loc.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/TowerCanvas.h"
#include "UI/Tower/TowerText.h"

namespace quavel {
namespace {

void paintShape(QPainter& p, const QPainterPath& path, const QBrush& fill, const QColor& stroke = Qt::transparent,
           double width = 0) {
    p.fillPath(path, fill);
    // Width 0 means no outline. It has to be skipped, because Qt draws a pen of width 0 as a line
    // one pixel wide.
    if (width > 0) p.strokePath(path, QPen(stroke, width));
}

QPainterPath rect(const QRectF& r, double corner = 0) {
    QPainterPath p;
    if (corner > 0)
        p.addRoundedRect(r, corner, corner);
    else
        p.addRect(r);
    return p;
}

// y0 and y1 are in the picture's coordinates, not relative to the shape, so a caller passes the
// shape's own top and bottom; moving a shape means moving both.
QLinearGradient vertical(double y0, double g0, double y1, double g1) {
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, Alu::grey(g0));
    g.setColorAt(1, Alu::grey(g1));
    return g;
}

}  // namespace

QColor TowerTapeFace::gold() { return Alu::rgb(0.90, 0.73, 0.38); }

double TowerTapeFace::packRadius(double f) {
    // Written as a negation because a NaN fails every comparison and so ends up here too, instead
    // of reaching the square root.
    if (!(f < 1)) return 17;  // full, and not a number
    // The pack's area, not its radius, grows evenly with the share: 148.84 is 12.2² and 140.16 is
    // 17² − 12.2². Half a tape gives √218.92, about 14.8, where a straight line would give 14.6.
    // Negative shares count as empty.
    return std::sqrt(148.84 + 140.16 * std::max(f, 0.0));
}

void TowerTapeFace::drawReels(QPainter& p, double leftAngle, double rightAngle, double leftFraction) {
    p.setRenderHint(QPainter::Antialiasing);
    const auto h = hubs();
    // What leaves one reel is on the other: a left share of 0.25 gives radii of about 13.6 and
    // 15.9. Shares outside 0 to 1 are caught by packRadius().
    const double shares[2] = {leftFraction, 1 - leftFraction};
    const double angles[2] = {leftAngle, rightAngle};
    for (int reel = 0; reel < 2; ++reel) {
        const QPointF c = h[reel];
        p.setPen(Qt::NoPen);
        p.setBrush(Alu::grey(0.05));
        p.drawEllipse(c, 17, 17);
        const double r = packRadius(shares[reel]);
        QRadialGradient pack(c, r);
        // Holds the dark colour out to radius 12.2 and lets it lighten only beyond: the stop is at
        // about 0.72 for a full pack and at 1 for an empty one. The clamp keeps rounding from
        // pushing it past 1, which Qt does not accept as a stop.
        pack.setColorAt(std::clamp(12.2 / r, 0.0, 1.0), Alu::rgb(0.17, 0.10, 0.06));
        pack.setColorAt(1, Alu::rgb(0.34, 0.21, 0.11));
        pack.setColorAt(0, Alu::rgb(0.17, 0.10, 0.06));
        p.setBrush(pack);
        p.drawEllipse(c, r, r);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Alu::white(0.2), 0.6));
        p.drawEllipse(c, r, r);

        p.save();
        p.translate(c);
        // An infinite or NaN angle would spoil the transform for the whole hub, so it is drawn
        // unturned.
        p.rotate(std::isfinite(angles[reel]) ? angles[reel] : 0.0);
        // Set in the hub's turned coordinates, so the shading rotates with the reel.
        QLinearGradient hub(-12.6, -12.6, 12.6, 12.6);
        hub.setColorAt(0, Alu::grey(0.97));
        hub.setColorAt(1, Alu::grey(0.72));
        p.setPen(Qt::NoPen);
        p.setBrush(hub);
        p.drawEllipse(QPointF(0, 0), 12.6, 12.6);
        p.setBrush(Alu::grey(0.04));
        p.drawEllipse(QPointF(0, 0), 8.6, 8.6);
        p.setBrush(Alu::grey(0.96));
        for (int k = 0; k < 6; ++k) {
            // Each tooth turns from the hub's own angle; without the save and restore the steps
            // would add up. A tooth reaches out to 8.8, just past the hole's 8.6, so it joins the
            // ring without a gap.
            p.save();
            p.rotate(k * 60.0);
            p.drawRect(QRectF(-1.7, -8.8, 3.4, 5));
            p.restore();
        }
        p.setBrush(Alu::grey(0.12));
        // The one mark that does not repeat every 60 degrees, so it shows a whole turn where the
        // teeth alone would look the same.
        p.drawEllipse(QPointF(10.5, 0), 1.3, 1.3);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Alu::black(0.45), 0.5));
        p.drawEllipse(QPointF(0, 0), 12.6, 12.6);
        p.restore();
    }
}

void TowerTapeFace::drawFrame(QPainter& p, const QString& artist, const QString& title, bool loaded) {
    p.setRenderHint(QPainter::Antialiasing);
    paintShape(p, rect({0, 0, 336, 160}, 5), vertical(0, 0.80, 160, 0.52), Alu::black(0.55), 1);
    paintShape(p, rect({3, 3, 330, 11}), vertical(3, 0.92, 14, 0.62), Alu::black(0.35), 0.6);
    paintShape(p, rect({8, 15, 306, 108}, 3), vertical(15, 0.10, 123, 0.02), Qt::black, 1.4);
    QLinearGradient side(316, 0, 330, 0);
    side.setColorAt(0, Alu::grey(0.72));
    side.setColorAt(1, Alu::grey(0.50));
    paintShape(p, rect({316, 15, 14, 108}), side, Alu::black(0.4), 0.6);
    paintShape(p, rect({8, 125, 306, 26}, 2), vertical(125, 0.86, 151, 0.58), Alu::black(0.5), 0.8);

    if (!loaded) {
        const TowerText::Style big{17, QFont::Bold, TowerText::Face::mono};
        const TowerText::Style small{8.5, QFont::Normal, TowerText::Face::mono};
        const QString hint = QString::fromStdString(Loc::translate("EJECT para meter una lista como cinta"));
        const double hBig = TowerText::measure("NO TAPE", big).height();
        const double hSmall = TowerText::measure(hint, small).height();
        // Centres both lines and the gap of 5 as one block in the window, which runs from y 15 to
        // 123. The 161 used below is its middle across, 8 + 306 / 2.
        const double top = 15 + (108 - (hBig + 5 + hSmall)) / 2;
        TowerText::drawCentered(p, {161, top + hBig / 2}, QStringLiteral("NO TAPE"), big, Alu::faded(Alu::amber(), 0.85));
        TowerText::drawCentered(p, {161, top + hBig + 5 + hSmall / 2}, hint, small, Alu::faded(Alu::amber(), 0.55));
        return;
    }

    const QRectF S(40, 22, 256, 98);
    paintShape(p, rect(S, 4), vertical(22, 0.19, 120, 0.06), Alu::white(0.13), 0.8);
    p.fillRect(QRectF(43, 23, 250, 1.4), Alu::white(0.10));
    for (const QPointF& c : hubs()) {
        // The opening's radius of 20.5 leaves a rim of 3.5 visible around a full reel of 17.
        const QRectF box(c.x() - 20.5, c.y() - 20.5, 41, 41);
        QLinearGradient open(box.topLeft(), box.bottomRight());
        open.setColorAt(0, Alu::grey(0.86));
        open.setColorAt(1, Alu::grey(0.40));
        QPainterPath circle;
        circle.addEllipse(box);
        paintShape(p, circle, open, Alu::black(0.7), 0.9);
    }
    paintShape(p, rect({144, 40, 52, 24}, 2), vertical(40, 0.30, 64, 0.08), Alu::black(0.9), 0.8);
    p.fillRect(QRectF(146, 51, 48, 2.6), Alu::rgb(0.30, 0.18, 0.09));
    p.setPen(Qt::NoPen);
    p.setBrush(Alu::grey(0.6));
    p.drawEllipse(QRectF(154, 50, 4, 4.6));
    p.drawEllipse(QRectF(182, 50, 4, 4.6));
    // These holes centre on 76 and 260, mirrored about the shell's middle at 168, just as the hubs
    // are.
    for (double x : {69.5, 253.5}) {
        QPainterPath hole;
        hole.addEllipse(QRectF(x, 55.5, 13, 13));
        paintShape(p, hole, Qt::black, Alu::white(0.14), 0.7);
    }
    p.fillRect(QRectF(41, 86, 254, 33), vertical(86, 0.03, 119, 0.0));
    p.fillRect(QRectF(41, 86, 254, 0.8), Alu::white(0.10));
    QPainterPath head;
    head.moveTo(130, 119);
    head.lineTo(142, 110);
    head.lineTo(198, 110);
    head.lineTo(210, 119);
    head.closeSubpath();
    p.fillPath(head, Alu::grey(0.45));
    p.fillRect(QRectF(152, 112, 36, 6), Alu::grey(0.2));

    const TowerText::Style brand{13, QFont::Black, TowerText::Face::text, 0.6};
    TowerText::draw(p, QRectF(62, 93, 80, TowerText::measure("Q", brand).height()), Qt::AlignLeft | Qt::AlignTop,
                    QStringLiteral("QUAVEL"), brand, gold());
    const TowerText::Style line{5.6, QFont::Medium, TowerText::Face::mono};
    const double lh = TowerText::measure("A", line).height();
    // Cut at 84 wide, so a long artist or title ends at x 212, before the tape type printed from
    // 224.
    TowerText::draw(p, QRectF(128, 94, 84, lh), Qt::AlignLeft | Qt::AlignTop, artist.toUpper(), line, Alu::grey(0.62), true);
    TowerText::draw(p, QRectF(128, 94 + lh + 0.5, 84, lh), Qt::AlignLeft | Qt::AlignTop, title.toUpper(), line,
                    Alu::grey(0.62), true);
    const TowerText::Style sa{17, QFont::Bold};
    TowerText::draw(p, QRectF(224, 91, 66, TowerText::measure("S", sa).height()), Qt::AlignLeft | Qt::AlignTop,
                    QStringLiteral("SA 90"), sa, gold());
}

void TowerTapeFace::drawFace(QPainter& p, const Inputs& in) {
    drawFrame(p, in.artist, in.title, in.loaded);
    if (in.loaded) drawReels(p, in.leftAngle, in.rightAngle, in.leftFraction);
    drawGlare(p);
}

TowerTapeFace::TowerTapeFace(QGraphicsItem* parent) : QGraphicsItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    TowerCanvas::markLive(this);
}

void TowerTapeFace::setInputs(const Inputs& inputs) {
    // The comparison is exact, so the smallest turn of a reel repaints. A NaN never equals itself
    // and repaints at every call.
    if (inputs == in_) return;
    in_ = inputs;
    TowerCanvas::repaintLive(this);
}

QRectF TowerTapeFace::boundingRect() const { return {0, 0, kWidth, kHeight}; }

void TowerTapeFace::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    // The deck frame, shell and label change only with the tape, the glare
    // never: kept as pictures, so a frame of turning reels draws only the reels.
    const QString look = in_.loaded ? QStringLiteral("1") + in_.artist + QChar(0) + in_.title : QStringLiteral("0");
    // The look names what the picture depends on. The null character keeps artist "ab" with title
    // "c" apart from "a" with "bc"; without a tape neither text is drawn, so neither is part of
    // it.
    frame_.paint(*p, boundingRect(), look, [this](QPainter& layer) {
        layer.setRenderHint(QPainter::Antialiasing);
        drawFrame(layer, in_.artist, in_.title, in_.loaded);
    });
    if (in_.loaded) drawReels(*p, in_.leftAngle, in_.rightAngle, in_.leftFraction);
    glare_.paint(*p, kGlareArea, QString(), [](QPainter& layer) {
        layer.setRenderHint(QPainter::Antialiasing);
        drawGlare(layer);
    });
}

void TowerTapeFace::drawGlare(QPainter& p) {
    // Within kGlareArea.
    QPainterPath glare;
    // The outline spans x 14 to 150 and y 16 to 124, exactly kGlareArea. Change both together, or
    // paint() asks for a layer that does not fit the shape.
    glare.moveTo(14, 16);
    glare.lineTo(150, 16);
    glare.lineTo(96, 124);
    glare.lineTo(14, 124);
    glare.closeSubpath();
    QLinearGradient g(0, 0, kWidth, kHeight);
    g.setColorAt(0, Alu::white(0.10));
    g.setColorAt(1, Alu::white(0));
    p.fillPath(glare, g);
}

}  // namespace quavel
