// Switching the manual window to its largest chapter, on the offscreen
// platform: the old page goes, the new one's widgets are made, laid out and
// painted once, as a reader sees it after clicking the chapter in the list.
// Each iteration switches from the first chapter to the largest one; only
// the switch to the largest is timed. Target: under 50 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QScrollArea>

#include <chrono>
#include <cstdlib>

#include "UI/Manual/ManualView.h"

namespace {

using namespace quavel;

size_t largest(const std::vector<MChapter>& chapters) {
    size_t best = 0;
    for (size_t i = 0; i < chapters.size(); ++i)
        if (chapters[i].blocks.size() > chapters[best].blocks.size()) best = i;
    return best;
}

void BM_SwitchToLargestChapter(benchmark::State& state) {
    const std::vector<MChapter>& chapters = Manual::manual();
    if (chapters.empty()) {
        state.SkipWithError("the manual has no chapters");
        return;
    }
    const size_t target = largest(chapters);
    ManualView view;
    view.resize(1100, 780);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.chapterList()->setCurrentRow(0);
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        view.chapterList()->setCurrentRow(int(target));
        // Layout and one paint of what the window shows.
        view.repaint();
        QApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["blocks"] = double(chapters[target].blocks.size());
}
BENCHMARK(BM_SwitchToLargestChapter)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
