#pragma once
// The spectrum analyser of one view: once per display frame while attached
// and playing, it copies the newest 8192 output samples, analyses them into
// 31 third-octave bands and smooths them for display; while idle the bands
// decay to nothing, and once nothing is left to show the model leaves the
// clock until the player publishes a status again. Attach when the view
// comes on screen, detach when it leaves. Main thread.

#include <QObject>
#include <QPointer>

#include <vector>

#include "Engine/Visuals/BandSmoother.h"
#include "Engine/Visuals/FFTAnalyzer.h"

namespace quavel {

class FrameClock;
class FrameTicker;
class Player;

class VisualsModel : public QObject {
    Q_OBJECT
public:
    static constexpr unsigned kLog2N = 13;  // 8192 samples
    static constexpr double kFloorDB = -60;

    // Null: the shared frame clock.
    explicit VisualsModel(FrameClock* clock = nullptr, QObject* parent = nullptr);
    ~VisualsModel() override;

    void attach(Player& player);
    void detach();
    bool attached() const;
    // Attached and not at rest: on the frame clock.
    bool running() const;

    const std::vector<double>& levels() const { return bands_.levels(); }
    const std::vector<double>& peaks() const { return bands_.peaks(); }

    // One frame (the clock's handler calls it; tests and the benchmark too).
    void step(double dt);

signals:
    // Every executed step.
    void changed();

private:
    FrameTicker* ticker_;
    QPointer<Player> player_;
    FFTAnalyzer fft_{kLog2N};
    std::vector<float> scope_ = std::vector<float>(size_t(1) << kLog2N, 0.0f);
    BandSmoother bands_;
};

}  // namespace quavel
