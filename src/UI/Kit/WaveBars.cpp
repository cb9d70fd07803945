#include "UI/Kit/WaveBars.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Player/Player.h"
#include "UI/Kit/GoldPalette.h"

namespace quavel {

namespace {
constexpr double kWeights[7] = {0.6, 0.6, 0.85, 1.0, 0.85, 0.6, 0.6};
constexpr double kWidth = 2.5, kSpacing = 2.5;
}  // namespace

WaveBars::WaveBars(Player& player, QWidget* parent) : QWidget(parent), player_(player) {
    setFixedSize(sizeHint());
    // A status repaints only bars whose height changed by a device pixel.
    connect(&player_.live(), &PlaybackState::statusChanged, this, [this] {
        const auto h = heights(player_.isPlaying(), player_.live().peaksDB(), player_.live().status().position);
        QRegion changed;
        for (size_t n = 0; n < 7; ++n) {
            const long pixels = std::lround(h[n] * devicePixelRatioF());
            if (pixels == shown_[n]) continue;
            shown_[n] = pixels;
            changed += barColumn(int(n));
        }
        if (!changed.isEmpty()) update(changed);
    });
}

double WaveBars::barLeft(int n) const { return (width() - (7 * kWidth + 6 * kSpacing)) / 2 + n * (kWidth + kSpacing); }

QRect WaveBars::barColumn(int n) const {
    // With the pixel on each side that the rounded ends' smoothing reaches.
    return QRectF(barLeft(n), 0, kWidth, height()).toAlignedRect().adjusted(-1, 0, 1, 0);
}

std::array<double, 7> WaveBars::heights(bool playing, const std::vector<float>& peaksDB, double position) {
    double level = 0;
    if (playing) {
        double loudest = -120;
        for (float v : peaksDB)
            if (v > loudest) loudest = v;  // a NaN never wins
        level = std::max(std::min((loudest + 42) / 42, 1.0), 0.0);
    }
    const double t = std::isfinite(position) ? position : 0;
    std::array<double, 7> out{};
    for (int n = 0; n < 7; ++n)
        out[size_t(n)] = 20 * level * (0.45 + 0.55 * std::fabs(std::sin(t * (1.7 * n + 3.1) + n))) * kWeights[n] + 5;
    return out;
}

void WaveBars::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Gold::base());
    const auto h = heights(player_.isPlaying(), player_.live().peaksDB(), player_.live().status().position);
    for (int n = 0; n < 7; ++n) {
        // The painter would clip a bar outside the repaint away whole.
        if (!event->region().intersects(barColumn(n))) continue;
        ++barsDrawn_;
        const double bar = h[size_t(n)];
        p.drawRoundedRect(QRectF(barLeft(n), (height() - bar) / 2, kWidth, bar), kWidth / 2, kWidth / 2);
    }
}

}  // namespace quavel
