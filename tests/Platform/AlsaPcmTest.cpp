// Opening a PCM through ALSA's pulse plugin on a sound server that stopped
// answering: the open gives up after the time it was given, where the plugin
// itself would wait half a minute for the server; and the calls left to such
// a server cost no other device anything, nor wait at quit, whatever name
// reached it. The client library's thread, which carries the writes to the
// server, runs at the priority the output thread runs at.

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "Platform/Alsa/AlsaError.h"
#include "Platform/Alsa/AlsaPcm.h"
#include "Platform/AudioPriority.h"
#include "Platform/BoundedCalls.h"
#include "Platform/ProcessThreads.h"
#include "Platform/Pulse/ServerCheck.h"
#include "support/AlsaCaptureDevices.h"
#include "support/PrivatePulse.h"

namespace quavel {
namespace {

// A quit as main() makes it, `inTheQuit` done as it begins: the calls'
// drain, then the end of their threads waiting for a next call. Returns the
// calls' threads and the client library's ("threaded-ml") still running,
// waited for 10 s at most to go.
std::vector<std::string> threadsLeftByTheQuit(const std::function<void()>& inTheQuit = {}) {
    {
        const BoundedCalls::Sparing quitting;
        if (inTheQuit) inTheQuit();
        BoundedCalls::drainAtQuit();
        BoundedCalls::endIdleThreads(30);
    }
    const auto calls = [] {
        std::vector<std::string> left;
        for (const std::string& thread : otherThreads())
            if (thread.rfind("Quavel.", 0) == 0 || thread == "threaded-ml") left.push_back(thread);
        return left;
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!calls().empty() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    return calls();
}

TEST(AlsaPcm, AnOpenThatDoesNotFinishInTimeFails) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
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

// An open given up on a stopped server leaves nothing the quit cannot end:
// the server is asked on a connection of our own before the plugin's library
// connects to it, so no open waits inside the library, and the quit's drain
// ends the wait of ours. Before, the open's thread and the library's own
// stayed in the library past the quit, half a minute.
TEST(AlsaPcm, AnOpenGivenUpOnAStoppedServerLeavesNoThreadPastTheQuit) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    test::writePulseDefault(pulse.server(), "nul");
    pulse.freeze(true);
    EXPECT_THROW(AlsaPcm::open("default", false, true, 0.3), AlsaError);
    EXPECT_FALSE(AlsaPcm::callsOf("default").answering());
    EXPECT_EQ(threadsLeftByTheQuit(), std::vector<std::string>{});
    pulse.freeze(false);
}

// An open that the plugin's library makes to a server that stops after our
// own connection found it answering is held inside the library, half a
// minute: the quit's drain shuts the library's connection down, and the open
// returns at once.
TEST(AlsaPcm, AnOpenHeldInsideTheLibraryByAStoppedServerEndsAtTheQuit) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    test::writePulseDefault(pulse.server(), "nul");
    pulse.freeze(true);
    BoundedCalls calls;
    std::atomic<bool> returned{false};
    const std::string socket = pulse.server().substr(std::string("unix:").size());
    const auto open = [&returned] {
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0) snd_pcm_close(pcm);
        returned = true;
    };
    EXPECT_EQ(calls.call("Quavel.pcmOpen", 0.3, open, [socket] { pulse::endConnections(socket); }),
              BoundedCalls::Outcome::givenUp);
    BoundedCalls::drainAtQuit();
    EXPECT_EQ(calls.drain(10), 0u);
    EXPECT_TRUE(returned);
    pulse.freeze(false);
}

// This process's threads other than its own (named "Quavel.…"), by id.
std::set<int> libraryThreads() {
    std::set<int> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name.rfind("Quavel.", 0) != 0) out.insert(std::stoi(task.path().filename()));
    }
    return out;
}

TEST(AlsaPcm, TheClientLibrarysThreadRunsAtTheOutputThreadsPriority) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    test::writePulseDefault(pulse.server(), "nul");
    // The policy an output thread gets here (ordinary where it is refused).
    int expected = SCHED_OTHER;
    std::thread([&] {
        if (raiseToAudioPriority()) expected = SCHED_FIFO;
    }).join();

    const std::set<int> before = libraryThreads();
    AlsaPcm pcm = AlsaPcm::open("default", false, true);
    std::vector<int> policies;  // of the threads started and still running: the plugin's
    for (const int tid : libraryThreads())
        if (const int policy = sched_getscheduler(tid); !before.count(tid) && policy >= 0) policies.push_back(policy);
    ASSERT_FALSE(policies.empty());
    for (const int policy : policies) EXPECT_EQ(policy, expected);  // before: SCHED_OTHER
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);  // the caller keeps its own
}

TEST(AlsaPcm, ADropThatIsNotAnsweredIsGivenUpAndFinishesWhenTheServerAnswersAgain) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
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
    EXPECT_EQ(AlsaPcm::callsOf("default").drain(20), 0u);
}

// Plays `seconds` of silence; true once the device took all of it. A stream
// that ran dry (this thread came late to write, beside `stress-ng --cpu 8`)
// is recovered, as the output thread does, and plays on.
bool plays(AlsaPcm& pcm, double seconds) {
    const PcmSetup setup = pcm.configure({PcmFormat::S16_LE}, 2, 44100, 0.02, 4);
    const std::vector<int16_t> frames(size_t(setup.periodFrames) * 2, 0);
    long left = long(seconds * setup.rate);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (left > 0 && std::chrono::steady_clock::now() < limit) {
        const long n = pcm.write(frames.data(), std::min<unsigned long>(setup.periodFrames, (unsigned long)left));
        if (n > 0) left -= n;
        else if (n == -EAGAIN || n == 0) pcm.waitForRoom(100);
        else if (n != -EPIPE || pcm.recover(int(n)) != 0) return false;
    }
    return left <= 0;
}

// A stream closed while its server is stopped, through ALSA's plug over the
// pulse plugin, as the engine lets go of its device at quit: the close waits
// inside the plugin's library for the server, and the quit's drain shuts the
// library's connection down, so neither the close's thread nor the library's
// ("threaded-ml") is left past the quit. Before, both stayed until the server
// answered again.
TEST(AlsaPcm, AStreamClosedOnAStoppedServerLeavesNoThreadPastTheQuit) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    test::writePulseDevice("quavelclosed", pulse.server(), "nul");
    test::writePcmDevice("quavelclosedplug", "type plug\n  slave.pcm \"quavelclosed\"");
    AlsaPcm pcm = AlsaPcm::open("quavelclosedplug", false, true);
    ASSERT_TRUE(plays(pcm, 0.2));
    pulse.freeze(true);
    EXPECT_EQ(threadsLeftByTheQuit([&pcm] { pcm.close(); }), std::vector<std::string>{});
    pulse.freeze(false);
}

int openError(const std::string& name, double seconds = AlsaPcm::kOpenTimeoutSeconds) {
    try {
        AlsaPcm::open(name, false, true, seconds);
    } catch (const AlsaError& e) {
        return e.code();
    }
    return 0;
}

TEST(AlsaPcm, AServerThatStopsAnsweringCostsNoOtherDeviceItsOpens) {
    test::PrivatePulse hung({"load-module module-null-sink sink_name=nul"});
    test::PrivatePulse other({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(hung);
    QUAVEL_NEED_PULSE(other);
    test::writePulseDevice("quavelhung", hung.server(), "nul");
    test::writePulseDevice("quavelother", other.server(), "nul");
    test::writeNullDevice("quavelnull");
    test::writeCardDevice("quavelcard");
    // A card's own device is known by its kind, before it is opened.
    for (const char* card : {"quavelcard", "hw:0", "plughw:0,0", "hw:CARD=PCH,DEV=0"})
        EXPECT_TRUE(AlsaPcm::opensInPlace(card)) << card;
    for (const char* peer : {"quavelhung", "quavelnull", "default", "nosuchdevice"})
        EXPECT_FALSE(AlsaPcm::opensInPlace(peer)) << peer;

    // Streams of the stopped server's device whose drops are given up take all its threads.
    std::vector<AlsaPcm> streams;
    for (size_t i = 0; i < BoundedCalls::kCap; ++i) {
        streams.push_back(AlsaPcm::open("quavelhung", false, true));
        streams.back().configure({PcmFormat::S16_LE}, 2, 44100, 0.02, 4);
    }
    hung.freeze(true);
    for (AlsaPcm& pcm : streams) EXPECT_FALSE(pcm.drop(false, 0.05));
    EXPECT_EQ(openError("quavelhung"), -EAGAIN);
    EXPECT_FALSE(AlsaPcm::callsOf("quavelhung").answering());

    // A card's own device answers for itself (here: no such card), not "Resource temporarily unavailable".
    const int card = openError("quavelcard");
    EXPECT_NE(card, 0);
    EXPECT_NE(card, -EAGAIN);
    EXPECT_NE(card, -ETIMEDOUT);
    // Another server's device and a device of no server open and play.
    for (const char* name : {"quavelother", "quavelnull"}) {
        ASSERT_EQ(openError(name), 0) << name;
        AlsaPcm pcm = AlsaPcm::open(name, false, true);
        EXPECT_TRUE(plays(pcm, 0.3)) << name;
    }
    EXPECT_TRUE(AlsaPcm::callsOf("quavelother").answering());

    hung.freeze(false);
    EXPECT_EQ(AlsaPcm::callsOf("quavelhung").drain(20), 0u);
    EXPECT_TRUE(AlsaPcm::callsOf("quavelhung").answering());
}

TEST(AlsaPcm, OneServerUnderSeveralNamesIsOnePeerThatQuitWaitsOnOnce) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    ASSERT_TRUE(pulse.ready()) << "PulseAudio is needed";
    // One server: its socket written two ways, reached through a plug, and
    // found from PULSE_SERVER by a device that names none.
    const std::string socket = pulse.server().substr(pulse.server().find(':') + 1);
    test::writePulseDevice("quavelone", pulse.server(), "nul");
    test::writePulseDevice("quavelpath", socket, "nul");
    test::writePcmDevice("quavelplug", "type plug\n  slave.pcm \"quavelone\"");
    test::writePcmDevice("quavelenv", "type pulse\n  device \"nul\"");
    setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    const std::vector<std::string> names = {"quavelone", "quavelpath", "quavelplug", "quavelenv"};
    for (const std::string& name : names) EXPECT_EQ(&AlsaPcm::callsOf(name), &AlsaPcm::callsOf("quavelone")) << name;

    std::vector<AlsaPcm> streams;
    for (size_t i = 0; i < BoundedCalls::kCap; ++i) {
        streams.push_back(AlsaPcm::open(names[i % names.size()], false, true));
        streams.back().configure({PcmFormat::S16_LE}, 2, 44100, 0.02, 4);
    }
    pulse.freeze(true);
    // Quit: each stream dropped and closed, then what is under way drained.
    // Before, each name waited a second for its first call.
    const auto asked = std::chrono::steady_clock::now();
    {
        const BoundedCalls::Sparing quitting;
        for (AlsaPcm& pcm : streams) {
            pcm.drop();
            pcm.close();
        }
        BoundedCalls::drainAll(3);
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 0.5);
    // The calls left to the stopped server take its threads under every name:
    // an open is refused at once, where before each name had threads to wait on.
    for (const std::string& name : names) EXPECT_EQ(openError(name, 0.3), -EAGAIN) << name;

    pulse.freeze(false);
    EXPECT_EQ(AlsaPcm::callsOf("quavelenv").drain(20), 0u);
    unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace quavel
