/*
 * Draws a round play/pause button and keeps it in step with the player. A click asks the player to
 * toggle and leaves the glyph alone; the glyph turns when the player's changed signal reaches
 * follow() and the state differs from playing_. Painting and hit testing both take their circle
 * from disc(), so what is seen and what answers a click agree.
 */
#include "UI/Kit/GoldPlayButton.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Player/Player.h"
#include "Records/Loc.h"
#include "UI/Kit/GoldPalette.h"

namespace quavel {

GoldPlayButton::GoldPlayButton(Player& player, double size, QWidget* parent)
    : QAbstractButton(parent), player_(player), size_(size) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The player is the connection's context, so the connection ends when either the button or the
    // player is destroyed.
    connect(this, &QAbstractButton::clicked, &player_, [this] { player_.togglePlay(); });
    connect(&player_, &Player::changed, this, &GoldPlayButton::follow);
    follow();
}

QSize GoldPlayButton::sizeHint() const {
    // Room for the shadow below the disc.
    const int side = int(std::ceil(size_ * 1.3));
    return {side, side};
}

QRectF GoldPlayButton::disc() const {
    const double side = std::min<double>(std::min(width(), height()), size_);
    // With size 60 the widget is 78 wide and the disc's rectangle is (9, 6, 60, 60): 3 above the
    // middle, which leaves more room below for the shadow.
    return QRectF((width() - side) / 2, (height() - side) / 2 - size_ * 0.05, side, side);
}

bool GoldPlayButton::hitButton(const QPoint& pos) const {
    const QRectF d = disc();
    const QPointF v = QPointF(pos) - d.center();
    return std::hypot(v.x(), v.y()) <= d.width() / 2;
}

void GoldPlayButton::follow() {
    const bool playing = player_.isPlaying();
    // The text names what a click will do. It is set before the early return because the first
    // call, with a paused player, finds playing_ already false and would otherwise leave the
    // button without a tooltip.
    const QString help = QString::fromStdString(Loc::translate(playing ? "Pausa" : "Reproducir"));
    setToolTip(help);
    setAccessibleName(help);
    if (playing == playing_) return;
    playing_ = playing;
    update();
}

std::vector<double> GoldPlayButton::grooveRadii(double r) {
    std::vector<double> radii;
    // The floor of 1.1 keeps a small face from filling up with lines: r = 20 starts at 2.4 and
    // steps by 1.1, r = 100 starts at 12 and steps by 3.5. A radius of 0 gives no grooves.
    const double step = std::max(0.035 * r, 1.1);
    for (double t = 0.12 * r; t < r; t += step) radii.push_back(t);
    return radii;
}

void GoldPlayButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF d = disc();
    const QPointF c = d.center();
    const double R = d.width() / 2;

    // Shadow: black 60 %, soft over a tenth of the size, 5 % below.
    for (int i = 4; i >= 1; --i) {
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.6f / 5));
        // Widest first: with size 60 the radius grows by 3, 2.25, 1.5 and 0.75, so the overlapping
        // layers darken towards the disc.
        const double grow = size_ * 0.1 * i / 4;
        p.drawEllipse(c + QPointF(0, size_ * 0.05), R + grow / 2, R + grow / 2);
    }
    // Ring, lit from the top.
    p.setBrush(Gold::ring(QRectF(c.x() - R, c.y() - R, 2 * R, 2 * R)));
    p.drawEllipse(c, R, R);
    // Face.
    const double r = 0.88 * R;
    QLinearGradient face(c.x(), c.y() - r, c.x(), c.y() + r);
    face.setColorAt(0, QColor::fromRgbF(0.70f, 0.54f, 0.26f));
    face.setColorAt(0.5, QColor::fromRgbF(0.86f, 0.70f, 0.40f));
    face.setColorAt(1, QColor::fromRgbF(0.93f, 0.80f, 0.52f));
    p.setBrush(face);
    p.drawEllipse(c, r, r);
    // Grooves, alternately light and dark.
    p.setBrush(Qt::NoBrush);
    const std::vector<double> radii = grooveRadii(r);
    for (size_t i = 0; i < radii.size(); ++i) {
        p.setPen(QPen(i % 2 ? QColor::fromRgbF(0, 0, 0, 0.045f) : QColor::fromRgbF(1, 1, 1, 0.045f), 0.7));
        p.drawEllipse(c, radii[i], radii[i]);
    }
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.28f), 1));
    p.drawEllipse(c, r, r);

    // Glyph.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.17f, 0.12f, 0.05f));
    if (playing_) {
        // g is half the gap: for r = 100 the bars are 17 wide and 72 tall, 13 apart.
        const double b = 0.17 * r, H = 0.72 * r, g = 0.13 * r / 2;
        p.drawRoundedRect(QRectF(c.x() - g - b, c.y() - H / 2, b, H), b / 4, b / 4);
        p.drawRoundedRect(QRectF(c.x() + g, c.y() - H / 2, b, H), b / 4, b / 4);
    } else {
        // 0.87 is about √3/2, which makes the triangle nearly equilateral. It sits right of centre
        // to look balanced: for r = 100 its left edge is about 24 from the centre and its tip
        // about 40.
        const double L = 0.74 * r, D = 0.87 * L;
        const QPointF tri[3] = {{c.x() - 0.38 * D, c.y() - L / 2}, {c.x() + 0.62 * D, c.y()},
                                {c.x() - 0.38 * D, c.y() + L / 2}};
        p.drawPolygon(tri, 3);
    }
}

}  // namespace quavel
