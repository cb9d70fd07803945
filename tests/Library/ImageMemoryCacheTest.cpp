#include <gtest/gtest.h>

#include "Library/ImageMemoryCache.h"

namespace quavel {
namespace {

QImage imageOfBytes(int side) {  // side × side × 4 bytes
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

TEST(ImageMemoryCache, EvictsTheLeastRecentlyUsedByCountAndByBytes) {
    struct Case {
        size_t maxCount, maxBytes;
        std::vector<std::pair<std::string, int>> puts;  // key, side
        std::vector<std::string> kept, evicted;
    } cases[] = {
        // Count limit: "a" was used after "b" went in, so "b" is the oldest.
        {2, 1 << 30, {{"a", 8}, {"b", 8}, {"*a", 0}, {"c", 8}}, {"a", "c"}, {"b"}},
        // Byte limit: 100×100×4 = 40,000 bytes each, 100,000 allowed.
        {800, 100'000, {{"a", 100}, {"b", 100}, {"c", 100}}, {"b", "c"}, {"a"}},
        // Replacing a key does not count it twice.
        {800, 100'000, {{"a", 100}, {"a", 100}, {"b", 100}}, {"a", "b"}, {}},
        // A single entry over the byte limit stays until something newer comes.
        {800, 1'000, {{"big", 100}}, {"big"}, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        ImageMemoryCache cache(c.maxCount, c.maxBytes);
        for (const auto& [key, side] : c.puts) {
            if (key[0] == '*')
                cache.get(key.substr(1));  // a use
            else
                cache.put(key, imageOfBytes(side));
        }
        for (const auto& key : c.kept) EXPECT_TRUE(cache.get(key)) << key;
        for (const auto& key : c.evicted) EXPECT_FALSE(cache.get(key)) << key;
        EXPECT_EQ(cache.count(), c.kept.size());
    }
}

}  // namespace
}  // namespace quavel
