// Showing another computer's library: switching modes, the kept copy of its
// track list, and lists or reloads that arrive after the mode changed.

#include <QSignalSpy>

#include <filesystem>
#include <future>

#include "LibraryFixtures.h"
#include "LibraryHarness.h"
#include "Library/VolumeMonitor.h"

using namespace quavel;
namespace fs = std::filesystem;

namespace {

struct RemoteModeTest : test::LibraryHarness {
    std::string file = dir + "/remote-tracks.json";

    static std::vector<Track> list(std::initializer_list<const char*> paths) {
        std::vector<Track> out;
        int64_t id = 0;
        for (const char* p : paths) {
            Track t;
            t.id = ++id;
            t.path = p;
            t.artist = "Remota";
            t.album = "Lejos";
            out.push_back(t);
        }
        return out;
    }
    static std::vector<std::string> paths(const Library& lib) {
        std::vector<std::string> out;
        for (const auto& t : lib.tracks()) out.push_back(t.path);
        return out;
    }
};

}  // namespace

TEST_F(RemoteModeTest, PairingEmptiesTheLibraryAndEachListFromTheOtherComputerFillsIt) {
    test::makeFlac(music + "/01.flac");
    Library& lib = make();
    lib.addFolder(music);
    ASSERT_TRUE(idle());
    ASSERT_EQ(lib.tracks().size(), 1u);
    ASSERT_NE(lib.watcher(), nullptr);

    const int64_t revision = lib.revision();
    QSignalSpy name(&lib, &Library::remoteNameChanged);
    lib.useRemote("Estudio");
    EXPECT_EQ(lib.remoteName(), "Estudio");
    EXPECT_EQ(name.count(), 1);
    EXPECT_TRUE(lib.tracks().empty());
    EXPECT_TRUE(lib.albums().empty());
    EXPECT_EQ(lib.revision(), revision + 1);
    EXPECT_EQ(lib.watcher(), nullptr);
    EXPECT_EQ(lib.folders(), std::vector<std::string>{music});  // kept for the way back

    lib.applyRemote(list({"/Users/x/a.flac", "/Users/x/b.flac"}));
    EXPECT_EQ(paths(lib), (std::vector<std::string>{"/Users/x/a.flac", "/Users/x/b.flac"}));
    EXPECT_EQ(lib.revision(), revision + 2);
    ASSERT_EQ(lib.albums().size(), 1u);
    lib.flushRemoteTracks();
    const auto saved = nlohmann::json::parse(test::readFile(file));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(trackFromJson(saved[1]).path, "/Users/x/b.flac");

    lib.applyRemote({});  // the other computer's library is empty now
    EXPECT_TRUE(lib.tracks().empty());
    lib.flushRemoteTracks();
    EXPECT_EQ(test::readFile(file), "[]");
    EXPECT_EQ(db.allTracks().size(), 1u);  // this computer's database untouched

    // Back to this computer: the file goes, the local tracks and the watching return.
    lib.useRemote(std::nullopt);
    lib.applyRemote(list({"/Users/x/late.flac"}));  // arrives after the switch: ignored
    ASSERT_TRUE(idle());
    lib.flushRemoteTracks();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(paths(lib), std::vector<std::string>{music + "/01.flac"});
    EXPECT_NE(lib.watcher(), nullptr);
}

TEST_F(RemoteModeTest, StartingWithAPairedComputerShowsItsKeptListWithoutReadingTheDatabase) {
    Track local;
    local.path = "/local/x.flac";
    db.upsert({local});
    struct Case {
        const char* what;
        std::optional<std::string> fileBytes;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"kept list", nlohmann::json::array({trackToJson(list({"/r/1.flac"})[0])}).dump(), {"/r/1.flac"}},
        {"no file", std::nullopt, {}},
        {"damaged file", std::string("[{\"id\": 1"), {}},
        {"not tracks", std::string("{\"a\": 1}"), {}},
    };
    remote.name = "Estudio";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        if (c.fileBytes) test::writeFile(file, *c.fileBytes);
        Library& lib = make();
        EXPECT_EQ(lib.remoteName(), "Estudio");
        EXPECT_EQ(paths(lib), c.shown);
        EXPECT_EQ(lib.revision(), 1);
        ASSERT_TRUE(idle());
        EXPECT_EQ(paths(lib), c.shown);  // no reload of the local database crept in
        EXPECT_TRUE(remote.refreshes.empty());
    }
}

TEST_F(RemoteModeTest, ALocalReloadStillReadingWhenPairingIsNotShownAfterTheRemoteList) {
    Track local;
    local.path = "/local/x.flac";
    db.upsert({local});
    db.addFolder(dir + "/Gone");  // an unavailable folder, to hear back from the loading queue
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    Library::Services s = services(false);
    s.reader = [open](const std::string&) -> std::optional<Track> {
        open.wait();  // holds the model's loading queue
        return std::nullopt;
    };
    library = std::make_unique<Library>(s);
    Library& lib = *library;
    ASSERT_TRUE(idle());
    lib.reindex({"/local/x.flac"});
    lib.reload();  // reads the database once the held reading is over
    lib.useRemote("Estudio");
    lib.applyRemote(list({"/r/1.flac"}));
    gate.set_value();
    // An unmount is answered through the same queue, after that read.
    QSignalSpy unavailable(&lib, &Library::unavailableFoldersChanged);
    test::writeFile(mountInfo, "");
    lib.volumes().check();
    ASSERT_TRUE(settle([&] { return unavailable.count() == 1; }));
    EXPECT_EQ(paths(lib), std::vector<std::string>{"/r/1.flac"});
}
