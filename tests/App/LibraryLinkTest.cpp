#include <gtest/gtest.h>

#include <QTest>

#include "App/LibraryLink.h"
#include "Library/Library.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// The shell's library calls reach the real Library, and the radio reads its tracks.
TEST(LibraryLinkTest, ForwardsToTheLibrary) {
    Library model;
    LibraryLink link(model);
    EXPECT_EQ(link.model(), &model);
    EXPECT_EQ(link.source(), &link);
    EXPECT_FALSE(link.remoteName().has_value());
    const std::string folder = test::makeTempDir("music");
    link.addFolder(folder);
    ASSERT_EQ(model.folders().size(), 1u);
    EXPECT_EQ(model.folders().front(), folder);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isScanning(); }, 10000));
    ASSERT_NE(link.tracks(), nullptr);
    EXPECT_TRUE(link.tracks()->empty());
    EXPECT_TRUE(link.albums().empty());
}

}  // namespace
}  // namespace quavel
