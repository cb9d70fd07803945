/*
 * Reads big-endian, little-endian and 7-bit-per-byte integers out of small literal buffers, at
 * offsets inside, on and far past the end. A read that does not fit whole gives 0, while a slice
 * is cut to what is left.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "Platform/ByteReader.h"

namespace quavel {
namespace {

TEST(ByteReader, ValuesAndBounds) {
    const std::vector<uint8_t> b{0, 0, 0, 0, 0, 0, 1, 2, 0xFF};
    EXPECT_EQ(ByteReader::u64be(b, 0), 258u);
    EXPECT_EQ(ByteReader::u64le(b, 0), 0x0201000000000000ull);
    EXPECT_EQ(ByteReader::u32be(b, 4), 0x0102u);
    EXPECT_EQ(ByteReader::u32le(b, 5), 0xFF020100u);
    EXPECT_EQ(ByteReader::u16be(b, 7), 0x02FFu);
    // Offset 6 of 9 leaves three bytes where four are needed, so the result is 0, not a partial
    // value.
    EXPECT_EQ(ByteReader::u32le(b, b.size() - 3), 0u);
    EXPECT_EQ(ByteReader::u64be(b, 2), 0u);
    EXPECT_EQ(ByteReader::u32be(b, b.size()), 0u);
    EXPECT_EQ(ByteReader::u64le(b, 1000), 0u);
}

TEST(ByteReader, WindowReadsNeverOverflow) {
    const std::string_view b("\x49\x44\x33\x7F\x7F\x7F\x7F\x01", 8);
    constexpr uint64_t huge = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(ByteReader::u24be(b, 0), 0x494433u);
    EXPECT_EQ(ByteReader::synchsafe(b, 3), 0x0FFFFFFFu);
    EXPECT_EQ(ByteReader::synchsafe(b, 5), 0u);
    EXPECT_TRUE(ByteReader::startsWith(b, 0, "ID3"));
    EXPECT_FALSE(ByteReader::startsWith(b, 6, std::string_view("\x7F\x01\x00", 3)));  // runs past the end
    // 1 + huge wraps to 0, so comparing that sum with the size would wrongly accept this window.
    EXPECT_FALSE(ByteReader::fits(b, 1, huge));
    EXPECT_FALSE(ByteReader::fits(b, huge, 1));
    EXPECT_EQ(ByteReader::u32le(b, huge - 1), 0u);
    EXPECT_EQ(ByteReader::slice(b, 6, huge), std::string_view("\x7F\x01", 2));
    EXPECT_EQ(ByteReader::slice(b, 8, 1), std::string_view());
}

}  // namespace
}  // namespace quavel
