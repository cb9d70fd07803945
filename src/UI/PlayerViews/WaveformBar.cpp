/*
 * Draws a track's outline as a seek bar and turns a released click or drag into one seek. Peaks
 * come from the store, which is asked on the first show and then when the track's path changes;
 * its signals drop the cached pictures or start the fade. setPosition() and the mouse handlers
 * change the state that progress() reads, and paintEvent() joins the two cached pictures at the
 * resulting pixel. A drag takes precedence over the host's position until the button is released.
 */
#include "UI/PlayerViews/WaveformBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "Library/WaveformStore.h"
#include "Player/Player.h"
#include "Records/Loc.h"
#include "UI/Kit/HomeStyle.h"

namespace quavel {

namespace {
// Shared by all bars and read when an outline arrives, so switching it off does not stop a fade
// already running.
bool animated = true;
}  // namespace

void WaveformBar::setAnimated(bool on) { animated = on; }

WaveformBar::WaveformBar(Player& player, WaveformStore& store, QWidget* parent)
    : QWidget(parent), player_(player), store_(store) {
    setMouseTracking(true);
    setToolTip(QString::fromStdString(Loc::translate("Forma de onda · haz clic para saltar a ese punto")));
    connect(&store_, &WaveformStore::peaksChanged, this, [this] {
        // The key compares the peaks by address and count, which new values in the same buffer
        // could leave equal; an empty key forces a redraw.
        inkKey_ = {};
        update();
    });
    connect(&player_, &Player::changed, this, &WaveformBar::followTrack);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(350);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        appear_ = v.toDouble();
        update();
    });
    connect(&store_, &WaveformStore::outlineArrived, this, [this] {
        if (!isVisible() || !animated) return;
        appear_ = 0;
        fade_->start();
    });
}

void WaveformBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Loading waits for the first show, so a bar that is never shown asks for nothing.
    if (!asked_) {
        asked_ = true;
        const std::optional<Track> track = player_.currentTrack();
        trackPath_ = track ? track->path : std::string();
        store_.load(track);
    }
}

void WaveformBar::followTrack() {
    const std::optional<Track> track = player_.currentTrack();
    const std::string path = track ? track->path : std::string();
    // The player's change signal also comes without a new track; comparing paths avoids loading
    // the same outline again.
    if (path == trackPath_) return;
    trackPath_ = path;
    if (asked_) store_.load(track);
}

double WaveformBar::progress() const {
    // Written as a negation so that a NaN duration also counts as unknown.
    if (!(duration_ > 0)) return 0;
    const double p = drag_.value_or(position_) / duration_;
    return std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
}

// With a width of 480, a ratio of 2 and a quarter played, this is 240 device pixels; playedEdge()
// turns it back into x = 120.
int WaveformBar::playedPixels() const { return int(std::lround(progress() * width() * devicePixelRatioF())); }

double WaveformBar::playedEdge(int pixels) const { return pixels / devicePixelRatioF(); }

void WaveformBar::setPosition(double position, double duration) {
    // Taken before the new values are stored. During a drag progress() ignores position_, so
    // position updates alone cause no repaint.
    const int before = playedPixels();
    const bool hadPeaks = duration_ > 0;
    position_ = position;
    duration_ = duration;
    const int now = playedPixels();
    if (hadPeaks != (duration_ > 0)) {
        update();
    } else if (now != before) {
        // Only the strip between the old and the new edge changes ink.
        const double a = playedEdge(std::min(before, now)), b = playedEdge(std::max(before, now));
        // The extra pixel on each side covers fractional ratios: at 1.5, going from 100 to 101
        // device pixels spans 66.67 to 67.33, aligned to 66 to 68 and widened to 65 to 69.
        update(QRectF(a, 0, b - a, height()).toAlignedRect().adjusted(-1, 0, 1, 0));
    }
}

void WaveformBar::keepInk(double dpr, const QColor& ink, float weight) {
    const std::vector<float>& peaks = store_.peaks();
    // The weight is not in the key because the caller derives it from the ink.
    const InkKey key{peaks.data(), peaks.size(), size(), dpr, ink.rgba()};
    if (key == inkKey_ && !unplayed_.isNull()) return;
    inkKey_ = key;
    ++outlineDraws_;
    // Rounded up so that a fractional last pixel is covered: 101 wide at 1.25 gives 127 pixels,
    // not 126.
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    const QRectF r = rect();
    QPainterPath shape;
    for (const QRectF& bar : bars(peaks, r)) shape.addRoundedRect(bar, bar.width() / 2, bar.width() / 2);
    for (QImage* image : {&unplayed_, &played_}) {
        *image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(dpr);
        image->fill(Qt::transparent);
        QPainter p(image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(ink.redF(), ink.greenF(), ink.blueF(), weight * 0.18f));
        p.drawPath(shape);
        if (image == &played_) {
            // The gradient is made for the whole bar, not the played part, so a bar's colour stays
            // put while the edge moves.
            p.setBrush(HomeStyle::grad(r));
            p.drawPath(shape);
        }
    }
}

void WaveformBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    unplayed_ = played_ = QImage();
}

void WaveformBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) update();
}

std::vector<QRectF> WaveformBar::bars(const std::vector<float>& peaks, const QRectF& rect) {
    std::vector<QRectF> out;
    if (peaks.empty()) return out;
    // For 240 peaks in 480 × 28 the step is 2 and each bar is 1.24 wide; a peak of 0.5 gives a
    // half-height of 7, so a bar from y = 7 to 21. A non-finite peak counts as silence.
    const double step = rect.width() / double(peaks.size());
    const double w = std::max(step * 0.62, 1.0);
    out.reserve(peaks.size());
    for (size_t i = 0; i < peaks.size(); ++i) {
        const double v = std::isfinite(peaks[i]) ? peaks[i] : 0.0;
        const double h = std::max(rect.height() * v * 0.5, 1.0);
        out.emplace_back(rect.left() + step * double(i), rect.center().y() - h, w, 2 * h);
    }
    return out;
}

void WaveformBar::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r = rect();
    // The outline is drawn in light ink on a dark background and dark ink on a light one.
    const QColor back = palette().color(QPalette::Window);
    const float ink = back.lightnessF() > 0.5f ? 0.0f : 1.0f;
    const float weight = ink > 0 ? 1.0f : 1.6f;
    const std::vector<float>& peaks = store_.peaks();
    // The placeholder line fades out as the outline fades in; without peaks it is drawn at full
    // strength.
    if (peaks.empty() || appear_ < 1) {
        p.setBrush(QColor::fromRgbF(ink, ink, ink, weight * 0.06f * float(peaks.empty() ? 1 : 1 - appear_)));
        p.drawRoundedRect(QRectF(0, r.center().y() - 1, r.width(), 2), 1, 1);
    }
    if (!peaks.empty()) {
        const double dpr = devicePixelRatioF();
        keepInk(dpr, QColor::fromRgbF(ink, ink, ink), weight);
        p.setOpacity(appear_);
        // The played picture up to the edge, the unplayed one after it, whole device pixels each.
        const int cut = std::clamp(playedPixels(), 0, unplayed_.width());
        const double edge = playedEdge(cut);
        if (cut > 0) p.drawImage(QRectF(0, 0, edge, r.height()), played_, QRectF(0, 0, cut, played_.height()));
        if (cut < unplayed_.width())
            p.drawImage(QRectF(edge, 0, unplayed_.width() / dpr - edge, r.height()), unplayed_,
                        QRectF(cut, 0, unplayed_.width() - cut, unplayed_.height()));
        p.setOpacity(1);
    }
    if (hover_) {
        p.setBrush(QColor::fromRgbF(ink, ink, ink, 0.5f));
        p.drawRect(QRectF(r.width() * *hover_, 0, 1, r.height()));
    }
}

std::optional<double> WaveformBar::fractionAt(double x) const {
    if (width() <= 0) return std::nullopt;
    const double f = x / width();
    if (std::isnan(f)) return std::nullopt;
    return std::clamp(f, 0.0, 1.0);
}

void WaveformBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    pressIndex_ = player_.live().status().index;
    // Sets the drag position at once, so a press without movement already shows where it would
    // seek.
    mouseMoveEvent(event);
}

void WaveformBar::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<double> f = fractionAt(event->position().x());
    const bool inside = rect().contains(event->position().toPoint());
    const std::optional<double> hover = inside ? f : std::nullopt;
    bool changed = hover != hover_;
    hover_ = hover;
    // The fraction is clamped, so a drag past either end holds at the start or the end even though
    // the pointer line is gone.
    if (pressed_ && f && duration_ > 0) {
        drag_ = duration_ * *f;
        changed = true;
    }
    if (changed) update();
}

void WaveformBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    // A press that outlived its track would move the next one: it is dropped.
    const bool sameEntry = pressIndex_ == player_.live().status().index;
    // Releasing at x = 120 of 480 in a 200 s track seeks to 50 s.
    if (const std::optional<double> f = fractionAt(event->position().x()); f && duration_ > 0 && sameEntry)
        player_.seek(duration_ * *f);
    drag_.reset();
    update();
}

void WaveformBar::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Only the pointer line goes; a held drag lasts until release.
    if (!hover_) return;
    hover_.reset();
    update();
}

}  // namespace quavel
