#pragma once
// Failures reported by the Avahi client library: the call's name and its
// AVAHI_ERR_* code.

#include <string>

#include "Platform/CallError.h"

namespace quavel {

// code() is the (negative) Avahi error code.
class AvahiError : public CallError {
public:
    // "avahi_client_new: Daemon not running (-26)"
    AvahiError(const std::string& call, int code);
};

}  // namespace quavel
