#pragma once
// Failures reported by ICU: the call's name and its UErrorCode.

#include <string>

#include "Platform/CallError.h"

namespace quavel {

// code() is the UErrorCode.
class IcuError : public CallError {
public:
    // "RegexPattern::compile: U_REGEX_MISSING_CLOSE_BRACKET (66310) at offset 3"
    IcuError(const std::string& call, int code, const std::string& detail = {});
};

}  // namespace quavel
