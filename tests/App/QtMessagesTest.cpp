#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <syslog.h>

#include "App/QtMessages.h"

namespace quavel {
namespace {

TEST(QtMessagesTest, KeepsWarningsOnceEachAndDropsTheNoise) {
    struct Case {
        QtMsgType type;
        QString message;
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {QtWarningMsg, "Settings x: bad file", "Settings x: bad file"},
        {QtCriticalMsg, "out of descriptors", "out of descriptors"},
        {QtDebugMsg, "chatter", std::nullopt},
        {QtInfoMsg, "chatter", std::nullopt},
        // The offscreen platform says so for every frame of every fade.
        {QtWarningMsg, "This plugin does not support setting window opacity", std::nullopt},
        {QtWarningMsg, "This plugin does not support raise()", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(QtMessages::text(c.type, c.message), c.kept) << c.message.toStdString();

    EXPECT_EQ(QtMessages::terminalLine("Media controls not available"), "Quavel: Media controls not available");
    EXPECT_EQ(QtMessages::terminalLine("Quavel: said already"), "Quavel: said already");
}

// Where no system log runs, standard error (a log file, a pipe, never a
// terminal there) is all an abort leaves: errors reach it too, warnings not.
TEST(QtMessagesTest, ErrorsAlsoReachStandardErrorWhenItIsNoTerminal) {
    using testing::AllOf;
    using testing::HasSubstr;
    using testing::Not;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto sayAndAbort = [] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        openlog("Quavel", LOG_PID, LOG_USER);
        QtMessages::install();
        qWarning("a warning for the log alone");
        qCritical("a critical message");
        qFatal("a fatal message");
    };
    EXPECT_DEATH(sayAndAbort(),
                 AllOf(HasSubstr("Quavel: a critical message\n"), HasSubstr("Quavel: a fatal message\n"),
                       Not(HasSubstr("a warning for the log alone"))));
}

}  // namespace
}  // namespace quavel
