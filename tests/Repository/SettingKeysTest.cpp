// Every setting's name and default are declared once, as a SettingKey in its
// area's keys header, and every read and write goes through the key. Settings'
// name-taking methods stay open to tests (which name stored settings on
// purpose), so the program's sources are read instead.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "support/AudioFixtures.h"

namespace fs = std::filesystem;

namespace {

bool isKeysHeader(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.size() > 6 && name.ends_with("Keys.h");
}

// The line without its // comment (strings holding "//" are rare enough here).
std::string code(const std::string& line) {
    const auto at = line.find("//");
    return at == std::string::npos ? line : line.substr(0, at);
}

template <class Fn>
int forEachLine(Fn&& fn) {
    const fs::path src = fs::path(QUAVEL_SOURCE_DIR) / "src";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        ++files;
        const std::string relative = fs::relative(entry.path(), src).generic_string();
        std::istringstream lines(quavel::test::readFile(entry.path().string()));
        std::string line;
        for (int number = 1; std::getline(lines, line); ++number) fn(entry.path(), relative, number, code(line));
    }
    return files;
}

}  // namespace

// Only the key type itself calls Settings' reads and writes by name.
TEST(SettingKeys, NothingButTheKeyTypeNamesASettingToSettings) {
    static const std::regex byName(
        R"((settings\w*|Settings::shared\(\))\s*(\(\))?\s*(\.|->)\s*(string|boolean|number|integer|value|set|remove|update)\s*\()",
        std::regex::icase);
    const auto files = forEachLine([](const fs::path&, const std::string& file, int number, const std::string& line) {
        if (file == "Platform/Settings.h" || file == "Platform/Settings.cpp" || file == "Platform/SettingKey.h" ||
            file == "Records/EnumSettingKey.h")
            return;
        EXPECT_FALSE(std::regex_search(line, byName))
            << file << ":" << number << " reads or writes a setting by name; declare a SettingKey in the area's "
            << "keys header and go through it:\n    " << line;
    });
    EXPECT_GT(files, 500);
}

// A key with a fixed name lives in a keys header, and no two keys share a name.
TEST(SettingKeys, EachNameIsDeclaredOnceInAKeysHeader) {
    static const std::regex declaration(R"((SettingKey<[^;]*>\s*\w*\s*\{|Field<[^;]*>\s*\{\{)\s*"([^"]+)\")");
    std::map<std::string, std::string> declared;  // name → where
    forEachLine([&](const fs::path& path, const std::string& file, int number, const std::string& line) {
        for (std::sregex_iterator it(line.begin(), line.end(), declaration), end; it != end; ++it) {
            const std::string name = (*it)[2];
            const std::string where = file + ":" + std::to_string(number);
            EXPECT_TRUE(isKeysHeader(path)) << where << " declares the setting \"" << name
                                            << "\" outside its area's keys header";
            const auto [at, fresh] = declared.emplace(name, where);
            EXPECT_TRUE(fresh) << "\"" << name << "\" is declared at " << at->second << " and at " << where;
        }
    });
    EXPECT_GT(declared.size(), 40u);
}
