#include "Network/UPnPRenderer.h"

namespace quavel {

std::shared_ptr<UPnPRenderer> UPnPRenderer::make(const NetworkDevice&) {
    return nullptr;
}

}  // namespace quavel
