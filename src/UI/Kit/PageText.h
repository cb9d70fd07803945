#pragma once
// The home page cards' texts: a listening time in hours and minutes, and the
// day something happened relative to today, in calendar days of the local
// time zone ("Escuchado hoy", "Añadido hace 3 días"). Any thread.

#include <string>

#include <QDateTime>
#include <QTimeZone>

namespace quavel::PageText {

// Minutes rounded half away from zero: "45m", "1h 0m", "2h 5m"; a negative
// or non-finite value gives "0m".
std::string durationText(double seconds);

// The number of calendar days from the day of `when` to the day of `now`
// (both seconds since 1970) in `zone`; a later moment counts as 0.
long long daysBetween(double when, double now, const QTimeZone& zone);

// `verb` (already translated) with the relative day: today, yesterday, 2 … 29
// days, 1 … 12 months (30 days each), more than a year.
std::string ago(double when, const std::string& verb, double now, const QTimeZone& zone = QTimeZone::systemTimeZone());
std::string ago(double when, const std::string& verb);

}  // namespace quavel::PageText
