#include "Network/CastRenderer.h"

namespace quavel {

std::shared_ptr<CastRenderer> CastRenderer::make(const NetworkDevice&) {
    return nullptr;
}

}  // namespace quavel
