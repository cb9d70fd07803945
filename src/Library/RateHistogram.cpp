#include "Library/RateHistogram.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "Records/FormatText.h"

namespace quavel {

namespace {

// DSD rows sort after every PCM rate.
constexpr int64_t kDsdOffset = 10'000'000;

}  // namespace

std::vector<RateCount> rateHistogram(const std::vector<Track>& tracks) {
    struct Row {
        RateCount count;
        int64_t sortKey = 0;
    };
    std::vector<Row> rows;
    std::unordered_map<std::string, size_t> rowOf;
    // Labels depend only on the rate and the DSD flag: make each one once.
    std::unordered_map<int64_t, std::string> pcmLabels, dsdLabels;
    for (const Track& t : tracks) {
        auto& labels = t.isDSD ? dsdLabels : pcmLabels;
        auto label = labels.find(t.sampleRate);
        if (label == labels.end())
            label = labels.emplace(t.sampleRate, t.isDSD ? FormatText::dsdName(t.sampleRate)
                                                         : FormatText::kHz(double(t.sampleRate)))
                        .first;
        auto [it, fresh] = rowOf.try_emplace(label->second, rows.size());
        if (fresh) rows.push_back({{label->second, 0, 0}, 0});
        Row& row = rows[it->second];
        ++row.count.count;
        // The row keeps the sort key and family of the last track counted.
        row.sortKey = t.isDSD ? std::min(t.sampleRate, std::numeric_limits<int64_t>::max() - kDsdOffset) + kDsdOffset
                              : t.sampleRate;
        row.count.family = t.isDSD ? 2 : (t.sampleRate % 44100 == 0 ? 0 : 1);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.sortKey < b.sortKey; });
    std::vector<RateCount> out;
    out.reserve(rows.size());
    for (Row& r : rows) out.push_back(std::move(r.count));
    return out;
}

}  // namespace quavel
