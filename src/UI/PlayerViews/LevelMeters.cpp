/*
 * Turns decibel peaks into two bars, red end marks and a figure, repainting as little as it can.
 * follow hands real or silent peaks to setPeaks, which compares them with shown_, the peaks of the
 * last repaint it asked for, and marks the rectangles that differ. paintEvent draws from peaks_
 * and peaksText_, so a paint from another cause shows the newest reading. Both sides take their
 * geometry from barRect, labelRect and fraction, which keeps the marked areas in step with what is
 * drawn.
 */
#include "UI/PlayerViews/LevelMeters.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Player/PlaybackState.h"
#include "Records/FormatText.h"
#include "UI/Kit/Theme.h"

namespace quavel {

namespace {

constexpr double kBarHeight = 6;
// The two bars and the label row share the bar's 22 points: 6 + 2 + 6, then 8 for the labels.
constexpr double kSpacing = 2;
constexpr double kCorner = 1.5;

}  // namespace

LevelMeters::LevelMeters(QWidget* parent) : QWidget(parent), labelFont_(Theme::mono()) { labelFont_.setPixelSize(8); }

void LevelMeters::setPeaks(std::vector<float> peaks) {
    if (peaks == peaks_) return;
    // Repaints only when a bar's end moves by a device pixel or a clip mark
    // changes, and then only what changed: the stretch of a bar between its
    // old and new ends, its clip mark, and the figure's row when it reads otherwise.
    const double w = width(), pixels = w * devicePixelRatioF();
    const bool channels = peaks.size() != shown_.size();
    bool empty = true;  // both bars show nothing
    QRegion changed;
    for (size_t c = 0; c < 2; ++c) {
        // Compared with shown_ rather than peaks_, so slow changes add up until they cross a
        // pixel. At width 110 and ratio 1, −30 dB ends at 55; −30.2 gives 54.6, still 55, and
        // −30.3 gives 54.45, which rounds to 54 and repaints.
        const double was = level(shown_, c), now = level(peaks, c);
        const long end = std::lround(fraction(now) * pixels);
        empty = empty && end == 0;
        const QRectF bar = barRect(c, w);
        if (std::lround(fraction(was) * pixels) != end) {
            const double a = fraction(was) * w, b = fraction(now) * w;
            changed += QRectF(std::min(a, b), bar.top(), std::abs(b - a), bar.height()).toAlignedRect().adjusted(-1, 0, 1, 0);
        }
        if (clips(was) != clips(now)) changed += QRectF(bar.right() - 3, bar.top(), 3, bar.height()).toAlignedRect();
    }
    // Each new reading's figure is formatted once, here; a paint draws it.
    QString text = QString::fromStdString(peakText(peaks));
    const bool reads = text != shownText_;
    peaksText_ = text;
    // Below the bars' scale the figure alone still moves, down to "— dBFS".
    const bool shows = channels || !changed.isEmpty() || (empty && reads);
    peaks_ = std::move(peaks);
    // While a bar is lit, a new figure that moves no bar end waits for the next repaint: −30.0 to
    // −30.1 dB at width 110 stays on pixel 55.
    if (!shows) return;
    if (channels) {
        update();
    } else {
        if (reads) changed += labelRect(w, height()).toAlignedRect();
        update(changed & rect());
    }
    shown_ = peaks_;
    shownText_ = std::move(text);
}

QRectF LevelMeters::barRect(size_t channel, double width) {
    return {0, double(channel) * (kBarHeight + kSpacing), width, kBarHeight};
}

QRectF LevelMeters::labelRect(double width, double height) {
    return {0, 2 * kBarHeight + kSpacing, width, std::max(height - 2 * kBarHeight - kSpacing, 8.0)};
}

void LevelMeters::follow(const PlaybackState& live) {
    const CoreStatus& status = live.status();
    // The silent vector keeps the channel count, so stopping is not taken for a change of
    // channels, which would repaint the whole widget.
    setPeaks(status.playing ? live.peaksDB()
                            : std::vector<float>(live.peaksDB().size(), PlaybackState::kSilenceDB));
}

double LevelMeters::level(const std::vector<float>& peaks, size_t channel) {
    if (channel >= peaks.size() || std::isnan(peaks[channel])) return -120;
    return peaks[channel];
}

// −15 dB gives 0.75 and −6 dB gives 0.9, the places of the colour stops in paintShapes; a new
// scale needs new stops.
double LevelMeters::fraction(double level) { return std::clamp((level + 60) / 60, 0.0, 1.0); }

std::string LevelMeters::peakText(const std::vector<float>& peaks) {
    if (peaks.empty()) return "";
    double loudest = -HUGE_VAL;
    // Runs over all channels, not just the two drawn, so a third can set the figure. level() has
    // turned a NaN into −120 before std::max sees it.
    for (size_t i = 0; i < peaks.size(); ++i) loudest = std::max(loudest, level(peaks, i));
    if (!(loudest > -100)) return "\u2014 dBFS";
    return FormatText::numbers("%.1f dBFS", {std::min(loudest, 999.0)});
}

void LevelMeters::setKeepsPictures(bool on) {
    keepsPictures_ = on;
    // A default Pictures has an invalid size that equals no widget's size, so the next paint that
    // uses pictures draws them again.
    pictures_ = {};
    update();
}

// Draws both bars at full width. paintEvent clips the lit version to a bar's level, which keeps a
// colour in its place however short the bar is.
void LevelMeters::paintShapes(QPainter& p, bool lit) const {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double w = width();
    QLinearGradient levels(0, 0, w, 0);
    levels.setColorAt(0, Theme::good());
    levels.setColorAt(0.75, Theme::good());
    levels.setColorAt(0.9, Theme::warn());
    levels.setColorAt(1.0, Theme::bad());
    if (lit) p.setBrush(levels);
    else p.setBrush(Theme::bg());
    for (size_t channel = 0; channel < 2; ++channel) {
        QPainterPath shape;
        shape.addRoundedRect(barRect(channel, w), kCorner, kCorner);
        p.drawPath(shape);
    }
}

void LevelMeters::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double ratio = devicePixelRatioF();
    const std::array<QRgb, 4> colours = {Theme::bg().rgba(), Theme::good().rgba(), Theme::warn().rgba(),
                                       Theme::bad().rgba()};
    // Size, pixel ratio and the four theme colours form the key of the kept pictures, so a theme
    // change is noticed here at the next paint.
    if (keepsPictures_ && (pictures_.size != size() || pictures_.ratio != ratio || pictures_.colours != colours)) {
        pictures_ = {QImage(), QImage(), size(), ratio, colours};
        for (QImage* picture : {&pictures_.empty, &pictures_.lit}) {
            *picture = QImage((QSizeF(size()) * ratio).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
            picture->setDevicePixelRatio(ratio);
            // A new QImage has undefined pixels, and the area outside the rounded corners has to
            // stay clear.
            picture->fill(Qt::transparent);
            QPainter q(picture);
            paintShapes(q, picture == &pictures_.lit);
        }
        ++picturesMade_;
    }
    const double w = width();
    if (keepsPictures_) p.drawImage(QPointF(0, 0), pictures_.empty);
    else paintShapes(p, false);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (size_t channel = 0; channel < 2; ++channel) {
        const QRectF bar = barRect(channel, w);
        const double lv = level(peaks_, channel);
        const double f = fraction(lv);
        if (f > 0) {
            p.save();
            // The clip is one bar high because the lit picture holds both bars. At −30 dB and
            // width 110 it lets the left 55 units through.
            p.setClipRect(QRectF(bar.left(), bar.top(), w * f, kBarHeight));
            if (keepsPictures_) p.drawImage(QPointF(0, 0), pictures_.lit);
            else paintShapes(p, true);
            p.restore();
        }
        if (clips(lv)) {
            p.setBrush(Theme::bad());
            p.drawRect(QRectF(bar.right() - 3, bar.top(), 3, kBarHeight));
        }
    }

    p.setFont(labelFont_);
    p.setPen(Theme::muted());
    const QRectF labels = labelRect(w, height());
    labels_[0].draw(p, labels, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u221260"));
    peakTexts_.draw(p, labels, Qt::AlignHCenter | Qt::AlignVCenter, peaksText_);
    labels_[1].draw(p, labels, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
}

}  // namespace quavel
