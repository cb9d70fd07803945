/*
 * Drives a recording renderer through the ExternalRenderer interface, then checks the calls it
 * logged and the status it handed back.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/RecordingRenderer.h"

namespace quavel {
namespace {

// The player drives every output through the interface alone.
TEST(ExternalRenderer, IsDrivenThroughTheInterface) {
    auto fake = std::make_shared<test::RecordingRenderer>();
    // The status is prepared beforehand, since the fake returns it as it stands.
    fake->nextStatus.index = 1;
    ErrorSerial(kUPnPErrorSerialBase).fill(fake->nextStatus);

    // Both pointers own the same object: calls go through the interface, checks through the fake.
    std::shared_ptr<ExternalRenderer> renderer = fake;
    renderer->setQueue({Track{}, Track{}});
    renderer->setVolume(0.25);
    renderer->handle(CoreCommand::play(1, 12.5));
    renderer->handle(CoreCommand::pause(true));
    CoreStatus status = renderer->status();
    renderer->shutdown();

    EXPECT_EQ(status.index, 1);
    EXPECT_EQ(status.errorSerial, 2000000);
    EXPECT_EQ(fake->commands(), (std::vector<CoreCommand>{CoreCommand::play(1, 12.5), CoreCommand::pause(true)}));
    // The queue, the volume, two commands and the shutdown make five; asking for the status is not
    // logged.
    ASSERT_EQ(fake->calls.size(), 5u);
    EXPECT_EQ(std::get<test::RecordingRenderer::SetQueue>(fake->calls[0]).queue.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<test::RecordingRenderer::Shutdown>(fake->calls[4]));
}

}  // namespace
}  // namespace quavel
