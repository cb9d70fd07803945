#include "Platform/RemotePin.h"

namespace quavel::RemotePin {

// No fingerprint is kept for any host, so nothing replaces the normal checks.
void handle(Http::Request&) {}

}  // namespace quavel::RemotePin
