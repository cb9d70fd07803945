#pragma once
// The locale of the interface's language, for dates, relative times, numbers
// and region names: the desktop's own when it speaks the session's language
// (its region's conventions), else Spain's Spanish or US English. It follows
// Loc::language(), so a text never mixes two languages. Any thread.

#include <QLocale>

#include <string>

namespace quavel::SessionLocale {

QLocale qt();
// The same locale as an ICU id ("es_ES", "en_GB").
std::string icu();

// The rule: `desktop` (a locale name such as "es_MX", "C") when its language
// is `language`, else the language's default region.
std::string choose(const std::string& language, const std::string& desktop);

}  // namespace quavel::SessionLocale
