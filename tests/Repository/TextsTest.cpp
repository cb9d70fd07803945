// Our texts reach the screen through Loc only: a tr() inside a QObject goes to
// Qt's translator, which does not know them, and the text stays Spanish.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

TEST(Repository, NoTextGoesThroughQtsTranslator) {
    const std::regex call(R"((^|[^A-Za-z0-9_.>:])(tr|trUtf8|QT_TR_NOOP|QCoreApplication::translate)\s*\()");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QUAVEL_SOURCE_DIR) / "src")) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            EXPECT_FALSE(std::regex_search(line, call)) << entry.path().string() << ":" << number << ": " << line;
    }
}

// The README's list of formats read names only formats that play; a format
// the library lists but the player refuses is said to be so.
TEST(Repository, TheReadmeSaysOpusIsListedButNotPlayed) {
    std::ifstream in(fs::path(QUAVEL_SOURCE_DIR) / "README.md");
    std::stringstream text;
    text << in.rdbuf();
    std::string readme = text.str();
    for (char& c : readme)
        if (c == '\n') c = ' ';
    const std::regex list(R"(Quavel reads every ([^.]*) file below them)");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(readme, found, list));
    EXPECT_EQ(found[1].str().find("Opus"), std::string::npos) << found[1].str();
    EXPECT_NE(readme.find("Opus files are listed with their tags too, but not played"), std::string::npos);
}

// English says "favorite", as the sidebar and its smart list do, in every
// text a user or a caller reads: the windows' tables, the manual, the phone
// remote's page, the README and the API's and the bridge's texts.
TEST(Repository, EnglishSpellsFavoriteOneWay) {
    const fs::path root(QUAVEL_SOURCE_DIR);
    std::vector<fs::path> files{root / "README.md"};
    for (const char* folder : {"resources", "src/API", "src/Bridge"})
        for (const auto& entry : fs::recursive_directory_iterator(root / folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
    const std::regex british("[Ff]avour|FAVOUR");
    for (const fs::path& file : files) {
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            EXPECT_FALSE(std::regex_search(line, british)) << file.string() << ":" << number << ": " << line;
    }
}
