#pragma once
// Where the online information services live. Each has its real origin as
// default and a setting that replaces it (tests point them at loopback).
// A replacement must be an https URL, or plain http on a loopback host;
// anything else falls back to the default. A base may carry a path prefix
// and, for Wikipedia, "{lang}" where the language code goes.

#include <optional>
#include <string>

namespace quavel {

class Settings;

struct InfoOrigins {
    static constexpr const char* kLyricsKey = "info.origin.lrclib";
    static constexpr const char* kMusicBrainzKey = "info.origin.musicbrainz";
    static constexpr const char* kCoverArtKey = "info.origin.coverart";
    static constexpr const char* kWikidataKey = "info.origin.wikidata";
    static constexpr const char* kWikipediaKey = "info.origin.wikipedia";
    static constexpr const char* kCommonsKey = "info.origin.commons";

    std::string lyrics = "https://lrclib.net";
    std::string musicBrainz = "https://musicbrainz.org";
    std::string coverArt = "https://coverartarchive.org";
    std::string wikidata = "https://www.wikidata.org";
    std::string wikipedia = "https://{lang}.wikipedia.org";
    std::string commons = "https://commons.wikimedia.org";

    // The defaults with every valid replacement from the settings.
    static InfoOrigins from(const Settings& settings);
    // The base without a trailing slash when it is acceptable, else nullopt.
    static std::optional<std::string> accept(const std::string& base);
    // The Wikipedia base for a language code ("es", "en").
    std::string wikipediaFor(const std::string& lang) const;
};

}  // namespace quavel
