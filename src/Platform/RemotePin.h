#pragma once
// The trust decision for requests to the paired computer whose library is
// in use: when it is reached over the internet, its self-signed certificate
// is accepted by the SHA-256 fingerprint kept for its address, and any other
// certificate is refused there; every other host keeps the normal
// certificate checks. Any thread.

#include <optional>
#include <string>

#include "Platform/Http.h"

namespace quavel::RemotePin {

struct Pin {
    std::string host;         // compared exactly with the request's host (no brackets, no port)
    std::string fingerprint;  // SHA-256 of the leaf certificate's DER, 64 lower-case hex digits
};

// Replaces the pin; nothing clears it.
void set(std::optional<Pin> pin);

// Gives request the trust decision for its host, just before it is sent.
// A pin the request already carries is left as it is.
void handle(Http::Request& request);

// The host of an https URL (IPv6 without brackets), or "" for any other URL.
std::string httpsHost(const std::string& url);

}  // namespace quavel::RemotePin
