#pragma once
// Where the online information services live. Each has its real origin as
// default and a setting that replaces it (InfoKeys; tests point them at loopback).
// A replacement must be an https URL, or plain http on a loopback host;
// anything else falls back to the default. A base may carry a path prefix
// and, for Wikipedia, "{lang}" where the language code goes.

#include <optional>
#include <string>

#include "Info/InfoKeys.h"

namespace quavel {

struct InfoOrigins {
    std::string lyrics = InfoKeys::lyricsOrigin.fallback;
    std::string musicBrainz = InfoKeys::musicBrainzOrigin.fallback;
    std::string coverArt = InfoKeys::coverArtOrigin.fallback;
    std::string wikidata = InfoKeys::wikidataOrigin.fallback;
    std::string wikipedia = InfoKeys::wikipediaOrigin.fallback;
    std::string commons = InfoKeys::commonsOrigin.fallback;

    // The defaults with every valid replacement from the settings.
    static InfoOrigins from(const Settings& settings);
    // The base without a trailing slash when it is acceptable, else nullopt.
    static std::optional<std::string> accept(const std::string& base);
    // The Wikipedia base for a language code ("es", "en").
    std::string wikipediaFor(const std::string& lang) const;
};

}  // namespace quavel
