#pragma once
// The part of a file a media request asks for, from its Range header.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quavel {

struct ByteRange {
    int64_t first = 0;
    int64_t last = 0;             // inclusive
    bool partial = false;         // answered 206 with a Content-Range
    bool unsatisfiable = false;   // answered 416: the range begins past the file or ends before it begins

    int64_t length() const { return last - first + 1; }

    // One range over a file of `size` bytes (size > 0). Only a single
    // "bytes=A-B" value counts (either end may be missing; the last byte and
    // a suffix are limited to the file); a value of another unit or with
    // several ranges gives the whole file, unranged. A range whose first byte
    // lies past the end of the file, or after its last byte, is unsatisfiable.
    static ByteRange parse(std::optional<std::string_view> header, int64_t size);

    bool operator==(const ByteRange&) const = default;
};

}  // namespace quavel
