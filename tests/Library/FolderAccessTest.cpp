// Folder records and availability, with mount tables written by the test
// (network shares cannot be mounted here) and the real one checked against
// findmnt.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Library/FolderAccess.h"
#include "Platform/Settings.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

using namespace quavel;
namespace fs = std::filesystem;

namespace {

// Points FolderAccess at files in a temporary folder, so a test "mounts" a share by rewriting a
// text table. dir must stay the first member: the initialisers of settings and mountInfo read it.
struct FolderAccessTest : ::testing::Test {
    std::string dir = test::makeTempDir("fa");
    Settings settings{dir + "/settings.json"};
    std::string mountInfo = dir + "/mountinfo";

    void SetUp() override {
        Settings::setShared(&settings);
        FolderAccess::Environment env;
        env.mountInfoPath = mountInfo;
        // This folder is not created, so no volume has a UUID entry to be found by.
        env.uuidDir = dir + "/no-uuids";
        env.volumeRoots = {dir + "/media/"};
        env.rootPath = dir;  // the temporary folder's file system plays the root file system
        FolderAccess::setEnvironment(env);
        mounts({});
    }
    // The shared settings pointer refers to a member of this fixture, so it is cleared here,
    // before the member is destroyed. The default environment is put back for tests that run later
    // in the process.
    void TearDown() override {
        Settings::setShared(nullptr);
        FolderAccess::setEnvironment({});
    }
    // Root file system at "/" plus the given lines' mounts.
    void mounts(const std::vector<std::string>& extra) {
        std::string text = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
        int id = 30;
        // Callers give a line from the device number on. "0:50 / /x rw - cifs //nas/music rw"
        // becomes "30 22 0:50 / /x ...", where 22 is the root line's id as parent.
        for (const auto& line : extra) text += std::to_string(id++) + " 22 " + line + "\n";
        test::writeFile(mountInfo, text);
    }
    std::string mkdir(const std::string& rel) {
        const std::string p = dir + "/" + rel;
        fs::create_directories(p);
        return p;
    }
};

}  // namespace

// The number of optional fields before " - " varies: two in the first line, none in the second.
// The file system type therefore has to be found from the separator, not by a fixed column. \040
// is the octal escape for a space, and a line that does not parse is skipped without losing the
// others.
TEST(MountInfo, ParsesEscapesAndOptionalFields) {
    const auto m = FolderAccess::parseMountInfo(
        "36 35 98:0 /mnt1 /mnt/with\\040space rw,noatime master:1 shared:2 - ext3 /dev/root rw,errors=continue\n"
        "40 35 0:50 / /srv/music rw - cifs //nas/Música rw\n"
        "garbage line\n");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].device, "98:0");
    EXPECT_EQ(m[0].root, "/mnt1");
    EXPECT_EQ(m[0].mountPoint, "/mnt/with space");
    EXPECT_EQ(m[0].fsType, "ext3");
    EXPECT_EQ(m[0].source, "/dev/root");
    EXPECT_EQ(m[1].fsType, "cifs");
}

TEST(MountInfo, TheRealTableAgreesWithFindmnt) {
    const std::string folder = test::makeTempDir("mnt");
    const auto r = test::runTool("findmnt", {"-n", "-o", "TARGET,FSTYPE", "-T", folder});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::ifstream in("/proc/self/mountinfo");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Points into the vector below, which must stay unchanged while it is used. The longest mount
    // point containing the folder wins, and >= lets a later line replace an equal one, as with
    // mounts stacked on one point. The added slash keeps /mnt from matching /mnt2.
    const FolderAccess::Mount* best = nullptr;
    const auto all = FolderAccess::parseMountInfo(text);
    for (const auto& m : all)
        if ((folder + "/").rfind(m.mountPoint == "/" ? "/" : m.mountPoint + "/", 0) == 0 &&
            (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = &m;
    ASSERT_NE(best, nullptr);
    std::istringstream words(r.out);
    std::string target, type;
    words >> target >> type;
    EXPECT_EQ(best->mountPoint, target);
    EXPECT_EQ(best->fsType, type);
}

TEST_F(FolderAccessTest, RemountAddressesOfNetworkShares) {
    const std::string smb = mkdir("smb");
    const std::string nfs = mkdir("nfs");
    const std::string gvfs = mkdir("gvfs");
    // GVFS has one mount for its shares; server, share, user and prefix are read from the name of
    // the directory below it.
    mkdir("gvfs/smb-share:server=nas,share=m%C3%BAsica/Albums");
    mkdir("gvfs/sftp:host=box,user=ana/home");
    mkdir("gvfs/dav:host=cloud,ssl=true,prefix=%2Fremote.php/x");
    mounts({"0:50 / " + smb + " rw - cifs //nas/Music\\040Share rw", "0:51 / " + nfs + " rw - nfs4 nas:/export/music rw",
            "0:52 / " + gvfs + " rw - fuse.gvfsd-fuse gvfsd-fuse rw"});
    mkdir("smb/A");
    mkdir("nfs/B");
    // The address names the share, not the folder inside it, so /A and /B do not appear.
    // "Music\040Share" is decoded from the table and then encoded as "Music%20Share". For dav,
    // ssl=true selects davs and the encoded prefix becomes the path.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {smb + "/A", "smb://nas/Music%20Share"},
        {nfs + "/B", "nfs://nas/export/music"},
        {gvfs + "/smb-share:server=nas,share=m%C3%BAsica/Albums", "smb://nas/m%C3%BAsica"},
        {gvfs + "/sftp:host=box,user=ana/home", "sftp://ana@box/"},
        {gvfs + "/dav:host=cloud,ssl=true,prefix=%2Fremote.php/x", "davs://cloud/remote.php"},
        {mkdir("local"), std::nullopt},
    };
    for (const auto& [path, url] : cases) EXPECT_EQ(FolderAccess::remountURL(path), url) << path;
}

TEST_F(FolderAccessTest, RememberAndForget) {
    const std::string local = mkdir("Music");
    const std::string share = mkdir("share");
    mounts({"0:50 / " + share + " rw - cifs //nas/music rw"});
    mkdir("share/Jazz");
    FolderAccess::remember(local);
    FolderAccess::remember(share + "/Jazz");
    auto bookmarks = settings.value("folderBookmarks");
    ASSERT_TRUE(bookmarks && bookmarks->is_object());
    EXPECT_EQ(bookmarks->size(), 2u);
    // "relative" is the path below the mount point. The local folder lies on "/", so its whole
    // path remains, while the share's mount point is cut off and leaves "/Jazz".
    EXPECT_EQ((*bookmarks)[local]["relative"], local);
    EXPECT_EQ((*bookmarks)[share + "/Jazz"]["relative"], "/Jazz");
    EXPECT_EQ(FolderAccess::remountURLs(), (std::map<std::string, std::string>{{share + "/Jazz", "smb://nas/music"}}));

    // Now local again: the address stays until forget.
    mounts({});
    FolderAccess::remember(share + "/Jazz");
    EXPECT_EQ(FolderAccess::remountURLs().size(), 1u);
    // A folder that is gone changes nothing.
    FolderAccess::remember(dir + "/gone");
    EXPECT_EQ(settings.value("folderBookmarks")->size(), 2u);

    FolderAccess::forget(share + "/Jazz");
    EXPECT_TRUE(FolderAccess::remountURLs().empty());
    EXPECT_EQ(settings.value("folderBookmarks")->size(), 1u);
    // Forgetting an unknown path leaves the other record alone, and the emptied address map stays
    // as an empty object, not a missing value.
    FolderAccess::forget("/never/remembered");
    EXPECT_EQ(settings.value("folderRemountURLs"), std::optional<Json>(Json::object()));
    EXPECT_EQ(settings.value("folderBookmarks")->size(), 1u);
}

TEST_F(FolderAccessTest, MalformedSettingsReadAsEmptyAndAreReplaced) {
    // Both values have the wrong shape: a number where an address string belongs, and an array
    // where an object belongs. After one remember the size is 1, so the array's two elements were
    // replaced, not extended.
    settings.set("folderRemountURLs", Json{{"/a", 5}});
    settings.set("folderBookmarks", Json::array({1, 2}));
    EXPECT_TRUE(FolderAccess::remountURLs().empty());
    FolderAccess::remember(mkdir("x"));
    EXPECT_EQ(settings.value("folderBookmarks")->size(), 1u);
}

TEST_F(FolderAccessTest, FindsAFolderOnAVolumeMountedElsewhereOrRenamed) {
    const std::string first = mkdir("mnt1");
    mkdir("mnt1/Music/Album");
    mounts({"0:60 / " + first + " rw - cifs //nas/music rw"});
    // The bookmark is made once and resolved against each later table, so it must hold enough to
    // find the folder without its first path.
    const auto bookmark = FolderAccess::makeBookmark(first + "/Music");
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(FolderAccess::resolve(*bookmark), first + "/Music");

    // The share comes back under another mount point.
    const std::string second = dir + "/mnt2";
    fs::rename(first, second);
    // The mount point and the device number (0:60, now 0:61) both differ. What the two tables
    // share is the source //nas/music, and "Music" is then looked up below the new mount point.
    mounts({"0:61 / " + second + " rw - cifs //nas/music rw"});
    EXPECT_EQ(FolderAccess::resolve(*bookmark), second + "/Music");

    // The same share through GVFS.
    const std::string gvfs = mkdir("gvfs");
    // Here the table's source is just gvfsd-fuse, so the match has to come from the directory
    // name: server=nas,share=music stands for //nas/music.
    fs::rename(second, gvfs + "/smb-share:server=nas,share=music");
    mounts({"0:62 / " + gvfs + " rw - fuse.gvfsd-fuse gvfsd-fuse rw"});
    EXPECT_EQ(FolderAccess::resolve(*bookmark), gvfs + "/smb-share:server=nas,share=music/Music");

    // Renamed within its parent: found by its inode.
    fs::rename(gvfs + "/smb-share:server=nas,share=music/Music", gvfs + "/smb-share:server=nas,share=music/Música");
    EXPECT_EQ(FolderAccess::resolve(*bookmark), gvfs + "/smb-share:server=nas,share=music/Música");

    // The share gone: nothing.
    mounts({});
    // The directory still exists on disk at this point. With no mount of the share in the table,
    // an existing path must not be taken for it.
    EXPECT_EQ(FolderAccess::resolve(*bookmark), std::nullopt);
}

TEST_F(FolderAccessTest, ResolveStoredUsesTheRememberedRecord) {
    const std::string folder = mkdir("Old");
    FolderAccess::remember(folder);
    // The record stays filed under the old path, which is what the caller still holds. Renaming
    // keeps the inode, so the folder is found under its new name.
    fs::rename(folder, dir + "/New");
    EXPECT_EQ(FolderAccess::resolveStored(folder), dir + "/New");
    EXPECT_EQ(FolderAccess::resolveStored("/not/stored"), std::nullopt);
}

TEST_F(FolderAccessTest, Availability) {
    const std::string folder = mkdir("Music");
    test::writeFile(dir + "/file.flac", "x");
    // media/ is a volume root, but this directory is on the same file system as rootPath. That is
    // how a mount point looks when its drive is not mounted, so it must not count as available.
    const std::string leftover = mkdir("media/USB");  // on the "root" file system
    EXPECT_TRUE(FolderAccess::isAvailable(folder));
    EXPECT_FALSE(FolderAccess::isAvailable(dir + "/file.flac"));
    EXPECT_FALSE(FolderAccess::isAvailable(dir + "/missing"));
    EXPECT_FALSE(FolderAccess::isAvailable(leftover));
    // The same folder is fine when the root file system is another one.
    auto env = FolderAccess::environment();
    // /proc is a different file system from the temporary folder, so the leftover directory now
    // looks like a mounted volume.
    env.rootPath = "/proc";
    FolderAccess::setEnvironment(env);
    EXPECT_TRUE(FolderAccess::isAvailable(leftover));
}
