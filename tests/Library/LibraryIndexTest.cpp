// Albums, search texts and look-ups derived from a track list.

#include <gtest/gtest.h>

#include "Library/LibraryIndex.h"
#include "Model/Records/Loc.h"

using namespace quavel;

namespace {

Track t(const std::string& path, const std::string& artist, const std::string& album, int64_t disc = 0,
        int64_t no = 0, int64_t year = 0, const std::string& albumArtist = {}) {
    Track x;
    static int64_t id = 0;
    x.id = ++id;
    x.path = path;
    x.artist = artist;
    x.album = album;
    x.discNo = disc;
    x.trackNo = no;
    x.year = year;
    x.albumArtist = albumArtist;
    return x;
}

LibraryIndex build(std::vector<Track> tracks) {
    return LibraryIndex::build(std::make_shared<const std::vector<Track>>(std::move(tracks)));
}

std::vector<std::string> titles(const LibraryIndex& index) {
    std::vector<std::string> out;
    for (const auto& a : index.albums) out.push_back(a.artist() + " / " + a.title());
    return out;
}

std::vector<std::string> paths(const Album& album) {
    std::vector<std::string> out;
    for (const auto& track : album.tracks()) out.push_back(track.path);
    return out;
}

}  // namespace

TEST(LibraryIndex, AlbumsAreGroupedByTheLowerCasedKey) {
    const std::string unknown = Loc::translate("Artista desconocido");
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        std::vector<std::string> albums;  // "artist / title" in album order
    };
    const Case cases[] = {
        {"no album tag: the folder names it; folders named alike join",
         {t("/M/A/Viaje/1.flac", "Ana", ""), t("/N/B/Viaje/2.flac", "Ana", "")},
         {"Ana / Viaje"}},
        {"no artist at all", {t("/M/x/1.flac", "", "Uno")}, {unknown + " / Uno"}},
        {"case differences join; the first track in disc order names the album",
         {t("/M/b.flac", "los ríos", "MAR AZUL", 1, 2), t("/M/a.flac", "Los Ríos", "Mar Azul", 1, 1)},
         {"Los Ríos / Mar Azul"}},
        {"accents do not fold", {t("/M/1.flac", "Los Ríos", "Mar"), t("/M/2.flac", "Los Rios", "Mar")},
         {"Los Rios / Mar", "Los Ríos / Mar"}},
        {"a compilation by its album artist",
         {t("/M/1.flac", "Ana", "Éxitos", 0, 1, 0, "Varios"), t("/M/2.flac", "Eva", "Éxitos", 0, 2, 0, "Varios")},
         {"Varios / Éxitos"}},
        {"the same without album artist splits",
         {t("/M/1.flac", "Ana", "Éxitos"), t("/M/2.flac", "Eva", "Éxitos")},
         {"Ana / Éxitos", "Eva / Éxitos"}},
        {"album order: artist, then year (none first), then title; accents after z",
         {t("/1", "Zoe", "B", 0, 0, 2001), t("/2", "Ángel", "A"), t("/3", "zoe", "A", 0, 0, 2001),
          t("/4", "Zoe", "C", 0, 0, 0)},
         {"Zoe / C", "zoe / A", "Zoe / B", "Ángel / A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(titles(build(c.tracks)), c.albums);
    }
}

TEST(LibraryIndex, AlbumTracksYearAndLookups) {
    auto index = build({t("/M/c.flac", "Ana", "Uno", 1, 0, 0), t("/M/b.flac", "Ana", "Uno", 1, 0, 1994),
                        t("/M/z.flac", "Ana", "Uno", 0, 9), t("/M/a.flac", "Ana", "Uno", 2, 1),
                        t("/M/b.flac", "Eva", "Dos")});  // a second track with the same path
    ASSERT_EQ(index.albums.size(), 2u);
    const Album& uno = index.albums[0];
    EXPECT_EQ(uno.year(), 1994);
    EXPECT_EQ(paths(uno), (std::vector<std::string>{"/M/z.flac", "/M/b.flac", "/M/c.flac", "/M/a.flac"}));
    EXPECT_EQ(uno.id(), "ana\x1funo");
    EXPECT_EQ(index.albumByKey.at(uno.id()), 0u);
    EXPECT_EQ(index.trackByPath.at("/M/b.flac"), 1u);  // the first one wins
    EXPECT_EQ(index.searchIndex.size(), 5u);

    const auto empty = build({});
    EXPECT_TRUE(empty.albums.empty());
    EXPECT_TRUE(empty.searchIndex.empty());
    EXPECT_TRUE(empty.trackByPath.empty());
}

TEST(LibraryIndex, SearchTextFoldsEveryFieldAndTheFileName) {
    Track x = t("/M/Ñandú/04 Canción.FLAC", "Ñandú", "Río");
    x.title = "ÁRBOL";
    x.genre = "Folk";
    EXPECT_EQ(searchText(x), "arbol nandu rio  folk 04 cancion.flac");
    x.title = "ＡＢＣ";  // full-width letters are not folded to ASCII
    EXPECT_EQ(searchText(x).substr(0, 3), "ａ");
}
