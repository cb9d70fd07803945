/*
 * The id depends on the uid alone, though two different uids can collide.
 */
#include "Engine/DeviceBackend.h"

#include "Platform/Fnv.h"

namespace quavel {

uint32_t deviceIdForUid(const std::string& uid) {
    const uint64_t h = fnv1a64(uid);
    const auto id = static_cast<uint32_t>(h ^ (h >> 32));
    return id == 0 ? 1 : id;
}

}  // namespace quavel
