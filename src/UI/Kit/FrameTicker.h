#pragma once
// A frame time that views redraw from: while started, `time` follows the frame
// clock and timeChanged fires on every frame. Destroying a started ticker
// stops it, so a forgotten ticker never keeps the clock running.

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
    bool started() const { return token_.has_value(); }

    // Registers one handler (a second start does nothing).
    void start();
    // Removes the handler when started.
    void stop();

signals:
    void timeChanged(double time);

private:
    FrameClock& clock_;
    double time_ = 0;
    std::optional<Uuid> token_;
};

}  // namespace quavel
