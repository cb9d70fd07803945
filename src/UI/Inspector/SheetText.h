#pragma once
// The texts of the drawer's artist and album panes worked out from the
// sheets and the library: captions, years, the facts lines, a member's
// detail, the albums of the library that belong to an artist, and the web
// addresses the panes may open (http and https only; MusicBrainz pages only
// for well-formed identifiers). Translated. Pure; any thread.

#include <optional>
#include <string>
#include <vector>

#include "Info/AlbumInfo.h"
#include "Info/ArtistInfo.h"
#include "Records/Album.h"

namespace quavel::SheetText {

// "Grupo", "Artista", "Orquesta", "Coro", "Personaje"; another type as it
// stands; none for no type.
std::optional<std::string> artistType(const std::optional<std::string>& type);
// "1935 – 1977", "Activo %@ – %@", "Nacido en %@", "Desde %@", the bare year; none without a begin.
std::optional<std::string> years(const ArtistInfo& info);
// Disambiguation, years, area, country name; repeats dropped; joined with " · ".
std::string artistFacts(const ArtistInfo& info);
// The first three instruments and the years ("1990–hoy"), joined with " · ".
std::string memberDetail(const ArtistInfo::Member& member);
// "Miembro de: " and the first six groups; empty when none.
std::string memberOf(const ArtistInfo& info);
// The library's albums of the artist, as everywhere (LibraryQueries::albumsBy).
std::vector<Album> localAlbums(const std::string& name, const std::vector<Album>& albums);
// "En biblioteca · 3 álbumes".
std::string localHeader(size_t count);

// Year, track count, duration, best format, disc count; joined with " · ".
std::string albumFacts(const Album& album);
// "Álbum de estudio", "Álbum en directo", "Single remezclas"; none without a type.
std::optional<std::string> albumType(const AlbumInfo& info);
// Type, "Publicado: …", "Sello: …" (two labels at most); joined with " · ".
std::string albumTypeLine(const AlbumInfo& info);

// The address as given when it is an absolute http or https address; none otherwise.
std::optional<std::string> webAddress(const std::optional<std::string>& url);
// The MusicBrainz page of an artist or release group; none for an identifier that is not a UUID.
std::optional<std::string> musicBrainzPage(const std::string& kind, const std::string& mbid);
// The note under an English article shown in a Spanish session; empty otherwise.
std::string languageNote(const std::optional<std::string>& textLang);

}  // namespace quavel::SheetText
