#include "UI/Kit/VolumeSlider.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

#include "Player/VolumeState.h"

namespace quavel {

namespace {

// The toolkit's own timing of a held press beside a slider's knob.
constexpr int kRepeatDelayMs = 500;
constexpr int kRepeatIntervalMs = 50;
// One notch of a mouse wheel, in eighths of a degree.
constexpr int kNotch = 120;

}  // namespace

VolumeSlider::VolumeSlider(VolumeState& volume, double knob, double track, QWidget* parent)
    : GoldSlider(0, 1, knob, track, parent) {
    setValue(volume.volume());
    connect(this, &GoldSlider::valueChanged, &volume, [&volume](double v) { volume.setVolume(v); });
    connect(&volume, &VolumeState::volumeChanged, this, [this](double v) { setValue(v); });
    connect(&repeat_, &QTimer::timeout, this, [this] {
        repeat_.setInterval(kRepeatIntervalMs);
        if (!pageTowardsPress()) repeat_.stop();
    });
}

bool VolumeSlider::pageTowardsPress() {
    const double now = value();
    if (std::abs(pressedValue_ - now) < 1e-9) return false;
    choose(pressedValue_ > now ? std::min(now + kPageStep, upper()) : std::max(now - kPageStep, lower()));
    // Past the pointer: no more pages.
    return pressedValue_ > now ? value() < pressedValue_ : value() > pressedValue_;
}

void VolumeSlider::mousePressEvent(QMouseEvent* event) {
    const SliderGeometry g = geometryNow();
    const double x = event->position().x();
    if (event->button() == Qt::MiddleButton) {
        choose(g.valueAt(x));
        grab_ = 0;
        setDragging(true);
        return;
    }
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const double knobX = g.knobX(value());
    // The knob, with a little room around it for a quick hand.
    if (std::abs(x - knobX) <= g.knob / 2 + 2) {
        grab_ = x - knobX;
        setDragging(true);
        return;
    }
    pressedValue_ = g.valueAt(x);
    if (pageTowardsPress()) repeat_.start(kRepeatDelayMs);
}

void VolumeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!grab_) return QWidget::mouseMoveEvent(event);
    choose(geometryNow().valueAt(event->position().x() - *grab_));
}

void VolumeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton)
        return QWidget::mouseReleaseEvent(event);
    repeat_.stop();
    grab_.reset();
    setDragging(false);
    emit dragEnded(value());
}

void VolumeSlider::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    // Up, and right on a sideways wheel, turn it up; a wheel set to move the
    // other way still moves the knob the way the hand does.
    int delta = angle.y() != 0 ? angle.y() : -angle.x();
    if (event->inverted()) delta = -delta;
    wheelAngle_ += delta;
    const int notches = wheelAngle_ / kNotch;
    wheelAngle_ -= notches * kNotch;
    event->accept();
    if (notches == 0) return;
    // Whole percents: a volume between two goes to the next one first.
    const double percent = value() * 100;
    const double from = notches > 0 ? std::floor(percent + 1e-6) : std::ceil(percent - 1e-6);
    choose((from + notches) / 100);
}

}  // namespace quavel
