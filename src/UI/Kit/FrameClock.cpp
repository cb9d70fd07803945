#include "UI/Kit/FrameClock.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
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
}

void FrameClock::stop() {
    if (!timer_) return;
    timer_->stop();
    delete timer_;
    timer_ = nullptr;
    followsScreen_ = false;
}

void FrameClock::fire(double now) {
    const double dt = std::min(std::max(now - lastTime_, 0.0), 0.1);
    lastTime_ = now;
    // A handler may add or remove handlers; this frame calls those registered now.
    std::vector<std::shared_ptr<Handler>> snapshot;
    snapshot.reserve(handlers_.size());
    for (const auto& [token, handler] : handlers_) snapshot.push_back(handler);
    for (const auto& handler : snapshot) (*handler)(dt, now);
}

}  // namespace quavel
