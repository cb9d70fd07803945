#pragma once
// Calls registered handlers once per display frame on the main thread, with
// the time step since the previous call (clamped to 0..0.1 s) and the frame
// time. A precise timer at the main screen's refresh rate drives it (1/60 s
// when there is no screen); it runs only while a handler is registered.

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Records/Uuid.h"

class QTimer;

namespace quavel {

class Clock;

class FrameClock : public QObject {
    Q_OBJECT
public:
    // time step first, frame time (seconds on the monotonic clock) second
    using Handler = std::function<void(double dt, double now)>;
    // The refresh rate of the main (else the first) screen in Hz; nullopt without a screen.
    using ScreenRate = std::function<std::optional<double>()>;

    static FrameClock& shared();

    explicit FrameClock(const Clock& clock, ScreenRate screenRate = primaryScreenRate, QObject* parent = nullptr);
    ~FrameClock() override;

    // Stores the handler under a new identifier and starts the clock when stopped.
    Uuid add(Handler handler);
    // Forgets the handler (an unknown identifier changes nothing); stops the
    // clock when none is left.
    void remove(const Uuid& token);

    bool running() const { return timer_ != nullptr; }
    // True when the running timer follows a screen, false for the fallback.
    bool followsScreen() const { return followsScreen_; }
    // The running timer's interval in seconds (0 while stopped).
    double interval() const;
    size_t handlerCount() const { return handlers_.size(); }
    const Clock& clock() const { return clock_; }

    // One frame at time `now`: dt = min(max(now − last, 0), 0.1), then every
    // handler registered at this moment once. The timer calls this; tests too.
    void fire(double now);

    static std::optional<double> primaryScreenRate();

private:
    void start();
    void stop();

    const Clock& clock_;
    ScreenRate screenRate_;
    std::map<Uuid, std::shared_ptr<Handler>> handlers_;
    QTimer* timer_ = nullptr;
    bool followsScreen_ = false;
    double lastTime_ = 0;
};

}  // namespace quavel
