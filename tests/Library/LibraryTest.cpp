// The library model with the real scanner and tag reader: folders added and
// removed, what it publishes, and reloads coalesced while a scan runs.

#include <QSignalSpy>

#include <filesystem>

#include "LibraryFixtures.h"
#include "LibraryHarness.h"
#include "Library/FolderAccess.h"
#include "Records/Loc.h"

using namespace quavel;
namespace fs = std::filesystem;

namespace {

// Drives a Library through adding and removing folders, a restart, a database file that cannot be
// used, and a burst of reload requests. Each test puts audio files or database rows in place,
// builds the model with make() or from services(), and waits with idle(), reloaded() or settle()
// for the background work before it reads the published tracks. The db, stats and library members
// are shared within a test, so a model is reset before another one is built over the same records.
struct LibraryModelTest : test::LibraryHarness {};

// The order of the published tracks is not what these tests check, so paths are compared sorted.
// Duplicates stay in, and a track published twice fails the comparison.
std::vector<std::string> sortedPaths(const std::vector<Track>& tracks) {
    std::vector<std::string> out;
    for (const auto& t : tracks) out.push_back(t.path);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST_F(LibraryModelTest, AddingAFolderPublishesItsTracksAndAlbums) {
    test::makeFlac(music + "/Ana/Uno/01.flac", {"TITLE=Primera", "ARTIST=Ana", "ALBUM=Uno", "TRACKNUMBER=1"});
    test::makeFlac(music + "/Ana/Uno/02.flac", {"TITLE=Segunda", "ARTIST=Ana", "ALBUM=Uno", "TRACKNUMBER=2"});
    test::makeFlac(music + "/Eva/03.flac", {"TITLE=Sola", "ARTIST=Eva"});
    Library& lib = make();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(lib.tracks().empty());

    QSignalSpy tracks(&lib, &Library::tracksChanged);
    QSignalSpy folders(&lib, &Library::foldersChanged);
    QSignalSpy scanning(&lib, &Library::scanningChanged);
    QSignalSpy status(&lib, &Library::scanStatusChanged);
    const int64_t revision = lib.revision();
    // The "/./" tail must be gone from the stored folder: the next check expects the plain path
    // back.
    lib.addFolder(music + "/./");
    EXPECT_EQ(lib.folders(), std::vector<std::string>{music});
    EXPECT_EQ(folders.count(), 1);
    // Checked before idle() runs, so addFolder has to set the flag and the status text before it
    // returns.
    EXPECT_TRUE(lib.isScanning());
    EXPECT_EQ(lib.scanStatus(), Loc::translate("Buscando archivos…"));
    ASSERT_TRUE(idle());

    EXPECT_EQ(sortedPaths(lib.tracks()),
              (std::vector<std::string>{music + "/Ana/Uno/01.flac", music + "/Ana/Uno/02.flac", music + "/Eva/03.flac"}));
    EXPECT_GE(tracks.count(), 1);
    EXPECT_GT(lib.revision(), revision);
    EXPECT_EQ(scanning.count(), 2);  // on, off
    EXPECT_EQ(lib.scanStatus(), "");
    EXPECT_GE(status.count(), 2);
    // The track without an ALBUM tag makes an album too: Uno with its two tracks, and one more for
    // Sola.
    ASSERT_EQ(lib.albums().size(), 2u);
    const Album& uno = lib.albums()[0];
    EXPECT_EQ(uno.title(), "Uno");
    ASSERT_EQ(uno.tracks().size(), 2u);
    EXPECT_EQ(uno.tracks()[0].title, "Primera");
    // Asked with the second track, so a lookup that matched only an album's first track would
    // fail.
    EXPECT_EQ(lib.album(uno.tracks()[1])->id(), uno.id());
    EXPECT_EQ(lib.track(music + "/Eva/03.flac")->title, "Sola");
    EXPECT_FALSE(lib.track(music + "/Eva/none.flac"));
    ASSERT_NE(lib.watcher(), nullptr);
    EXPECT_EQ(lib.watcher()->paths(), std::vector<std::string>{music});
    EXPECT_TRUE(FolderAccess::resolveStored(music));  // its record was kept

    // Queries run over what is shown, with this library's statistics.
    ASSERT_EQ(lib.filteredAlbums("primera").size(), 1u);
    EXPECT_EQ(lib.filteredAlbums("primera")[0].id(), uno.id());
    // Toggled straight on the statistics, with no reload after it: the filter has to ask them at
    // the time of the call.
    stats.toggleFavorite(music + "/Eva/03.flac");
    const auto favorites = lib.filteredTracks("", SmartList::favorites);
    ASSERT_EQ(favorites.size(), 1u);
    EXPECT_EQ(favorites[0].title, "Sola");
}

TEST_F(LibraryModelTest, AFileNamedInLatin1KeepsItsFavouriteOverARestart) {
    // Here \xe9 and \xc9 are single Latin-1 bytes that do not form valid UTF-8. Any lossy text
    // conversion on the way would change the path, and it would no longer match the favourite or
    // the file.
    const std::string latin1 = music + "/Caf\xe9/\xc9t\xe9.flac";
    // Made under a plain name: the tools' command lines would not keep the bytes.
    test::makeFlac(dir + "/plain.flac", {"TITLE=Verano"});
    fs::create_directories(music + "/Caf\xe9");
    fs::rename(dir + "/plain.flac", latin1);
    Library& lib = make();
    lib.addFolder(music);
    ASSERT_TRUE(idle());
    ASSERT_EQ(sortedPaths(lib.tracks()), std::vector<std::string>{latin1});
    stats.toggleFavorite(latin1);
    // The second PlayStats below starts from stats.json and not from this object's memory, so the
    // favourite has to be written out first.
    stats.flush();
    library.reset();

    PlayStats again(dir + "/stats.json", clock);
    auto s = services(false);
    // The harness's own stats object still remembers the favourite and would hide a loss in the
    // file.
    s.stats = &again;
    library = std::make_unique<Library>(s);
    ASSERT_TRUE(idle());
    const auto favorites = library->filteredTracks("", SmartList::favorites);
    ASSERT_EQ(favorites.size(), 1u);
    EXPECT_EQ(favorites[0].path, latin1);
    EXPECT_TRUE(fs::exists(favorites[0].path));  // the bytes still open the file
}

TEST_F(LibraryModelTest, AnUnreadableDatabaseIsMovedAsideAndRebuiltFromTheFolders) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {{"garbage", std::string(8192, '\x5a')}, {"empty", ""}};
    test::makeFlac(music + "/01.flac", {"TITLE=Uno"});
    make().addFolder(music);  // the settings now name the folder
    ASSERT_TRUE(idle());
    library.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = test::makeTempDir("broken") + "/library.sqlite";
        test::writeFile(file, c.bytes);
        LibraryDB broken(file);
        ASSERT_TRUE(broken.movedAside());
        EXPECT_EQ(test::readFile(*broken.movedAside()), c.bytes);  // kept as it was
        auto s = services(false);
        s.db = &broken;
        library = std::make_unique<Library>(s);
        EXPECT_EQ(library->folders(), std::vector<std::string>{music});
        ASSERT_TRUE(library->takeRebuildNotice());
        EXPECT_FALSE(library->takeRebuildNotice());  // told once
        ASSERT_TRUE(idle());
        EXPECT_EQ(sortedPaths(library->tracks()), std::vector<std::string>{music + "/01.flac"});
        library.reset();
        LibraryDB reopened(file);  // what was rebuilt is a database again
        EXPECT_FALSE(reopened.movedAside());
        EXPECT_EQ(reopened.allTracks().size(), 1u);
    }
    make();
    EXPECT_FALSE(library->takeRebuildNotice());  // a readable database says nothing
}

TEST_F(LibraryModelTest, RemovingAFolderDropsItsTracksAndWatchesTheRest) {
    const std::string other = dir + "/Other";
    test::makeFlac(music + "/01.flac");
    test::makeFlac(other + "/02.flac");
    Library& lib = make();
    lib.addFolder(music);
    // Called before the first scan has been waited for; both folders must be indexed by the time
    // idle() returns.
    lib.addFolder(other);
    ASSERT_TRUE(idle());
    ASSERT_EQ(lib.tracks().size(), 2u);

    lib.removeFolder(music);
    EXPECT_EQ(lib.folders(), std::vector<std::string>{other});
    EXPECT_FALSE(lib.isScanning());  // no rescan follows
    EXPECT_EQ(db.allTracks().size(), 1u);  // dropped from the database at once
    // The rows go at once, but the published list follows only with a reload, which has to be
    // waited for.
    ASSERT_TRUE(reloaded());
    EXPECT_EQ(sortedPaths(lib.tracks()), std::vector<std::string>{other + "/02.flac"});
    ASSERT_NE(lib.watcher(), nullptr);
    EXPECT_EQ(lib.watcher()->paths(), std::vector<std::string>{other});
    EXPECT_FALSE(FolderAccess::resolveStored(music));
}

TEST_F(LibraryModelTest, ReloadsAskedForMeanwhileAreServedByOneMoreRead) {
    Library& lib = make();
    ASSERT_TRUE(idle());
    Track a;
    a.path = "/M/a.flac";
    // Stored straight in the database with no folder behind it, so only reload() can bring the
    // track into the model.
    db.upsert({a});
    QSignalSpy revisions(&lib, &Library::revisionChanged);
    int done = 0;
    for (int i = 0; i < 10; ++i) lib.reload([&] { ++done; });
    Track b;
    b.path = "/M/b.flac";
    db.upsert({b});  // made after every request: the last read must see it
    lib.reload([&] { ++done; });
    // Ten callbacks from the loop and one from the request after b: each has to run, even when
    // several requests share a read.
    ASSERT_TRUE(settle([&] { return done == 11; }));
    // Eleven requests may cost two reads at most: the one under way, and one more for those that
    // came meanwhile.
    EXPECT_LE(revisions.count(), 2);
    EXPECT_EQ(sortedPaths(lib.tracks()), (std::vector<std::string>{"/M/a.flac", "/M/b.flac"}));
}
