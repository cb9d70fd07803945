#pragma once
// Collation keys for sorting many texts the way people expect names listed:
// locale-aware, case ignored, accents counted, runs of digits by their value
// ("Track 2" before "Track 10"). Comparing two keys byte by byte gives the
// order of their texts, so a sort of many rows computes each key once
// instead of collating inside every comparison. Thread-safe.

#include <string>
#include <string_view>

namespace quavel::SortKey {

// The key of `text` under the collation of `locale` (ICU id; "" is the
// process's default locale).
std::string standard(std::string_view text, const std::string& locale = {});

}  // namespace quavel::SortKey
