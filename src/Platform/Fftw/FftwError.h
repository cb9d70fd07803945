#pragma once
// FFTW's failures: it has no error codes, so code() is 0 and the call names
// what could not be done (a plan FFTW could not make, a buffer it could not
// allocate).

#include <string>

#include "Platform/CallError.h"

namespace quavel::fftw {

class FftwError : public CallError {
public:
    FftwError(const std::string& call, const std::string& detail)
        : CallError(call, 0, call + ": " + detail) {}
};

}  // namespace quavel::fftw
