/*
 * Builds the message of a failed Avahi call and hands it to CallError.
 */
#include "Platform/AvahiError.h"

#include <avahi-common/error.h>

namespace quavel {

AvahiError::AvahiError(const std::string& call, int code)
    : CallError(call, code, call + ": " + avahi_strerror(code) + " (" + std::to_string(code) + ")") {}

}  // namespace quavel
