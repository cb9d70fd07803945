#pragma once
// The power amplifier, lowest unit of the tower: two watt meters that follow
// the tower's VU needles scaled by the volume, signal, protection and power
// lamps, the tower's POWER key, between two black heat sinks. It has no
// influence on the sound.

#include <array>

#include "UI/Tower/TowerUnit.h"

namespace quavel {

class TowerLamp;
class TowerVU;
enum class VUTheme;

class PowerModule : public TowerUnit {
    Q_OBJECT
public:
    static constexpr double kHeight = 236;

    PowerModule(TowerRig rig, VUTheme theme, QGraphicsItem* parent = nullptr);

    // Fin left edges of a heat sink of the given width.
    static std::vector<double> finPositions(double width);

    void setTheme(VUTheme theme);
    void refresh() override;
    TowerLamp* powerLamp() const { return powerLamp_; }

private:
    std::array<TowerVU*, 2> meters_{};
    TowerLamp* powerLamp_ = nullptr;
};

}  // namespace quavel
