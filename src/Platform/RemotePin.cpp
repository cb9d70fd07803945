/*
 * Holds one process-wide pin under a mutex and attaches it to requests that match. handle copies
 * the pin under the lock, then compares hosts and installs the certificate check outside it; a
 * request for another host goes on unchanged.
 */
#include "Platform/RemotePin.h"

#include <mutex>

namespace quavel::RemotePin {
namespace {

std::mutex lock;
std::optional<Pin> current;  // guarded by lock

}  // namespace

void set(std::optional<Pin> pin) {
    const std::lock_guard<std::mutex> hold(lock);
    current = std::move(pin);
}

std::string httpsHost(const std::string& url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size()) return "";
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return "";
    // Without a path the search gives npos, and substr stops at the end of the string.
    std::string authority = url.substr(scheme.size(), url.find_first_of("/?#", scheme.size()) - scheme.size());
    // Goes first, since user information may hold a colon that would be taken for the port's. For
    // a:b@[::1]:8443 the result is ::1.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (authority.starts_with('[')) {
        const size_t end = authority.find(']');
        return end == std::string::npos ? "" : authority.substr(1, end - 1);
    }
    return authority.substr(0, authority.find(':'));
}

void handle(Http::Request& request) {
    if (request.pin) return;
    std::optional<Pin> pin;
    {
        const std::lock_guard<std::mutex> hold(lock);
        pin = current;
    }
    if (!pin || pin->host.empty() || httpsHost(request.url) != pin->host) return;
    // For this host the fingerprint is the whole test: no chain, name or date check.
    request.pin = [fingerprint = pin->fingerprint](std::string_view sha256Hex) { return sha256Hex == fingerprint; };
}

}  // namespace quavel::RemotePin
