#include <gtest/gtest.h>

#include "Network/AirPlayRenderer.h"
#include "Network/NetworkRenderer.h"

namespace quavel {
namespace {

TEST(AirPlayRenderer, PlayStartsNothingAndSaysWhyEachTime) {
    AirPlayRenderer r;
    r.setQueue({Track{}, Track{}});
    for (int attempt = 1; attempt <= 2; ++attempt) {
        r.handle(CoreCommand::play(1, 30));
        const CoreStatus s = r.status();
        EXPECT_FALSE(s.playing);
        EXPECT_FALSE(s.index.has_value());
        ASSERT_TRUE(s.error.has_value());
        EXPECT_FALSE(s.error->empty());
        EXPECT_EQ(s.errorSerial, kAirPlayErrorSerialBase + attempt);
    }
    // Reused after a stop: the serial keeps counting, the text stays.
    r.handle(CoreCommand::stop());
    EXPECT_EQ(r.status().errorSerial, kAirPlayErrorSerialBase + 2);
    EXPECT_EQ(AirPlayRenderer::shared(), AirPlayRenderer::shared());
}

TEST(NetworkRenderer, ChromecastsAndUPnPRenderersCanBeUsed) {
    NetworkDevice cast;
    cast.kind = NetworkDevice::Cast{};
    cast.port = 8009;
    NetworkDevice upnp;
    upnp.kind = NetworkDevice::UPnP{"http://192.168.1.20/ctl", std::nullopt};
    EXPECT_NE(NetworkRenderer::make(cast), nullptr);
    EXPECT_NE(NetworkRenderer::make(upnp), nullptr);
    cast.port = 0;  // no port to reach it at
    EXPECT_EQ(NetworkRenderer::make(cast), nullptr);
}

}  // namespace
}  // namespace quavel
