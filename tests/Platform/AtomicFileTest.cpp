/*
 * Exercises whole-file replacement on a real file system: writes, reads, moving a bad file aside
 * and clearing leftover temporary files. Each test works in a folder from makeTempDir and judges
 * results from outside, through file modes, directory entry counts and contents read back, so a
 * stray temporary file shows up as one entry too many. Failures are recognised by the system call
 * named in the error text. One test runs a reader thread against a writer to catch a half-replaced
 * file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "support/TestEnvironment.h"

using namespace quavel;
namespace fs = std::filesystem;

namespace {

// The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky. A
// failed stat is recorded as a test failure and yields 0, since the struct starts zeroed.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Counts direct entries only: a subfolder counts as one, whatever it holds.
size_t entriesIn(const std::string& dir) {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicFile, WriteSetsOrKeepsTheMode) {
    struct Case {
        const char* name;
        int existingMode;  // -1: no file before
        // With -1 the caller asks for no mode: an existing file keeps its own, a new one gets
        // 0644.
        int requested;
        unsigned expected;
    };
    const Case cases[] = {
        {"new file", -1, -1, 0644},
        {"new secret", -1, 0600, 0600},
        {"keeps existing", 0640, -1, 0640},
        {"tightens existing", 0644, 0600, 0600},
    };
    for (const auto& c : cases) {
        const std::string dir = test::makeTempDir("af");
        const std::string path = dir + "/data.json";
        if (c.existingMode >= 0) {
            // The starting mode is checked too, so that "keeps existing" proves 0640 was there
            // before the second write.
            ASSERT_TRUE(AtomicFile::write(path, "old", c.existingMode));
            ASSERT_EQ(modeOf(path), unsigned(c.existingMode));
        }
        std::string error;
        ASSERT_TRUE(AtomicFile::write(path, "new contents", c.requested, &error)) << c.name << error;
        EXPECT_EQ(modeOf(path), c.expected) << c.name;
        EXPECT_EQ(AtomicFile::read(path).value_or(""), "new contents") << c.name;
        EXPECT_EQ(entriesIn(dir), 1u) << c.name << ": the file written beside must be gone";
    }
}

TEST(AtomicFile, FailedWriteNamesTheCallAndLeavesNothing) {
    const std::string dir = test::makeTempDir("af");
    std::string error;
    EXPECT_FALSE(AtomicFile::write(dir + "/missing/x", "data", -1, &error));
    EXPECT_NE(error.find("mkostemp("), std::string::npos) << error;
    // 2 is ENOENT: the parent folder does not exist, so not even the temporary file can be
    // created.
    EXPECT_NE(error.find("(errno 2)"), std::string::npos) << error;

    // A folder where the target is: rename fails, the temporary file is removed.
    ASSERT_TRUE(fs::create_directory(dir + "/taken"));
    EXPECT_FALSE(AtomicFile::write(dir + "/taken", "data", -1, &error));
    EXPECT_NE(error.find("rename("), std::string::npos) << error;
    // The one entry is the folder "taken" itself.
    EXPECT_EQ(entriesIn(dir), 1u);
}

TEST(AtomicFile, ReadersSeeOldOrNewContentsNeverAMix) {
    const std::string path = test::makeTempDir("af") + "/big";
    const std::string a(256 * 1024, 'a');
    // A different letter and a different length, so both mixed bytes and a cut-off file differ
    // from a and b.
    const std::string b(200 * 1024, 'b');
    ASSERT_TRUE(AtomicFile::write(path, a));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            const auto got = AtomicFile::read(path);
            // A failed read counts as torn as well: the file exists before the reader starts, and
            // replacing it must leave no moment without one.
            if (!got || (*got != a && *got != b)) ++torn;
        }
    });
    // The file starts as a and i = 0 writes b, so every write changes the contents; i = 199 ends
    // on a, ready for the next loop.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(AtomicFile::write(path, i % 2 ? a : b));
    // Without the flush to disk a replacement is still whole when seen.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(AtomicFile::write(path, i % 2 ? a : b, -1, nullptr, AtomicFile::Durability::atomicOnly));
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

TEST(AtomicFile, ReadTellsMissingFromUnreadable) {
    const std::string dir = test::makeTempDir("af");
    bool missing = false;
    std::string error;
    EXPECT_FALSE(AtomicFile::read(dir + "/none", &error, &missing));
    EXPECT_TRUE(missing);
    EXPECT_FALSE(AtomicFile::read(dir, &error, &missing));  // a folder opens but cannot be read
    // The flag was true from the read before, so this read must have reset it.
    EXPECT_FALSE(missing);
    EXPECT_NE(error.find("read("), std::string::npos) << error;
    ASSERT_TRUE(AtomicFile::write(dir + "/empty", ""));
    // An empty file gives an empty string, which is distinct from the empty optional of a failed
    // read.
    EXPECT_EQ(AtomicFile::read(dir + "/empty"), std::string());
    // A FIFO where a data file belongs is refused at once instead of waiting for a writer.
    ASSERT_EQ(::mkfifo((dir + "/settings.json").c_str(), 0600), 0);
    error.clear();
    EXPECT_FALSE(AtomicFile::read(dir + "/settings.json", &error, &missing));
    EXPECT_FALSE(missing);
    EXPECT_NE(error.find("open("), std::string::npos) << error;
}

TEST(AtomicFile, MoveAsideUsesTheTimeAndNeverReplacesAnEarlierCopy) {
    const std::string dir = test::makeTempDir("af");
    const std::string path = dir + "/settings.json";
    ManualClock clock(1700000000.5);  // 2023-11-14 22:13:20 UTC
    ASSERT_TRUE(AtomicFile::write(path, "first"));
    EXPECT_EQ(AtomicFile::moveAside(path, clock), path + ".bad-20231114-221320");
    ASSERT_TRUE(AtomicFile::write(path, "second"));
    // The clock stands still, so the second name collides with the first and takes the suffix -1.
    EXPECT_EQ(AtomicFile::moveAside(path, clock), path + ".bad-20231114-221320-1");
    EXPECT_EQ(AtomicFile::read(path + ".bad-20231114-221320").value_or(""), "first");
    EXPECT_EQ(AtomicFile::read(path + ".bad-20231114-221320-1").value_or(""), "second");
    EXPECT_FALSE(fs::exists(path));

    std::string error;
    // Both copies have been moved away, so nothing is left at the path; failure is told by an
    // empty name.
    EXPECT_EQ(AtomicFile::moveAside(path, clock, &error), "");
    EXPECT_NE(error.find("rename("), std::string::npos) << error;
}

TEST(AtomicFile, RemoveOrphansTakesOnlyWhatAnInterruptedWriteLeft) {
    const std::string dir = test::makeTempDir("orphans");
    // Left by writes that never reached their rename, as a kill leaves them.
    const std::vector<std::string> orphans = {"stats.json.tmp-a1B2c3", "queue.json.tmp-XyZ009"};
    // Near misses of the orphan pattern: two or seven characters after ".tmp-" instead of six, a
    // dot among the six, and no file name before ".tmp-".
    const std::vector<std::string> kept = {"stats.json", "notes.json.tmp-ab", "a.tmp-abcdefg", "b.tmp-abc.de",
                                           "playlists.json.bad-20260101-000000", ".tmp-abcdef"};
    for (const auto& name : orphans) ASSERT_TRUE(AtomicFile::write(dir + "/" + name, "{\"half"));
    for (const auto& name : kept) ASSERT_TRUE(AtomicFile::write(dir + "/" + name, "x"));
    fs::create_directory(dir + "/folder.tmp-abcdef");  // only files go
    EXPECT_EQ(AtomicFile::removeOrphans(dir), 2);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    // Directory iteration has no specified order, so both lists are sorted before comparing.
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    expected.push_back("folder.tmp-abcdef");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(AtomicFile::removeOrphans(dir + "/missing"), 0);
}
