#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <system_error>

#include "Platform/ReadOnlyFile.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// A FIFO, a folder or a missing path is refused at once: nothing blocks on a
// FIFO that no writer opens.
TEST(ReadOnlyFile, OnlyRegularFilesOpen) {
    const std::string dir = test::makeTempDir("rof");
    const std::string fifo = dir + "/x.flac";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir, dir + "/missing.flac"}) {
        EXPECT_FALSE(ReadOnlyFile::open(path)) << path;
        EXPECT_THROW(ReadOnlyFile::openOrThrow(path), std::system_error) << path;
    }
}

TEST(ReadOnlyFile, ReadsByOffsetAndStopsAtTheEnd) {
    const std::string path = test::makeTempDir("rof") + "/a.bin";
    std::ofstream(path) << "0123456789";
    const ReadOnlyFile file = ReadOnlyFile::openOrThrow(path);
    EXPECT_EQ(file.size(), 10u);
    EXPECT_EQ(file.path(), path);
    EXPECT_EQ(file.read(2, 3), "234");
    EXPECT_EQ(file.read(8, 1'000'000'000), "89");  // never allocates past the end
    EXPECT_EQ(file.read(20, 4), "");
    EXPECT_EQ(file.readAt(7, 10), (std::vector<uint8_t>{'7', '8', '9'}));
    EXPECT_TRUE(file.readAt(UINT64_MAX - 1, 4).empty());
}

}  // namespace
}  // namespace quavel
