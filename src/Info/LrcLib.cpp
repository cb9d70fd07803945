/*
 * Looks up lyrics at the service in two steps and turns its records into Lyrics. fetch first asks
 * for the exact track; unless that yields usable lyrics or fails in transport, it searches with a
 * simplified artist and title. Both answers pass through decodeItem and make, and for the search
 * choose picks among the records by length. Nothing is stored here, so the caller decides what to
 * remember from the Outcome.
 */
#include "Info/LrcLib.h"

#include <algorithm>
#include <cmath>

#include "Info/InfoHttp.h"
#include "Info/InfoJson.h"
#include "Info/InfoUrl.h"
#include "Platform/Http.h"
#include "Platform/Regex.h"
#include "Platform/Trim.h"
#include "Records/Loc.h"

namespace quavel::LrcLib {

Item decodeItem(const Json& json) {
    using namespace InfoJson;
    object(json, "record");
    // These two calls serve as type checks alone; their results are dropped.
    optString(json, "trackName");
    optString(json, "artistName");
    Item item;
    // The key is looked for first because operator[] on a const object must not be given a missing
    // key. A null is treated like a missing key, so the duration stays 0.
    if (json.contains("duration") && !json["duration"].is_null()) {
        if (!json["duration"].is_number()) throw Error("duration: not a number");
        item.duration = json["duration"].get<double>();
    }
    if (json.contains("instrumental") && !json["instrumental"].is_null()) item.instrumental = boolean(json, "instrumental");
    item.plainLyrics = optString(json, "plainLyrics");
    item.syncedLyrics = optString(json, "syncedLyrics");
    return item;
}

std::optional<Lyrics> make(const Item& item) {
    Lyrics lyrics;
    lyrics.source = "LRCLIB";
    // The instrumental flag outranks any text in the record.
    if (item.instrumental) {
        lyrics.instrumental = true;
        return lyrics;
    }
    // Synced text that parseLRC refuses, for instance with two stamped lines, does not end the
    // attempt: the plain text below still gets its turn.
    if (item.syncedLyrics)
        if (auto lines = Lyrics::parseLRC(*item.syncedLyrics)) {
            if (item.plainLyrics) {
                lyrics.plain = item.plainLyrics;
            } else {
                // Without plain text in the record it is put together from the timed lines, since
                // Lyrics promises plain whenever synced is set.
                std::string plain;
                for (size_t i = 0; i < lines->size(); ++i) plain += (i ? "\n" : "") + (*lines)[i].text;
                lyrics.plain = std::move(plain);
            }
            lyrics.synced = std::move(lines);
            return lyrics;
        }
    if (item.plainLyrics && !item.plainLyrics->empty()) {
        lyrics.plain = item.plainLyrics;
        return lyrics;
    }
    return std::nullopt;
}

// Bracketed notes go first, then the tail, then the outer spaces: "Song (2011 Remaster) - Live at
// Home" becomes "Song - Live at Home" and then "Song". The tail pattern wants its word directly
// after the dash.
std::string cleanTitle(const std::string& title) {
    using Text::Regex;
    static const Regex notes(
        R"(\s*[\(\[][^\)\]]*(live|remaster|version|edit|mix|mono|stereo|deluxe|bonus|with |feat)[^\)\]]*[\)\]])",
        Regex::CaseInsensitive);
    static const Regex tail(R"(\s+-\s+(live|remaster).*$)", Regex::CaseInsensitive);
    const std::string cleaned = tail.replaceAll(notes.replaceAll(title, ""), "");
    return std::string(Trim::whitespaceAndNewlines(cleaned));
}

// Without " & " find returns npos, and substr then takes the whole name.
std::string searchArtist(const std::string& artist) { return artist.substr(0, artist.find(" & ")); }

long long wholeSeconds(double duration) {
    if (!std::isfinite(duration) || duration < 0) return 0;
    // The cap keeps the value within what llround can return; 200.5 gives 201.
    return std::llround(std::min(duration, 1e12));
}

// Runs twice over the records, nearest length first. The first pass looks for synced text within 4
// seconds, even if a nearer record has plain text alone: for a track of 200 seconds, a synced
// record of 203 is tried before a plain one of 199. The second pass lets the nearest record within
// 15 seconds decide.
std::optional<Lyrics> choose(std::vector<Item> items, double duration) {
    const double length = std::isfinite(duration) ? duration : 0;
    const auto distance = [length](const Item& item) { return std::fabs(item.duration - length); };
    // Stable, so records equally far away keep the order the service gave them.
    std::stable_sort(items.begin(), items.end(),
                     [&](const Item& a, const Item& b) { return distance(a) < distance(b); });
    for (const Item& item : items) {
        if (distance(item) <= 4 && item.syncedLyrics) {
            if (auto lyrics = make(item)) return lyrics;
            break;
        }
    }
    for (const Item& item : items) {
        if (distance(item) > 15) continue;
        auto lyrics = make(item);
        if (!lyrics) return std::nullopt;
        if (distance(item) <= 4) return lyrics;
        // Beyond 4 seconds the recording is taken as a different one, whose time stamps would not
        // match this track, so synced is left unset and the label says so.
        Lyrics other;
        other.plain = lyrics->plain;
        other.source = "LRCLIB (otra versión)";
        return other;
    }
    return std::nullopt;
}

Outcome fetch(const Http& http, const std::string& base, const Track& track, double timeout,
              const std::atomic<bool>* cancel) {
    const auto get = [&](const std::string& url) {
        Http::Request request = InfoHttp::get(url, timeout, InfoHttp::kMaxJsonBody, false);
        request.cancel = cancel;
        return http.perform(request);
    };
    const auto failed = [](const Http::Response& response) {
        return Outcome{Outcome::Kind::failed, std::nullopt, InfoHttp::describe(response)};
    };
    const std::string artist = track.displayArtist(), title = track.displayTitle();

    const std::string exact = InfoUrl::make(base, "/api/get",
                                            {{"artist_name", artist},
                                             {"track_name", title},
                                             {"album_name", track.displayAlbum()},
                                             {"duration", std::to_string(wholeSeconds(track.duration))}});
    const Http::Response first = get(exact);
    if (first.failure != Http::Failure::None) return failed(first);
    // Another status, a body that is not JSON or a record that does not decode is no failure at
    // this point; control goes on to the search.
    if (first.status == 200)
        if (const auto json = parseJson(first.body)) try {
                if (auto lyrics = make(decodeItem(*json))) return {Outcome::Kind::lyrics, std::move(lyrics), {}};
            } catch (const InfoJson::Error&) {
            }

    const std::string search = InfoUrl::make(
        base, "/api/search", {{"artist_name", searchArtist(artist)}, {"track_name", cleanTitle(title)}});
    const Http::Response second = get(search);
    if (second.failure != Http::Failure::None) return failed(second);
    // Only a definite answer may be remembered as "no lyrics"; a busy or broken
    // service is a failure to try again later.
    if (second.status == 404) return {};
    if (second.status != 200) {
        return {Outcome::Kind::failed, std::nullopt,
                Loc::translate("El servidor respondió con el código %@.", {std::to_string(second.status)})};
    }
    const auto json = parseJson(second.body);
    if (!json) return {Outcome::Kind::failed, std::nullopt, Loc::translate("La respuesta no se pudo leer.")};
    std::vector<Item> items;
    try {
        if (!json->is_array()) throw InfoJson::Error("not a list");
        // One record of the wrong form makes the whole answer count as unreadable, so it is
        // reported as failed and not as "no lyrics".
        for (const Json& record : *json) items.push_back(decodeItem(record));
    } catch (const InfoJson::Error&) {
        return {Outcome::Kind::failed, std::nullopt, Loc::translate("La respuesta no se pudo leer.")};
    }
    if (auto lyrics = choose(std::move(items), track.duration)) return {Outcome::Kind::lyrics, std::move(lyrics), {}};
    return {};
}

}  // namespace quavel::LrcLib
