#pragma once
// The trust decision for downloads from the paired computer whose library is
// in use: when it is reached over the internet, its certificate is accepted
// by the SHA-256 fingerprint kept for it; every other request keeps the
// normal certificate checks.
//
// No pairing exists yet in this build, so no fingerprint is ever kept and
// every request keeps the normal checks.

#include "Platform/Http.h"

namespace quavel::RemotePin {

// Gives request the trust decision for its host, just before it is sent.
// A pin the request already carries is left as it is.
void handle(Http::Request& request);

}  // namespace quavel::RemotePin
