#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <QApplication>

#include "support/TestEnvironment.h"
#include "UI/Kit/InlinePainting.h"

namespace quavel::bench {

namespace {
Hooks& installed() {
    static Hooks hooks;
    return hooks;
}
}  // namespace

bool hook(Hooks hooks) {
    installed() = std::move(hooks);
    return true;
}

}  // namespace quavel::bench

int main(int argc, char** argv) {
    const quavel::bench::Hooks& hooks = quavel::bench::installed();
    if (hooks.first)
        if (const std::optional<int> rc = hooks.first(argc, argv)) return *rc;
    quavel::test::isolateEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Drawn as the program draws.
    quavel::InlinePainting::install();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (hooks.setUp) hooks.setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (hooks.report) hooks.report();
    quavel::test::removeTestRoot();
    // Benchmarks keep their worlds (players, servers with their threads) in
    // statics and leaks: the program ends here rather than destroy them after
    // the application is gone.
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}
