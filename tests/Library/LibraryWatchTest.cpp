// Folder watching and moved folders end to end: real inotify events, the
// real scanner and tag reader, and a manual clock for the debounce.

#include <filesystem>

#include "LibraryFixtures.h"
#include "LibraryHarness.h"
#include "Library/FolderAccess.h"
#include "Library/MetadataReader.h"
#include "Library/WaveformStore.h"
#include "support/AudioFixtures.h"

using namespace quavel;
namespace fs = std::filesystem;

namespace {

// Counts the rescans the library starts.
struct LibraryWatchTest : test::LibraryHarness {
    int scans = 0;

    Library& startWatching() {
        fs::create_directories(music);
        test::makeFlac(music + "/Old/01.flac", {"TITLE=Antigua"});
        Library& lib = make();
        QObject::connect(&lib, &Library::scanningChanged, [&] { scans += lib.isScanning(); });
        lib.addFolder(music);
        EXPECT_TRUE(idle());
        EXPECT_EQ(scans, 1);
        return lib;
    }
    // Reads the file events waiting, then lets the debounce run out.
    void quietFor(Library& lib, double seconds) {
        ASSERT_NE(lib.watcher(), nullptr);
        lib.watcher()->fileWatch().processEvents();
        clock.advance(seconds);
        lib.fireTimersIfDue();
        ASSERT_TRUE(idle());
    }
};

}  // namespace

TEST_F(LibraryWatchTest, AnAlbumCopiedInNestedFoldersCausesOneRescan) {
    Library& lib = startWatching();
    const std::string source = dir + "/Incoming/Ana/Gira";
    test::makeFlac(source + "/CD1/01.flac", {"TITLE=Uno"});
    test::makeFlac(source + "/CD2/01.flac", {"TITLE=Dos"});
    fs::copy(dir + "/Incoming/Ana", music + "/Ana", fs::copy_options::recursive);

    quietFor(lib, 2.9);
    EXPECT_EQ(scans, 1);
    quietFor(lib, 0.2);
    EXPECT_EQ(scans, 2);
    EXPECT_EQ(lib.tracks().size(), 3u);
    quietFor(lib, 60);
    EXPECT_EQ(scans, 2);

    // The copied folders are watched now: a file two new folders deep is noticed.
    test::makeFlac(music + "/Ana/Gira/CD2/Extra/Live/02.flac", {"TITLE=Tres"});
    quietFor(lib, 3.1);
    EXPECT_EQ(scans, 3);
    test::makeFlac(music + "/Ana/Gira/CD2/Extra/Live/03.flac", {"TITLE=Cuatro"});
    quietFor(lib, 3.1);
    EXPECT_EQ(scans, 4);
    EXPECT_EQ(lib.tracks().size(), 5u);
}

TEST_F(LibraryWatchTest, PastTheWatchLimitTheFoldersAreRescannedPeriodically) {
    fs::create_directories(music + "/A/B");
    Library::Services s = services(false);
    s.watch.watch.maxWatches = 1;
    library = std::make_unique<Library>(s);
    Library& lib = *library;
    QObject::connect(&lib, &Library::scanningChanged, [&] { scans += lib.isScanning(); });
    lib.addFolder(music);
    ASSERT_TRUE(idle());
    ASSERT_NE(lib.watcher(), nullptr);
    EXPECT_TRUE(lib.watcher()->periodic());
    clock.advance(FolderWatcher::kPeriodicRescan);
    lib.fireTimersIfDue();
    ASSERT_TRUE(idle());
    EXPECT_EQ(scans, 2);
}

TEST_F(LibraryWatchTest, AMovedFolderTakesItsTracksStatisticsAndPlaylistsAlong) {
    Library& lib = startWatching();
    const std::string oldPath = music + "/Old/01.flac";
    stats.recordPlay(oldPath);
    stats.toggleFavorite(oldPath);
    playlists.create("Viaje", {oldPath, "/elsewhere/x.flac"});
    const auto before = db.allTracks();
    ASSERT_EQ(before.size(), 1u);

    const std::string moved = dir + "/Música";  // renamed within its parent
    fs::rename(music, moved);
    lib.rescan();
    ASSERT_TRUE(idle());

    const std::string newPath = moved + "/Old/01.flac";
    EXPECT_EQ(lib.folders(), std::vector<std::string>{moved});
    EXPECT_TRUE(lib.unavailableFolders().empty());
    const auto after = db.allTracks();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].path, newPath);
    EXPECT_EQ(after[0].id, before[0].id);  // the same row, moved
    EXPECT_EQ(after[0].addedAt, before[0].addedAt);
    EXPECT_EQ(stats.playCount(newPath), 1);
    EXPECT_TRUE(stats.isFavorite(newPath));
    EXPECT_EQ(stats.playCount(oldPath), 0);
    EXPECT_EQ(playlists.lists()[0].paths, (std::vector<std::string>{newPath, "/elsewhere/x.flac"}));
    EXPECT_FALSE(settings.value("folderBookmarks")->contains(music));
    EXPECT_TRUE(settings.value("folderBookmarks")->contains(moved));
    EXPECT_EQ(lib.track(newPath)->title, "Antigua");
    ASSERT_NE(lib.watcher(), nullptr);
    EXPECT_EQ(lib.watcher()->paths(), std::vector<std::string>{moved});
}

// A file replaced at its path while its outline is shown: once the watcher
// reports the change, the outline is the new file's, without waiting for the
// library's record or another track.
TEST_F(LibraryWatchTest, AFileReplacedWhileItsOutlineIsShownGetsTheNewOutline) {
    Library& lib = startWatching();
    // A tone that swells, and one that fades: outlines that differ.
    const auto tone = [&](const std::string& path, const char* level) {
        return test::runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                      std::string("aevalsrc=sin(440*2*PI*t)*") + level + ":s=44100:d=2", "-c:a",
                                      "flac", "-sample_fmt", "s16", "-y", path});
    };
    const std::string path = music + "/Old/02.flac";
    ASSERT_TRUE(tone(path, "t/2"));
    quietFor(lib, 3.1);
    ASSERT_TRUE(lib.track(path));
    WaveformStore store(dir + "/waveforms");
    QObject::connect(&lib, &Library::filesChanged, &store, &WaveformStore::recheck);
    store.load(*lib.track(path));
    ASSERT_TRUE(settle([&] { return !store.peaks().empty(); }));
    EXPECT_LT(store.peaks().front(), store.peaks().back());

    // Written beside it and moved over it, as a program that saves it does.
    const std::string fresh = dir + "/fresh.flac";
    ASSERT_TRUE(tone(fresh, "(1-t/2)"));
    fs::rename(fresh, path);
    quietFor(lib, 3.1);
    ASSERT_TRUE(settle([&] { return !store.peaks().empty() && store.peaks().front() > store.peaks().back(); }));
    // The record the rescan made finds the same outline, from memory or disk.
    const auto stamp = MetadataReader::stamp(path);
    ASSERT_TRUE(stamp);
    ASSERT_EQ(lib.track(path)->size, stamp->size);
    store.load(*lib.track(path));
    ASSERT_TRUE(settle([&] { return !store.peaks().empty(); }));
    EXPECT_GT(store.peaks().front(), store.peaks().back());
}
