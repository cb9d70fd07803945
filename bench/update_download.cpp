// An update bundle of 200 MB downloaded from a loopback server and hashed
// while it streams, with the update panel following its progress: the main
// thread's longest stall while it runs (a 1 ms timer measures the gaps), and
// the time to download and verify.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <random>

#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Settings.h"
#include "Update/UpdateChecker.h"
#include "Update/UpdatePanel.h"
#include "Update/UpdateFixtures.h"
#include <cstring>
#include "support/TestEnvironment.h"

using namespace quavel;
using namespace quavel::test;
namespace fs = std::filesystem;
using Phase = UpdateChecker::Phase;

// The key, server and bundle are made once, outside the loop; each iteration gets fresh install
// and settings folders. The counters cover only the stretch from install until the phase leaves
// Downloading, while the benchmark's own time also takes in the feed check.
static void BM_DownloadAndVerify200MB(benchmark::State& state) {
    std::string bundleBytes(200u << 20, '\0');
    std::mt19937_64 random(7);
    // 200u << 20 is 209715200 bytes, filled by 26214400 draws of 8 bytes; the fixed seed gives the
    // same bundle on each run.
    for (size_t i = 0; i + 8 <= bundleBytes.size(); i += 8) {
        const uint64_t v = random();
        std::memcpy(bundleBytes.data() + i, &v, 8);
    }
    SigningKey key;
    FeedServer server;
    server.offerBundle(bundleBytes, key);
    // clear alone keeps the capacity, so shrink_to_fit asks for the 200 MB to be given back before
    // timing starts.
    bundleBytes.clear();
    bundleBytes.shrink_to_fit();

    double longest = 0, seconds = 0;
    for (auto _ : state) {
        const std::string root = makeTempDir("installed");
        fs::create_directories(root + "/Quavel/bin");
        std::ofstream(root + "/Quavel/bin/quavel") << "old";
        std::ofstream(root + "/Quavel/bundle.json") << R"({"id":"quavel","version":"2.0.3","build":38,"architecture":"x86_64"})";
        Settings settings(makeTempDir("settings") + "/settings.json");
        settings.set("updateFeedURL", server.url("/version.json"));
        UpdateChecker::Environment env;
        env.http = &Http::shared();
        env.settings = &settings;
        env.clock = &Clock::system();
        env.publicKey = key.publicKey();
        env.system = testSystem();
        env.programPath = root + "/Quavel/bin/quavel";
        env.writable = [](const std::string&) { return true; };
        // Launching reports failure and quit does nothing, so an install cannot start a program or
        // end the benchmark process.
        env.launch = [](const std::string&, const std::vector<std::string>&) { return false; };
        env.quit = [] {};
        UpdateChecker checker(env);
        UpdatePanel panel(checker);
        panel.present();
        checker.checkNow();
        while (checker.state().phase == Phase::Checking) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (checker.state().phase != Phase::Available) {
            state.SkipWithError("the feed was not accepted");
            return;
        }
        QElapsedTimer clock, gap;
        double worst = 0;
        QTimer probe;
        probe.setInterval(1);
        // The timer fires only when the main thread returns to its event loop, so a 30 ms block
        // shows up as a gap of about 30 ms; an idle loop still reads about 1 ms.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            worst = std::max(worst, gap.nsecsElapsed() / 1e9);
            gap.restart();
        });
        clock.start();
        // gap has to run before the first timeout reads it, and probe starts ahead of install so
        // that time blocked inside that call counts too.
        gap.start();
        probe.start();
        checker.install(checker.state().info);
        while (checker.state().phase == Phase::Downloading)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        seconds = clock.nsecsElapsed() / 1e9;
        probe.stop();
        // The stall is the worst of all iterations, whereas seconds keeps the last one; with
        // Iterations(1) both describe the same download.
        longest = std::max(longest, worst);
        // Not an archive: the bytes were verified, then the bundle is refused.
        if (checker.state().phase == Phase::Failed && checker.state().message.find("SHA-256") != std::string::npos)
            state.SkipWithError("the download did not verify");
    }
    state.counters["longest_stall_ms"] = longest * 1000;
    state.counters["download_verify_s"] = seconds;
}
BENCHMARK(BM_DownloadAndVerify200MB)->Iterations(1)->Unit(benchmark::kMillisecond);
