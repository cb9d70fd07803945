/*
 * Reduces MusicBrainz answers to what the information sheets need: genre names, outside links and
 * the candidate that best fits a search. Values are read with the lenient readers of InfoJson, so
 * odd data drops an item and does not throw. Matching rests on matchKey(), which brings both names
 * to one form before isArtistMatch() or isAlbumMatch() compares them; choose() takes either test
 * as its parameter.
 */
#include "Info/InfoHelpers.h"

#include <algorithm>
#include <cctype>

#include "Info/InfoJson.h"
#include "Platform/Settings.h"
#include "Platform/Unicode.h"
#include "Platform/Utf8.h"
#include "Platform/Text.h"
#include "Info/InfoKeys.h"

namespace quavel::InfoHelpers {

bool online(const Settings& settings) { return InfoKeys::infoOnline.read(settings); }

std::vector<std::string> genres(const Json& entity) {
    std::vector<const Json*> list = InfoJson::objects(entity, "genres");
    // A genre without a count ranks as 0; equal counts keep the order of the answer.
    std::stable_sort(list.begin(), list.end(), [](const Json* a, const Json* b) {
        return InfoJson::whole(*a, "count").value_or(0) > InfoJson::whole(*b, "count").value_or(0);
    });
    // The cut comes before the names are read, so a nameless genre among the first five leaves a
    // shorter list and no sixth moves up.
    if (list.size() > 5) list.resize(5);
    std::vector<std::string> names;
    for (const Json* genre : list)
        if (const auto name = InfoJson::text(*genre, "name")) names.push_back(capitalizeFirst(*name));
    return names;
}

namespace {

// The last path component of an absolute URL, nullopt when it is not one.
std::optional<std::string> lastPathComponent(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return std::nullopt;
    // Before "://" only ASCII letters, digits, plus, minus and dot may stand, so text that merely
    // contains a URL further on is refused.
    for (size_t i = 0; i < scheme; ++i)
        if (!std::isalnum(static_cast<unsigned char>(url[i])) && url[i] != '+' && url[i] != '-' && url[i] != '.')
            return std::nullopt;
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>' || c == '\\')
            return std::nullopt;
    std::string rest = url.substr(scheme + 3);
    // Query and fragment go first, or a slash inside them would be taken for part of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t slash = rest.find('/');
    // A URL with a host but no path yields an empty string, not nullopt.
    if (slash == std::string::npos) return std::string();
    // "/wiki/Q42/" loses its final slash and gives "Q42"; a lone "/" is kept by the loop and gives
    // an empty string.
    std::string path = rest.substr(slash);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

UrlRelations urlRelations(const Json& entity) {
    UrlRelations out;
    for (const Json* relation : InfoJson::objects(entity, "relations")) {
        const Json* url = InfoJson::member(*relation, "url", Json::value_t::object);
        const auto resource = url ? InfoJson::text(*url, "resource") : std::nullopt;
        const auto type = InfoJson::text(*relation, "type");
        if (!resource || !type) continue;
        // Each later wikidata relation overwrites the earlier one, even with nullopt when its URL
        // is malformed, while the other two links keep their first value.
        if (*type == "wikidata")
            out.wikidata = lastPathComponent(*resource);
        else if (*type == "official homepage" && !out.homepage)
            out.homepage = resource;
        else if (*type == "wikipedia" && !out.wikipedia)
            out.wikipedia = resource;
    }
    return out;
}

std::string matchKey(std::string_view text, bool keepMarks) {
    std::string folded = Text::fold(text);
    std::string replaced;
    // The ampersand must be spelled out before the filter below, which would drop it: "Rock &
    // Roll" and "Rock and Roll" both end as "rockandroll".
    for (const char c : folded) {
        if (c == '&')
            replaced += "and";
        else
            replaced += c;
    }
    std::string out;
    for (size_t i = 0; i < replaced.size();) {
        const size_t start = i;
        const int32_t c = nextCodePoint(replaced, i);
        if (c < 0) continue;
        if (Unicode::isLetter(c) || Unicode::isNumber(c) || (keepMarks && Unicode::isMark(c)))
            out.append(replaced, start, i - start);
    }
    return out;
}

namespace {

// The bound is exclusive, so 90 passes for above = 89 and 89 does not. A candidate without an
// integer score never passes.
bool scored(const Json& candidate, int64_t above) {
    const auto score = InfoJson::whole(candidate, "score");
    return score && *score > above;
}

}  // namespace

bool isArtistMatch(const Json& candidate, std::string_view name) {
    return matchKey(InfoJson::text(candidate, "name").value_or("")) == matchKey(name) && scored(candidate, 89);
}

bool isAlbumMatch(const Json& candidate, std::string_view title) {
    return matchKey(InfoJson::text(candidate, "title").value_or("")) == matchKey(title) && scored(candidate, 79);
}

// Two full passes, so a match by name late in the list beats an earlier candidate that only scores
// high. The result is one of the caller's pointers and lives as long as the JSON behind it.
const Json* choose(const std::vector<const Json*>& candidates, bool (*test)(const Json&, std::string_view),
                   std::string_view searched) {
    for (const Json* c : candidates)
        if (test(*c, searched)) return c;
    for (const Json* c : candidates)
        if (scored(*c, 97)) return c;
    return nullptr;
}

std::string capitalizeFirst(std::string_view text) {
    if (text.empty()) return {};
    size_t i = 0;
    // Moves i past the first character, however many bytes it takes; text that does not start with
    // a valid one is returned as it came.
    if (nextCodePoint(text, i) < 0) return std::string(text);
    return Text::upper(text.substr(0, i)) + std::string(text.substr(i));
}

}  // namespace quavel::InfoHelpers
