// A rewrite on a full disk: a small tmpfs mounted in the test's own mount
// namespace (ctest starts this program under `unshare --mount`), filled
// until nothing more fits. The write must fail and leave the original byte
// for byte, with no temporary file behind.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>

#include "Tags/FLACWriteError.h"
#include "Tags/FLACWriter.h"
#include "Tags/FlacFixtures.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

TEST(FullDisk, ARewriteThatDoesNotFitLeavesTheOriginal) {
    const std::string work = test::makeTempDir("fulldisk");
    const std::string made = test::makeTaggedFlac(work, "a.flac", {"TITLE=Uno", "ARTIST=Alguien"});
    const std::string bytes = test::readFile(made);
    ASSERT_GT(bytes.size(), 100000u);

    const std::string disk = test::makeTempDir("tmpfs");
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m"), 0) << "mount: " << errno;
    const std::string flac = disk + "/a.flac";
    ASSERT_TRUE(test::writeFile(flac, bytes));
    // Fill what is left.
    const int filler = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {}
    EXPECT_EQ(errno, ENOSPC);
    ::close(filler);

    try {
        FLACWriter::updateTags(flac, {{"TITLE", "Dos"}});
        ADD_FAILURE() << "written on a full disk";
    } catch (const FLACWriteError& e) {
        EXPECT_EQ(e.kind(), FLACWriteError::Kind::io);
        EXPECT_EQ(std::string(e.what()), "No se pudo escribir: No queda espacio en el disco");
    }
    EXPECT_EQ(test::readFile(flac), bytes);
    EXPECT_TRUE(test::leftovers(disk).empty());

    // With room again the same write succeeds.
    ASSERT_EQ(::unlink((disk + "/filler").c_str()), 0);
    FLACWriter::updateTags(flac, {{"TITLE", "Dos"}});
    EXPECT_EQ(FLACWriter::readComments(flac), (std::vector<std::string>{"ARTIST=Alguien", "TITLE=Dos"}));
    ::umount(disk.c_str());
}

}  // namespace
}  // namespace quavel
