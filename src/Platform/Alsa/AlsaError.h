#pragma once
// The one error type of the ALSA layer: the name of the failed call and its
// native (negative errno) code.

#include <string>

#include "Platform/CallError.h"

namespace quavel {

class AlsaError : public CallError {
public:
    AlsaError(std::string call, int code);
    int code() const { return int(CallError::code()); }
    // ALSA's own words for the code ("No such file or directory").
    std::string reason() const;
};

// Returns rc, or throws AlsaError(call, rc) when rc is negative.
int alsaCheck(int rc, const char* call);

}  // namespace quavel
