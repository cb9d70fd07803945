#pragma once
// Translation of the program's Spanish texts. The language of a run is "es" or
// "en", chosen once per process on first use (the "appLanguage" setting, else
// the desktop's preferred languages); in English, texts are looked up in the
// English table compiled into the program (":/en.json"). Both values are fixed
// once computed, so translate() is safe on any thread and takes no lock.
//
// A text with inserted values is keyed by its literal pieces with every "%"
// doubled and "%@" in place of each value; the values are the arguments in
// order. A text without values is passed unchanged with no arguments.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quavel::Loc {

// "es" or "en"; computed on first use, then never changes.
const std::string& language();

// The English text for `key` when the language is English and the table has
// it, else `key`; with arguments, placeholders are then filled by format().
// Keys match under canonical equivalence (precomposed = decomposed accents).
std::string translate(const std::string& key, const std::vector<std::string>& args = {});

// A counted text: the key `one` when n is 1, else `many`, translated with
// `args` (the number among them, written as the caller shows it), as in
// plural(n, "%@ pista", "%@ pistas", {decimal(n)}).
std::string plural(int64_t n, const std::string& one, const std::string& many,
                   const std::vector<std::string>& args = {});

// Fills "%@" (next argument), "%N$@" (argument N, from 1) and "%%" (one "%").
// Missing arguments give nothing; malformed placeholders are copied as they are.
std::string format(const std::string& text, const std::vector<std::string>& args);

// Stores the language for the next launch ("auto", "es" or "en") in the
// "appLanguage" setting. The running process keeps its language.
void setPreference(const std::string& language);

// The language rule: "es"/"en" stored exactly win; anything else (missing,
// "auto", "EN", "fr", "") follows the first of the desktop's languages that is
// Spanish or English, and English when none is.
std::string chooseLanguage(const std::optional<std::string>& stored,
                           const std::vector<std::string>& desktopLanguages);

// Where the language and the table come from.
struct Sources {
    std::function<std::optional<std::string>()> appLanguage;        // the stored choice
    std::function<std::vector<std::string>()> desktopLanguages;     // most wanted first
    std::function<std::optional<std::string>()> englishTable;       // JSON text, nullopt if unreadable
};
// The program's sources: Settings, QLocale::uiLanguages(), the ":/en.json" resource.
Sources defaultSources();

// Takes the language and the table from `sources` instead, before the first
// text is translated: a process that must not open the settings (a later
// launch that finds Quavel running) reads the stored choice its own way.
void setSources(Sources sources);

// Tests only: forgets the computed language and table; the next use computes
// them again from `sources`. Must not run while other threads translate.
void resetForTesting(Sources sources);

}  // namespace quavel::Loc
