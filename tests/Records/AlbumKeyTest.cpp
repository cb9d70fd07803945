/*
 * Builds tracks from a path and three tags and compares each album key with the exact string
 * expected: artist, the separator 0x1f, then album.
 */
#include <gtest/gtest.h>

#include "Records/AlbumKey.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

Track track(std::string path, std::string artist, std::string albumArtist, std::string album) {
    Track t;
    t.path = std::move(path);
    t.artist = std::move(artist);
    t.albumArtist = std::move(albumArtist);
    t.album = std::move(album);
    return t;
}

TEST(AlbumKey, ArtistAndAlbumFallBackAndOnlyCaseIsFolded) {
    // The name put in for a missing artist is translated and becomes part of the key, so the
    // language is fixed here.
    test::ScopedLanguage es("es");
    // One expected key is split after \x1f because the escape would otherwise swallow the f of
    // folder as another hex digit.
    struct Case {
        Track track;
        std::string key;
    } cases[] = {
        {track("/m/a/1.flac", "Queen", "", "Jazz"), "queen\x1fjazz"},
        {track("/m/a/1.flac", "Freddie", "Queen", "JAZZ"), "queen\x1fjazz"},
        {track("/m/Folder Name/1.flac", "Queen", "", ""), "queen\x1f" "folder name"},
        {track("/m/a/1.flac", "", "", "Jazz"), "artista desconocido\x1fjazz"},
        // Lower-cased only: accents stay, German sharp s stays.
        {track("/m/a/1.flac", "ÉDITH", "", "Straße"), "édith\x1fstraße"},
    };
    for (const auto& c : cases) EXPECT_EQ(albumKey(c.track), c.key) << c.track.path;
}

}  // namespace
}  // namespace quavel
