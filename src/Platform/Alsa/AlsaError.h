#pragma once
// The one error type of the ALSA layer: the name of the failed call and its
// native (negative errno) code.

#include <stdexcept>
#include <string>

namespace quavel {

class AlsaError : public std::runtime_error {
public:
    AlsaError(std::string call, int code);
    const std::string& call() const { return call_; }
    int code() const { return code_; }

private:
    std::string call_;
    int code_;
};

// Returns rc, or throws AlsaError(call, rc) when rc is negative.
int alsaCheck(int rc, const char* call);

}  // namespace quavel
