// A green run on a machine where someone installed a tool by hand must not hide
// a missing install step: every program the tests call has to come from
// scripts/deps, and every test that calls one goes through the listed tools.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "support/Tools.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> packagesInDeps() {
    const std::string deps = readFile(fs::path(QUAVEL_SOURCE_DIR) / "scripts" / "deps");
    std::set<std::string> packages;
    const auto open = deps.find("packages=(");
    const auto close = deps.find("\n)", open);
    std::istringstream lines(deps.substr(open, close - open));
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            if (word != "packages=(") packages.insert(word);
    }
    return packages;
}

}  // namespace

TEST(Repository, EveryListedToolComesFromScriptsDeps) {
    const auto packages = packagesInDeps();
    ASSERT_FALSE(packages.empty());
    for (const auto& [program, package] : quavel::test::listedTools()) {
        EXPECT_TRUE(packages.count(package)) << program << ": package " << package << " is not in scripts/deps";
        EXPECT_FALSE(quavel::test::toolPath(program).empty()) << program;
    }
}

TEST(Repository, TestsCallOnlyListedTools) {
    std::set<std::string> listed;
    for (const auto& tool : quavel::test::listedTools()) listed.insert(tool.first);
    const std::regex call(R"((?:runTool|toolPath)\(\s*"([^"]+)\")");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QUAVEL_SOURCE_DIR) / "tests")) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string text = readFile(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
            EXPECT_TRUE(listed.count((*it)[1].str())) << entry.path() << " calls " << (*it)[1].str();
    }
}
