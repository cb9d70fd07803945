#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/PathText.h"
#include "Platform/Utf8.h"

using namespace quavel;

TEST(PathText, EveryNameRoundTripsThroughValidText) {
    struct Case {
        std::string bytes;
        std::string text;  // the text form
    };
    const Case cases[] = {
        {"/m/Ñandú/01.flac", "/m/Ñandú/01.flac"},                    // UTF-8 names are left alone
        {"/m/caf\xe9.flac", "/m/caf\xee\xbf\xa9.flac"},               // Latin-1 é: U+EFE9
        {"/m/\xc9t\xe9/\xff", "/m/\xee\xbf\x89t\xee\xbf\xa9/\xee\xbf\xbf"},
        {"/m/\xee\xbe\x80.flac", "/m/\xee\xbf\xae\xee\xbe\xbe\xee\xbe\x80.flac"},  // U+EF80 itself is escaped
        {"/m/\xee\xbf\xa9", "/m/\xee\xbf\xae\xee\xbe\xbf\xee\xbe\xa9"},            // so is the escape of é
        {"\xee\xbd\xbf|\xef\x80\x80", "\xee\xbd\xbf|\xef\x80\x80"},  // U+EF7F and U+F000 lie outside the range
        {"a\xe9\x41", "a\xee\xbf\xa9" "A"},                           // a cut-off sequence: one byte escaped
        {"\xed\xa0\x80", "\xee\xbf\xad\xee\xbe\xa0\xee\xbe\x80"},     // an encoded surrogate is not UTF-8
        {"\xc0\xaf", "\xee\xbf\x80\xee\xbe\xaf"},                     // nor is an overlong form
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string text = PathText::toText(c.bytes);
        EXPECT_EQ(text, c.text) << c.bytes;
        EXPECT_TRUE(isValidUtf8(text)) << c.bytes;
        EXPECT_EQ(PathText::fromText(text), c.bytes) << c.bytes;
        // And through JSON, which is where the text form usually goes.
        const auto json = nlohmann::json::parse(nlohmann::json(text).dump());
        EXPECT_EQ(PathText::fromText(json.get<std::string>()), c.bytes) << c.bytes;
    }
}

TEST(PathText, EveryByteValueRoundTrips) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    EXPECT_TRUE(isValidUtf8(PathText::toText(all)));
    EXPECT_EQ(PathText::fromText(PathText::toText(all)), all);
}

TEST(PathText, BytesThatNeverWentThroughTheTextFormComeBackUnchanged) {
    // Paths stored before the text form existed, raw.
    for (const std::string raw : {"/m/caf\xe9.flac", "/m/plain.flac", "\xff\xfe"})
        EXPECT_EQ(PathText::fromText(raw), raw);
}
