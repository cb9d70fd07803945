#pragma once
// A frame time that views redraw from: while started and awake, `time`
// follows the frame clock, and timeChanged and stepped (the clock's time
// step) fire on every frame. A view whose
// picture can no longer change until its inputs do (reels stopped, meters
// fallen) calls rest(): the ticker leaves the clock until wake(), so a view
// at rest costs no frame. Destroying a started ticker stops it, so a
// forgotten ticker never keeps the clock running.

#include <QObject>

#include <optional>

#include "Records/Uuid.h"

namespace quavel {

class FrameClock;

class FrameTicker : public QObject {
    Q_OBJECT
public:
    // `clock` defaults to FrameClock::shared(); its current time is the first value.
    explicit FrameTicker(FrameClock* clock = nullptr, QObject* parent = nullptr);
    ~FrameTicker() override;

    double time() const { return time_; }
    // Started (the view is on screen), resting or not.
    bool started() const { return started_; }
    bool resting() const { return resting_; }
    // On the clock: started and awake.
    bool running() const { return token_.has_value(); }

    // Registers one handler unless resting (a second start does nothing).
    void start();
    // Removes the handler when started.
    void stop();
    // Leaves the clock until wake(); a ticker that is not started stays so.
    void rest();
    // Back on the clock when started.
    void wake();

signals:
    void timeChanged(double time);
    void stepped(double dt);

private:
    FrameClock& clock_;
    double time_ = 0;
    std::optional<Uuid> token_;
    bool started_ = false;
    bool resting_ = false;

    void follow();
};

}  // namespace quavel
