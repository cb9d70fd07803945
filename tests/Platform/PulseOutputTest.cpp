// The sound server's connection against a server that stopped answering:
// every wait for its answer has a time limit, where it used to wait as long
// as the server stayed stopped.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "Platform/Pulse/PulseOutput.h"
#include "support/PrivatePulse.h"

namespace quavel {
namespace {

TEST(PulseOutput, WaitsForAServerThatStoppedAnsweringOnlyALimitedTime) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    ::setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    auto server = std::make_unique<pulse::PulseOutput>("Quavel", 0.5);
    EXPECT_EQ(server->sinks().size(), 1u);

    pulse.freeze(true);
    // A connection made before, and one made now.
    auto listed = std::async(std::launch::async, [&] {
        std::string errors;
        try {
            server->sinks();
        } catch (const pulse::PulseError& e) {
            errors += e.what();
        }
        try {
            pulse::PulseOutput late("Quavel", 0.5);
        } catch (const pulse::PulseError& e) {
            errors += std::string("|") + e.what();
        }
        return errors;
    });
    const bool returned = listed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    pulse.freeze(false);
    EXPECT_TRUE(returned);
    // Both failed, each naming its call (and libpulse's "timeout", in the session's language).
    const std::string errors = listed.get();
    EXPECT_EQ(errors.rfind("pa_context_get_sink_info_list: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("|pa_context_connect: "), std::string::npos) << errors;
    ::unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace quavel
