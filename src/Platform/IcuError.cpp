/*
 * Builds the text of an ICU failure: describe() joins the call, the code's symbolic name and
 * number and any detail, and the constructor hands it to CallError.
 */
#include "Platform/IcuError.h"

#include <unicode/utypes.h>

namespace quavel {
namespace {
std::string describe(const std::string& call, int code, const std::string& detail) {
    std::string out = call + ": " + u_errorName(UErrorCode(code)) + " (" + std::to_string(code) + ")";
    if (!detail.empty()) out += " " + detail;
    return out;
}
}  // namespace

IcuError::IcuError(const std::string& call, int code, const std::string& detail)
    : CallError(call, code, describe(call, code, detail)) {}

}  // namespace quavel
