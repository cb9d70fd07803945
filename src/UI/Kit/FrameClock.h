#pragma once
// Calls registered handlers once per display frame on the main thread, with
// the time step since the previous call (clamped to 0..0.1 s) and the frame
// time. A precise timer at the main screen's refresh rate drives it (1/60 s
// when there is no screen); it runs only while a handler is registered.
//
// While it runs it also paces the windows: a repaint asked for between two
// frames (a status tick moving a time label, a meter, a slider) waits for the
// next frame and goes out with that frame's own, so each window flushes to
// the screen at most once a frame instead of once per source of change. At
// rest (stopped) repaints go out at once, as Qt sends them.

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Records/Uuid.h"

class QTimer;
class QWidget;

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
    // handler registered at this moment once, then the paint of every window
    // that asked for one. The timer calls this; tests too.
    void fire(double now);

    static std::optional<double> primaryScreenRate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void stop();
    // Paints every window that asked for it, once each: those held since the
    // last frame and those this frame's handlers changed.
    void flushWindows();

    const Clock& clock_;
    ScreenRate screenRate_;
    std::map<Uuid, std::shared_ptr<Handler>> handlers_;
    QTimer* timer_ = nullptr;
    bool followsScreen_ = false;
    double lastTime_ = 0;
    std::vector<QPointer<QWidget>> held_;
    bool flushing_ = false;
};

}  // namespace quavel
