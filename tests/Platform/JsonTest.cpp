/*
 * Checks loading, saving and parsing of JSON. Files are written with AtomicFile and read back
 * through loadJsonFile, which must return a value or move an unreadable file aside without losing
 * its bytes. The parsers are then tried on both sides of the nesting limit, and all three must
 * agree on what they accept.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "support/TestEnvironment.h"

using namespace quavel;
namespace fs = std::filesystem;

TEST(Json, LoadFileMovesUndecodableFilesAsideAndKeepsTheirBytes) {
    struct Case {
        const char* name;
        std::optional<std::string> contents;  // nullopt: no file
        bool decodes;
    };
    // An empty file counts as undecodable and is moved, unlike a missing one, which leaves nothing
    // to move. The last row is well-formed JSON that is refused for its depth alone.
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"object", std::string(R"({"a": [1, "x", true]})"), true},
        {"truncated", std::string(R"({"a": [1, )"), false},
        {"empty", std::string(""), false},
        {"invalid UTF-8", std::string("{\"a\": \"\xff\"}"), false},
        {"nested too deep", "{\"a\": " + std::string(130'000, '[') + std::string(130'000, ']') + "}", false},
    };
    for (const auto& c : cases) {
        const std::string dir = test::makeTempDir("json");
        const std::string path = dir + "/store.json";
        if (c.contents) {
            ASSERT_TRUE(AtomicFile::write(path, *c.contents));
        }
        std::string error, movedTo;
        const auto value = loadJsonFile(path, &error, &movedTo);
        EXPECT_EQ(value.has_value(), c.decodes) << c.name;
        // A missing file gives no value either, but like a decoded one it must report no move, so
        // both stop here.
        if (c.decodes || !c.contents) {
            EXPECT_EQ(movedTo, "") << c.name;
            EXPECT_EQ(fs::exists(path), c.contents.has_value()) << c.name;
            continue;
        }
        EXPECT_FALSE(fs::exists(path)) << c.name;
        // Only the prefix is fixed; the rest of the new name is left open, and the error text must
        // contain the full name so that the file can be found.
        EXPECT_EQ(movedTo.rfind(path + ".bad-", 0), 0u) << c.name << " " << movedTo;
        EXPECT_EQ(AtomicFile::read(movedTo), c.contents) << c.name;
        EXPECT_NE(error.find(movedTo), std::string::npos) << error;
    }
}

TEST(Json, SaveRoundTripsTypesAndNonAscii) {
    const std::string path = test::makeTempDir("json") + "/out.json";
    // flag and flagText differ only in type, so a save that turned booleans into text, or the
    // reverse, would show up here.
    const Json value = {{"flag", true}, {"flagText", "true"}, {"n", 3}, {"x", 0.5}, {"name", "Ñandú"}};
    ASSERT_TRUE(saveJsonFile(path, value));
    const auto back = loadJsonFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
    EXPECT_TRUE((*back)["flag"].is_boolean());
    EXPECT_TRUE((*back)["flagText"].is_string());
}

// Nesting is counted outside strings only; the limit is the deepest that parses.
TEST(Json, ParsesNestingUpToTheLimitAndRefusesDeeper) {
    const auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
    // The string row holds 100000 brackets, then an escaped quote and one more bracket. A depth
    // count that took the escaped quote for the end of the string would go wrong from there.
    const struct {
        const char* name;
        std::string text;
        bool parses;
    } cases[] = {
        {"at the limit", nested(kMaxJsonDepth), true},
        {"one deeper", nested(kMaxJsonDepth + 1), false},
        {"brackets inside a string", "[\"" + std::string(100'000, '[') + "\\\"[\"]", true},
        {"objects", std::string(200'000, '{') , false},
    };
    for (const auto& c : cases) {
        std::string error;
        // The error text is optional: the same input goes through parseOrderedJson without one.
        EXPECT_EQ(parseJson(c.text, &error).has_value(), c.parses) << c.name << ": " << error;
        EXPECT_EQ(parseOrderedJson(c.text).has_value(), c.parses) << c.name;
        if (c.parses) {
            EXPECT_NO_THROW(parseJsonOrThrow(c.text)) << c.name;
        } else {
            EXPECT_THROW(parseJsonOrThrow(c.text), std::runtime_error) << c.name;
        }
    }
}
