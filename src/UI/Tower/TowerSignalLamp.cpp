/*
 * Turns a VU model's readings into the lamp's on or off state: the model's change signals lead to
 * refresh(), which asks the pure lit() for the answer.
 */
#include "UI/Tower/TowerSignalLamp.h"

#include "UI/Meters/VUMeterModel.h"
#include "UI/Tower/Alu.h"

namespace quavel {

TowerSignalLamp::TowerSignalLamp(VUMeterModel* vu, int channel, bool protection, const TowerEnvironment* env,
                                 QGraphicsItem* parent)
    : TowerLamp(protection ? Alu::rgb(1.0, 0.2, 0.15) : Alu::rgb(0.4, 1.0, 0.5), 6, env, parent),
      vu_(vu),
      channel_(channel),
      protection_(protection) {
    if (vu_) {
        connect(vu_, &VUMeterModel::deflectionChanged, this, &TowerSignalLamp::refresh);
        connect(vu_, &VUMeterModel::peakLitChanged, this, &TowerSignalLamp::refresh);
        // The model can go before the lamp does. Clearing the pointer makes a later refresh() turn
        // the lamp off instead of reading a dead object.
        connect(vu_, &QObject::destroyed, this, [this] { vu_ = nullptr; });
    }
    refresh();
}

bool TowerSignalLamp::lit(const std::array<double, 2>& deflection, const std::array<bool, 2>& peakLit, int channel,
                          bool protection) {
    if (protection) return peakLit[0] || peakLit[1];
    // Strictly above, so exactly 0.04 stays dark.
    return deflection[channel == 0 ? 0 : 1] > 0.04;
}

void TowerSignalLamp::refresh() {
    setOn(vu_ && lit(vu_->deflection(), vu_->peakLit(), channel_, protection_));
}

}  // namespace quavel
