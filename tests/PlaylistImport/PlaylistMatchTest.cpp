#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "PlaylistImport/PlaylistMatch.h"
#include "PlaylistTestFiles.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using PlaylistImport::MatchIndex;
using PlaylistImport::Row;

TEST(PlaylistMatchKey, ReducesTitlesAndNames) {
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {"Canción Azul (Remastered 2009)", "cancionazul"},
        {"Marta Sol feat. Leo Mar", "martasol"},
        {"Brisa - Live at the Palace", "brisa"},
        {"Rock/Pop", "rockpop"},
        {"(Intro)", ""},
        {"", ""},
        {"Los Faros", "losfaros"},  // articles stay
        {"a (b) c (d", "acd"},      // an unclosed bracket stays, its letters count
        {"a (b (c) d) e", "ade"},   // nesting leaves a stray closing bracket
        {"Tema [Live] (Mono)", "tema"},
        {"Tema (Live] x)", "tema"},  // each kind is removed with its own partner only
        {"X ft. Y", "x"},
        {"X FEAT Y", "x"},           // the markers are looked for after folding
        {"X featuring Y - Z", "x"},
        {"Uno-Dos", "unodos"},       // a dash without spaces is no marker
        {"\t  Ñandú & Co.  ", "nanduco"},
        {"Op. 27 No. 2", "op27no2"},
        {"Σίσυφος", "σισυφοσ"},
        {"Кино", "кино"},
        {"ＡＢＣ", "ａｂｃ"},        // widths are not folded
        {"Track - (Intro)", "track"},
    };
    for (const Case& c : cases) EXPECT_EQ(PlaylistImport::key(c.text), c.key) << c.text;
}

Track track(int64_t id, std::string title, std::string artist, std::string album = "Disco", int64_t rate = 44100,
            int64_t bits = 16) {
    Track t;
    t.id = id;
    t.title = std::move(title);
    t.artist = std::move(artist);
    t.album = std::move(album);
    t.path = "/música/" + std::to_string(id) + ".flac";
    t.codec = "FLAC";
    t.lossless = true;
    t.sampleRate = rate;
    t.bitDepth = bits;
    t.duration = 200;
    return t;
}

template <class Change>
Track with(Track t, Change change) {
    change(t);
    return t;
}

std::vector<Track> library() {
    auto mp3 = [](Track t) {
        t.lossless = false;
        t.codec = "MP3";
        t.bitrate = 320;
        return t;
    };
    return {
        track(1, "Canción Azul - Remastered 2009", "Los Faros"),
        track(2, "Canción Azul", "Marta Sol"),
        track(3, "Intro", "A", "Uno"),
        track(4, "Intro", "B", "Dos"),
        track(5, "Intro", "C", "Mar de Fondo"),
        track(6, "Intro", "D", "Cuatro"),
        track(7, "Intro", "E", "Cinco"),
        track(8, "Song", "Y"),
        track(9, "Mañana", "Z"),
        mp3(track(10, "Copia", "Dúo")),
        track(11, "Copia", "Dúo", "Disco", 96000, 24),
        with(track(12, "Tema", "F"), [](Track& t) { t.duration = 100; }),
        with(track(13, "Tema", "F"), [](Track& t) { t.duration = 0; }),
        with(track(14, "Largo", "G"), [](Track& t) { t.duration = 200; }),
        with(track(15, "Largo", "G"), [](Track& t) { t.duration = 241; }),
        with(track(16, "Junto", "Leo Mar"), [](Track& t) { t.albumArtist = "Varios"; }),
        with(track(17, "Suelto", "H", ""), [](Track& t) { t.path = "/música/Mar de Fondo/17.flac"; }),
        track(18, "Suelto", "I", "Otro"),
        track(19, "[Live]", "J"),
        track(20, "Solo", "K"),
        with(track(21, "Uno", "L"), [](Track& t) { t.path = "/música/a.flac"; }),
        with(track(22, "Dos", "M"), [](Track& t) { t.path = "/música/a.flac"; }),
    };
}

Row row(std::string title, std::string artist = {}, std::string album = {}, std::string path = {}, double duration = 0) {
    return Row{std::move(title), std::move(artist), std::move(album), std::move(path), duration};
}

TEST(PlaylistMatch, RowsFindTheirTracks) {
    const MatchIndex index(std::make_shared<const std::vector<Track>>(library()));
    struct Case {
        const char* what;
        Row row;
        int64_t matched;  // 0: missing
    } cases[] = {
        {"a known path wins over disagreeing tags", row("Otra cosa", "Nadie", "", "/música/8.flac"), 8},
        {"the first track with a path", row("", "", "", "/música/a.flac"), 21},
        {"an unknown path with no title uses the file name", row("", "", "", "/old/disk/Mañana.mp3"), 9},
        {"the artist decides among same titles", row("Canción Azul", "Los Faros"), 1},
        {"a row artist inside the track's", row("Canción Azul", "Faros"), 1},
        {"the track artist inside the row's", row("Canción Azul", "Marta Sol y amigos"), 2},
        {"the album artist inside the row's", row("Junto", "Varios Artistas"), 16},
        {"several same titles and nothing else: missing", row("Intro"), 0},
        {"an agreeing album is enough without an artist", row("Intro", "", "Mar de Fondo"), 5},
        {"the album falls back to the folder's name", row("Suelto", "", "MAR DE FONDO"), 17},
        {"a length alone is not enough", row("Suelto", "", "", "", 200), 0},
        {"a disagreeing artist refuses the only candidate", row("Song", "X"), 0},
        {"the only candidate is taken without an artist", row("Song"), 8},
        {"the better copy wins equal points", row("Copia", "Dúo"), 11},
        {"a length within 3 s adds a point", row("Largo", "G", "", "", 244), 15},
        {"a length of 0 earns nothing", row("Tema", "F", "", "", 0), 12},
        {"nor does a negative one", row("Tema", "F", "", "", -1), 12},
        {"the empty key finds titles that reduce to nothing", row("(Intro)"), 19},
        {"an unknown title", row("Nada parecido", "K"), 0},
        {"brackets and markers on the row side too", row("Solo (Live) - Demo", "K feat. Z"), 20},
    };
    std::vector<Row> rows;
    for (const Case& c : cases) rows.push_back(c.row);
    const auto result = PlaylistImport::match(rows, index, "/home/u/Mis listas/Verano 2024.m3u8");

    size_t matched = 0, missing = 0;
    for (const Case& c : cases) {
        if (c.matched) {
            ASSERT_LT(matched, result.matched.size()) << c.what;
            EXPECT_EQ(result.matched[matched++].id, c.matched) << c.what;
        } else {
            ASSERT_LT(missing, result.missing.size()) << c.what;
            EXPECT_EQ(result.missing[missing++], c.row) << c.what;
        }
    }
    EXPECT_EQ(matched, result.matched.size());
    EXPECT_EQ(missing, result.missing.size());
    EXPECT_EQ(result.file, "/home/u/Mis listas/Verano 2024.m3u8");
    EXPECT_EQ(result.name, "Verano 2024");
}

TEST(PlaylistMatch, ScoresAreTenTimesThePointsPlusTheQualityDigit) {
    const auto tracks = library();
    const MatchIndex index(std::make_shared<const std::vector<Track>>(tracks));
    const Row r = row("Canción Azul", "Los Faros", "Disco", "", 198);
    const std::string artist = PlaylistImport::key(r.artist), album = PlaylistImport::key(r.album);
    EXPECT_EQ(PlaylistImport::score(r, artist, album, tracks[0], index.keys(0)), 79);  // 4 + 2 + 1 points, lossless
    EXPECT_EQ(PlaylistImport::score(r, artist, album, tracks[1], index.keys(1)), 39);
    EXPECT_EQ(PlaylistImport::score(row("Copia"), "", "", tracks[9], index.keys(9)), 3);  // 320 kbit/s
    EXPECT_EQ(PlaylistImport::score(row("Largo", "", "", "", 203), "", "", tracks[13], index.keys(13)), 19);
    EXPECT_EQ(PlaylistImport::score(row("Largo", "", "", "", 203.01), "", "", tracks[13], index.keys(13)), 9);
}

TEST(PlaylistMatch, RepeatedRowsRepeatTracksAndEmptyInputGivesNothing) {
    const MatchIndex index(std::make_shared<const std::vector<Track>>(library()));
    const auto twice = PlaylistImport::match({row("Song"), row("Song")}, index, "/p/x.csv");
    ASSERT_EQ(twice.matched.size(), 2u);
    EXPECT_EQ(twice.matched[1].id, 8);

    const auto none = PlaylistImport::match({}, index, "/p/.hidden");
    EXPECT_TRUE(none.matched.empty());
    EXPECT_TRUE(none.missing.empty());
    EXPECT_EQ(none.name, ".hidden");
    EXPECT_NE(none.id, twice.id);
    EXPECT_FALSE(none.id.isNil());

    const auto empty = PlaylistImport::match({row("Song")}, MatchIndex(), "/p/x.txt");
    EXPECT_EQ(empty.missing.size(), 1u);
}

// Imported paths are lookup keys: reading a playlist and matching its rows
// opens none of the files it names, not even the ones that exist.
TEST(PlaylistMatch, NamedFilesAreNeverOpened) {
    const std::string music = test::makeTempDir("named");
    const std::string lists = test::makeTempDir("lists");
    test::writeFile(music + "/Mañana.flac", "not audio");
    test::writeFile(music + "/Otra.mp3", "not audio");
    ASSERT_EQ(mkfifo((music + "/Tubo.flac").c_str(), 0600), 0);  // opening it for reading would block
    test::writeFile(lists + "/lista.m3u8", "#EXTM3U\n#EXTINF:12,Z - Mañana\n" + music + "/Mañana.flac\n" +
                                               "../" + music.substr(music.rfind('/') + 1) + "/Otra.mp3\n" + music +
                                               "/Tubo.flac\n");

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, music.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB), 0);

    const auto rows = PlaylistImport::rows(lists + "/lista.m3u8");
    ASSERT_EQ(rows.size(), 3u);
    const MatchIndex index(std::make_shared<const std::vector<Track>>(library()));
    const auto result = PlaylistImport::match(rows, index, lists + "/lista.m3u8");
    ASSERT_EQ(result.matched.size(), 1u);
    EXPECT_EQ(result.matched[0].id, 9);
    EXPECT_EQ(result.missing.size(), 2u);

    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "a named file was opened";
    EXPECT_EQ(errno, EAGAIN);
    close(watch);
}

}  // namespace
}  // namespace quavel
