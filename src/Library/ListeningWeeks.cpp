/*
 * Sorts listening time into a grid of weeks and days. of() computes the day boundaries once from
 * now and the zone, then add() places the events by them; the sums and maxima are worked out from
 * the cells on request. Whoever calls add() directly must pass ascending boundaries from
 * dayStarts(), the same ones for the whole grid.
 */
#include "Library/ListeningWeeks.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>

namespace quavel {

std::array<double, ListeningWeeks::kWeeks * ListeningWeeks::kDays + 1> ListeningWeeks::dayStarts(
    double now, const QTimeZone& zone) {
    const QDate today = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(now * 1000)), zone).date();
    // Back to this week's Monday, then three weeks more: on a Wednesday 1 - 3 - 21 = -23 days.
    const QDate first = today.addDays(1 - today.dayOfWeek() - 7 * (kWeeks - 1));
    std::array<double, kWeeks * kDays + 1> days{};
    for (int i = 0; i <= kWeeks * kDays; ++i)
        days[size_t(i)] = double(first.addDays(i).startOfDay(zone).toMSecsSinceEpoch()) / 1000.0;
    return days;
}

void ListeningWeeks::add(const ListenEvent& event, const std::array<double, kWeeks * kDays + 1>& days) {
    if (!std::isfinite(event.seconds) || event.seconds <= 0 || !std::isfinite(event.start)) return;
    if (event.start < days.front() || event.start >= days.back()) return;
    const auto day = size_t(std::upper_bound(days.begin(), days.end(), event.start) - days.begin() - 1);
    // Days count forward from the oldest Monday while rows count back from this week: day 23 goes
    // to row 3 - 23 / 7 = 0, column 23 % 7 = 2. The range check above keeps day within 0 to 27.
    cells[size_t(kWeeks - 1) - day / kDays][day % kDays] += event.seconds;
}

ListeningWeeks ListeningWeeks::of(const std::vector<ListenEvent>& events, double now, const QTimeZone& zone) {
    ListeningWeeks weeks;
    const auto days = dayStarts(now, zone);
    for (const ListenEvent& e : events) weeks.add(e, days);
    return weeks;
}

double ListeningWeeks::week(int row) const {
    double sum = 0;
    for (double v : cells[size_t(row)]) sum += v;
    return sum;
}

double ListeningWeeks::total() const {
    double sum = 0;
    for (int w = 0; w < kWeeks; ++w) sum += week(w);
    return sum;
}

double ListeningWeeks::weekMax() const {
    double m = 1;
    for (int w = 0; w < kWeeks; ++w) m = std::max(m, week(w));
    return m;
}

double ListeningWeeks::dayMax() const {
    double m = 1;
    for (const auto& row : cells)
        for (double v : row) m = std::max(m, v);
    return m;
}

}  // namespace quavel
