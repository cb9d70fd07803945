#pragma once
// What happens to the samples between the file and the converter, in one word
// and a few translated sentences: bit for bit, untouched by the player but
// mixed or encoded by something else, or changed on the way. Computed on demand
// from the published status, the output in use and the volume settings; it
// keeps no state. Main thread (it reads the player).

#include <optional>
#include <string>
#include <vector>

#include "Records/EngineTypes.h"
#include "Records/NetworkDevice.h"
#include "Records/PlayerValues.h"

namespace quavel {

class Player;

enum class Verdict { bitPerfect, transparent, processed, idle };

struct PathAssessment {
    Verdict verdict = Verdict::idle;
    std::vector<std::string> notes;  // translated, in the order they were added
    // Processed only because a sound server carries the output (it may
    // resample and mix); nothing of the player's own changes the samples.
    bool bySoundServer = false;

    bool operator==(const PathAssessment&) const = default;
};

// Everything the assessment reads, taken from the player by assessment().
struct SignalPathInputs {
    CoreStatus status;
    std::optional<NetworkDevice> networkDevice;  // a Cast or UPnP output
    bool renderer = false;                       // an external renderer is installed
    VolumeMode volumeMode = VolumeMode::device;
    bool hasHardwareVolume = false;              // of the current local device
    double volume = 1;
};

PathAssessment assessSignalPath(const SignalPathInputs& in);

// The assessment of what the player plays now. Reads the player (and may ask
// the device layer once whether the device has a hardware volume).
PathAssessment assessment(Player& player);

// Whether a local output goes through the sound server (its "default" PCM, or
// a PCM that mixes), which may resample and mix without telling us.
bool throughSoundServer(const OutputState& output);

}  // namespace quavel
