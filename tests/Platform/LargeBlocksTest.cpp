// Large blocks freed go back to the system, also once larger ones have come
// and gone before them and while small blocks made after them live on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/Allocator.h"
#include "support/ResidentMemory.h"

namespace quavel {
namespace {

TEST(LargeBlocksTest, PicturesFreedAmidBlocksThatLiveOnGoBackToTheSystem) {
    Allocator::mapLargeBlocksApart();
    std::vector<std::unique_ptr<char[]>> living;
    const size_t before = test::residentAnonymous();
    // A big cover decoded and dropped, then smaller pictures, each followed by
    // a small block that stays.
    for (const size_t mib : {24, 12, 6, 3, 12}) {
        SCOPED_TRACE(mib);
        char* picture = static_cast<char*>(std::malloc(mib << 20));
        ASSERT_NE(picture, nullptr);
        std::memset(picture, 1, mib << 20);
        living.emplace_back(new char[4096]);
        std::memset(living.back().get(), 1, 4096);
        std::free(picture);
        EXPECT_LT(double(test::residentAnonymous()) - double(before), double(1 << 20));
    }
}

}  // namespace
}  // namespace quavel
