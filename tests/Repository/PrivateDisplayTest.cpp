// The private display survives an Xvfb that makes its socket and then ends by
// itself (its keyboard failed), as one did in a whole run of the suite, or
// that ends after it answered, before the window manager came: the fixture
// starts another, and when every try ends so, says what Xvfb said. Xvfb is a
// stand-in first on PATH that ends so on its first starts and is the real one
// after.

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "support/PrivateDisplay.h"
#include "support/AudioFixtures.h"
#include "support/QuittingProcess.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel {
namespace {

// Starts a private display (with its window manager when asked) and asks it
// its size, as a program on it would.
QUAVEL_QUITTING_CHILD(StartsAPrivateDisplay) {
    test::PrivateDisplay display;
    std::string why;
    if (!display.start(&why, std::getenv("QUAVEL_TEST_MANAGED") != nullptr)) {
        std::printf("no display: %s\n", why.c_str());
        return 1;
    }
    const test::ToolResult size = test::runTool("xdotool", {"getdisplaygeometry"}, 30);
    std::printf("display %s", (size.out + size.err).c_str());
    return size.exitCode == 0 ? 0 : 1;
}

struct DyingXvfb {
    const char* name;
    int deaths;    // starts of the stand-in that end
    bool served;   // each of them after its first client, else at once
    bool managed;  // with openbox
    int starts;    // starts the fixture makes
    bool shown;    // a display came up
};

void PrintTo(const DyingXvfb& c, std::ostream* os) { *os << c.name; }

class PrivateDisplayStart : public ::testing::TestWithParam<DyingXvfb> {};

TEST_P(PrivateDisplayStart, AnXvfbThatEndsAfterMakingItsSocketIsStartedAgainAndSaidWhenEveryTryEnds) {
    const DyingXvfb c = GetParam();
    const std::string unshare = test::toolPath("unshare"), xvfb = test::toolPath("Xvfb");
    ASSERT_FALSE(unshare.empty() || xvfb.empty() || test::toolPath("xdotool").empty());
    const std::string bin = test::makeTempDir("standin"), starts = bin + "/starts";
    const std::string socket = "/tmp/.X11-unix/X" + test::PrivateDisplay::name().mid(1).toStdString();
    ASSERT_TRUE(test::writeFile(bin + "/Xvfb", "#!/bin/sh\n"
                                               "echo start >> " + starts + "\n"
                                               "if [ $(wc -l < " + starts + ") -le " + std::to_string(c.deaths) + " ]; then\n" +
                                               (c.served ? "  exec " + xvfb + " \"$@\" -terminate\n" : std::string()) +
                                               "  : > " + socket + "  # no one listens on it, as on a dead server's\n"
                                               "  echo 'XKB: Failed to compile keymap' >&2\n"
                                               "  echo '(EE) Failed to activate virtual core keyboard: 2(EE)' >&2\n"
                                               "  exit 1\n"
                                               "fi\n"
                                               "exec " + xvfb + " \"$@\"\n"));
    std::filesystem::permissions(bin + "/Xvfb", std::filesystem::perms::owner_all);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QString::fromStdString(bin) + ":" + env.value("PATH"));
    if (c.managed) env.insert("QUAVEL_TEST_MANAGED", "1");
    env.remove("DISPLAY");
    const test::QuitOutcome run = test::runQuitting(
        "StartsAPrivateDisplay", env,
        {QString::fromStdString(unshare), "--map-root-user", "--mount", "--net", "--pid", "--fork", "--kill-child",
         "--mount-proc"});
    EXPECT_EQ(test::readFile(starts).size() / std::string("start\n").size(), size_t(c.starts)) << run.out;
    if (c.shown) {
        EXPECT_TRUE(run.ended) << run.out;
        EXPECT_NE(run.out.find("display 1366 768"), std::string::npos) << run.out;
    } else {
        EXPECT_FALSE(run.ended) << run.out;
        EXPECT_NE(run.out.find("no display: Xvfb did not start in 3 tries"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("XKB: Failed to compile keymap"), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Xvfb, PrivateDisplayStart,
                         ::testing::Values(DyingXvfb{"EndsOnItsFirstStartUnderAWindowManager", 1, false, true, 2, true},
                                           DyingXvfb{"EndsOnEveryStart", 99, false, false, 3, false},
                                           DyingXvfb{"EndsAfterItsFirstClientBeforeTheWindowManager", 1, true, true, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quavel
