#include "Network/NetworkRenderer.h"

#include "Network/CastRenderer.h"
#include "Network/UPnPRenderer.h"

namespace quavel {

std::shared_ptr<NetworkRenderer> NetworkRenderer::make(const NetworkDevice& device) {
    if (device.isCast()) return CastRenderer::make(device);
    return UPnPRenderer::make(device);
}

}  // namespace quavel
