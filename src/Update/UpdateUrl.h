#pragma once
// The addresses the updater may fetch: HTTPS, or plain HTTP to this machine
// only (127.0.0.0/8). Everything fetched is signed or hashed, but a plain
// address elsewhere would still let anyone on the way see and stall it.

#include <cstdint>
#include <optional>
#include <string>

namespace quavel {

bool isAllowedUpdateUrl(const std::string& url);

// The bundle's address: url resolved against the feed's, with the query item
// b=<build> appended after any the address already has. nullopt when no
// address can be made of it, or it is not allowed.
std::optional<std::string> bundleUrl(const std::string& feedUrl, const std::string& url, int64_t build);

}  // namespace quavel
