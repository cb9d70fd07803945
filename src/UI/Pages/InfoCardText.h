#pragma once
// The album and artist pages' information cards without drawing: the album
// sheet's facts, the artist sheet's facts in both pages' forms, the members
// and groups shown, the album count under the portrait, and the links each
// card offers (web addresses only: http and https with a host; MusicBrainz
// pages only for well-formed identifiers). Translated where the cards
// translate. Pure; any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Info/AlbumInfo.h"
#include "Info/ArtistInfo.h"
#include "Records/Album.h"

namespace quavel::InfoCardText {

struct Fact {
    std::string key;
    std::string value;
    bool operator==(const Fact&) const = default;
};
struct Link {
    std::string title;
    std::string url;
    bool operator==(const Link&) const = default;
};

// "Grupo", "Artista", "Orquesta", "Coro" for the four MusicBrainz types; none otherwise.
std::optional<std::string> artistType(const std::optional<std::string>& type);
// "1965 – 1994", "Nacido en 1965", "Desde 1965", "1965"; none without a begin.
std::optional<std::string> years(const ArtistInfo& info);

// The album card: "Publicado" and "Sello".
std::vector<Fact> albumFacts(const AlbumInfo& info);
std::vector<Link> albumLinks(const AlbumInfo& info);
// The album page's artist card: type, life or activity, origin, country.
std::vector<Fact> artistCardFacts(const ArtistInfo& info);
// The first eight current members' names.
std::vector<std::string> currentMembers(const ArtistInfo& info);
// "3 ÁLBUMES EN TU BIBLIOTECA", "1 ÁLBUM EN TU BIBLIOTECA".
std::string albumCount(size_t count);

// The artist page's facts card: birth or formation, death or end, origin, country.
std::vector<Fact> artistPageFacts(const ArtistInfo& info);
// The first twelve members and the first six groups joined with " · ".
std::vector<ArtistInfo::Member> listedMembers(const ArtistInfo& info);
std::string memberOfLine(const ArtistInfo& info);
// "Guitarra, voz": the first two instruments.
std::string instruments(const ArtistInfo::Member& member);
// What the credits index knows: "En créditos" and "Funciones" (six roles, sorted).
std::vector<Fact> creditFacts(const std::map<std::string, std::vector<std::string>>& roles);
std::vector<Link> artistLinks(const ArtistInfo& info);
// The English-article notice for a text in `lang`; empty for any other language.
std::string englishNotice(const std::optional<std::string>& lang);

}  // namespace quavel::InfoCardText
