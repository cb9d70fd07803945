#include "Records/SourceFormat.h"

#include <cstdint>
#include <cstdio>

#include "Records/FormatText.h"
#include "Records/Loc.h"

namespace quavel {

namespace {
constexpr const char* kSeparator = " \u00B7 ";

// Whole Hz; a value no real file has (negative, NaN, beyond int64) gives 0
// rather than an undefined conversion.
int64_t wholeHz(double rate) {
    return rate >= 0 && rate < 9.0e18 ? static_cast<int64_t>(rate) : 0;
}
}  // namespace

std::string SourceFormat::summary() const {
    if (isDSD) {
        char mhz[64];
        std::snprintf(mhz, sizeof mhz, "%.4f MHz", sampleRate / 1'000'000.0);
        std::string mhzText = mhz;
        if (Loc::language() == "es")
            for (char& c : mhzText)
                if (c == '.') c = ',';
        return FormatText::dsdName(wholeHz(sampleRate)) + kSeparator + mhzText + kSeparator +
               "1 bit";
    }
    std::string text = codec + kSeparator + FormatText::kHz(sampleRate);
    if (bitDepth >= 1) text += kSeparator + std::to_string(bitDepth) + " bits";
    return text;
}

}  // namespace quavel
