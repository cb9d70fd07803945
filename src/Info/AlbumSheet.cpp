// The album sheet of the information service.

#include <algorithm>

#include "Info/InfoFailure.h"
#include "Info/InfoHelpers.h"
#include "Info/InfoJson.h"
#include "Info/InfoUrl.h"
#include "Info/MusicBrainzClient.h"
#include "Info/MusicInfoService.h"
#include "Platform/Regex.h"
#include "Platform/Text.h"
#include "Platform/Trim.h"
#include "Records/Loc.h"

namespace quavel {
namespace {

using InfoJson::text;

// The title without bracketed edition notes, searched for at MusicBrainz.
std::string searchTitle(const std::string& title) {
    // Drops a bracketed part holding one of these words, with the spaces before it: "Title (Deluxe
    // Edition) [Disc 2]" becomes "Title", while "Title (Live)" stays whole. Static, so the pattern
    // is compiled once.
    static const Text::Regex editions(
        R"(\s*[\(\[][^\)\]]*(remaster|deluxe|edition|edición|anniversary|expanded|bonus|disc|cd ?\d)[^\)\]]*[\)\]])",
        Text::Regex::CaseInsensitive);
    return std::string(Trim::spaces(editions.replaceAll(title, "")));
}

// The labels of the earliest release naming a real one, each once.
std::vector<std::string> labelsOf(const Json& answer) {
    // Pointers into answer: sorting moves only them, and answer has to outlive the list.
    std::vector<const Json*> releases = InfoJson::objects(answer, "releases");
    // Dates written year first compare correctly as text, and "1999" comes before "1999-05". A
    // release without a date gets "9999" and goes last; equal dates keep the service's order.
    std::stable_sort(releases.begin(), releases.end(), [](const Json* a, const Json* b) {
        return text(*a, "date").value_or("9999") < text(*b, "date").value_or("9999");
    });
    for (const Json* release : releases) {
        std::vector<std::string> names;
        for (const Json* info : InfoJson::objects(*release, "label-info")) {
            const Json* label = InfoJson::member(*info, "label", Json::value_t::object);
            const auto name = label ? text(*label, "name") : std::nullopt;
            // MusicBrainz marks self-released albums with the placeholder "[no label]", which must
            // not be shown as a name.
            if (name && Text::lower(*name).find("no label") == std::string::npos &&
                std::find(names.begin(), names.end(), *name) == names.end())
                names.push_back(*name);
        }
        // A release that names no usable label is passed over, so the next later one gets its
        // chance.
        if (!names.empty()) return names;
    }
    return {};
}

// Each credit brings its own joining text: "A" with " & " followed by "B" gives "A & B". Empty
// when there are no credits, and albumNow then keeps the artist it was asked for.
std::string creditedArtist(const Json& lookup) {
    std::string out;
    for (const Json* credit : InfoJson::objects(lookup, "artist-credit"))
        out += text(*credit, "name").value_or("") + text(*credit, "joinphrase").value_or("");
    return out;
}

}  // namespace

// Tries the cache, then searches for the release group, looks it up by id, and adds labels and the
// Wikipedia introduction. Only the search and the lookup are essential: trouble with the later
// parts leaves gaps in the sheet and marks it partial.
InfoResult<AlbumInfo> MusicInfoService::albumNow(const std::string& title, const std::string& artist, bool refresh) {
    using Result = InfoResult<AlbumInfo>;
    // The language is part of the key, so a sheet stored under one language is not served under
    // another.
    const std::string key = Loc::language() + ":album:" + artist + "\x1f" + title;
    if (!refresh)
        if (const auto entry = fresh(key)) {
            if (!entry->value) return Result::notFound(Loc::translate("No hay ficha de este álbum en MusicBrainz."));
            try {
                return Result::found(albumInfoFromJson(*entry->value));
            } catch (const InfoJson::Error&) {
                // An entry that does not decode counts as none.
            }
        }
    if (!InfoHelpers::online(settings()))
        return Result::switchedOff(Loc::translate("La información en Internet está desactivada (Ajustes ▸ Información)."));

    return failuresAsResult<AlbumInfo>([&]() -> Result {
        const std::string cleaned = searchTitle(title);
        const Json answer = mb("release-group", {{"query", "releasegroup:(" + MusicBrainzClient::esc(cleaned) +
                                                               ") AND artist:(" + MusicBrainzClient::esc(artist) + ")"},
                                                 {"limit", "8"}});
        // Candidates are compared with the cleaned title, the same one the query used; the
        // original could fail to match because of its edition note.
        const Json* chosen =
            InfoHelpers::choose(InfoJson::objects(answer, "release-groups"), InfoHelpers::isAlbumMatch, cleaned);
        const auto id = chosen ? text(*chosen, "id") : std::nullopt;
        if (!id || !InfoUrl::isMbid(*id)) {
            store(key, std::nullopt);
            return Result::notFound(Loc::translate("No hay ficha de este álbum en MusicBrainz (¿recopilatorio propio?)."));
        }

        const Json lookup = mb("release-group/" + *id, {{"inc", "url-rels+genres+artist-credits"}});
        AlbumInfo info;
        info.title = text(lookup, "title").value_or(title);
        const std::string credited = creditedArtist(lookup);
        info.artist = credited.empty() ? artist : credited;
        info.mbid = *id;
        info.type = text(lookup, "primary-type");
        if (const Json* types = InfoJson::member(lookup, "secondary-types", Json::value_t::array)) {
            // The list is taken whole or not at all: one entry that is not text leaves
            // secondaryTypes empty.
            const bool allText = std::all_of(types->begin(), types->end(), [](const Json& t) { return t.is_string(); });
            if (allText)
                for (const Json& t : *types) info.secondaryTypes.push_back(t.get<std::string>());
        }
        info.firstRelease = text(lookup, "first-release-date");
        info.genres = InfoHelpers::genres(lookup);

        bool partial = false;
        // Caught here rather than by failuresAsResult around it, which would give up the whole
        // sheet for want of labels.
        try {
            info.labels = labelsOf(mb("release", {{"release-group", *id}, {"inc", "labels"}, {"limit", "25"}}));
        } catch (const MBError& e) {
            // The sheet goes on without labels; a passing failure is asked again soon.
            partial = e.kind() == MBError::Kind::network || e.kind() == MBError::Kind::tooLarge || e.status() >= 500 ||
                      e.status() == 429;
        } catch (const InfoJson::Error&) {
            partial = true;
        }

        // The lookup links to a Wikidata item, and the item gives the language and title of the
        // article to read. Without a link, an item or a title the sheet simply has no text, which
        // alone does not make it partial.
        if (const auto qid = InfoHelpers::urlRelations(lookup).wikidata) {
            const WikiOutcome item = wikidata(*qid);
            partial = partial || item.failed;
            if (item.item && !item.item->title.empty()) {
                const IntroOutcome intro = wikipediaIntro(item.item->lang, item.item->title);
                // Joined with or, so that an earlier failure is not forgotten when this step
                // succeeds.
                partial = partial || intro.failed;
                if (intro.intro) {
                    info.text = intro.intro->text;
                    info.textLang = item.item->lang;
                    info.wikiURL = intro.intro->url;
                }
            }
        }
        // Stored before the return, because the move leaves info without its contents.
        store(key, albumInfoToJson(info), partial);
        return Result::found(std::move(info));
    });
}

}  // namespace quavel
