#pragma once
// Settings keys of the online information services, read afresh at each use.

#include "Platform/SettingKey.h"

namespace quavel::InfoKeys {

// Artist and album sheets and credits from the online services.
inline const SettingKey<bool> infoOnline{"infoOnline", true};
// Lyrics from the online lyrics service.
inline const SettingKey<bool> lyricsOnline{"lyricsOnline", true};

// Where each service lives: the real origin, replaced by a stored base that
// InfoOrigins accepts (tests point them at loopback).
inline const SettingKey<std::string> lyricsOrigin{"info.origin.lrclib", "https://lrclib.net"};
inline const SettingKey<std::string> musicBrainzOrigin{"info.origin.musicbrainz", "https://musicbrainz.org"};
inline const SettingKey<std::string> coverArtOrigin{"info.origin.coverart", "https://coverartarchive.org"};
inline const SettingKey<std::string> wikidataOrigin{"info.origin.wikidata", "https://www.wikidata.org"};
inline const SettingKey<std::string> wikipediaOrigin{"info.origin.wikipedia", "https://{lang}.wikipedia.org"};
inline const SettingKey<std::string> commonsOrigin{"info.origin.commons", "https://commons.wikimedia.org"};

}  // namespace quavel::InfoKeys
