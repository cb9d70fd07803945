// A change made from a window, as a listener hears it: a real player on the
// real engine plays, through a private PulseAudio server whose pipe sink runs
// on the system's clock and is read by a process of its own, a sound that
// repeats itself exactly every 882 frames (tones at multiples of 50 Hz, one
// in each band of the tower's equaliser). Any change of gain or tone breaks
// that repetition: the first frame that differs from the one a period before
// it is the change heard. With the DSP rack and the hi-fi tower built over
// the player (offscreen, shown), five changes each, timed from the call to
// the moment its first changed frame plays at the sink:
//  - api_chain: a chain set on the player as a route of the API sets it (a
//    preamp at −6 dB and back), no view in between;
//  - rack_switch: a click on the DSP rack's master switch (the chain holds a
//    preamp at −6 dB);
//  - tower_preset: a click on the tower's next PRESET key.
// Counters: the most and the mean, in ms, and the load at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BenchMain.h"
#include "Library/Library.h"
#include "Player/Player.h"
#include "Stores/PlaylistStore.h"
#include "UI/DSP/DSPRackView.h"
#include "UI/DSP/RackSwitch.h"
#include "UI/Tower/EQModule.h"
#include "UI/Tower/HiFiTowerView.h"
#include "UI/Tower/TowerButton.h"
#include "UI/Tower/TowerCanvasDriver.h"
#include "named_frames.h"
#include "support/AlsaCaptureDevices.h"
#include "support/PipeSinkRecording.h"
#include "support/PrivatePulse.h"
#include "support/RealPlayerStores.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kRate = bench::kNamedRate;
constexpr size_t kPeriod = 882;  // frames: 50 Hz at 44.1 kHz
constexpr double kSeconds = 60;  // the file's length

// A 16-bit stereo WAV of tones at 50 Hz multiples, one near each band's centre.
std::string periodicWav(const std::string& path) {
    static const int kTones[] = {50, 100, 250, 500, 1000, 2000, 4000, 8000, 16000};
    std::vector<uint16_t> period(kPeriod);
    for (size_t n = 0; n < kPeriod; ++n) {
        double v = 0;
        for (int f : kTones) v += std::sin(2 * M_PI * f * double(n) / kRate);
        period[n] = uint16_t(int16_t(std::lround(v * 1200)));
    }
    return bench::stereoWav(path, uint32_t(kSeconds * kRate), [&](uint32_t n) {
        return std::pair{period[n % kPeriod], period[n % kPeriod]};
    });
}

int16_t sampleAt(const std::string& r, size_t frame, int channel) {
    int16_t v = 0;
    std::memcpy(&v, r.data() + frame * 4 + size_t(channel) * 2, 2);
    return v;
}

// The first frame from `from` on that differs from the one a period before it.
std::optional<size_t> firstChanged(const std::string& r, size_t from) {
    const size_t frames = r.size() / 4;
    for (size_t i = std::max(from, kPeriod); i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            if (std::abs(int(sampleAt(r, i, c)) - int(sampleAt(r, i - kPeriod, c))) > 40) return i;
    return std::nullopt;
}

// Runs the event loop until `done` holds or `seconds` passed.
bool waitFor(const std::function<bool()>& done, double seconds) {
    return QTest::qWaitFor(done, int(seconds * 1000));
}

struct Rig {
    std::string dir = test::makeTempDir("windowchanges");
    test::PipeSinkRecording recorder{dir};
    test::PrivatePulse pulse{{recorder.sinkCommand("out")}};
    std::unique_ptr<test::RealPlayerStores> stores;
    std::unique_ptr<Player> player;
    Library library;
    std::unique_ptr<PlaylistStore> playlists;
    std::unique_ptr<DSPRackView> rack;
    std::unique_ptr<HiFiTowerView> tower;

    bool start(std::string* why) {
        if (!pulse.ready()) return (*why = pulse.why()), false;
        test::writePulseDefault(pulse.server(), "out");
        recorder.start();
        stores = std::make_unique<test::RealPlayerStores>(dir);
        stores->settings.set("deviceUID", "default");
        stores->settings.set("autoRate", true);
        player = std::make_unique<Player>(stores->playerParts());
        if (!test::devicesListed(*player)) return (*why = "no device listed"), false;
        playlists = std::make_unique<PlaylistStore>(dir + "/playlists.json", Clock::system());
        rack = std::make_unique<DSPRackView>(*player);
        rack->resize(360, 700);
        rack->show();
        tower = std::make_unique<HiFiTowerView>(HiFiTowerView::Parts{*player, library, *playlists, stores->settings,
                                                                     nullptr, nullptr, nullptr, {}});
        tower->resize(860, 1240);
        tower->show();
        Track t;
        t.id = 1;
        t.path = t.title = periodicWav(dir + "/periodic.wav");
        player->play({t}, 0);
        if (!waitFor([&] { return player->live().status().position > 1.0; }, 20)) return (*why = "never played"), false;
        return true;
    }
    ~Rig() {
        tower.reset();
        rack.reset();
        if (player) player->shutdown();
    }
};

double load() {
    double avg[1] = {0};
    return getloadavg(avg, 1) == 1 ? avg[0] : -1;
}

DSPChain preampChain(double db, bool on = true) {
    DSPModule preamp = DSPModule::make(DSPKind::preamp);
    preamp.gainDB = db;
    DSPChain chain;
    chain.modules = {preamp};
    chain.enabled = on;
    return chain;
}

// Five changes made by `change` (its count as argument), each timed from the
// call to the first changed frame heard.
void changesHeard(benchmark::State& state, const std::function<void(Rig&)>& prepare,
                  const std::function<void(Rig&, int)>& change) {
    for (auto _ : state) {
        Rig rig;
        std::string why;
        if (!rig.start(&why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        prepare(rig);
        double most = 0, sum = 0;
        int changes = 0;
        for (int i = 0; i < 5; ++i) {
            // The last change long heard: the sound repeats itself again.
            const double from = rig.recorder.frameAt(Steady::now()).value_or(0);
            waitFor([&] { return rig.recorder.frameAt(Steady::now()).value_or(0) > from + 0.6 * kRate; }, 20);
            const Steady::time_point called = Steady::now();
            change(rig, i);
            const auto at = rig.recorder.frameAt(called);
            if (!at || *at < 0) continue;
            std::optional<size_t> changed;
            waitFor([&] { return (changed = firstChanged(rig.recorder.soFar(), size_t(*at))).has_value(); }, 10);
            if (!changed) continue;
            const double heard = double(*changed - size_t(*at)) / kRate * 1000;
            most = std::max(most, heard);
            sum += heard;
            ++changes;
        }
        state.counters["most_ms"] = most;
        state.counters["mean_ms"] = changes ? sum / changes : 0;
        state.counters["changes"] = changes;
        state.counters["load"] = load();
    }
}

void BM_ApiChain(benchmark::State& state) {
    changesHeard(state, [](Rig&) {}, [](Rig& rig, int i) { rig.player->setChain(preampChain(i % 2 == 0 ? -6 : 0)); });
}

void BM_RackSwitch(benchmark::State& state) {
    changesHeard(state, [](Rig& rig) { rig.player->setChain(preampChain(-6, false)); },
                 [](Rig& rig, int) { QTest::mouseClick(rig.rack->masterSwitch(), Qt::LeftButton); });
}

void BM_TowerPreset(benchmark::State& state) {
    changesHeard(state, [](Rig&) {},
                 [](Rig& rig, int) {
                     TowerButton* key = rig.tower->equaliser().key(QStringLiteral("chevron.right"));
                     test::CanvasDriver(rig.tower->canvas()).click(key->mapToScene(key->boundingRect().center()));
                 });
}

BENCHMARK(BM_ApiChain)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RackSwitch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TowerPreset)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
