#pragma once
// Plays the player's queue on a UPnP/DLNA media renderer. Not available in this build yet: no
// renderer can be made, so the player reports the device as unusable.

#include <memory>

#include "Network/NetworkRenderer.h"

namespace quavel {

class UPnPRenderer : public NetworkRenderer {
public:
    // The renderer for the device; none for a device of another kind, and for
    // now none at all.
    static std::shared_ptr<UPnPRenderer> make(const NetworkDevice& device);
};

}  // namespace quavel
