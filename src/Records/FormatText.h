#pragma once
// Text formatters for durations, sample rates and DSD rates shared by the
// views, the engine and the badges. Numbers are written without locale; the
// one language-dependent choice is the decimal comma of kHz texts in Spanish.
// Safe on any thread.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quavel::FormatText {

// "DSD" and rate / 44100 rounded half away from zero: 2822400 → "DSD64".
std::string dsdName(int64_t rate);

// "96 kHz", "44,1 kHz" (Spanish) / "44.1 kHz" (English); "—" for 0 or less.
std::string kHz(double hz);

// "4:07", "1:02:03"; "0:00" for a negative or non-finite value.
std::string duration(double seconds);

// The whole seconds duration() shows (rounded down; 0 for a negative or
// non-finite value). A list's total adds these, so that it is the sum of the
// lengths its rows show.
double shownSeconds(double seconds);

// The number part of a kHz text: hz / 1000 as whole digits when integral
// ("96"), else with one decimal and the language's separator ("44,1").
std::string kHzNumber(double hz);

// Decimal digits of an integer, independent of the C locale.
std::string decimal(int64_t value);

// printf's `format` with each conversion of a double ("%.1f", "%+.2f", "%g")
// filled by the next of `values`, written as the interface writes numbers:
// the minus sign U+2212, and a value that rounds to zero as zero itself
// ("0.0", "+0.0", never "−0.0"). "%%" gives "%"; any other "%" (a "%@" left
// for a word) stays as written. "%+.1f dB", {-6.46} → "−6.5 dB".
std::string numbers(std::string_view format, std::initializer_list<double> values);

}  // namespace quavel::FormatText
