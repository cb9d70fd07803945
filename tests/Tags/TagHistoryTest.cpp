// The tag history over real FLAC files: snapshots round trip through their
// JSON files, restore and clear record first and then write, imports are
// checked strictly and never replace a snapshot, and a damaged file in the
// folder is moved aside.

#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "Platform/Clock.h"
#include "Tags/FLACWriter.h"
#include "Tags/FlacFixtures.h"
#include "Tags/TagHistory.h"
#include "Tags/ScopedDataHome.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using test::readFile;
using test::writeFile;
using Strings = std::vector<std::string>;

// Runs TagHistory against two temporary folders, one for the music and one used as the data home,
// so a test can check both the tags inside the FLAC files and the JSON files the history leaves. A
// test makes FLAC files, calls the history, then reads both sides back. The data folder is
// declared before the scoped home because members are built in declaration order and the home is
// built from it. Hand-written snapshots come from one compact JSON template, which tests cut or
// extend by character position.
struct TagHistoryTest : ::testing::Test {
    std::string music = test::makeTempDir("music");
    std::string data = test::makeTempDir("data");
    test::ScopedDataHome home{data};
    // Built from data, so it does not follow home.point(): after a test points the home elsewhere,
    // this still names the first folder.
    std::string folder() const { return data + "/Quavel/tag-history"; }
    // Gives an empty list when the folder does not exist, since opendir then returns null. Names
    // starting with a dot are skipped, which also drops the . and .. entries; the rest are sorted
    // because readdir promises no order.
    Strings namesInFolder() const {
        Strings out;
        if (DIR* d = ::opendir(folder().c_str())) {
            while (const dirent* e = ::readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Both arguments are spliced in unescaped: files must already be a JSON array and id must need
    // no escaping. Keep version as the first key, without spaces, because an import case removes
    // it by position.
    std::string snapshotJson(const std::string& id, const std::string& files) const {
        return R"({"version":1,"id":")" + id + R"(","date":"2024-05-01T12:22:33Z","source":"Claude","title":"t","files":)" +
               files + "}";
    }
};

TEST_F(TagHistoryTest, RecordWritesAReadableSnapshotOfTheFlacFilesOnly) {
    const std::string a = test::makeTaggedFlac(music, "a.flac", {"TITLE=Uno", "Artist=Ana"}, 4410);
    // 1714566153 seconds is 2024-05-01 12:22:33 UTC; the .456 is there to show up as the
    // milliseconds of the id.
    ManualClock clock(1714566153.456);
    const TagSnapshot s = TagHistory::record("Edición", "Edición manual — Disco", {a, music + "/b.mp3"}, clock);
    // The id is 8 date digits, 6 time digits, 3 of milliseconds and 6 hex digits joined by three
    // dashes: 8 + 6 + 3 + 6 + 3 = 26. The dashes around the milliseconds sit at positions 15 and
    // 19.
    ASSERT_EQ(s.id.size(), 26u);
    EXPECT_EQ(s.id.substr(15, 5), "-456-");
    for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14}) EXPECT_TRUE(isdigit(s.id[i])) << s.id;
    for (size_t i = 20; i < 26; ++i) EXPECT_TRUE(isxdigit(s.id[i]) && !islower(s.id[i])) << s.id;
    EXPECT_EQ(s.files, (std::vector<TagSnapshot::FileTags>{{a, {"TITLE=Uno", "Artist=Ana"}}}));

    const auto listed = TagHistory::all();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], s);
    // The date keeps whole seconds, so the fraction survives only in the id.
    EXPECT_EQ(listed[0].date, 1714566153);
    const std::string json = readFile(folder() + "/" + s.id + ".json");
    EXPECT_NE(json.find("\"date\": \"2024-05-01T12:22:33Z\""), std::string::npos) << json;
    EXPECT_LT(json.find("\"date\""), json.find("\"files\""));  // keys sorted
    EXPECT_NE(json.find(music), std::string::npos);            // "/" not escaped

    // Without a FLAC file a snapshot is still saved, with no file.
    EXPECT_TRUE(TagHistory::record("Edición", "t", {music + "/b.mp3"}).files.empty());
    EXPECT_EQ(TagHistory::all().size(), 2u);
}

TEST_F(TagHistoryTest, NothingIsSavedWhenAFileOrTheFolderFails) {
    const std::string a = test::makeTaggedFlac(music, "a.flac", {"TITLE=Uno"}, 4410);
    writeFile(music + "/bad.flac", "not flac");
    // The good file comes first, so a history that saved as it went along would leave a snapshot
    // behind and fail the next check.
    EXPECT_ANY_THROW(TagHistory::record("Edición", "t", {a, music + "/bad.flac"}));
    EXPECT_TRUE(TagHistory::all().empty());
    // A file where the folder should be: nothing can be stored (tests run as root).
    home.point(data + "/other");
    // The parent folders are real, so the plain file at the last step is what blocks the history.
    // Permission bits would not do, as root passes them.
    ASSERT_EQ(::mkdir((data + "/other").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((data + "/other/Quavel").c_str(), 0700), 0);
    writeFile(data + "/other/Quavel/tag-history", "x");
    EXPECT_ANY_THROW(TagHistory::record("Edición", "t", {a}));
    EXPECT_ANY_THROW(TagHistory::clear({a}, "t"));
    EXPECT_EQ(FLACWriter::readComments(a), Strings{"TITLE=Uno"});
}

TEST_F(TagHistoryTest, RestoreRecordsFirstAndWritesThePresentAllowedFiles) {
    const std::string a = test::makeTaggedFlac(music, "a.flac", {}, 4410);
    FLACWriter::replaceComments(a, {"TITLE=Uno", "noequals"});
    const std::string b = test::makeTaggedFlac(music, "b.flac", {"TITLE=Dos"}, 4410);
    const std::string c = test::makeTaggedFlac(music, "c.flac", {"TITLE=Tres"}, 4410);
    ManualClock clock(1714566153.0);
    const TagSnapshot before = TagHistory::record("Edición", "Antes", {a, b, c}, clock);
    // The updated fields end up after the entries left alone, GENRE before TITLE; the expectations
    // below depend on that order.
    for (const auto& p : {a, b, c}) FLACWriter::updateTags(p, {{"TITLE", "Nuevo"}, {"GENRE", "Jazz"}});
    ASSERT_EQ(::unlink(c.c_str()), 0);

    // b is not the caller's to write.
    const auto written = TagHistory::restore(before, [&](const std::string& p) { return p != b; });
    // Of the three files in the snapshot, b is refused by the callback and c is gone from the
    // disk, which leaves a.
    EXPECT_EQ(written, Strings{a});
    EXPECT_EQ(FLACWriter::readComments(a), (Strings{"TITLE=Uno", "noequals"}));
    EXPECT_EQ(FLACWriter::readComments(b), (Strings{"GENRE=Jazz", "TITLE=Nuevo"}));
    const auto listed = TagHistory::all();
    ASSERT_EQ(listed.size(), 2u);
    // No clock is passed to restore, so its own snapshot is dated now, later than the 2024 one,
    // and is listed first.
    EXPECT_EQ(listed[0].source, "Restaurar");
    EXPECT_EQ(listed[0].title, "Antes de restaurar «Antes»");
    // This is the state of a just before it was overwritten. b and c are absent because restore
    // was not going to write them.
    EXPECT_EQ(listed[0].files, (std::vector<TagSnapshot::FileTags>{{a, {"noequals", "GENRE=Jazz", "TITLE=Nuevo"}}}));
    EXPECT_TRUE(test::runOk("flac", {"-t", "-s", a}));

    // The restore itself can be undone.
    TagHistory::restore(listed[0]);
    EXPECT_EQ(FLACWriter::readComments(a), (Strings{"noequals", "GENRE=Jazz", "TITLE=Nuevo"}));

    // Nothing left to write: refused, nothing recorded.
    TagSnapshot gone = before;
    gone.files = {{music + "/moved.flac", {}}, {"relative.flac", {}}, {music + "/b.mp3", {}}};
    const size_t count = TagHistory::all().size();
    try {
        TagHistory::restore(gone);
        ADD_FAILURE();
    } catch (const TagHistoryError& e) {
        EXPECT_STREQ(e.what(), "Ninguno de los archivos de esa copia sigue en su sitio.");
    }
    EXPECT_EQ(TagHistory::all().size(), count);
}

TEST_F(TagHistoryTest, ClearRecordsThenEmptiesTheFlacFiles) {
    // Unlike record, which saves a snapshot with no file, clear refuses a list without a FLAC file
    // and records nothing.
    EXPECT_THROW(TagHistory::clear({music + "/x.mp3"}, "t"), TagHistoryError);
    EXPECT_TRUE(TagHistory::all().empty());
    const std::string a = test::makeTaggedFlac(music, "A.FLAC", {"TITLE=Uno"}, 4410);
    TagHistory::clear({a, music + "/x.mp3"}, "Disco — Ana");
    EXPECT_TRUE(FLACWriter::readComments(a).empty());
    const auto listed = TagHistory::all();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].source, "Borrar etiquetas");
    EXPECT_EQ(listed[0].files.at(0).comments, Strings{"TITLE=Uno"});
}

TEST_F(TagHistoryTest, ImportIsStrictAndNeverReplacesASnapshot) {
    const std::string file = R"([{"path":"/m/a.flac","comments":["TITLE=x"]}])";
    const std::string id = "20240501-122233-001-ABCDEF";
    // The edits count characters of the template: insert(1, ...) lands just after the opening
    // brace, replace(1, 12, "") cuts the text "version":1, with its quotes and comma, and 20 is
    // the length of 2024-05-01T12:22:33Z.
    struct Case {
        const char* name;
        std::string json;
        bool accepted;
    } cases[] = {
        {"whole", snapshotJson(id, file), true},
        {"extra key", snapshotJson(id, file).insert(1, R"("extra":true,)"), true},
        {"no files", snapshotJson(id, "[]"), false},
        {"no version", snapshotJson(id, file).replace(1, 12, ""), false},
        {"no comments", snapshotJson(id, R"([{"path":"/m/a.flac"}])"), false},
        {"no path", snapshotJson(id, R"([{"comments":[]}])"), false},
        {"date not ISO", snapshotJson(id, file).replace(snapshotJson(id, file).find("2024-05-01T"), 20, "May 1, 2024"), false},
        {"id with a folder step", snapshotJson("../../evil", file), false},
        {"empty id", snapshotJson("", file), false},
        {"not JSON", "{", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = music + "/copy.json";
        writeFile(path, c.json);
        if (c.accepted) {
            // Both accepted cases carry the same id. The second differs by an unknown key, which
            // is ignored, so it counts as the same snapshot and keeps its id, leaving one file in
            // the folder.
            EXPECT_EQ(TagHistory::importFile(path).id, id);
        } else {
            try {
                TagHistory::importFile(path);
                ADD_FAILURE();
            } catch (const TagHistoryError& e) {
                EXPECT_STREQ(e.what(), "copy.json no es una copia de etiquetas de Quavel.");
            }
        }
    }
    EXPECT_EQ(namesInFolder(), Strings{id + ".json"});
    // A different snapshot under the same id is kept beside it, under a new id.
    writeFile(music + "/other.json", snapshotJson(id, R"([{"path":"/m/b.flac","comments":[]}])"));
    const auto other = TagHistory::importFile(music + "/other.json");
    EXPECT_NE(other.id, id);
    EXPECT_EQ(namesInFolder().size(), 2u);
    EXPECT_EQ(TagHistory::entries({"/m/a.flac"}).size(), 1u);
    EXPECT_THROW(TagHistory::importFile(music + "/missing.json"), std::exception);
}

TEST_F(TagHistoryTest, ListingOrderNormalisedPathsAndDamagedFiles) {
    // The same visible name in two encodings: e followed by the combining accent U+0301, and the
    // single character U+00E9. Their bytes differ, so a plain string comparison would not match
    // them.
    const std::string nfd = "/m/Cafe\xCC\x81.flac", nfc = "/m/Caf\xC3\xA9.flac";
    ::mkdir((data + "/Quavel").c_str(), 0700);
    ::mkdir(folder().c_str(), 0700);
    const auto put = [&](const std::string& id, const std::string& date, const std::string& path) {
        std::string json = snapshotJson(id, R"([{"path":")" + path + R"(","comments":["title=Song"]}])");
        json.replace(json.find("2024-05-01T12:22:33Z"), 20, date);
        writeFile(folder() + "/" + id + ".json", json);
    };
    put("20240501-122233-001-AAAAAA", "2024-05-01T12:22:33Z", nfd);
    put("20240501-122233-900-BBBBBB", "2024-05-01T12:22:33Z", "/m/x.flac");
    put("20240601-000000-000-CCCCCC", "2024-06-01T00:00:00Z", "/m/y.flac");
    writeFile(folder() + "/upper.JSON", snapshotJson("upper", R"([{"path":"/m/x.flac","comments":[]}])"));
    writeFile(folder() + "/damaged.json", "{\"version\":1");

    const auto listed = TagHistory::all();
    Strings ids;
    for (const auto& s : listed) ids.push_back(s.id);
    // Newest date first. The two May snapshots share a date, so the id decides, also descending:
    // 900 milliseconds comes before 001.
    EXPECT_EQ(ids, (Strings{"20240601-000000-000-CCCCCC", "20240501-122233-900-BBBBBB", "20240501-122233-001-AAAAAA"}));
    const Strings names = namesInFolder();
    EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& n) { return n == "damaged.json"; }));
    // The check is a starts-with test, because what follows "bad-" is not fixed.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("damaged.json.bad-", 0) == 0; }));

    ASSERT_EQ(TagHistory::entries({nfc}).size(), 1u);
    EXPECT_EQ(TagHistory::entries({nfc})[0].id, "20240501-122233-001-AAAAAA");
    // The stored entry is "title=Song", so the lookup has to ignore the case of the key; a key
    // that is absent reads as an empty string.
    EXPECT_EQ(TagSnapshot::value("TITLE", listed.back().files[0]), "Song");
    EXPECT_EQ(TagSnapshot::value("ARTIST", listed.back().files[0]), "");
}

}  // namespace
}  // namespace quavel
