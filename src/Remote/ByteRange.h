#pragma once
// The one byte range a file download honours, from the value of a "range"
// header. Only "bytes=" with exactly one "first-last" pair counts: a number
// first (with an optional last, cut to the file), or only a last n (the
// final n bytes). Anything else, lists of ranges included, is the whole
// file. Numbers past 64 bits are not numbers. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quavel {

struct ByteRange {
    int64_t start = 0;
    int64_t end = 0;       // the last byte, inclusive
    bool partial = false;  // less than the whole file
    bool operator==(const ByteRange&) const = default;

    // nullopt when the range ends before it starts (a start past the end, "5-2", "-0").
    static std::optional<ByteRange> of(std::optional<std::string_view> header, int64_t size);
};

}  // namespace quavel
