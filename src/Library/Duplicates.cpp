#include "Library/Duplicates.h"

#include <algorithm>
#include <unordered_map>

#include "Library/FoldCache.h"
#include "Records/CanonicalText.h"
#include "Records/FormatText.h"
#include "Platform/Trim.h"
#include "Platform/Text.h"

namespace quavel::Duplicates {

namespace {

const Text::Regex& versionNote() {
    static const Text::Regex pattern(R"re(\s*[\(\[].*?(remaster|version|edit|mono|stereo).*?[\)\]])re",
                                     Text::Regex::CaseInsensitive);
    return pattern;
}

std::string normalised(std::string folded) {
    // Without a bracket the pattern cannot match; most titles skip the regex.
    if (folded.find_first_of("([") != std::string::npos) folded = versionNote().replaceAll(folded, "");
    return std::string(Trim::whitespaceAndNewlines(folded));
}

std::string keyFolding(const Track& track, FoldCache& cache) {
    return normalised(cache.fold(track.displayArtist())) + '\x1f' + normalised(cache.fold(track.title));
}

}  // namespace

std::string key(const Track& track) {
    return normalised(Text::fold(track.displayArtist())) + '\x1f' + normalised(Text::fold(track.title));
}

std::vector<DuplicateGroup> find(const std::vector<Track>& tracks) {
    std::vector<std::string> keys;
    std::vector<std::vector<const Track*>> members;
    std::unordered_map<std::string, size_t> groupOf;
    FoldCache cache;  // artists and title words repeat across the library
    for (const Track& t : tracks) {
        if (t.title.empty()) continue;
        std::string k = keyFolding(t, cache);
        auto [it, fresh] = groupOf.try_emplace(k, keys.size());
        if (fresh) {
            keys.push_back(std::move(k));
            members.emplace_back();
        }
        members[it->second].push_back(&t);
    }

    std::vector<DuplicateGroup> groups;
    auto close = [&](const std::string& k, std::vector<const Track*>& run) {
        if (run.size() >= 2) {
            DuplicateGroup group;
            group.id = k + FormatText::decimal(run.front()->id);
            std::stable_sort(run.begin(), run.end(),
                             [](const Track* a, const Track* b) { return a->qualityScore() > b->qualityScore(); });
            for (const Track* t : run) group.tracks.push_back(*t);
            groups.push_back(std::move(group));
        }
        run.clear();
    };
    for (size_t g = 0; g < keys.size(); ++g) {
        std::vector<const Track*>& list = members[g];
        if (list.size() < 2) continue;
        std::stable_sort(list.begin(), list.end(),
                         [](const Track* a, const Track* b) { return a->duration < b->duration; });
        std::vector<const Track*> run;
        for (const Track* t : list) {
            if (!run.empty() && t->duration - run.back()->duration > kDurationTolerance) close(keys[g], run);
            run.push_back(t);
        }
        close(keys[g], run);
    }

    std::vector<std::string> artists;
    artists.reserve(groups.size());
    for (const DuplicateGroup& g : groups) artists.push_back(canonical::form(g.tracks.front().displayArtist()));
    std::vector<size_t> order(groups.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return artists[a] < artists[b]; });
    std::vector<DuplicateGroup> sorted;
    sorted.reserve(groups.size());
    for (size_t i : order) sorted.push_back(std::move(groups[i]));
    return sorted;
}

}  // namespace quavel::Duplicates
