/*
 * Strips edition markers from album titles with two regular expressions and compares what is left.
 * The folded base title and artist form a key, and both the search for an album's editions and the
 * grouping of a whole list rest on equal keys. The label goes the other way and shows the part of
 * the title that the base lacks. Keys are computed afresh on each call, so a change to the
 * patterns shifts groups and labels together.
 */
#include "Library/AlbumEditions.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "Records/CanonicalText.h"
#include "Records/Loc.h"
#include "Platform/Trim.h"
#include "Platform/Text.h"
#include "Platform/Unicode.h"

namespace quavel::AlbumEditions {

namespace {

#define QUAVEL_EDITION_WORDS                                                                                \
    "(remaster|deluxe|edition|edición|anniversary|aniversario|expanded|bonus|version|versión|mono|stereo|" \
    "hi-?res|24[ -]?bit|\\d{2,3}\\s?khz|special|collector|legacy|super|reissue)"

const Text::Regex& bracketMarker() {
    static const Text::Regex pattern("\\s*[\\(\\[][^\\)\\]]*" QUAVEL_EDITION_WORDS "[^\\)\\]]*[\\)\\]]",
                                     Text::Regex::CaseInsensitive);
    return pattern;
}

const Text::Regex& dashMarker() {
    // The separator needs white space on both sides, so a hyphen inside a word does not start a
    // marker.
    static const Text::Regex pattern("\\s+[-–—:]\\s+[^-–—:]*" QUAVEL_EDITION_WORDS ".*$", Text::Regex::CaseInsensitive);
    return pattern;
}

#undef QUAVEL_EDITION_WORDS

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement is never scanned again. The
    // searched text must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

int64_t score(const Album& album) {
    const std::optional<Track> best = album.best();
    return best ? best->qualityScore() : 0;
}

}  // namespace

std::string baseTitle(const std::string& title) {
    // Each pattern needs its bracket or separator; most titles have neither
    // and skip the regular expressions.
    std::string base = title;
    // Brackets go first, so a word inside them cannot make the dash pattern cut more: "Blue - Live
    // (Deluxe)" becomes "Blue - Live", not "Blue".
    if (base.find_first_of("([") != std::string::npos) base = bracketMarker().replaceAll(base, "");
    // The long dashes take several bytes in UTF-8, so they are searched as strings; find_first_of
    // would match their single bytes.
    if (base.find_first_of("-:") != std::string::npos || base.find("\u2013") != std::string::npos ||
        base.find("\u2014") != std::string::npos)
        base = dashMarker().replaceAll(base, "");
    return std::string(Trim::spaces(base));
}

std::string editionKey(const Album& album) {
    return Text::fold(baseTitle(album.title())) + '\x1f' + Text::fold(album.artist());
}

std::vector<Album> editions(const Album& album, const std::vector<Album>& library) {
    const std::string key = editionKey(album);
    std::vector<Album> found;
    for (const Album& other : library)
        if (editionKey(other) == key) found.push_back(other);
    std::stable_sort(found.begin(), found.end(), [](const Album& a, const Album& b) {
        if (a.year() != b.year()) return a.year() < b.year();
        return canonical::less(a.title(), b.title());
    });
    return found;
}

std::string editionLabel(const Album& album) {
    const std::string& title = album.title();
    const std::vector<size_t> titleEnds = Unicode::characterEnds(title);
    const size_t baseCount = Unicode::characterEnds(baseTitle(title)).size();
    std::string label;
    if (baseCount < titleEnds.size()) {
        // Counted in characters, then turned into a byte offset, so the cut cannot split a
        // character. An empty base takes the whole title and avoids indexing before the first end.
        // "Blue (Mono) [Deluxe]" leaves "Mono) [Deluxe" after trimming, shown as "Mono · Deluxe".
        const size_t cut = baseCount == 0 ? 0 : titleEnds[baseCount - 1];
        label = std::string(Trim::anyOf(std::string_view(title).substr(cut), U" -\u2013\u2014:()[]"));
    }
    replaceAll(label, ") (", " · ");
    replaceAll(label, "] [", " · ");
    replaceAll(label, ") [", " · ");
    replaceAll(label, "] (", " · ");
    return label.empty() ? Loc::translate("Original") : label;
}

std::vector<EditionGroup> groupEditions(const std::vector<Album>& albums) {
    std::vector<EditionGroup> groups;
    std::vector<int64_t> bestScores;
    std::unordered_map<std::string, size_t> groupOf;
    for (const Album& album : albums) {
        // For a new key the stored index is that of the entry pushed below; groups and bestScores
        // must grow together for it to fit both.
        auto [it, fresh] = groupOf.try_emplace(editionKey(album), groups.size());
        const int64_t s = score(album);
        if (fresh) {
            groups.push_back({album, 1});
            bestScores.push_back(s);
            continue;
        }
        EditionGroup& group = groups[it->second];
        ++group.count;
        int64_t& current = bestScores[it->second];
        // Both comparisons are strict, so on a full tie the earlier album stays.
        if (s > current || (s == current && album.tracks().size() > group.album.tracks().size())) {
            group.album = album;
            current = s;
        }
    }
    return groups;
}

}  // namespace quavel::AlbumEditions
