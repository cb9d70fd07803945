// Opening a PCM through ALSA's pulse plugin on a sound server that stopped
// answering: the open gives up after the time it was given, where the plugin
// itself would wait half a minute for the server.

#include <gtest/gtest.h>

#include <cerrno>

#include "Platform/Alsa/AlsaError.h"
#include "Platform/Alsa/AlsaPcm.h"
#include "support/AlsaCaptureDevices.h"
#include "support/PrivatePulse.h"

namespace quavel {
namespace {

TEST(AlsaPcm, AnOpenThatDoesNotFinishInTimeFails) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    if (!pulse.ready()) GTEST_SKIP() << "PulseAudio is not installed";
    test::writePulseDefault(pulse.server(), "nul");
    EXPECT_TRUE(AlsaPcm::open("default", false, true));  // the server answers

    pulse.freeze(true);
    int code = 0;
    try {
        AlsaPcm::open("default", false, true, 0.3);
    } catch (const AlsaError& e) {
        EXPECT_EQ(e.call(), "snd_pcm_open");
        code = e.code();
    }
    EXPECT_EQ(code, -ETIMEDOUT);  // before: "Connection refused", thirty seconds later
    pulse.freeze(false);
}

}  // namespace
}  // namespace quavel
