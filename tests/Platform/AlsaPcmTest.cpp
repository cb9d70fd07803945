// Opening a PCM through ALSA's pulse plugin on a sound server that stopped
// answering: the open gives up after the time it was given, where the plugin
// itself would wait half a minute for the server.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>

#include "Platform/Alsa/AlsaError.h"
#include "Platform/Alsa/AlsaPcm.h"
#include "Platform/BoundedCalls.h"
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

TEST(AlsaPcm, ADropThatIsNotAnsweredIsGivenUpAndFinishesWhenTheServerAnswersAgain) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    if (!pulse.ready()) GTEST_SKIP() << "PulseAudio is not installed";
    test::writePulseDefault(pulse.server(), "nul");
    AlsaPcm pcm = AlsaPcm::open("default", false, true);
    pcm.configure({PcmFormat::S16_LE}, 2, 44100, 0.04, 3);
    EXPECT_TRUE(pcm.drop(true));  // the server answers

    pulse.freeze(true);
    auto dropped = std::async(std::launch::async, [&] { return pcm.drop(true); });
    // Before, the drop waited for the server as long as it stayed stopped.
    const bool returned = dropped.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    pulse.freeze(false);
    EXPECT_TRUE(returned);
    EXPECT_FALSE(dropped.get());
    EXPECT_FALSE(pcm);  // the handle went with the call, which closes it
    // Once the server answers, the call ends and its thread is joined.
    EXPECT_EQ(BoundedCalls::shared().drain(20), 0u);
}

}  // namespace
}  // namespace quavel
