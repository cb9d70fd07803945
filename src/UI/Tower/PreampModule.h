#pragma once
// The pre-main amplifier: POWER, the phones socket, the input selector, the
// VU pair, the BASS, TREBLE and BALANCE knobs, the LOUD and DIR keys and the
// volume wheel with its readout. Every tone control writes the tower tone by
// one tone edit; the wheel sets the player's volume.

#include <array>

#include "UI/Tower/TowerUnit.h"

namespace quavel {

class TowerButton;
class TowerKnob;
class TowerSelector;
class TowerVU;
class TowerVolumeWheel;
enum class VUTheme;

class PreampModule : public TowerUnit {
    Q_OBJECT
public:
    static constexpr double kHeight = 232;

    PreampModule(TowerRig rig, VUTheme theme, QGraphicsItem* parent = nullptr);

    // Knob position of a tone value (±10 dB) and the stored value of a position.
    static double toneToKnob(double db) { return (db / 10 + 1) / 2; }
    static double knobToTone(double v);
    static double balanceToKnob(double balance) { return (balance + 1) / 2; }
    static double knobToBalance(double v);

    void setTheme(VUTheme theme);
    void refresh() override;

    TowerSelector* selector() const { return selector_; }
    TowerKnob* bass() const { return knobs_[0]; }
    TowerKnob* treble() const { return knobs_[1]; }
    TowerKnob* balance() const { return knobs_[2]; }
    TowerButton* loudKey() const { return loud_; }
    TowerButton* directKey() const { return direct_; }
    TowerVolumeWheel* wheel() const { return wheel_; }

private:
    TowerKnob* toneKnob(const QString& label, QPointF centreTop, std::function<double()> read,
                        std::function<void(double)> write);

    TowerSelector* selector_ = nullptr;
    std::array<TowerKnob*, 3> knobs_{};
    std::array<TowerVU*, 2> meters_{};
    TowerButton* loud_ = nullptr;
    TowerButton* direct_ = nullptr;
    TowerVolumeWheel* wheel_ = nullptr;
};

}  // namespace quavel
