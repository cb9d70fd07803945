/*
 * Runs a playlist store against a JSON file in a temporary directory, with a clock that moves when
 * a test advances it. Most cases change the store and then check its lists, dates and revision.
 * Cases about persistence flush first and then build a second store on the same path, so the lists
 * they compare have been through the file. Track details come from a map in the fixture by way of
 * a lookup callback. Other cases feed in damaged files, switch to mirroring, where saves go to a
 * callback, and read the M3U export back into entries.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "Stores/PlaylistStore.h"
#include "Platform/Clock.h"
#include "StoreFiles.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using nlohmann::json;
using test::movedAside;
using test::readBytes;
using test::writeBytes;
using Paths = std::vector<std::string>;

Track track(std::string path, std::string artist = "", std::string title = "", double duration = 0) {
    Track t;
    t.path = std::move(path);
    t.artist = std::move(artist);
    t.title = std::move(title);
    t.duration = duration;
    return t;
}

struct PlaylistStoreTest : ::testing::Test {
    std::string dir = test::makeTempDir("playlists");
    std::string file = dir + "/playlists.json";
    // The fraction .25 is exact in binary, so dates derived from this start can be compared with
    // EXPECT_EQ instead of a tolerance.
    ManualClock clock{1'700'000'000.25};
    std::map<std::string, Track> library;

    // The callback holds a pointer to the fixture and searches the map when it is called, so
    // tracks put into library after lookup() are still found. It must not outlive the test.
    TrackLookup lookup() {
        return [this](const std::string& path) -> std::optional<Track> {
            const auto it = library.find(path);
            if (it == library.end()) return std::nullopt;
            return it->second;
        };
    }
    // Sees only what has reached the disk, so the store that made the changes has to be flushed or
    // destroyed before this is called.
    std::vector<Playlist> reload() {
        PlaylistStore again(file, clock);
        return again.lists();
    }
};

TEST_F(PlaylistStoreTest, UniqueNames) {
    PlaylistStore store(file, clock);
    // Spaces alone count as no name, and the default name takes over. Numbering of repeats starts
    // at 2, so the next two blank names give "Lista nueva 2" and "Lista nueva 3".
    EXPECT_EQ(store.create("   ", {}).name, "Lista nueva");
    EXPECT_EQ(store.create("\t", {}).name, "Lista nueva 2");
    EXPECT_EQ(store.create("", {}).name, "Lista nueva 3");
    EXPECT_EQ(store.create(" Mix\t", {}).name, "Mix");
    EXPECT_EQ(store.create("mix", {}).name, "mix");  // case counts
    EXPECT_EQ(store.create("Mix", {}).name, "Mix 2");
    EXPECT_EQ(store.create("Mix 2", {}).name, "Mix 2 2");  // the base is never parsed
    EXPECT_EQ(store.create("Caf\u00e9", {}).name, "Caf\u00e9");
    // The plain e followed by U+0301 composes to the é already in use, so the name counts as
    // taken. The new list keeps its own spelling and gets the suffix.
    EXPECT_EQ(store.create("Cafe\u0301", {}).name, "Cafe\u0301 2");  // canonically equal
    EXPECT_EQ(store.create("\nNoche\n", {}).name, "\nNoche\n");       // line breaks are not trimmed
    EXPECT_EQ(store.lists().size(), 10u);
    // One revision for each of the ten creates; working out a free name costs no extra ones.
    EXPECT_EQ(store.revision(), 10);
}

TEST_F(PlaylistStoreTest, TheFileHasTheKeysInOrderUpperCaseIdsAndDatesSince2001) {
    {
        PlaylistStore store(file, clock);
        store.create("Noche", {"/M/a.flac", "/M/a.flac"});
        store.flush();
    }
    const auto text = readBytes(file);
    EXPECT_EQ(text.find('\n'), std::string::npos);  // compact
    // The plain json type sorts its keys, which would hide the order in the file. ordered_json
    // keeps them as they were written.
    const auto array = nlohmann::ordered_json::parse(text);
    ASSERT_EQ(array.size(), 1u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : array[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "paths", "created", "modified"}));
    // regex_match needs the whole string to fit. The 4 that opens the third group and the 8, 9, A
    // or B that opens the fourth are the version and variant marks of a random UUID.
    EXPECT_TRUE(std::regex_match(array[0]["id"].get<std::string>(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
    // 978,307,200 is the Unix time at which 2001 began in UTC, so the file should hold
    // 721,692,800.25. Both operands are exact doubles, and so is their difference.
    EXPECT_EQ(array[0]["created"].get<double>(), 1'700'000'000.25 - 978'307'200.0);
    EXPECT_EQ(array[0]["modified"], array[0]["created"]);
    // The same path twice is two entries; create does not fold duplicates.
    EXPECT_EQ(array[0]["paths"], json(Paths{"/M/a.flac", "/M/a.flac"}));
    PlaylistStore again(file, clock);
    ASSERT_EQ(again.lists().size(), 1u);
    EXPECT_EQ(again.lists()[0].name, "Noche");
}

TEST_F(PlaylistStoreTest, EntriesWhoseNamesAreNotUtf8SurviveARestart) {
    {
        PlaylistStore store(file, clock);
        // JSON text must be UTF-8, so these names need a reversible encoding on their way into the
        // file and out again.
        store.create("Bytes", test::kByteNames);
        store.flush();
    }
    const auto lists = reload();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].paths, test::kByteNames);  // byte for byte, not merely canonically equal
}

TEST_F(PlaylistStoreTest, RenameTrimsIgnoresBlankAndAllowsDuplicates) {
    PlaylistStore store(file, clock);
    const auto a = store.create("A", {});
    store.create("B", {});
    const auto revision = store.revision();
    // Moves the clock before the ignored calls, so that the later check on modified can tell a new
    // stamp from the one given by create.
    clock.advance(10);
    store.rename(a.id, " \t ");
    EXPECT_EQ(store.revision(), revision);
    // An id that no list has is ignored without an error and without a save.
    store.rename(Uuid::random(), "X");
    EXPECT_EQ(store.revision(), revision);
    // "B" is already taken by the second list. Unlike create, rename adds no suffix, so two lists
    // may end up with the same name.
    store.rename(a.id, "\tB ");
    EXPECT_EQ(store.list(a.id)->name, "B");
    EXPECT_EQ(store.list(a.id)->modified, a.modified + 10);
    EXPECT_EQ(store.list(a.id)->created, a.created);
    EXPECT_EQ(store.revision(), revision + 1);
}

TEST_F(PlaylistStoreTest, AddRepeatsPathsAndTracksCountsTheMissingOnes) {
    PlaylistStore store(file, clock);
    library["/M/a.flac"] = track("/M/a.flac", "Ana", "Sol");
    // None of these three paths is in library. create accepts them as they are, because paths are
    // matched with tracks only when tracks() is called.
    const auto p = store.create("P", {"/x/1.flac", "/x/2.flac", "/x/3.flac"});
    auto resolved = store.tracks(p.id, lookup());
    EXPECT_TRUE(resolved.tracks.empty());
    EXPECT_EQ(resolved.missing, 3);

    clock.advance(5);
    // Adding the track twice in one call stores its path twice. The list then has five paths: two
    // resolve to the same track and three stay missing.
    store.add({library["/M/a.flac"], library["/M/a.flac"]}, p.id);
    resolved = store.tracks(p.id, lookup());
    ASSERT_EQ(resolved.tracks.size(), 2u);
    EXPECT_EQ(resolved.tracks[1].path, "/M/a.flac");
    EXPECT_EQ(resolved.missing, 3);
    EXPECT_EQ(store.list(p.id)->modified, p.modified + 5);

    const auto revision = store.revision();
    store.add({}, p.id);  // still stamps and saves
    EXPECT_EQ(store.revision(), revision + 1);
    store.add({library["/M/a.flac"]}, Uuid::random());  // unknown id: nothing
    EXPECT_EQ(store.revision(), revision + 1);
    // An unknown list reports no missing tracks, so a zero here does not show that the list
    // exists.
    EXPECT_EQ(store.tracks(Uuid::random(), lookup()).missing, 0);
    EXPECT_FALSE(store.list(Uuid::random()));
}

TEST_F(PlaylistStoreTest, RemoveAndMoveByPosition) {
    struct Case {
        const char* name;
        // Positions refer to the list as it was before the call, not as it shrinks while entries
        // are taken out.
        std::set<int64_t> positions;
        int64_t destination;  // -2: a removal
        Paths expected;
        bool saves;
    };
    const Paths abcde{"a", "b", "c", "d", "e"};
    // A destination is also counted before the move. For {1, 3} to 5, taking out b and d leaves a
    // c e, and the two moved entries ahead of the destination lower it from 5 to 3, the new end.
    // For {0} to 2, it drops to 1 and gives b a c d e. A removal skips positions out of range and
    // still saves, while one bad position or destination makes a move do nothing, even for the
    // valid position 1 in {1, 5}.
    const Case cases[] = {
        {"remove two", {1, 3}, -2, {"a", "c", "e"}, true},
        {"remove none", {}, -2, abcde, true},
        {"remove out of range is ignored", {-1, 4, 9}, -2, {"a", "b", "c", "d"}, true},
        {"move to the front", {1, 3}, 0, {"b", "d", "a", "c", "e"}, true},
        {"move to the end", {1, 3}, 5, {"a", "c", "e", "b", "d"}, true},
        {"move one down", {0}, 2, {"b", "a", "c", "d", "e"}, true},
        {"move onto itself", {2}, 2, abcde, true},
        {"move from past the end", {1, 5}, 0, abcde, false},
        {"move from a negative position", {-1}, 0, abcde, false},
        {"move to past the end", {1}, 6, abcde, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory of its own for each case, so the store starts with no file from the case
        // before.
        PlaylistStore store(test::makeTempDir("pos") + "/playlists.json", clock);
        const auto p = store.create("P", abcde);
        const auto revision = store.revision();
        // Without this step a fresh stamp would equal the one from create, and the check on
        // modified could not see it.
        clock.advance(1);
        if (c.destination == -2)
            store.remove(c.positions, p.id);
        else
            store.move(c.positions, c.destination, p.id);
        EXPECT_EQ(store.list(p.id)->paths, c.expected);
        EXPECT_EQ(store.revision(), revision + (c.saves ? 1 : 0));
        EXPECT_EQ(store.list(p.id)->modified != p.modified, c.saves);
    }
    PlaylistStore store(file, clock);
    store.remove({0}, Uuid::random());
    store.move({0}, 0, Uuid::random());
    EXPECT_EQ(store.revision(), 0);
}

TEST_F(PlaylistStoreTest, MovePrefixRewritesOnlyPathsBelowTheFolder) {
    PlaylistStore store(file, clock);
    store.movePrefix("/Music/A", "/Volumes/B");  // empty store: nothing
    EXPECT_EQ(store.revision(), 0);
    // Four kinds of path: directly below the folder, in a sibling whose name begins the same, the
    // folder itself, and deeper below. Only the first and the last may change, which a bare
    // comparison of prefixes would get wrong for /Music/AB.
    const auto p = store.create("P", {"/Music/A/x.flac", "/Music/AB/y.flac", "/Music/A", "/Music/A/sub/z.flac"});
    const auto q = store.create("Q", {"/Other/w.flac"});
    clock.advance(100);
    store.movePrefix("/Music/A/", "/Volumes/B/");  // trailing slashes are ignored
    EXPECT_EQ(store.list(p.id)->paths,
              (Paths{"/Volumes/B/x.flac", "/Music/AB/y.flac", "/Music/A", "/Volumes/B/sub/z.flac"}));
    EXPECT_EQ(store.list(q.id)->paths, (Paths{"/Other/w.flac"}));
    // The clock has moved by 100, yet modified stays: following a moved folder does not count as
    // an edit of the playlist.
    EXPECT_EQ(store.list(p.id)->modified, p.modified);
    // Two creates and one prefix change. The two rewritten paths share a single save.
    EXPECT_EQ(store.revision(), 3);
    store.movePrefix("/Nowhere", "/Else");  // nothing changed: no save
    EXPECT_EQ(store.revision(), 3);
    store.flush();
    EXPECT_EQ(reload(), store.lists());
}

TEST_F(PlaylistStoreTest, DeleteSavesEvenWhenNothingWasRemoved) {
    PlaylistStore store(file, clock);
    const auto p = store.create("P", {});
    store.create("Q", {});
    // Any write still waiting must finish before the file is deleted, or it could bring the file
    // back and make the later check pass for the wrong reason.
    store.flush();
    std::filesystem::remove(file);
    store.deleteList(Uuid::random());
    store.flush();
    EXPECT_EQ(store.lists().size(), 2u);
    // Two creates and the delete of an unknown id, which raises the revision although both lists
    // remain.
    EXPECT_EQ(store.revision(), 3);
    EXPECT_EQ(reload(), store.lists());  // rewritten
    store.deleteList(p.id);
    EXPECT_EQ(store.lists().size(), 1u);
    store.flush();
    EXPECT_EQ(reload(), store.lists());
}

TEST_F(PlaylistStoreTest, BadFilesStartEmptyAndAreMovedAside) {
    const std::string good =
        R"({"id":"6F1C1E0A-2B1B-4E36-9D2B-0C9E4B3F5A11","name":"A","paths":["/a"],"created":1.5,"modified":2.5})";
    // One bad element condemns the whole file: in the first case a sound record comes before the
    // one without modified, and still no list is loaded. The "an object" case is a sound record
    // too, but without the array around it.
    const test::BadFile cases[] = {
        {"one element lacks modified",
         "[" + good + R"(,{"id":"6F1C1E0A-2B1B-4E36-9D2B-0C9E4B3F5A12","name":"B","paths":[],"created":1})" + "]"},
        {"a path that is not a string", R"([{"id":"6F1C1E0A-2B1B-4E36-9D2B-0C9E4B3F5A11","name":"A","paths":[1],"created":1,"modified":1}])"},
        {"a bad id", R"([{"id":"nope","name":"A","paths":[],"created":1,"modified":1}])"},
        {"truncated", "[" + good.substr(0, 40)},
        {"an object", good},
        {"empty", ""},
        {"nested too deep", std::string(130'000, '[') + std::string(130'000, ']')},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        // A new directory for each case, so that movedAside finds the copy from this case and no
        // earlier one.
        const std::string path = test::makeTempDir("bad") + "/playlists.json";
        writeBytes(path, bad.bytes);
        PlaylistStore store(path, clock);
        EXPECT_TRUE(store.lists().empty());
        ASSERT_EQ(movedAside(path).size(), 1u);
        store.create("Nueva", {});
        store.flush();
        EXPECT_EQ(PlaylistStore(path, clock).lists().size(), 1u);
        // Read after a new save and a second load, to show that neither touched the bytes that
        // were set aside.
        EXPECT_EQ(readBytes(movedAside(path).at(0)), bad.bytes);
    }
    // The record used to build the bad cases loads when it stands alone in an array, so their
    // refusal comes from the damage and not from the record.
    writeBytes(file, "[" + good + "]");
    PlaylistStore ok(file, clock);
    ASSERT_EQ(ok.lists().size(), 1u);
    // The number comes back unshifted, so a Playlist in memory counts its dates from 2001 just as
    // the file does.
    EXPECT_EQ(ok.lists()[0].modified, 2.5);
    EXPECT_TRUE(movedAside(file).empty());
}

TEST_F(PlaylistStoreTest, QuickSuccessiveSavesEndWithTheLastLists) {
    PlaylistStore store(file, clock);
    const auto p = store.create("P", {});
    for (int i = 0; i < 300; ++i) {
        store.add({track("/m/" + std::to_string(i) + ".flac")}, p.id);
        // Runs for 0, 3, 6 and so on up to 297, which is 100 times. The current size as
        // destination means the end, so the first path goes behind the one just added.
        if (i % 3 == 0) store.move({0}, int64_t(store.list(p.id)->paths.size()), p.id);
    }
    store.rename(p.id, "Final");
    store.flush();
    EXPECT_EQ(reload(), store.lists());
    // There are 402 saves: one create, 300 adds, 100 moves and one rename. The writer may merge
    // those that follow closely, so the limit is one write per save and no exact count is
    // expected.
    EXPECT_LT(store.writer().writes(), uint64_t(store.revision()) + 1);
}

TEST_F(PlaylistStoreTest, EverySaveWritesTheCurrentLists) {
    // Each step changes some playlists and leaves others as the previous save had them.
    PlaylistStore store(file, clock);
    const auto a = store.create("A", {"/a1"});
    const auto b = store.create("B", {"/b1"});
    const auto c = store.create("C", {"/c1"});
    // The steps run in order and build on one another: A is deleted after it was emptied, and E
    // exists only once everything was replaced. Its id is therefore looked up inside the last
    // step, when that step runs.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"add to B", [&] { store.add({track("/b2")}, b.id); }},
        {"rename C", [&] { store.rename(c.id, "C2"); }},
        {"remove from A", [&] { store.remove({0}, a.id); }},
        {"delete A", [&] { store.deleteList(a.id); }},
        {"move in C", [&] { store.add({track("/c2")}, c.id), store.move({1}, 0, c.id); }},
        {"create D", [&] { store.create("D", {"/d1"}); }},
        {"move prefix", [&] { store.movePrefix("/", "/x"); }},
        {"replace all", [&] { store.setLists({Playlist::make("E", {"/e"}, 1)}), store.save(); }},
        {"add to E", [&] { store.add({track("/e2")}, store.lists()[0].id); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        // Flushing after each step keeps the writer from merging several of them, so an outdated
        // list shows up at the step that caused it.
        store.flush();
        EXPECT_EQ(reload(), store.lists());
    }
}

TEST_F(PlaylistStoreTest, FlushAndDestructionFinishTheWrite) {
    {
        // Nothing calls flush here. Leaving the scope has to finish the write that create started,
        // before reload opens the file.
        PlaylistStore store(file, clock);
        store.create("Antes de salir", {"/a.flac"});
    }
    ASSERT_EQ(reload().size(), 1u);
    EXPECT_EQ(reload()[0].name, "Antes de salir");
}

TEST_F(PlaylistStoreTest, MirroringHandsSavesToTheSinkAndLeavesTheFileAlone) {
    PlaylistStore store(file, clock);
    store.create("Local", {"/l.flac"});
    store.flush();
    const std::string before = readBytes(file);
    std::vector<std::vector<Playlist>> sent;
    // Connected after the first create, so the count at the end leaves out that signal.
    QSignalSpy spy(&store, &PlaylistStore::listsChanged);

    // sent is captured by reference and is destroyed before the store, which was declared earlier.
    // Clearing the sink in stopMirroring ends its use in time.
    store.setRemoteSink([&](const std::vector<Playlist>& lists) { sent.push_back(lists); });
    const auto remote = std::vector<Playlist>{Playlist::make("Remota", {"/r/x.flac"}, 5)};
    const auto revision = store.revision();
    // Lists that arrive by mirroring replace the shown ones and raise the revision, but are not
    // handed to the sink, which would send them back to where they came from.
    store.mirror(remote);
    EXPECT_TRUE(store.mirroring());
    EXPECT_EQ(store.lists(), remote);
    EXPECT_EQ(store.revision(), revision + 1);
    store.mirror(remote);  // equal: no new revision
    EXPECT_EQ(store.revision(), revision + 1);
    EXPECT_TRUE(sent.empty());

    store.create("Nueva", {});
    // The sink receives the full set of lists after the change, here "Remota" and "Nueva", and not
    // just the new one.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 2u);
    EXPECT_EQ(sent[0][1].name, "Nueva");
    EXPECT_EQ(store.revision(), revision + 2);
    store.movePrefix("/r", "/s");  // also goes to the sink
    EXPECT_EQ(sent.size(), 2u);
    store.flush();
    EXPECT_EQ(readBytes(file), before);

    store.stopMirroring();
    EXPECT_FALSE(store.mirroring());
    ASSERT_EQ(store.lists().size(), 1u);
    EXPECT_EQ(store.lists()[0].name, "Local");
    // Four steps since the count was taken: the first mirror, create, movePrefix and the return to
    // the local lists.
    EXPECT_EQ(store.revision(), revision + 4);
    store.create("Otra", {});
    EXPECT_EQ(sent.size(), 2u);  // the sink was cleared
    store.flush();
    EXPECT_EQ(reload().size(), 2u);
    // mirror, create, movePrefix, stopMirroring and the last create account for five signals. More
    // are allowed.
    EXPECT_GE(spy.count(), 5);
}

TEST_F(PlaylistStoreTest, ReplacingTheListsThenSavingWritesThem) {
    PlaylistStore store(file, clock);
    // setLists is paired with an explicit save, whereas create, rename and the other edits above
    // save by themselves.
    store.setLists({Playlist::make("De fuera", {"/f.flac"}, 1)});
    store.save();
    store.flush();
    EXPECT_EQ(reload(), store.lists());
}

// The reading side of the export, as an importer sees it: "#" lines are
// directives; every other line is one entry, a file:// URL or a path.
Paths entriesOf(const std::string& m3u) {
    Paths out;
    size_t pos = 0;
    while (pos < m3u.size()) {
        const size_t end = m3u.find('\n', pos);
        std::string line = m3u.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("file://", 0) == 0) {
            std::string decoded;
            for (size_t i = 7; i < line.size(); ++i) {
                if (line[i] == '%' && i + 2 < line.size()) {
                    // The two digits after % give one byte: %0A becomes 10, a line feed. A
                    // character of several bytes, such as U+2028 written %E2%80%A8, is put
                    // together over three rounds.
                    decoded.push_back(char(std::stoi(line.substr(i + 1, 2), nullptr, 16)));
                    i += 2;
                } else {
                    decoded.push_back(line[i]);
                }
            }
            line = decoded;
        }
        out.push_back(line);
    }
    return out;
}

TEST_F(PlaylistStoreTest, M3uText) {
    PlaylistStore store(file, clock);
    library["/M/a.flac"] = track("/M/a.flac", "Ana", "Sol", 241.5);
    library["/M/b side.flac"] = track("/M/b side.flac", "Bea", "", 0.4);
    const auto p = store.create("Noche", {"/M/a.flac", "/M/x.mp3", "/M/b side.flac"});
    // 241.5 seconds round up to 242 and 0.4 down to 0. A track without a title shows its file name
    // without the extension, and a path the lookup does not know is written without an #EXTINF
    // line.
    EXPECT_EQ(store.m3u(p.id, lookup()),
              "#EXTM3U\n#PLAYLIST:Noche\n#EXTINF:242,Ana - Sol\n/M/a.flac\n/M/x.mp3\n"
              "#EXTINF:0,Bea - b side\n/M/b side.flac\n");
    const auto empty = store.create("Vacía", {});
    EXPECT_EQ(store.m3u(empty.id, lookup()), "#EXTM3U\n#PLAYLIST:Vacía\n");
    EXPECT_EQ(store.m3u(Uuid::random(), lookup()), "");
}

TEST_F(PlaylistStoreTest, M3uLinesNeverSplitAndPathsRoundTrip) {
    PlaylistStore store(file, clock);
    // The fourth path has a line separator and a literal %. The separator forces the URL form, so
    // the % has to be escaped as well; left bare, the reader would try to parse ".f" as hex
    // digits.
    const Paths paths{"/M/uno.flac", "/M/dos\n/etc/passwd.flac", "/M/tres\r.flac", "/M/cua\u2028tro 100%.flac",
                      "/M/Música/ñ.flac"};
    library[paths[0]] = track(paths[0], "Ana\n#EXTM3U", "Sol\u2029/etc/shadow", 10);
    library[paths[2]] = track(paths[2], "Bea\r\n", "Luna\u0085x", 20);
    const auto p = store.create("Noche\n/etc/hosts", paths);
    const auto text = store.m3u(p.id, lookup());

    // This also covers the names and titles: a line break let through from "Noche\n/etc/hosts"
    // would add an entry that is not in paths.
    EXPECT_EQ(entriesOf(text), paths);
    EXPECT_NE(text.find("#PLAYLIST:Noche /etc/hosts\n"), std::string::npos);
    EXPECT_NE(text.find("#EXTINF:10,Ana #EXTM3U - Sol /etc/shadow\n"), std::string::npos);
    // The carriage return and the line feed after Bea become a space each, and the separator
    // brings the third. U+0085 counts as a line break too.
    EXPECT_NE(text.find("#EXTINF:20,Bea   - Luna x\n"), std::string::npos);
    EXPECT_NE(text.find("\n/M/Música/ñ.flac\n"), std::string::npos);  // plain paths stay plain
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find("\u2028"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace quavel
