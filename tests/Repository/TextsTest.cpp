// Our texts reach the screen through Loc only: a tr() inside a QObject goes to
// Qt's translator, which does not know them, and the text stays Spanish.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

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
