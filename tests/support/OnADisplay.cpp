/*
 * Decides whether a test's body runs in this process or in a child. On the offscreen platform the
 * same program is started again under unshare, filtered to the current test, with variables that
 * ask for a private display. In that child the same call returns true and the body runs, while the
 * parent turns the exit status and output into its own result.
 */
#include "support/OnADisplay.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {

namespace {

// GTEST_SKIP returns from this function only, so onADisplay() must still return false to keep the
// body from running.
void missing(const std::string& name) {
    if (underCI()) ADD_FAILURE() << name << " needs a display: Xvfb, xdotool, openbox or unshare is missing";
    else GTEST_SKIP() << name << " needs a display: Xvfb, xdotool, openbox or unshare is missing";
}

}  // namespace

bool onADisplay(bool windowManager) {
    // The widget tests' main names the platform there.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // The child, set to xcb, leaves here, which keeps it from starting a child of its own. An
    // unset platform counts as offscreen.
    if (platform && !std::string(platform).starts_with("offscreen")) return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const std::string unshare = toolPath("unshare");
    if (unshare.empty() || toolPath("Xvfb").empty() || toolPath("xdotool").empty() ||
        (windowManager && toolPath("openbox").empty())) {
        missing(name);
        return false;
    }
    // The child starts its private display before its application (support/GuiMain.cpp), as the first
    // process of namespaces of its own: the display ends with it, however it ends.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUAVEL_TEST_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUAVEL_TEST_PRIVATE_DISPLAY"), windowManager ? QStringLiteral("managed") : QStringLiteral("1"));
    env.remove(QStringLiteral("DISPLAY"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // If this process dies, unshare is killed, and its --kill-child option takes the test down
    // with it.
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    child.start(QString::fromStdString(unshare),
                {"--map-root-user", "--mount", "--net", "--pid", "--fork", "--kill-child", "--mount-proc",
                 QCoreApplication::applicationFilePath(), QString::fromStdString("--gtest_filter=" + name)});
    const bool finished = child.waitForStarted(10000) && child.waitForFinished(300000);
    if (!finished) child.kill(), child.waitForFinished(5000);
    const std::string out = child.readAll().toStdString();
    EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << name << " on a private display (exit status " << int(child.exitStatus()) << ", code " << child.exitCode() << "):\n" << out;
    // An exit code of 0 is not enough: a skipped test, or a filter that matches nothing, also ends
    // with 0 but doesn't print one passed test.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << name << " did not run on the display:\n" << out;
    return false;
}

}  // namespace quavel::test
