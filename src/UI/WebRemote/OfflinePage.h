#pragma once
// The page the other computer's remote window shows when that computer's
// page cannot be loaded. Both inserted values come from outside (a network
// error text, an address learnt from the network), so both are escaped.

#include <string>

namespace quavel::OfflinePage {

std::string html(const std::string& error, const std::string& base);

}  // namespace quavel::OfflinePage
