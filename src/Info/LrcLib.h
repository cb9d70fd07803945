#pragma once
// The client of the online lyrics service: an exact request for the track,
// then a search ranked by how close each recording's length is to the track's.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "Info/Lyrics.h"
#include "Platform/Json.h"
#include "Records/Track.h"

namespace quavel {

class Http;

namespace LrcLib {

struct Item {
    double duration = 0;  // seconds; 0 when missing
    bool instrumental = false;
    std::optional<std::string> plainLyrics;
    std::optional<std::string> syncedLyrics;
};

// Strict: a present key of the wrong type throws InfoJson::Error.
Item decodeItem(const Json& json);
// The lyrics of a record, labelled "LRCLIB"; nullopt when it has none usable.
std::optional<Lyrics> make(const Item& item);

// The title without bracketed live/remaster/… notes and " - Live…" tails.
std::string cleanTitle(const std::string& title);
// The artist up to the first " & ".
std::string searchArtist(const std::string& artist);
// Whole seconds of a duration, halves away from zero; 0 when not finite or negative.
long long wholeSeconds(double duration);

struct Outcome {
    enum class Kind { lyrics, none, failed } kind = Kind::none;
    std::optional<Lyrics> lyrics;  // with lyrics
    std::string error;             // with failed: a translated description
};

// Asks the service at base. A transport failure, a status of the search other
// than 200 or 404, or a search answer that is not JSON fail; every other
// outcome is definite. `cancel`, when given, ends the requests (Http::Request::cancel).
Outcome fetch(const Http& http, const std::string& base, const Track& track, double timeout,
              const std::atomic<bool>* cancel = nullptr);

// The search's choice among its records for a track of that duration.
std::optional<Lyrics> choose(std::vector<Item> items, double duration);

}  // namespace LrcLib
}  // namespace quavel
