#pragma once
// Text services over ICU, on UTF-8 strings: normalisation, case and
// diacritic folding, canonical equivalence, locale-aware comparison and
// regular expressions (Platform/Regex.h). Thread-safe. Invalid UTF-8 is read
// as U+FFFD.

#include <string>
#include <string_view>

#include "Platform/Regex.h"

namespace quavel::Text {

std::string nfc(std::string_view text);
std::string nfd(std::string_view text);

// Case- and diacritic-insensitive form, NFC: "Ñandú" → "nandu", "Straße" → "strasse".
// NFC and NFD spellings of a text fold to the same string.
std::string fold(std::string_view text);
// Case folding only (diacritics kept).
std::string foldCase(std::string_view text);
// Lower case (locale-independent rules).
std::string lower(std::string_view text);
// Upper case (locale-independent rules): "straße" → "STRASSE".
std::string upper(std::string_view text);

// True when both spell the same text under Unicode canonical equivalence.
bool canonicallyEqual(std::string_view a, std::string_view b);

// Order for people: -1, 0 or 1 under the collation of `locale` (ICU locale id
// such as "es" or "sv_SE"; "" is the process's default locale).
int localizedCompare(std::string_view a, std::string_view b, const std::string& locale = {});
// The same, ignoring case differences only (accents still count).
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, const std::string& locale = {});

}  // namespace quavel::Text
