// The JSON forms of the information records.

#include <algorithm>
#include <limits>

#include "Info/AlbumCredits.h"
#include "Info/AlbumInfo.h"
#include "Info/ArtistInfo.h"
#include "Info/InfoJson.h"

namespace quavel {
namespace {

// Leaves an unset optional out, so its key is absent instead of null; the readers below fetch
// these same keys with optString. A set but empty string is still written, which keeps "" apart
// from "not set".
void put(OrderedJson& json, const char* key, const std::optional<std::string>& value) {
    if (value) json[key] = *value;
}

}  // namespace

// Puts current members before former ones, and the earlier begin first within both groups. The
// sort is stable, so members that tie keep the order they came in.
void ArtistInfo::sortMembers(std::vector<Member>& members) {
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        if (a.current != b.current) return a.current;
        // Begins are compared as text, which is date order for forms like "1985" and "1985-06",
        // where the shorter one sorts first. A missing begin counts as "9999": "1990-03", none and
        // "1985" end up as "1985", "1990-03", none.
        return a.begin.value_or("9999") < b.begin.value_or("9999");
    });
}

// Plain fields and lists are written even when empty, because artistInfoFromJson reads them with
// the non-optional helpers; optional fields go through put. A new field has to be added to both
// functions under the same key, or it is lost on the way back.
OrderedJson artistInfoToJson(const ArtistInfo& info) {
    OrderedJson json = OrderedJson::object();
    json["name"] = info.name;
    json["mbid"] = info.mbid;
    put(json, "type", info.type);
    put(json, "disambiguation", info.disambiguation);
    put(json, "country", info.country);
    put(json, "area", info.area);
    put(json, "beginArea", info.beginArea);
    put(json, "begin", info.begin);
    put(json, "end", info.end);
    json["ended"] = info.ended;
    json["genres"] = info.genres;
    json["members"] = OrderedJson::array();
    for (const auto& m : info.members) {
        OrderedJson member = {{"name", m.name}};
        put(member, "begin", m.begin);
        put(member, "end", m.end);
        member["instruments"] = m.instruments;
        member["current"] = m.current;
        json["members"].push_back(std::move(member));
    }
    json["memberOf"] = info.memberOf;
    put(json, "bio", info.bio);
    put(json, "bioLang", info.bioLang);
    put(json, "wikiURL", info.wikiURL);
    put(json, "imageURL", info.imageURL);
    put(json, "homepage", info.homepage);
    return json;
}

// Members come back in the order the JSON holds them; sortMembers is not called here, so a caller
// that needs sorted members has to have sorted them before writing.
ArtistInfo artistInfoFromJson(const Json& json) {
    using namespace InfoJson;
    object(json, "artist");
    ArtistInfo info;
    info.name = string(json, "name");
    info.mbid = string(json, "mbid");
    info.type = optString(json, "type");
    info.disambiguation = optString(json, "disambiguation");
    info.country = optString(json, "country");
    info.area = optString(json, "area");
    info.beginArea = optString(json, "beginArea");
    info.begin = optString(json, "begin");
    info.end = optString(json, "end");
    info.ended = boolean(json, "ended");
    info.genres = strings(json, "genres");
    for (const Json& m : array(json, "members")) {
        object(m, "member");
        // The braces fill Member by position: name, begin, end, instruments, current. Begin and
        // end have the same type, so swapping them would still compile.
        info.members.push_back({string(m, "name"), optString(m, "begin"), optString(m, "end"),
                                strings(m, "instruments"), boolean(m, "current")});
    }
    info.memberOf = strings(json, "memberOf");
    info.bio = optString(json, "bio");
    info.bioLang = optString(json, "bioLang");
    info.wikiURL = optString(json, "wikiURL");
    info.imageURL = optString(json, "imageURL");
    info.homepage = optString(json, "homepage");
    return info;
}

OrderedJson albumInfoToJson(const AlbumInfo& info) {
    OrderedJson json = OrderedJson::object();
    json["title"] = info.title;
    json["artist"] = info.artist;
    json["mbid"] = info.mbid;
    put(json, "type", info.type);
    json["secondaryTypes"] = info.secondaryTypes;
    put(json, "firstRelease", info.firstRelease);
    json["genres"] = info.genres;
    json["labels"] = info.labels;
    put(json, "text", info.text);
    put(json, "textLang", info.textLang);
    put(json, "wikiURL", info.wikiURL);
    return json;
}

// Reads the keys that albumInfoToJson writes, and the choice of helper has to match the writer:
// string and strings for keys that are written unconditionally, optString for those that put may
// leave out.
AlbumInfo albumInfoFromJson(const Json& json) {
    using namespace InfoJson;
    object(json, "album");
    AlbumInfo info;
    info.title = string(json, "title");
    info.artist = string(json, "artist");
    info.mbid = string(json, "mbid");
    info.type = optString(json, "type");
    info.secondaryTypes = strings(json, "secondaryTypes");
    info.firstRelease = optString(json, "firstRelease");
    info.genres = strings(json, "genres");
    info.labels = strings(json, "labels");
    info.text = optString(json, "text");
    info.textLang = optString(json, "textLang");
    info.wikiURL = optString(json, "wikiURL");
    return info;
}

OrderedJson albumCreditsToJson(const AlbumCredits& credits) {
    OrderedJson list = OrderedJson::array();
    for (const Credit& c : credits.credits) {
        OrderedJson credit = {{"name", c.name}};
        put(credit, "mbid", c.mbid);
        credit["roles"] = c.roles;
        credit["tracks"] = c.tracks;
        credit["group"] = c.group;
        list.push_back(std::move(credit));
    }
    // The list is wrapped in an object because the reader needs the release identifier beside it.
    return {{"releaseID", credits.releaseID}, {"credits", std::move(list)}};
}

AlbumCredits albumCreditsFromJson(const Json& json) {
    using namespace InfoJson;
    object(json, "credits");
    AlbumCredits credits;
    credits.releaseID = string(json, "releaseID");
    for (const Json& c : array(json, "credits")) {
        object(c, "credit");
        // Credit is filled by position too. The tracks slot starts empty, since the loop below
        // checks the numbers one at a time before adding them.
        Credit credit{string(c, "name"), optString(c, "mbid"), strings(c, "roles"), {}, string(c, "group")};
        for (const Json& t : array(c, "tracks")) {
            // The test looks at the JSON type, so 3.0 and "3" are refused just like a word would
            // be.
            if (!t.is_number_integer()) throw Error("tracks: not an integer");
            const int64_t n = t.get<int64_t>();
            // The number is held in 64 bits while it is compared with the limits of int, so that
            // the cast below does not change it: 3000000000 exceeds 2147483647 and throws.
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                throw Error("tracks: out of range");
            credit.tracks.push_back(int(n));
        }
        credits.credits.push_back(std::move(credit));
    }
    return credits;
}

}  // namespace quavel
