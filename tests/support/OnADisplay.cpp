#include "support/OnADisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TestEnvironment.h"
#include "support/Tools.h"

extern char** environ;

namespace quavel::test {

namespace {

// An Xvfb on a display number it chose itself (-displayfd), so that runs side by side never meet.
class PrivateXvfb {
public:
    PrivateXvfb() {
        const std::string path = toolPath("Xvfb");
        int fds[2];
        if (path.empty() || ::pipe2(fds, O_CLOEXEC) != 0) return;
        ::fcntl(fds[1], F_SETFD, 0);  // the server writes its display's number here
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {path.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                              "1366x768x24", nullptr};
        if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (pid_ > 0 && ::poll(&p, 1, 15000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~PrivateXvfb() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

void missing(const std::string& name) {
    if (underCI()) ADD_FAILURE() << "Xvfb did not start: " << name << " needs a display";
    else GTEST_SKIP() << "Xvfb did not start: " << name << " needs a display";
}

}  // namespace

bool onADisplay() {
    // The widget tests' main names the platform there.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && !std::string(platform).starts_with("offscreen")) return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const PrivateXvfb xvfb;
    if (xvfb.display().empty()) {
        missing(name);
        return false;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUAVEL_TEST_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb.display()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromStdString("--gtest_filter=" + name)});
    const bool finished = child.waitForStarted(10000) && child.waitForFinished(180000);
    if (!finished) child.kill(), child.waitForFinished(5000);
    const std::string out = child.readAll().toStdString();
    EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << name << " on the display " << xvfb.display() << ":\n" << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << name << " did not run on the display:\n" << out;
    return false;
}

}  // namespace quavel::test
