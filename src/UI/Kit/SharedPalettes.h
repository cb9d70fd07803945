#pragma once
// One kept palette for each set of colours in use. Every widget that sets a
// palette gets one of its own, with its own cache key, even when its colours
// are the last page's: a style keeping pictures under that key would keep them
// again for every page built anew. The few latest sets of colours are kept;
// the one asked for least recently goes when another comes. Main thread.

#include <QPalette>

#include <deque>

namespace quavel {

class SharedPalettes {
public:
    static constexpr size_t kKept = 16;

    // The kept palette of `palette`'s colours, kept now if none is; its
    // current colour group is `palette`'s.
    QPalette shared(const QPalette& palette);

private:
    std::deque<QPalette> kept_;  // the latest asked for first
};

}  // namespace quavel
