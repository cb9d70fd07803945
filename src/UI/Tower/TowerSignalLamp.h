#pragma once
// A 6-point lamp driven by the tower's VU model: a green signal lamp lit
// while its channel's needle is above 0.04, or a red protection lamp lit
// while either channel's peak lamp is.

#include <array>

#include "UI/Tower/TowerLamp.h"

namespace quavel {

class VUMeterModel;

class TowerSignalLamp : public TowerLamp {
    Q_OBJECT
public:
    TowerSignalLamp(VUMeterModel* vu, int channel, bool protection, const TowerEnvironment* env = nullptr,
                    QGraphicsItem* parent = nullptr);

    static bool lit(const std::array<double, 2>& deflection, const std::array<bool, 2>& peakLit, int channel,
                    bool protection);

    void refresh();

private:
    VUMeterModel* vu_;
    int channel_;
    bool protection_;
};

}  // namespace quavel
