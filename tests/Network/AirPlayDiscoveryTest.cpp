// The search for AirPlay speakers leaves the user's sound server as it was
// found: a module Quavel loaded is unloaded when it leaves, one the server had
// already stays. A server's module without arguments stands in for its RAOP
// discovery, which needs an mDNS daemon.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Network/AirPlayDiscovery.h"
#include "support/PrivatePulse.h"
#include "support/Tools.h"

namespace quavel {
namespace {

bool serverHas(const test::PrivatePulse& pulse, const std::string& module) {
    const auto listed = test::runTool("pactl", {"-s", pulse.server(), "list", "short", "modules"}, 10);
    return listed.out.find(module) != std::string::npos;
}

TEST(AirPlayDiscovery, UnloadsWhenLeavingOnlyTheModuleItLoaded) {
    const std::string module = "module-always-sink";
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there ? "loaded before" : "loaded by Quavel");
        test::PrivatePulse pulse(there ? std::vector<std::string>{"load-module " + module} : std::vector<std::string>{});
        QUAVEL_NEED_PULSE(pulse);
        ::setenv("PULSE_SERVER", pulse.server().c_str(), 1);
        AirPlayDiscovery discovery(module);
        EXPECT_EQ(discovery.start(), std::nullopt);
        EXPECT_TRUE(serverHas(pulse, module));
        EXPECT_EQ(discovery.loaded().has_value(), !there);
        discovery.leave();
        // Before, the module stayed in the user's server after Quavel quit.
        EXPECT_EQ(serverHas(pulse, module), there);
        ::unsetenv("PULSE_SERVER");
    }
}

TEST(AirPlayDiscovery, SaysWhyTheServerCannotLook) {
    test::PrivatePulse pulse({});
    QUAVEL_NEED_PULSE(pulse);
    ::setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    AirPlayDiscovery discovery("module-that-does-not-exist");
    const auto why = discovery.start();
    ASSERT_TRUE(why.has_value());
    EXPECT_NE(why->find("pulseaudio-module-raop"), std::string::npos) << *why;
    EXPECT_EQ(discovery.loaded(), std::nullopt);
    ::unsetenv("PULSE_SERVER");
}

// The speakers are what the sound server shows as AirPlay (its RAOP sinks),
// named as people read them; none when no server answers.
TEST(AirPlayDiscovery, ListsTheServersAirPlaySpeakers) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=studio",
                              "load-module module-null-sink sink_name=raop_sink.salon sink_properties=device.description=Salon",
                              "load-module module-null-sink sink_name=raop_sink.cocina sink_properties=device.description=Cocina"});
    QUAVEL_NEED_PULSE(pulse);
    ::setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    std::vector<AirPlaySpeaker> found = AirPlayDiscovery::speakers();
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.sink < b.sink; });
    EXPECT_EQ(found, (std::vector<AirPlaySpeaker>{{"raop_sink.cocina", "Cocina"}, {"raop_sink.salon", "Salon"}}));
    pulse.kill();
    EXPECT_TRUE(AirPlayDiscovery::speakers().empty());
    ::unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace quavel
