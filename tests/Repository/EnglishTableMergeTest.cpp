// The build step that merges resources/en/*.json into the one English table.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel {
namespace {

// Returns the path so that a call can stand directly in a list of inputs. The stream is a
// temporary that closes at the end of its statement, so the text is on disk before cmake reads it.
std::string write(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// Runs the merge script as the build would, with the inputs as one argument: a.json and b.json go
// in as "a.json|b.json". The -D definitions stand before -P because cmake needs them set before it
// runs the script.
test::ToolResult merge(const std::string& output, const std::vector<std::string>& inputs) {
    std::string joined;
    for (const auto& in : inputs) joined += (joined.empty() ? "" : "|") + in;
    return test::runTool("cmake", {"-DOUTPUT=" + output, "-DINPUTS=" + joined, "-P",
                                   std::string(QUAVEL_SOURCE_DIR) + "/cmake/MergeTranslations.cmake"});
}

TEST(EnglishTableMerge, MergesAreasAndKeepsSpecialCharacters) {
    const std::string dir = test::makeTempDir("en");
    const auto a = write(dir, "a.json", R"({"Canción \"%@\"":"Song \"%@\"\n\\ end","Cola":"Queue"})");
    const auto b = write(dir, "b.json", R"({"Cola":"Queue","Señal":"Signal"})");  // same text twice is fine
    const auto result = merge(dir + "/en.json", {a, b});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::ifstream in(dir + "/en.json");
    const auto table = nlohmann::json::parse(in);
    // Four entries go in, and Cola, with the same text in both files, is kept once.
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.value("Canción \"%@\"", ""), "Song \"%@\"\n\\ end");
    EXPECT_EQ(table.value("Señal", ""), "Signal");
}

TEST(EnglishTableMerge, ConflictsAndBadFilesFail) {
    const std::string dir = test::makeTempDir("en");
    const auto a = write(dir, "a.json", R"({"Cola":"Queue"})");
    const std::pair<const char*, const char*> bad[] = {
        {"conflict.json", R"({"Cola":"Tail"})"},
        {"number.json", R"({"Uno":1})"},
        {"array.json", R"(["Cola"])"},
        {"broken.json", R"({"Cola":)"},
    };
    for (const auto& [name, text] : bad) {
        // The valid a.json goes in each time, so conflict.json has a Cola to disagree with.
        const auto result = merge(dir + "/en.json", {a, write(dir, name, text)});
        EXPECT_NE(result.exitCode, 0) << name;
        EXPECT_NE(result.err.find(name), std::string::npos) << result.err;  // names the file
    }
}

}  // namespace
}  // namespace quavel
