#pragma once
// The D/A converter: what reaches the output (source format, device, stream
// rate, exclusive use, five format indicators), which connection carries
// it, POWER, and the OUTPUT knob that chooses the player's output device.

#include <array>
#include <optional>

#include "Records/EngineTypes.h"
#include "Records/SourceFormat.h"
#include "UI/Tower/TowerUnit.h"

namespace quavel {

class DACText;
class TowerKnob;
class TowerLamp;

class DACModule : public TowerUnit {
    Q_OBJECT
public:
    static constexpr double kHeight = 112;

    explicit DACModule(TowerRig rig, QGraphicsItem* parent = nullptr);

    // The display's main line: "— — —", a DSD name, or "PCM 24 BIT / 96 kHz".
    static std::string mainLine(const std::optional<SourceFormat>& source);
    // Device name, stream rate while playing and EXCLUSIVE, joined by " · "; "—" when none.
    // The device is the one the output is open on, else `chosenDevice` (the player's choice).
    static std::string outputLine(const CoreStatus& status, const std::string& chosenDevice = {});
    // PCM, DSD, FLAC, ALAC, BIT PERFECT.
    static std::array<bool, 5> flags(const std::optional<SourceFormat>& source, bool bitPerfect);
    // USB, COAXIAL, OPTICAL, NETWORK.
    static std::array<bool, 4> connections(const std::string& transport, bool network);
    // The knob position of the current device among n, and the device index a position selects.
    static double outputPosition(int deviceIndex, int n) { return n < 2 || deviceIndex < 0 ? 0.0 : double(deviceIndex) / (n - 1); }
    static int outputIndexFor(double v, int n) { return n < 2 ? -1 : int(std::lround(v * (n - 1))); }

    void refresh() override;
    TowerKnob* outputKnob() const { return knob_; }
    const std::array<TowerLamp*, 4>& connectionLamps() const { return lamps_; }

private:
    void buildKnob();

    DACText* text_ = nullptr;
    std::array<TowerLamp*, 4> lamps_{};
    TowerKnob* knob_ = nullptr;
    int knobSteps_ = 0;
    QPointF knobPos_;
};

}  // namespace quavel
