#include "UI/Kit/FrameClock.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Platform/Clock.h"

namespace quavel {

FrameClock& FrameClock::shared() {
    static FrameClock clock(Clock::system());
    return clock;
}

FrameClock::FrameClock(const Clock& clock, ScreenRate screenRate, QObject* parent)
    : QObject(parent), clock_(clock), screenRate_(std::move(screenRate)) {}

FrameClock::~FrameClock() { stop(); }

std::optional<double> FrameClock::primaryScreenRate() {
    if (!qGuiApp) return std::nullopt;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        const auto screens = QGuiApplication::screens();
        if (screens.isEmpty()) return std::nullopt;
        screen = screens.front();
    }
    const double rate = screen->refreshRate();
    // Some platforms report 0 or nonsense; a display frame is then 1/60 s.
    return rate >= 1.0 && rate <= 1000.0 ? rate : 60.0;
}

Uuid FrameClock::add(Handler handler) {
    Uuid token = Uuid::random();
    handlers_[token] = std::make_shared<Handler>(std::move(handler));
    start();
    return token;
}

void FrameClock::remove(const Uuid& token) {
    handlers_.erase(token);
    if (handlers_.empty()) stop();
}

double FrameClock::interval() const { return timer_ ? timer_->interval() / 1000.0 : 0.0; }

void FrameClock::start() {
    if (timer_) return;
    lastTime_ = clock_.monotonic();
    const std::optional<double> rate = screenRate_ ? screenRate_() : std::nullopt;
    followsScreen_ = rate.has_value();
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(std::max(1, int(std::lround(1000.0 / (rate ? *rate : 60.0)))));
    connect(timer_, &QTimer::timeout, this, [this] { fire(clock_.monotonic()); });
    timer_->start();
    // Qt asks a window to repaint with an UpdateRequest posted to it; from
    // now on those that arrive between frames wait for the next one.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

void FrameClock::stop() {
    if (!timer_) return;
    timer_->stop();
    delete timer_;
    timer_ = nullptr;
    followsScreen_ = false;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    // No frame is coming: what waited for one is asked for again, as Qt would have.
    for (const QPointer<QWidget>& window : std::exchange(held_, {}))
        if (window) QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool FrameClock::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::UpdateRequest || flushing_ || !timer_ || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow()) return false;
    // Qt asks once and waits for the answer, so a window is held at most once.
    if (std::find(held_.begin(), held_.end(), window) == held_.end()) held_.emplace_back(window);
    return true;
}

void FrameClock::flushWindows() {
    flushing_ = true;
    // This frame's own requests were posted by its handlers: they go out now,
    // with what waited, rather than waiting a frame themselves.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    for (const QPointer<QWidget>& window : std::exchange(held_, {})) {
        if (!window) continue;
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(window, &request);
    }
    flushing_ = false;
}

void FrameClock::fire(double now) {
    const double dt = std::min(std::max(now - lastTime_, 0.0), 0.1);
    lastTime_ = now;
    // A handler may add or remove handlers; this frame calls those registered now.
    std::vector<std::shared_ptr<Handler>> snapshot;
    snapshot.reserve(handlers_.size());
    for (const auto& [token, handler] : handlers_) snapshot.push_back(handler);
    for (const auto& handler : snapshot) (*handler)(dt, now);
    flushWindows();
}

}  // namespace quavel
