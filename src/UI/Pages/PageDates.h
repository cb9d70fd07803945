#pragma once
// The dates, region names and sizes of the album and artist pages, in the
// session's language and locale. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace quavel::PageDates {

// The moment `when` (seconds since 1970) relative to `now`, with full unit
// names ("hace 3 días", "3 days ago"); a moment less than a second before
// `now` or after it reads "ahora mismo" ("just now").
std::string relative(double when, double now);
// A "yyyy-MM-dd" date as a long date ("10 de septiembre de 2001",
// "September 10, 2001");
// any other text (a year, a year and month) comes back unchanged.
std::string longDate(const std::string& text);
// The name of a region code ("US" → "Estados Unidos"); none for a
// code the region names do not know.
std::optional<std::string> countryName(const std::string& code);
// A size in bytes in decimal units ("1,2 GB", "532 kB", "12 bytes"), with
// the Spanish decimal comma while the interface is Spanish.
std::string byteCount(int64_t bytes);

}  // namespace quavel::PageDates
