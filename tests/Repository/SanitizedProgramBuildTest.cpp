// The sanitized program (asan_quavel) is built from every source of the
// program under AddressSanitizer and UndefinedBehaviorSanitizer: a read of
// freed memory in any layer it runs is reported, not only in its widgets. The
// build's compile commands say what each object is made of (a unity batch
// names its sources).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "Platform/Regex.h"
#include "support/AudioFixtures.h"

namespace fs = std::filesystem;

using quavel::test::readFile;

namespace {

TEST(SanitizedProgramBuild, EverySourceOfTheProgramIsCompiledUnderBothSanitizers) {
    const fs::path commands = fs::path(QUAVEL_BINARY_DIR) / "compile_commands.json";
    ASSERT_TRUE(fs::exists(commands)) << commands;
    const nlohmann::json entries = nlohmann::json::parse(readFile(commands), nullptr, false);
    ASSERT_TRUE(entries.is_array()) << commands;

    std::set<std::string> sanitized;
    const quavel::Text::Regex included(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const nlohmann::json& entry : entries) {
        const std::string command = entry.value("command", std::string());
        const std::string file = entry.value("file", std::string());
        // The program's own targets live in src/; the sanitized test programs in tests/ are others.
        if (command.find("-fsanitize=address,undefined") == std::string::npos ||
            command.find("src/CMakeFiles/asan_") == std::string::npos)
            continue;
        if (file.find("/Unity/") == std::string::npos) {
            sanitized.insert(fs::weakly_canonical(file).string());
            continue;
        }
        std::istringstream batch(readFile(file));
        for (std::string line; std::getline(batch, line);)
            if (const auto m = included.firstMatch(line))
                sanitized.insert(fs::weakly_canonical(m->group(line, 1)).string());
    }

    const fs::path src = fs::weakly_canonical(fs::path(QUAVEL_SOURCE_DIR) / "src");
    std::vector<std::string> plain;
    size_t sources = 0;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        const fs::path& path = e.path();
        if (path.extension() != ".cpp" && path.extension() != ".c") continue;
        // The assistant bridge is a program of its own, which the sanitized program does not run.
        if (fs::relative(path, src).begin()->string() == "Bridge") continue;
        ++sources;
        if (!sanitized.count(path.string())) plain.push_back(fs::relative(path, src).string());
    }
    EXPECT_GT(sources, 500u);
    std::string listed;
    for (size_t i = 0; i < plain.size() && i < 20; ++i) listed += "\n  " + plain[i];
    // Before, the engine, player, network, library, info and platform code was built plain.
    EXPECT_TRUE(plain.empty()) << plain.size() << " sources of the program are not built under the sanitizers:"
                               << listed;
}

}  // namespace
