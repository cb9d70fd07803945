// A change of ReplayGain while the ring holds a gapless join or a crossfade
// ahead of the output: what the output had not reached is rendered again,
// across the join and through the fade, exactly as it is when the setting
// held from the start.
#include <pthread.h>
#include <sched.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "EngineTestLanguage.h"
#include "PlaybackCoreHarness.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using namespace quavel::test;

namespace {

struct PlaybackCoreRetune : ::testing::Test {
    void SetUp() override { useSpanish(); }
};

enum class Setting { off, on, switchedOn };

// The thread of this process named `name`, or 0.
pid_t threadNamed(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) return pid_t(std::stoi(task.path().filename().string()));
    }
    return 0;
}

// A busy machine, as the decode thread meets it: a real-time thread spins
// on the one CPU the decode thread may run on, and keeps every ordinary
// thread from it, until `done` holds or `seconds` (less than the kernel's
// real-time share of a second, so that it spins unbroken) passed.
class BusyCPU {
public:
    BusyCPU(pid_t decode, std::function<bool()> done, double seconds) {
        cpu_set_t all;
        sched_getaffinity(0, sizeof all, &all);
        int cpu = -1;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all)) cpu = c;
        cpu_set_t one, others = all;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        CPU_CLR(cpu, &others);
        if (CPU_COUNT(&others) == 0 || sched_setaffinity(decode, sizeof one, &one) != 0) return;
        // The test's own thread runs elsewhere meanwhile.
        testThread_ = pthread_self();
        saved_ = all;
        pthread_setaffinity_np(*testThread_, sizeof others, &others);
        std::promise<bool> started;
        auto spinning = started.get_future();
        spinner_ = std::thread([this, one, done = std::move(done), seconds, started = std::move(started)]() mutable {
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
            sched_param param{};
            param.sched_priority = sched_get_priority_min(SCHED_FIFO);
            if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
                started.set_value(false);
                return;
            }
            started.set_value(true);
            const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < limit)
                if (done()) {
                    doneWhileBusy_ = true;
                    return;
                }
        });
        busy_ = spinning.get();
    }
    ~BusyCPU() {
        if (spinner_.joinable()) spinner_.join();
        if (testThread_) pthread_setaffinity_np(*testThread_, sizeof saved_, &saved_);
    }
    BusyCPU(const BusyCPU&) = delete;
    BusyCPU& operator=(const BusyCPU&) = delete;
    bool busy() const { return busy_; }
    // Waits for the spinner's end: true when `done` held before it.
    bool doneWhileBusy() {
        if (spinner_.joinable()) spinner_.join();
        return doneWhileBusy_;
    }

private:
    std::thread spinner_;
    std::optional<pthread_t> testThread_;
    cpu_set_t saved_{};
    bool busy_ = false;
    bool doneWhileBusy_ = false;
};

// Plays two tracks (ReplayGain −6 and −12 dB) and returns the 80000 frames
// heard; `switchedOn` turns ReplayGain on once 10000 frames were heard.
// With `busy`, the change is asked while a busy CPU keeps ordinary threads
// from the decode thread, and it must be taken up before that ends.
std::vector<float> heard(Setting setting, bool crossfade, bool busy = false) {
    CoreHarness h;
    h.start();
    CoreConfig cfg;
    cfg.device = h.device;
    cfg.crossfadeSeconds = crossfade ? 0.2 : 0;
    cfg.replayGain = setting == Setting::on ? ReplayGainMode::track : ReplayGainMode::off;
    h.core->setConfig(cfg);
    FakeTrackShape first, second;
    first.frames = 30000;
    second.frames = 60000;
    second.seed = 2;
    Track a = h.track("a.flac", first, "Uno");
    Track b = h.track("b.flac", second, crossfade ? "Dos" : "Uno");
    a.rgTrack = -6;
    b.rgTrack = -12;
    h.core->setQueue({a, b});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.render(10000, 1000);
    if (setting == Setting::switchedOn) {
        cfg.replayGain = ReplayGainMode::track;
        const auto shown = [&] { return h.core->status().replayGainDB == -6; };
        if (busy) {
            BusyCPU cpu(threadNamed("Quavel.decode"), shown, 0.8);
            if (!cpu.busy()) {
                if (underCI()) ADD_FAILURE() << "no real-time priority to keep a CPU busy with";
                return {};
            }
            h.core->setConfig(cfg);
            EXPECT_TRUE(cpu.doneWhileBusy()) << "the change waited for the busy CPU";
        } else {
            h.core->setConfig(cfg);
        }
        // Shown at once, and the output has been asked to cut.
        eventually(shown);
    }
    h.render(70000, 1000);
    EXPECT_EQ(h.core->status().underruns, 0u);
    return h.port->capturesCopy().at(0);
}

// As it was up to the cut, the output's next period and its margin past where
// the change was asked, then, after a few milliseconds' crossfade, frame for
// frame what the setting gives from the start.
void expectChangedAtTheCut(const std::vector<float>& off, const std::vector<float>& on, const std::vector<float>& changed) {
    const size_t cut = 10000 + 1000 + size_t(std::lround(PlaybackCore::kRetuneMarginSeconds * 44100));
    const size_t splice = size_t(std::lround(PlaybackCore::kRetuneSpliceSeconds * 44100));
    ASSERT_EQ(changed.size(), size_t(2 * 80000));
    ASSERT_EQ(off.size(), changed.size());
    ASSERT_EQ(on.size(), changed.size());
    for (size_t i = 0; i < 2 * cut; ++i) ASSERT_EQ(changed[i], off[i]) << "frame " << i / 2;
    EXPECT_NE(changed[2 * cut], off[2 * cut]);
    for (size_t i = 2 * (cut + splice); i < changed.size(); ++i) ASSERT_EQ(changed[i], on[i]) << "frame " << i / 2;
}

}  // namespace

TEST_F(PlaybackCoreRetune, AChangeRendersTheUnheardFramesAgainAcrossAJoinAndAFade) {
    for (const bool crossfade : {false, true}) {
        SCOPED_TRACE(crossfade ? "crossfade" : "gapless join");
        expectChangedAtTheCut(heard(Setting::off, crossfade), heard(Setting::on, crossfade),
                              heard(Setting::switchedOn, crossfade));
    }
}

// Ordinary threads kept from the decode thread's CPU (a busy machine) do not
// keep a change from being taken up at once: the output cuts where it would
// on an idle one, and the output never plays the old rendering on meanwhile.
TEST_F(PlaybackCoreRetune, AChangeOnABusyMachineIsTakenUpAtOnce) {
    const auto changed = heard(Setting::switchedOn, false, true);
    if (changed.empty() && !underCI()) GTEST_SKIP() << "no real-time priority to keep a CPU busy with";
    expectChangedAtTheCut(heard(Setting::off, false), heard(Setting::on, false), changed);
}
