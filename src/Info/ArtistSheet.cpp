// The artist sheet of the information service.

#include <algorithm>

#include "Info/InfoFailure.h"
#include "Info/InfoHelpers.h"
#include "Info/InfoJson.h"
#include "Info/InfoUrl.h"
#include "Info/MusicBrainzClient.h"
#include "Info/MusicInfoService.h"
#include "Records/Loc.h"

namespace quavel {
namespace {

using InfoJson::text;

// The full name goes first, so an act whose own name contains " & " is found before any cut is
// tried. Each separator then adds the part before its first occurrence: "A & B feat. C" gives "A &
// B feat. C", "A" and "A & B".
std::vector<std::string> nameCandidates(const std::string& name) {
    std::vector<std::string> out{name};
    for (const char* separator : {" & ", " feat. ", " ft. ", ", "})
        if (const size_t at = name.find(separator); at != std::string::npos) out.push_back(name.substr(0, at));
    return out;
}

// Gives nothing both when the inner object is missing and when it has no name, so callers need a
// single check.
std::optional<std::string> nameIn(const Json& object, const char* key) {
    const Json* inner = InfoJson::member(object, key, Json::value_t::object);
    return inner ? text(*inner, "name") : std::nullopt;
}

// Folds the "member of band" relations into members (backward) and bands (forward).
void readMembership(const Json& lookup, ArtistInfo& info) {
    // These attributes qualify the membership and are not instruments, so they must not appear in
    // the member's instrument list.
    static const std::vector<std::string> dropped{"original", "founder", "additional", "guest", "minor"};
    for (const Json* relation : InfoJson::objects(lookup, "relations")) {
        if (text(*relation, "type") != std::optional<std::string>("member of band")) continue;
        const std::string other = nameIn(*relation, "artist").value_or("");
        // Backward means that the other artist is a member of this one. Anything else, a missing
        // direction included, is read as this artist belonging to the other.
        if (text(*relation, "direction") != std::optional<std::string>("backward")) {
            if (!other.empty() && std::find(info.memberOf.begin(), info.memberOf.end(), other) == info.memberOf.end())
                info.memberOf.push_back(other);
            continue;
        }
        std::vector<std::string> instruments;
        if (const Json* attributes = InfoJson::member(*relation, "attributes", Json::value_t::array))
            for (const Json& a : *attributes)
                if (a.is_string() && std::find(dropped.begin(), dropped.end(), a.get<std::string>()) == dropped.end())
                    instruments.push_back(a.get<std::string>());
        const auto begin = text(*relation, "begin"), end = text(*relation, "end");
        const bool ended = InfoJson::member(*relation, "ended", Json::value_t::boolean) && (*relation)["ended"].get<bool>();

        // Someone who left and came back has one relation per stint; they are folded into one
        // member, matched by name.
        const auto it = std::find_if(info.members.begin(), info.members.end(),
                                     [&](const ArtistInfo::Member& m) { return m.name == other; });
        if (it == info.members.end()) {
            info.members.push_back({other, begin, end, instruments, !ended});
            continue;
        }
        ArtistInfo::Member& m = *it;
        // The outcome does not depend on the order of the stints: the earliest begin wins, one
        // open stint makes the member current, and an end survives only while no stint is open.
        // 1970 to 1975 plus 1980 to now gives begin 1970, no end, current.
        m.current = m.current || !ended;
        if (begin && *begin < m.begin.value_or("9999")) m.begin = begin;
        if (!ended)
            m.end.reset();
        else if (end && *end > m.end.value_or("") && !m.current)
            m.end = end;
        std::vector<std::string> all = m.instruments;
        all.insert(all.end(), instruments.begin(), instruments.end());
        // unique removes only neighbouring duplicates, hence the sort. Merged lists come out
        // alphabetical, while a single stint keeps the service's order.
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        m.instruments = std::move(all);
    }
    // Has to wait until the loop is done, since each merge can change the begin and current that
    // decide the order.
    ArtistInfo::sortMembers(info.members);
}

}  // namespace

// Tries the cache, then searches by name until a candidate matches, looks the artist up by id, and
// adds picture and biography through Wikidata and Wikipedia. A failure in those last two still
// gives a sheet, stored as partial.
InfoResult<ArtistInfo> MusicInfoService::artistNow(const std::string& name, bool refresh) {
    using Result = InfoResult<ArtistInfo>;
    const std::string key = Loc::language() + ":artist:" + name;
    const std::string missMessage = Loc::translate("No hay ficha de «%@» en MusicBrainz.", {name});
    if (!refresh)
        if (const auto entry = fresh(key)) {
            if (!entry->value) return Result::notFound(missMessage);
            try {
                return Result::found(artistInfoFromJson(*entry->value));
            } catch (const InfoJson::Error&) {
                // An entry that does not decode counts as none.
            }
        }
    if (!InfoHelpers::online(settings()))
        return Result::switchedOff(Loc::translate("La información en Internet está desactivada (Ajustes ▸ Información)."));

    return failuresAsResult<ArtistInfo>([&]() -> Result {
        // Holds a copy, not a pointer: answer is destroyed at the end of each round, and pick
        // points into it.
        std::optional<Json> chosen;
        for (const std::string& candidate : nameCandidates(name)) {
            const Json answer = mb("artist", {{"query", "artist:(" + MusicBrainzClient::esc(candidate) + ")"},
                                              {"limit", "8"}});
            if (const Json* pick = InfoHelpers::choose(InfoJson::objects(answer, "artists"),
                                                       InfoHelpers::isArtistMatch, candidate)) {
                chosen = *pick;
                // Each candidate costs a request, so the first match ends the search.
                break;
            }
        }
        const auto id = chosen ? text(*chosen, "id") : std::nullopt;
        // The id goes into the lookup's path: anything but the service's own form is no match.
        if (!id || !InfoUrl::isMbid(*id)) {
            store(key, std::nullopt);
            return Result::notFound(missMessage);
        }

        const Json lookup = mb("artist/" + *id, {{"inc", "url-rels+artist-rels+genres"}});
        ArtistInfo info;
        info.name = text(lookup, "name").value_or(name);
        info.mbid = *id;
        info.type = text(lookup, "type");
        // An empty note is treated as absent, so the field never holds an empty string.
        if (auto d = text(lookup, "disambiguation"); d && !d->empty()) info.disambiguation = d;
        info.country = text(lookup, "country");
        info.area = nameIn(lookup, "area");
        info.beginArea = nameIn(lookup, "begin-area");
        if (const Json* span = InfoJson::member(lookup, "life-span", Json::value_t::object)) {
            info.begin = text(*span, "begin");
            info.end = text(*span, "end");
            info.ended = InfoJson::member(*span, "ended", Json::value_t::boolean) && (*span)["ended"].get<bool>();
        }
        info.genres = InfoHelpers::genres(lookup);
        readMembership(lookup, info);
        const InfoHelpers::UrlRelations links = InfoHelpers::urlRelations(lookup);
        // The address comes from outside data, so it is kept only if it passes the web address
        // check; otherwise the sheet has no homepage.
        if (links.homepage && InfoUrl::isWebAddress(*links.homepage)) info.homepage = links.homepage;

        bool partial = false;
        if (links.wikidata) {
            const WikiOutcome item = wikidata(*links.wikidata);
            partial = item.failed;
            // An item without an article title can still supply a picture, so only the
            // introduction is skipped.
            if (item.item && item.item->title.empty()) {
                info.imageURL = item.item->image;
            } else if (item.item) {
                const IntroOutcome intro = wikipediaIntro(item.item->lang, item.item->title);
                partial = partial || intro.failed;
                if (intro.intro) {
                    info.bio = intro.intro->text;
                    info.bioLang = item.item->lang;
                    info.wikiURL = intro.intro->url;
                    // The picture from Wikidata goes first; the article's own is the fallback.
                    info.imageURL = item.item->image ? item.item->image : intro.intro->image;
                } else {
                    info.imageURL = item.item->image;
                }
            }
        }
        store(key, artistInfoToJson(info), partial);
        return Result::found(std::move(info));
    });
}

}  // namespace quavel
