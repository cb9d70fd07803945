#pragma once
// The two VU needles and peak lamps of one meter view, stepped once per
// display frame by the frame clock while attached. It reads the engine's
// mean squares through the level tap, the player's peaks and transport, and
// the 0 VU reference (MeterKeys::vuRef) every frame. Attach when
// the view comes on screen, detach when it leaves: a detached model costs
// nothing. Once paused or stopped with the needles fallen and the lamps out
// it leaves the clock too, until the player publishes a status or peaks
// again. Main thread.

#include <QObject>
#include <QPointer>

#include <array>

#include "Engine/Visuals/VUBallistics.h"

namespace quavel {

class FrameClock;
class FrameTicker;
class LevelTap;
class Player;
class Settings;

class VUMeterModel : public QObject {
    Q_OBJECT
public:
    // Null arguments mean the shared frame clock, level tap and settings.
    explicit VUMeterModel(FrameClock* clock = nullptr, LevelTap* tap = nullptr, Settings* settings = nullptr,
                          QObject* parent = nullptr);
    ~VUMeterModel() override;

    // Keeps `player` weakly (on every call) and registers one frame handler.
    void attach(Player& player);
    // Removes the handler; the player reference stays.
    void detach();
    bool attached() const;
    // Attached and not at rest: on the frame clock.
    bool running() const;

    // Needle per channel, 1.0 = 0 VU.
    const std::array<double, 2>& deflection() const { return needles_.deflection(); }
    const std::array<bool, 2>& peakLit() const { return needles_.peakLit(); }
    // The stored reference when it is a number, else the key's default.
    double referenceDBFS() const;

    // One frame (the clock's handler calls it; tests too).
    void step(double dt);

signals:
    // Every executed step.
    void deflectionChanged();
    // Only when a lamp changes.
    void peakLitChanged();

private:
    FrameTicker* ticker_;
    LevelTap& tap_;
    Settings& settings_;
    QPointer<Player> player_;
    VUBallistics needles_;
};

}  // namespace quavel
