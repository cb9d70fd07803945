#pragma once
// The tower's own meters: a VU needle model and a spectrum model that share
// nothing with other windows' meters, attached to the player while the
// tower window is open. Main thread.

#include "UI/Meters/VUMeterModel.h"
#include "UI/Meters/VisualsModel.h"

namespace quavel {

class FrameClock;
class LevelTap;
class Settings;

struct TowerLive {
    // Null arguments mean the shared frame clock, level tap and settings.
    explicit TowerLive(FrameClock* clock = nullptr, LevelTap* tap = nullptr, Settings* settings = nullptr)
        : vu(clock, tap, settings), visuals(clock) {}

    void attach(Player& player) {
        vu.attach(player);
        visuals.attach(player);
        attached = true;
    }
    void detach() {
        vu.detach();
        visuals.detach();
        attached = false;
    }

    VUMeterModel vu;
    VisualsModel visuals;
    bool attached = false;
};

}  // namespace quavel
