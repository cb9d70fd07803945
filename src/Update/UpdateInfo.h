#pragma once
// One record of the signed version feed, and its strict decoding.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quavel {

struct UpdateInfo {
    std::string version;       // dotted numbers, 2.1.0
    int64_t build = 0;
    std::string url;           // the bundle: absolute, or relative to the feed
    std::string sha256;        // 64 lower-case hex digits (the feed may write upper case)
    int64_t size = 0;          // the bundle's exact size in bytes
    std::string architecture;  // the processor the bundle runs on (x86_64, aarch64)
    std::optional<std::string> minimumGlibc;  // the lowest glibc it runs on, dotted numbers
    std::optional<std::string> date;          // free text, kept and never shown
    std::optional<std::vector<std::string>> notes;

    bool operator==(const UpdateInfo&) const = default;

    // "version#build": the value kept for a skipped build.
    std::string skipValue() const;
};

// The feed: one JSON object. Unknown keys are ignored; a missing or null
// optional key gives an absent field. A missing required key, a value of the
// wrong type (a build written as text or as a fraction), a size that is not
// positive or a SHA-256 that is not 64 hex digits make the whole document
// unreadable: nullopt, with the reason in *error.
std::optional<UpdateInfo> parseUpdateFeed(std::string_view text, std::string* error = nullptr);

}  // namespace quavel
