// The layers of src/ depend downwards only. Linking cannot see an include of a
// header-only piece of a higher layer, so the includes themselves are read.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/AudioFixtures.h"

namespace fs = std::filesystem;
using quavel::test::readFile;

namespace {

// Folder under src/ → its rank; equal ranks are siblings that may not include each other.
const std::map<std::string, int>& ranks() {
    // Built on the first call and then shared. Only the order of the numbers counts: a layer put
    // in between means renumbering those above it, and kUIRank too if UI moves.
    static const std::map<std::string, int> table = {
        {"Platform", 0}, {"RealTime", 1}, {"Records", 2}, {"Stores", 3}, {"Engine", 4},
        {"Info", 5},     {"Library", 6},  {"Tags", 7},    {"PlaylistImport", 7},
        {"Network", 8},  {"Player", 9},   {"API", 10},    {"Remote", 11},
        {"UI", 12},      {"Update", 13},  {"App", 14},
    };
    return table;
}

// Must equal the rank of UI in ranks(); folders with a smaller rank may not include widgets.
constexpr int kUIRank = 12;

bool isSource(const fs::path& path) {
    const auto ext = path.extension();
    return ext == ".h" || ext == ".cpp" || ext == ".c";
}

// One include directive: its line counted from 1, the text between the delimiters, and whether
// those were quotes rather than angle brackets.
struct Include {
    int line;
    std::string target;
    bool quoted;
};

std::vector<Include> includesOf(const std::string& text) {
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::smatch m;
        // The pattern is anchored at the line's start, so a directive behind // is not taken.
        if (std::regex_search(line, m, directive)) found.push_back({number, m[2], m[1] == "\""});
    }
    return found;
}

// The file names in Qt's widgets include folder, to recognise includes such as <QLabel> that do
// not name their module. A missing folder gives an empty set, which the caller's size check turns
// into a failure.
std::set<std::string> widgetsHeaders() {
    std::set<std::string> names;
    const fs::path dir = QUAVEL_QT_WIDGETS_DIR;
    if (!fs::is_directory(dir)) return names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

// Every folder under src/ is a layer the table knows, so a new folder cannot
// slip past the check below.
TEST(Layers, EveryFolderIsALayer) {
    for (const auto& entry : fs::directory_iterator(fs::path(QUAVEL_SOURCE_DIR) / "src")) {
        if (!entry.is_directory()) continue;
        const auto name = entry.path().filename().string();
        // Bridge has no rank; the next test holds it to a rule of its own.
        EXPECT_TRUE(ranks().count(name) || name == "Bridge") << "src/" << name << " is no layer";
    }
}

TEST(Layers, NoFileIncludesAHigherLayer) {
    const fs::path src = fs::path(QUAVEL_SOURCE_DIR) / "src";
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file() || !isSource(entry.path())) continue;
        const auto relative = fs::relative(entry.path(), src);
        // The first part of the path below src/ is the layer: Player/Queue.cpp belongs to Player.
        const std::string own = relative.begin()->string();
        for (const auto& include : includesOf(readFile(entry.path()))) {
            if (!include.quoted) continue;
            const auto slash = include.target.find('/');
            if (slash == std::string::npos) continue;  // same folder, or generated (Version.h)
            const std::string other = include.target.substr(0, slash);
            ++checked;
            // Handled before the rank lookups, since Bridge is not in the table and would fail the
            // assertion below.
            if (own == "Bridge") {
                EXPECT_TRUE(other == "Bridge" || other == "Platform")
                    << relative << ":" << include.line << " includes " << include.target
                    << ": the bridge builds on the platform layer only";
                continue;
            }
            // Ends the test here, as ranks().at(own) below would throw for an unknown folder. An
            // unknown target only adds a failure, and the walk goes on.
            ASSERT_TRUE(ranks().count(own)) << relative;
            const auto found = ranks().find(other);
            if (found == ranks().end()) {
                ADD_FAILURE() << relative << ":" << include.line << " includes " << include.target
                              << " from outside the layers";
                continue;
            }
            const int mine = ranks().at(own);
            // The comparison is strict: Library (6) may include Engine (4), but Tags (7) may not
            // include PlaylistImport (7). A folder may include itself.
            EXPECT_TRUE(other == own || found->second < mine)
                << relative << ":" << include.line << " (" << own << ") includes " << include.target
                << " of a layer that is not below it";
        }
    }
    // If the walk or the pattern found nothing, every check above would pass without having looked
    // at an include.
    EXPECT_GT(checked, 500);
}

// Below the interface, models hold no widgets.
TEST(Layers, NothingBelowTheInterfaceIncludesQtWidgets) {
    const auto widgets = widgetsHeaders();
    // With an empty set, an include such as <QLabel> would go unnoticed.
    ASSERT_GT(widgets.size(), 50u) << "no QtWidgets headers found in " << QUAVEL_QT_WIDGETS_DIR;
    const fs::path src = fs::path(QUAVEL_SOURCE_DIR) / "src";
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file() || !isSource(entry.path())) continue;
        const auto relative = fs::relative(entry.path(), src);
        const std::string own = relative.begin()->string();
        // The count comes first because at() throws for a folder without a rank. UI, Update and
        // App are not below and are skipped.
        const bool below = own == "Bridge" || (ranks().count(own) && ranks().at(own) < kUIRank);
        if (!below) continue;
        for (const auto& include : includesOf(readFile(entry.path()))) {
            if (include.quoted) continue;
            // The prefix catches <QtWidgets/QLabel> and <QtWidgets>, the set catches <QLabel>.
            const bool isWidgets = include.target.rfind("QtWidgets", 0) == 0 || widgets.count(include.target);
            EXPECT_FALSE(isWidgets) << relative << ":" << include.line << " includes <" << include.target << ">";
        }
    }
}

// Qt WebEngine is heavy and starts a browser: only the window on the other
// computer's remote (UI/WebRemote) uses it, and only the program links that.
TEST(Layers, OnlyTheWebRemoteFolderUsesQtWebEngine) {
    const fs::path src = fs::path(QUAVEL_SOURCE_DIR) / "src";
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file() || !isSource(entry.path())) continue;
        const auto relative = fs::relative(entry.path(), src);
        const std::string path = relative.generic_string();
        // The closing slash keeps out a sibling folder whose name merely begins the same way.
        const bool webRemote = path.starts_with("UI/WebRemote/");
        const bool app = path.starts_with("App/");
        for (const auto& include : includesOf(readFile(entry.path()))) {
            if (!include.quoted && include.target.starts_with("QWebEngine")) {
                EXPECT_TRUE(webRemote) << path << ":" << include.line << " includes <" << include.target << ">";
            }
            // The module form, such as <QtWebEngineWidgets/QWebEngineView>, does not begin with
            // QWebEngine, so it needs its own check.
            if (!include.quoted && include.target.starts_with("QtWebEngine")) {
                EXPECT_TRUE(webRemote) << path << ":" << include.line << " includes <" << include.target << ">";
            }
            // The folder's own headers are held back too, or the rest of UI could reach the engine
            // through them. App may include them to open the window.
            if (include.quoted && include.target.starts_with("UI/WebRemote/")) {
                EXPECT_TRUE(webRemote || app) << path << ":" << include.line << " includes " << include.target;
            }
        }
    }
}

// Each C library the build links is reached through its wrappers in the
// platform layer only, so its handles have one owner and its failures one
// error type; no other file includes its headers.
TEST(Layers, OnlyThePlatformLayerIncludesCLibraries) {
    // Compared with the start of the include's target: an entry ending in a slash covers a
    // library's whole folder, "stb_" covers each header that begins so. A newly linked C library
    // needs its entry here to be checked.
    static const char* const prefixes[] = {
        "openssl/", "avahi-client/", "avahi-common/", "sqlite3.h", "archive.h", "archive_entry.h",
        "libavcodec/", "libavformat/", "libavutil/", "libswresample/", "FLAC/", "fftw3.h", "unicode/",
        "alsa/", "curl/", "soxr.h", "zip.h", "pulse/", "libudev.h", "qrencode.h", "miniupnpc/", "natpmp.h", "stb_", "xcb/",
    };
    const fs::path src = fs::path(QUAVEL_SOURCE_DIR) / "src";
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file() || !isSource(entry.path())) continue;
        const std::string path = fs::relative(entry.path(), src).generic_string();
        if (path.starts_with("Platform/")) continue;
        ++checked;
        for (const auto& include : includesOf(readFile(entry.path()))) {
            if (include.quoted) continue;
            for (const char* prefix : prefixes)
                EXPECT_FALSE(include.target.starts_with(prefix))
                    << path << ":" << include.line << " includes <" << include.target
                    << ">: C libraries are reached through src/Platform";
        }
    }
    // Counts files outside Platform, not includes, so a walk that found hardly any sources cannot
    // pass.
    EXPECT_GT(checked, 500);
}
