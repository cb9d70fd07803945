#include "UI/Pages/TrackColumnWidths.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <cmath>

#include "Library/TrackSort.h"
#include "Platform/Settings.h"
#include "UI/Pages/PageKeys.h"

namespace quavel {

namespace {

constexpr std::array<TrackColumn, 3> kFlexible{TrackColumn::title, TrackColumn::artist, TrackColumn::album};

int flexibleIndex(int section) {
    for (size_t i = 0; i < kFlexible.size(); ++i)
        if (int(kFlexible[i]) == section) return int(i);
    return -1;
}

}  // namespace

TrackColumnWidths::TrackColumnWidths(QTableView& table, Settings& settings)
    : QObject(&table), table_(table), settings_(settings) {
    const Json stored = PageKeys::trackColumnShares.read(settings_);
    if (stored.is_array() && stored.size() == shares_.size()) {
        std::array<double, 3> read{};
        double sum = 0;
        for (size_t i = 0; i < read.size(); ++i) {
            read[i] = stored[i].is_number() ? stored[i].get<double>() : 0.0;
            if (!std::isfinite(read[i]) || read[i] <= 0) sum = -1;
            if (sum >= 0) sum += read[i];
        }
        if (sum > 0)
            for (size_t i = 0; i < read.size(); ++i) shares_[i] = read[i] / sum;
    }
    QHeaderView* header = table_.horizontalHeader();
    formatWidth_ = header->sectionSize(int(TrackColumn::format));
    for (TrackColumn c : kFlexible) header->setSectionResizeMode(int(c), QHeaderView::Interactive);
    connect(header, &QHeaderView::sectionResized, this, &TrackColumnWidths::resized);
    table_.viewport()->installEventFilter(this);
    header->viewport()->installEventFilter(this);
    layout();
}

int TrackColumnWidths::readingWidth(const QTableView& table, int chars, bool title) {
    // The mean advance of a character of names (capitalised words) and of
    // titles (mostly small letters) as they are written.
    static const QString names[] = {QStringLiteral("Ana Ibarrondo"), QStringLiteral("Corazón de sal"),
                                    QStringLiteral("Kite Tales Duo"), QStringLiteral("Marina Sabater"),
                                    QStringLiteral("Luz de invierno")};
    static const QString titles[] = {QStringLiteral("Kite tales on a long day"), QStringLiteral("La casa junto al río azul"),
                                     QStringLiteral("Noche larga en la ciudad"), QStringLiteral("Mañana vuelvo a la playa"),
                                     QStringLiteral("Canciones de la tarde")};
    const QFontMetricsF metrics(table.font());
    double advance = 0;
    qsizetype count = 0;
    for (const QString& sample : title ? titles : names) {
        advance += metrics.horizontalAdvance(sample);
        count += sample.size();
    }
    const double mean = advance / double(count);
    // The style's margin at each end of a cell's text.
    const int margins = 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
    return int(std::ceil(mean * chars)) + margins;
}

int TrackColumnWidths::bareLeast(size_t flexible) const {
    return std::max(kLeast, table_.horizontalHeader()->sectionSizeHint(int(kFlexible[flexible])));
}

std::array<int, 3> TrackColumnWidths::leasts(int room) const {
    std::array<int, 3> bare{}, reading{};
    int bareAll = 0, readingAll = 0;
    for (size_t i = 0; i < kFlexible.size(); ++i) {
        bare[i] = bareLeast(i);
        reading[i] = std::max(bare[i], readingWidth(table_, kReadChars[i], kFlexible[i] == TrackColumn::title));
        bareAll += bare[i];
        readingAll += reading[i];
    }
    if (room >= readingAll) return reading;
    const double step = readingAll > bareAll ? std::max(0.0, double(room - bareAll) / (readingAll - bareAll)) : 0.0;
    std::array<int, 3> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = bare[i] + int(std::floor((reading[i] - bare[i]) * step));
    return out;
}

int TrackColumnWidths::room(int* format) const {
    const QHeaderView* header = table_.horizontalHeader();
    const int formatSection = int(TrackColumn::format);
    int fixed = 0;
    for (int s = 0; s < header->count(); ++s)
        if (flexibleIndex(s) < 0 && s != formatSection && !header->isSectionHidden(s)) fixed += header->sectionSize(s);
    int leastAll = 0, readingAll = 0;
    for (size_t i = 0; i < kFlexible.size(); ++i) {
        leastAll += bareLeast(i);
        readingAll += std::max(bareLeast(i), readingWidth(table_, kReadChars[i], kFlexible[i] == TrackColumn::title));
    }
    // The format column gives way first, down to its least, while the three lack their reading widths.
    const int available = table_.viewport()->width() - fixed;
    const int formatLeast = std::min(formatWidth_, std::max(kFormatLeast, header->sectionSizeHint(formatSection)));
    const int formatNow = std::clamp(available - readingAll, formatLeast, formatWidth_);
    if (format) *format = formatNow;
    return std::max(available - formatNow, leastAll);
}

void TrackColumnWidths::layout() {
    QHeaderView* header = table_.horizontalHeader();
    int format = formatWidth_;
    const int total = room(&format);
    const std::array<int, 3> least = leasts(total);
    // Each takes its part of the room; one whose part is less than its least
    // takes its least, and the others share what that leaves by their parts,
    // so the three fill the room exactly and no sideways scroll is needed.
    std::array<bool, 3> atLeast{};
    int left = total;
    double parts = 0;
    for (bool changed = true; changed;) {
        changed = false;
        left = total;
        parts = 0;
        for (size_t i = 0; i < kFlexible.size(); ++i) {
            if (atLeast[i]) left -= least[i];
            else parts += shares_[i];
        }
        for (size_t i = 0; i < kFlexible.size(); ++i)
            if (!atLeast[i] && shares_[i] / parts * left < least[i]) atLeast[i] = changed = true;
    }
    // The free ones share `left`; the last of them takes what rounding left,
    // so the columns fill the room exactly.
    std::array<int, 3> widths{};
    int given = 0;
    size_t last = 0;
    for (size_t i = 0; i < kFlexible.size(); ++i)
        if (atLeast[i]) widths[i] = least[i];
        else given += widths[last = i] = int(std::lround(shares_[i] / parts * left));
    widths[last] += left - given;
    laying_ = true;
    header->resizeSection(int(TrackColumn::format), format);
    for (size_t i = 0; i < kFlexible.size(); ++i) header->resizeSection(int(kFlexible[i]), widths[i]);
    laying_ = false;
}

void TrackColumnWidths::resized(int section, int, int newWidth) {
    if (laying_) return;
    const int dragged = flexibleIndex(section);
    if (section == int(TrackColumn::format)) formatWidth_ = newWidth;  // the user's width, given way from when short
    if (dragged < 0) return layout();  // a fixed column changed: the flexible ones share what is left
    // The other two give or take the difference, each keeping its part of the rest.
    const int total = room();
    const std::array<int, 3> least = leasts(total);
    int othersLeast = 0;
    double others = 0;
    for (size_t i = 0; i < shares_.size(); ++i)
        if (int(i) != dragged) {
            othersLeast += least[i];
            others += shares_[i];
        }
    const int own = least[size_t(dragged)];
    const int width = std::clamp(newWidth, own, std::max(total - othersLeast, own));
    const double rest = double(total - width) / total;
    for (size_t i = 0; i < shares_.size(); ++i)
        shares_[i] = int(i) == dragged ? double(width) / total
                                       : (others > 0 ? shares_[i] / others * rest : rest / 2);
    dragged_ = true;
    layout();
}

bool TrackColumnWidths::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_.viewport() && event->type() == QEvent::Resize) layout();
    // One write per drag, when it ends.
    if (watched == table_.horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonRelease && dragged_) {
        dragged_ = false;
        PageKeys::trackColumnShares.write(settings_, Json(std::vector<double>(shares_.begin(), shares_.end())));
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quavel
