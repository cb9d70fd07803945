#pragma once
// What the online information services share about HTTP: their User-Agent,
// their requests, and the user's description of a failed exchange.

#include <string>

#include "Platform/Http.h"

namespace quavel::InfoHttp {

// "Quavel/<version> (Tolvane Software; Linux music player)".
std::string userAgent();
// A GET with the services' User-Agent, "Accept: application/json" when json,
// the time-out (seconds without a finished answer) and a size cap.
Http::Request get(const std::string& url, double timeout, size_t maxBody, bool json = true);
// A translated description of why the exchange failed (transport only).
std::string describe(const Http::Response& response);

constexpr size_t kMaxJsonBody = size_t(4) << 20;
constexpr size_t kMaxImageBody = size_t(24) << 20;

}  // namespace quavel::InfoHttp
