#include "Info/InfoHelpers.h"

#include <algorithm>
#include <cctype>

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "Info/InfoJson.h"
#include "Platform/Settings.h"
#include "Platform/Text.h"
#include "Info/InfoKeys.h"

namespace quavel::InfoHelpers {

bool online(const Settings& settings) { return InfoKeys::infoOnline.read(settings); }

std::vector<std::string> genres(const Json& entity) {
    std::vector<const Json*> list = InfoJson::objects(entity, "genres");
    std::stable_sort(list.begin(), list.end(), [](const Json* a, const Json* b) {
        return InfoJson::whole(*a, "count").value_or(0) > InfoJson::whole(*b, "count").value_or(0);
    });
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
    for (size_t i = 0; i < scheme; ++i)
        if (!std::isalnum(static_cast<unsigned char>(url[i])) && url[i] != '+' && url[i] != '-' && url[i] != '.')
            return std::nullopt;
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>' || c == '\\')
            return std::nullopt;
    std::string rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return std::string();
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
    for (const char c : folded) {
        if (c == '&')
            replaced += "and";
        else
            replaced += c;
    }
    std::string out;
    const auto* s = reinterpret_cast<const uint8_t*>(replaced.data());
    const int32_t length = int32_t(replaced.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) continue;
        const int8_t type = u_charType(c);
        const uint32_t mask = U_MASK(type);
        const bool letter = mask & U_GC_L_MASK;
        const bool number = mask & U_GC_N_MASK;
        const bool mark = mask & U_GC_M_MASK;
        if (letter || number || (keepMarks && mark)) out.append(replaced, size_t(start), size_t(i - start));
    }
    return out;
}

namespace {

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
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(s, i, int32_t(text.size()), c);
    if (c < 0) return std::string(text);
    std::string first;
    icu::UnicodeString(c).toUpper(icu::Locale::getRoot()).toUTF8String(first);
    return first + std::string(text.substr(size_t(i)));
}

}  // namespace quavel::InfoHelpers
