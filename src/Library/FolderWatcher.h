#pragma once
// Watches the library folders and calls onChange once a burst of file events
// has been quiet for 3 s, so that copying a whole album causes one rescan
// after the copy rather than one per file. When the system's limit on
// watched folders is reached, the folders are also rescanned periodically
// (said once per process in the log).
//
// Main thread. The delays run on an injected Clock; callers that drive a
// ManualClock call fireIfDue() themselves.

#include <QObject>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Debounce.h"
#include "Platform/FileWatch.h"

namespace quavel {

class Clock;

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr double kDebounce = 3.0;
    // How often folders are rescanned when they cannot all be watched.
    static constexpr double kPeriodicRescan = 300.0;

    struct Options {
        const Clock* clock = nullptr;  // the system clock when null
        double debounce = kDebounce;
        double periodicRescan = kPeriodicRescan;
        FileWatch::Options watch;
    };

    FolderWatcher(const std::vector<std::string>& paths, std::function<void()> onChange, Options options,
                  QObject* parent = nullptr);

    const std::vector<std::string>& paths() const { return paths_; }
    // Watching fell back to periodic rescans.
    bool periodic() const { return periodic_.pending(); }
    FileWatch& fileWatch() { return watch_; }

    // Runs the debounced change or the periodic rescan when its time has come.
    bool fireIfDue();

private:
    void startPeriodic();

    const std::vector<std::string> paths_;
    const std::function<void()> onChange_;
    const double periodicSeconds_;
    FileWatch watch_;
    Debounce debounce_;
    Debounce periodic_;  // armed again after each run
};

}  // namespace quavel
