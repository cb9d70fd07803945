/*
 * Builds short texts from times in seconds. The relative-day text rests on a count of calendar
 * days, not elapsed hours, and tests its limits in rising order, so each branch relies on the ones
 * before it having failed.
 */
#include "UI/Kit/PageText.h"

#include <cmath>

#include "Platform/Clock.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"

namespace quavel::PageText {

std::string durationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "0m";
    // A count of minutes beyond any listening history is held so it stays an integer.
    const long long minutes = std::llround(std::min(seconds / 60, 1.0e15));
    // The split follows the rounding: 3599 s rounds to 60 minutes and gives "1h 0m", not "60m".
    if (minutes > 59)
        return FormatText::decimal(minutes / 60) + "h " + FormatText::decimal(minutes % 60) + "m";
    return FormatText::decimal(minutes) + "m";
}

long long daysBetween(double when, double now, const QTimeZone& zone) {
    if (!std::isfinite(when) || !std::isfinite(now)) return 0;
    // Floor, unlike a plain cast, keeps a moment just before 1970 on its own day.
    const QDate event = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(when * 1000)), zone).date();
    const QDate today = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(now * 1000)), zone).date();
    if (!event.isValid() || !today.isValid()) return 0;
    return event.daysTo(today);
}

std::string ago(double when, const std::string& verb, double now, const QTimeZone& zone) {
    const long long days = daysBetween(when, now, zone);
    if (days <= 0) return Loc::translate("%@ hoy", {verb});
    if (days == 1) return Loc::translate("%@ ayer", {verb});
    if (days < 30) return Loc::translate("%@ hace %@ días", {verb, FormatText::decimal(days)});
    // Whole division: 59 days give 1 and "mes", 60 give 2 and "meses", 364 give 12.
    if (days < 365)
        return Loc::translate("%@ hace %@ %@", {verb, FormatText::decimal(days / 30),
                                                 Loc::translate(days < 60 ? "mes" : "meses")});
    return Loc::translate("%@ hace más de un año", {verb});
}

std::string ago(double when, const std::string& verb) { return ago(when, verb, Clock::system().now()); }

}  // namespace quavel::PageText
