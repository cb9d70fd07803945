#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quavel
