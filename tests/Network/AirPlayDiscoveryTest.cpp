// The search for AirPlay speakers leaves the user's sound server as it was
// found: a module Quavel loaded is unloaded when it leaves, one the server had
// already stays. A server's module without arguments stands in for its RAOP
// discovery, which needs an mDNS daemon.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Network/AirPlayDiscovery.h"
#include "Platform/BoundedCalls.h"
#include "Platform/CallLimits.h"
#include "support/PrivatePulse.h"
#include "support/QuittingProcess.h"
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

// The quitting program for the test below, in a process of its own: it has
// the server look, says so, waits for a line (the server is stopped meanwhile),
// then quits as main() does and says how long that took. Nothing outside it.
QUAVEL_QUITTING_CHILD(AirPlayDiscoveryQuits) {
    auto* discovery = new AirPlayDiscovery("module-always-sink");  // as the process's own, never destroyed
    std::printf("%s\n", !discovery->start() && discovery->loaded() ? "loaded" : "not loaded");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    const auto begun = std::chrono::steady_clock::now();
    discovery->leaveAtQuit();
    BoundedCalls::drainAtQuit();
    std::printf("took %.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
    std::fflush(stdout);
    std::_Exit(0);
}

// A quit while the server does not answer (stopped, or held by a speaker)
// waits for it no longer than the rest of the quit, and the module Quavel
// loaded is gone once the server goes on, after Quavel has ended.
TEST(AirPlayDiscovery, AQuitWhileTheServerIsStoppedIsQuickAndTheModuleGoesWhenItGoesOn) {
    const std::string module = "module-always-sink";
    test::PrivatePulse pulse({});
    QUAVEL_NEED_PULSE(pulse);
    QProcess quitting;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", QString::fromStdString(pulse.server()));
    test::startQuitting(quitting, "AirPlayDiscoveryQuits", env);
    ASSERT_TRUE(test::quittingSaid(quitting, "loaded\n", 20000)) << quitting.peek(1 << 16).toStdString();
    ASSERT_FALSE(quitting.peek(1 << 16).contains("not loaded"));
    ASSERT_TRUE(serverHas(pulse, module));
    pulse.freeze(true);
    quitting.write("quit\n");
    // The child often ends while its last line is waited for.
    const bool quit = test::quittingSaid(quitting, "took ", 20000) && test::processEnded(quitting, 20000);
    pulse.freeze(false);
    ASSERT_TRUE(quit) << quitting.readAll().toStdString();
    const QByteArray out = quitting.readAll();
    const double took = out.mid(out.indexOf("took ") + 5).trimmed().split('\n').first().toDouble();
    std::printf("Quit in %.3f s with the server stopped\n", took);
    // Before: 3.0 s, and the module stayed (a new connection cannot reach a
    // stopped server). Now the quit's drain bounds it, and a loaded machine
    // adds its share.
    EXPECT_LT(took, limits::kQuitDrainSeconds + 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !serverHas(pulse, module); }, 10000));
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
