/*
 * Turns file events into a delayed callback: a reported change arms the debounce, whose expiry
 * runs onChange, and reaching the watch limit starts a second timer that runs it periodically.
 */
#include "Library/FolderWatcher.h"

#include <atomic>

#include "Platform/Clock.h"

namespace quavel {

namespace {

const Clock& clockOf(const FolderWatcher::Options& o) { return o.clock ? *o.clock : Clock::system(); }

}  // namespace

FolderWatcher::FolderWatcher(const std::vector<std::string>& paths, std::function<void()> onChange,
                             Options options, QObject* parent)
    : QObject(parent),
      paths_(paths),
      onChange_(std::move(onChange)),
      periodicSeconds_(options.periodicRescan),
      watch_(paths, options.watch),
      debounce_(clockOf(options), options.debounce, [this] { onChange_(); }),
      periodic_(clockOf(options), options.periodicRescan, [this] {
          // Armed anew on each run, as one arm gives one run; without this the periodic rescans
          // would stop after the first.
          startPeriodic();
          onChange_();
      }) {
    connect(&watch_, &FileWatch::changed, this, [this] { debounce_.arm(); });
    connect(&watch_, &FileWatch::limitHit, this, &FolderWatcher::startPeriodic);
    // The limit may already be reached while watch_ is constructed, before the signal above is
    // connected, so the state is asked for too.
    if (watch_.limitReached()) startPeriodic();
}

void FolderWatcher::startPeriodic() {
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        qWarning("Library: the system's limit on watched folders is reached; the music folders are rescanned "
                 "every %.0f s instead of on every change (raise fs.inotify.max_user_watches to watch them all)",
                 periodicSeconds_);
    periodic_.arm();
}

bool FolderWatcher::fireIfDue() {
    // Kept in a variable so that the periodic timer is also polled when the debounce has just
    // fired.
    const bool changed = debounce_.fireIfDue();
    return periodic_.fireIfDue() || changed;
}

}  // namespace quavel
