// The album tag editor's model and the review scan over library records:
// what is loaded, what a save writes (only what the user changed), and
// which albums lack what.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "Tags/FLACWriter.h"
#include "Tags/FlacFixtures.h"
#include "Tags/ReviewScan.h"
#include "Tags/TagEditorModel.h"
#include "Tags/TagHistory.h"
#include "Tags/ScopedDataHome.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using Strings = std::vector<std::string>;

// Album and genre are fixed so that the tracks of one album agree; album artist and artwork keep
// their defaults.
Track track(const std::string& path, const std::string& title, const std::string& artist, int64_t no) {
    Track t;
    t.path = path;
    t.title = title;
    t.artist = artist;
    t.album = "Disco";
    t.genre = "Jazz";
    t.trackNo = no;
    return t;
}

TEST(TagEditorModel, LoadsFallbacksAndWritesOnlyWhatChanged) {
    // Covers two things at once: the upper-case extension still counts as FLAC, and the empty
    // title, artist and zero number need fallbacks.
    Track untitled = track("/m/02 Sin nombre.FLAC", "", "", 0);
    const Album album("k", "Disco", "Ana", 1999,
                      std::vector<Track>{track("/m/01.flac", "Uno", "Ana", 1), untitled, track("/m/03.mp3", "Tres", "Ana", 3)});
    TagEditorModel m(album);
    EXPECT_EQ(m.writableCount(), 2);
    EXPECT_EQ(m.fields, (TagEditorFields{"Disco", "Ana", "1999", "Jazz"}));
    EXPECT_EQ(m.rows[1].title, "02 Sin nombre");
    EXPECT_EQ(m.rows[1].artist, "Artista desconocido");
    EXPECT_EQ(m.rows[1].trackNo, "");
    // The fallback texts are part of the loaded state, so showing them is no change and they are
    // not written to the file.
    EXPECT_FALSE(m.hasChanges());

    m.fields.genre = "Bebop";
    m.rows[1].trackNo = "7";
    m.rows[2].title = "Cambiado";  // not FLAC: never written
    const auto jobs = m.jobs();
    // The genre is an album field and reaches both FLAC files, while the track number goes only to
    // its own row.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].path, "/m/01.flac");
    EXPECT_EQ(jobs[0].set, (FLACWriter::TagChanges{{"GENRE", "Bebop"}}));
    EXPECT_EQ(jobs[1].set, (FLACWriter::TagChanges{{"GENRE", "Bebop"}, {"TRACKNUMBER", "7"}}));
    m.fields.genre = "Jazz";
    m.rows[1].trackNo = "";
    m.rows[2].title = "Tres";
    // Putting the old values back clears the changes, so the model compares values and does not
    // remember that a field was touched.
    EXPECT_FALSE(m.hasChanges());
    m.fields.year = "";
    // A cleared field is sent as an empty value, which the writer treats as removing the tag, as
    // the save test below shows.
    EXPECT_EQ(m.jobs().at(1).set, (FLACWriter::TagChanges{{"DATE", ""}}));
}

TEST(TagEditorModel, SaveRecordsThenWritesEachFile) {
    const std::string dir = test::makeTempDir("editor");
    const std::string data = test::makeTempDir("data");
    test::ScopedDataHome home{data};
    const std::string a = test::makeTaggedFlac(dir, "a.flac", {"TITLE=Uno", "DATE=1999"}, 4410);
    test::writeFile(dir + "/gone.flac", "");
    // The good file comes first on purpose: if each file were recorded and written in turn, it
    // would already be changed when the bad one fails.
    std::vector<TagEditJob> jobs{{a, {{"DATE", ""}, {"GENRE", "Bebop"}}}, {dir + "/bad.flac", {{"GENRE", "Bebop"}}}};
    // A file the snapshot cannot read: nothing is written at all.
    test::writeFile(dir + "/bad.flac", "junk");
    TagEditOutcome out = TagEditorModel::save("Disco", jobs);
    EXPECT_TRUE(out.snapshotFailed);
    EXPECT_EQ(FLACWriter::readComments(a), (Strings{"TITLE=Uno", "DATE=1999"}));
    jobs.pop_back();
    out = TagEditorModel::save("Disco", jobs);
    EXPECT_FALSE(out.snapshotFailed);
    EXPECT_EQ(out.failed, 0);
    // The empty DATE has removed the tag, and the new GENRE follows the entry that was kept.
    EXPECT_EQ(FLACWriter::readComments(a), (Strings{"TITLE=Uno", "GENRE=Bebop"}));
    const auto history = TagHistory::all();
    // One entry after two saves: the failed attempt left nothing in the history.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].title, "Edición manual — Disco");
    EXPECT_EQ(history[0].source, "Edición");
}

TEST(ReviewScan, IssuesInTheirOrder) {
    const std::string withCover = test::makeTempDir("cover");
    const std::string tiffOnly = test::makeTempDir("tiff");
    // The mixed-case name must still be recognised as a cover. The TIFF in the other folder must
    // not count as one.
    test::writeFile(withCover + "/Cover.JPG", "x");
    test::writeFile(tiffOnly + "/scan.tiff", "x");
    Track t = track(withCover + "/a.flac", "T", "A", 1);
    EXPECT_TRUE(ReviewScan::issues(Album("k", "Disco", "A", 2000, std::vector<Track>{t})).empty());

    Track bare;
    bare.path = tiffOnly + "/a.flac";
    // Two tracks with the same gaps still give each issue once, and a year of 0 counts as missing.
    EXPECT_EQ(ReviewScan::issues(Album("k", "", "", 0, std::vector<Track>{bare, bare})),
              (Strings{"Sin artista", "Sin álbum", "Sin año", "Sin títulos", "Sin portada"}));
    // An album artist makes up for the missing artist, and embedded art for the missing cover
    // file, so only the year is left.
    Track onlyAlbumArtist = bare;
    onlyAlbumArtist.albumArtist = "B";
    onlyAlbumArtist.title = " ";
    onlyAlbumArtist.album = "X";
    onlyAlbumArtist.hasArt = true;
    EXPECT_EQ(ReviewScan::issues(Album("k", "X", "B", 0, std::vector<Track>{onlyAlbumArtist})), Strings{"Sin año"});
    // Without tracks the album's own "X" and "B" do not help, as artist and album are judged from
    // the tracks. The year comes from the album, and no title can be missing.
    EXPECT_EQ(ReviewScan::issues(Album("k", "X", "B", 1, std::vector<Track>{})),
              (Strings{"Sin artista", "Sin álbum", "Sin portada"}));
    // The first album has no issues and is left out of the result.
    EXPECT_EQ(ReviewScan::scan({Album("k", "Disco", "A", 2000, std::vector<Track>{t}),
                                Album("j", "X", "B", 0, std::vector<Track>{onlyAlbumArtist})})
                  .size(),
              1u);
}

}  // namespace
}  // namespace quavel
