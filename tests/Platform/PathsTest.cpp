/*
 * Checks where the configuration, data and cache folders land and with which permissions. Each
 * case points environment variables at a fresh temporary folder, calls the folder function, which
 * creates what is missing, and reads the mode back from the file system. The table of folders
 * drives the two tests that apply to all three alike.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "Platform/Paths.h"
#include "support/ScopedEnv.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using quavel::test::ScopedEnv;

namespace {

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type. When stat
// fails, the zeroed struct makes this return 0 beside the reported failure.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

struct DirCase {
    const char* variable;
    std::string (*dir)();
    const char* homeRelative;
};

// The last column is what follows HOME when the variable gives no usable base.
const DirCase kDirs[] = {
    {"XDG_CONFIG_HOME", Paths::configDir, "/.config/Quavel"},
    {"XDG_DATA_HOME", Paths::supportDir, "/.local/share/Quavel"},
    {"XDG_CACHE_HOME", Paths::cachesDir, "/.cache/Quavel"},
};

}  // namespace

TEST(Paths, FoldersFollowXdgVariablesAndAreCreatedPrivate) {
    for (const auto& c : kDirs) {
        const std::string base = test::makeTempDir("xdg");
        // Neither "deep" nor "er" exists yet, so the missing parents must be created as well, with
        // mode 0700.
        ScopedEnv env(c.variable, base + "/deep/er");
        EXPECT_EQ(c.dir(), base + "/deep/er/Quavel") << c.variable;
        EXPECT_EQ(modeOf(base + "/deep/er/Quavel"), 0700u) << c.variable;
        EXPECT_EQ(modeOf(base + "/deep/er"), 0700u) << c.variable;
    }
}

TEST(Paths, UnsetEmptyOrRelativeVariableFallsBackToHome) {
    const std::string home = test::makeTempDir("home");
    ScopedEnv homeEnv("HOME", home);
    for (const auto& c : kDirs) {
        // The empty optional stands for an unset variable. All three values share one home, so the
        // first pass creates the folder and the later ones find it there.
        for (std::optional<std::string> value : {std::optional<std::string>{}, std::optional<std::string>{""},
                                                 std::optional<std::string>{"relative/dir"}}) {
            ScopedEnv env(c.variable, value);
            EXPECT_EQ(c.dir(), home + c.homeRelative) << c.variable << "=" << value.value_or("(unset)");
            EXPECT_EQ(modeOf(home + c.homeRelative), 0700u);
        }
    }
}

TEST(Paths, ExistingFolderKeepsItsMode) {
    const std::string base = test::makeTempDir("xdg");
    // The umask can take bits from mkdir's mode, so chmod then sets exactly 0755, which differs
    // from the 0700 a new folder gets.
    ASSERT_EQ(::mkdir((base + "/Quavel").c_str(), 0755), 0);
    ::chmod((base + "/Quavel").c_str(), 0755);
    ScopedEnv env("XDG_CACHE_HOME", base);
    EXPECT_EQ(Paths::cachesDir(), base + "/Quavel");
    EXPECT_EQ(modeOf(base + "/Quavel"), 0755u);
}

TEST(Paths, HomeFallsBackToPasswordDatabase) {
    ScopedEnv env("HOME", std::nullopt);
    EXPECT_FALSE(Paths::home().empty());
    EXPECT_EQ(Paths::home()[0], '/');
}

TEST(Paths, MakeDirsReportsAFileInTheWay) {
    const std::string base = test::makeTempDir("mk");
    const std::string file = base + "/file";
    // If creat fails it returns -1, and close then fails too, so one assertion covers both calls.
    ASSERT_EQ(::close(::creat(file.c_str(), 0600)), 0);
    std::string error;
    EXPECT_FALSE(Paths::makeDirs(file + "/sub", 0700, &error));
    EXPECT_NE(error.find("mkdir("), std::string::npos) << error;
    EXPECT_NE(error.find("errno"), std::string::npos) << error;
}
