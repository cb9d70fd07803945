/*
 * Checks the lock by which one holder at a time claims a sound device, named by its uid. The tests
 * try it between two objects of one process, between two processes joined by pipes, and against
 * lock folders and files that were planted beforehand. The last test steers where the lock file
 * goes through TMPDIR and XDG_RUNTIME_DIR, so those must be set before the lock is made.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "Engine/HogLock.h"
#include "support/AudioFixtures.h"
#include "support/ScopedEnv.h"
#include "support/TestEnvironment.h"

using namespace quavel;

TEST(HogLock, OneHolderAtATimeAndTheOwnerIsVisible) {
    // A fresh temporary folder's name makes the uid unique, so neither a parallel run nor a real
    // device shares this lock.
    const std::string uid = "test:" + quavel::test::makeTempDir("hog");
    HogLock a(uid), b(uid), other(uid + "-other");
    EXPECT_EQ(b.owner(), -1);
    ASSERT_TRUE(a.acquire());
    EXPECT_TRUE(a.acquire());  // again: still ours
    // The lock belongs to the object, not to the process: b is refused although a lives in the
    // same process, and the owner it then reports is our own pid.
    EXPECT_FALSE(b.acquire());
    EXPECT_EQ(b.owner(), int(getpid()));
    EXPECT_TRUE(other.acquire());  // another device is independent
    a.release();
    EXPECT_EQ(b.owner(), -1);
    EXPECT_TRUE(b.acquire());
}

TEST(HogLock, AnotherProcessHoldingTheDeviceRefusesUs) {
    const std::string uid = "test:" + quavel::test::makeTempDir("hog");
    HogLock mine(uid);
    // One pipe for each direction: the child reports whether it got the lock, then holds it until
    // the parent writes a byte.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HogLock theirs(uid);
        const char ok = theirs.acquire() ? 'y' : 'n';
        [[maybe_unused]] ssize_t w = write(toParent[1], &ok, 1);
        char c;
        [[maybe_unused]] ssize_t r = read(toChild[0], &c, 1);  // hold until told
        // _exit runs no destructors, so the child's HogLock never releases the lock itself. What
        // frees it is the end of the process, as after a crash. It also keeps the child from going
        // on with the rest of the test program.
        _exit(0);
    }
    char ok = 0;
    // Blocks until the child has tried the lock. Without this wait the parent could acquire it
    // first.
    ASSERT_EQ(read(toParent[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_FALSE(mine.acquire());
    EXPECT_EQ(mine.owner(), int(child));
    const char go = 'g';
    ASSERT_EQ(write(toChild[1], &go, 1), 1);
    int status = 0;
    // The child must have ended before the owner is read again, since its lock lasts as long as
    // the process.
    waitpid(child, &status, 0);
    EXPECT_EQ(mine.owner(), -1);  // its end released it
    EXPECT_TRUE(mine.acquire());
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

// The lock's folder has a name anyone can know when the session gives no
// runtime folder: another account may have put a link or a folder of its own
// there first. The lock is then not taken, and nothing is written through it.
TEST(HogLock, ALockAnotherAccountCouldHavePlacedOrRedirectedIsNeverOpened) {
    namespace fs = std::filesystem;
    const std::string base = quavel::test::makeTempDir("hogplant");
    // The folder expected below TMPDIR when there is no runtime folder, one for each effective
    // user id. The last check of the loop compares it with the path the lock really uses.
    const std::string own = base + "/quavel-" + std::to_string(geteuid());
    const std::string victim = base + "/victim", elsewhere = base + "/elsewhere";
    // Without root the chown is skipped and the planted folder or file stays ours. Those two cases
    // then expect the lock to be taken, hence !root in the table.
    const bool root = geteuid() == 0;  // only root can give a file to another account
    const uid_t other = 65534;
    struct Case {
        const char* name;
        bool runtimeFolder;  // the session's runtime folder is set
        std::function<void(const std::string& lock)> plant;
        bool taken;
    };
    const Case cases[] = {
        {"nothing there: a private folder is made", false, [](const std::string&) {}, true},
        {"the folder is a link to another", false, [&](const std::string&) { fs::create_directory_symlink(elsewhere, own); }, false},
        {"the lock is a link to a file of ours", false, [&](const std::string& lock) {
             fs::create_directory(own);
             // The mode is set outright because create_directory is subject to the umask. With a
             // private folder of our own, the link is the only reason left to refuse.
             fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
             fs::create_symlink(victim, lock);
         }, false},
        {"the session's lock is a link to a file of ours", true, [&](const std::string& lock) { fs::create_symlink(victim, lock); }, false},
        {"the folder others can write to", false, [&](const std::string&) {
             fs::create_directory(own);
             fs::permissions(own, fs::perms::all, fs::perm_options::replace);
         }, false},
        {"the folder is another account's", false, [&](const std::string&) {
             fs::create_directory(own);
             fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
             if (root) {
                 EXPECT_EQ(::chown(own.c_str(), other, other), 0);
             }
         }, !root},
        {"the lock file is another account's", false, [&](const std::string& lock) {
             fs::create_directory(own);
             fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
             quavel::test::writeFile(lock, "");
             if (root) {
                 EXPECT_EQ(::chown(lock.c_str(), other, other), 0);
             }
         }, !root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link itself and not what it points to, so the target folder is
        // cleared separately before each case.
        fs::remove_all(own);
        fs::remove_all(elsewhere);
        fs::create_directory(elsewhere);
        quavel::test::writeFile(victim, "kept\n");
        const quavel::test::ScopedEnv tmp("TMPDIR", base);
        const quavel::test::ScopedEnv run("XDG_RUNTIME_DIR", c.runtimeFolder ? std::optional<std::string>(elsewhere) : std::nullopt);
        HogLock lock("test:planted");
        // Planted between construction and acquire: the path is known by then, but nothing may
        // exist there yet. If the constructor already made the folder, creating the link in its
        // place would throw.
        c.plant(lock.path());
        EXPECT_EQ(lock.acquire(), c.taken);
        EXPECT_EQ(quavel::test::readFile(victim), "kept\n");
        // In the runtime-folder case this folder holds the planted link, so it can only be
        // expected to be empty in the others.
        if (!c.runtimeFolder) {
            EXPECT_TRUE(fs::is_empty(elsewhere));
        }
        if (c.taken && !c.runtimeFolder) {
            struct stat st {};
            // lstat does not follow links, so a link to a folder cannot pass as the private folder
            // here.
            ASSERT_EQ(::lstat(own.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_EQ(lock.path(), own + "/" + fs::path(lock.path()).filename().string());
        }
    }
}
