#pragma once
// Listening time of the current ISO week and the three before it, per day:
// row 0 is this week, column 0 Monday. Weeks start at local midnight between
// Sunday and Monday in the given time zone; an event counts wholly on the day
// it started. Events of later weeks, of four or more weeks back, and with a
// time that is not a finite positive number change nothing. Any thread.

#include <array>
#include <vector>

#include <QTimeZone>

#include "Records/ListenEvent.h"

namespace quavel {

struct ListeningWeeks {
    static constexpr int kWeeks = 4;
    static constexpr int kDays = 7;

    std::array<std::array<double, kDays>, kWeeks> cells{};

    // The 29 day boundaries (seconds since 1970) from the Monday three weeks
    // before the week of `now` to the end of this week, as the zone keeps them.
    static std::array<double, kWeeks * kDays + 1> dayStarts(double now, const QTimeZone& zone);
    // Adds one event, given the boundaries.
    void add(const ListenEvent& event, const std::array<double, kWeeks * kDays + 1>& days);

    static ListeningWeeks of(const std::vector<ListenEvent>& events, double now, const QTimeZone& zone);

    double week(int row) const;
    double total() const;
    // The largest week total, at least 1.
    double weekMax() const;
    // The largest day, at least 1.
    double dayMax() const;
    bool operator==(const ListeningWeeks&) const = default;
};

}  // namespace quavel
