// The argument readers: what clients send as numbers, texts and Booleans.

#include <gtest/gtest.h>

#include <optional>

#include "API/APIRoutes.h"

using quavel::Json;
namespace APIRoutes = quavel::APIRoutes;

// Tables of JSON values run through the two argument readers, where an empty optional means that a
// value is refused rather than given a default; a last test covers looking up a member. The loops
// go on after a failed row and print its JSON, so one run shows all the failing rows.
TEST(APIRoutes, ReadInt) {
    // Texts are read more strictly than numbers: "7.0" is refused, while the number 7.9 is cut
    // toward zero to 7. Values past INT64_MAX, such as 2^63 as text or as a double, are refused
    // instead of wrapping.
    const std::pair<Json, std::optional<int64_t>> cases[] = {
        {Json("+7"), 7},
        {Json("-12"), -12},
        {Json("7.0"), std::nullopt},
        {Json(" 7"), std::nullopt},
        {Json(""), std::nullopt},
        {Json("0x10"), std::nullopt},
        {Json("1e3"), std::nullopt},
        {Json("-9223372036854775808"), INT64_MIN},
        {Json("9223372036854775808"), std::nullopt},
        {Json(7.9), 7},
        {Json(-2.9), -2},
        {Json(1e300), std::nullopt},
        {Json(9223372036854775808.0), std::nullopt},
        {Json(18446744073709551615ull), std::nullopt},
        {Json(true), 1},
        {Json(false), 0},
        {Json(nullptr), std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json::object(), std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(APIRoutes::readInt(value), expected) << value.dump();
}

TEST(APIRoutes, ReadBool) {
    // The two spellings of the accented word, U+00ED and a plain i followed by U+0301, must read
    // the same.
    const std::pair<Json, std::optional<bool>> cases[] = {
        {Json("S\u00ed"), true},
        {Json("si\u0301"), true},  // decomposed accent
        {Json("TRUE"), true},
        {Json("on"), true},
        {Json("yes"), true},
        {Json("1"), true},
        {Json("no"), false},
        {Json(""), false},
        {Json("0"), false},
        {Json(true), true},
        {Json(false), false},
        {Json(1), true},
        {Json(0), false},
        {Json(2), std::nullopt},
        {Json(nullptr), std::nullopt},
        {Json::array(), std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(APIRoutes::readBool(value), expected) << value.dump();
}

TEST(APIRoutes, MemberOfAbsentKeyIsNull) {
    const Json body = {{"a", 1}};
    EXPECT_EQ(APIRoutes::member(body, "a"), Json(1));
    EXPECT_TRUE(APIRoutes::member(body, "b").is_null());
    // An array has no keys, so the lookup must give null there too.
    EXPECT_TRUE(APIRoutes::member(Json::array(), "a").is_null());
}
