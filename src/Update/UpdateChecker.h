#pragma once
// The updater: one main-thread object that checks the signed version feed,
// and (when the user accepts) downloads, verifies, installs and restarts into
// the offered bundle. Its state is published through stateChanged(); the
// update panel follows it. Network work runs on the "Quavel.update" queue and
// hands its results back to the main thread.

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Update/UpdateInfo.h"
#include "Update/VersionCompare.h"

namespace quavel {

class Clock;
class Http;
class SerialQueue;
class Settings;

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Checking, UpToDate, Available, Downloading, Installing, Failed };
    struct State {
        Phase phase = Phase::Idle;
        UpdateInfo info;         // Available
        double fraction = 0;     // Downloading, 0 to 1
        std::string message;     // Failed: the ready, translated text
        bool checkFailed = false;  // Failed: only the check failed; nothing was being installed
    };

    // Where the checker reaches the world; tests replace each part.
    struct Environment {
        const Http* http = nullptr;
        Settings* settings = nullptr;
        const Clock* clock = nullptr;
        std::string publicKey;  // 32 raw bytes; empty refuses every feed
        RunningSystem system;
        // The running program, and its arguments for the restart.
        std::string programPath;
        std::vector<std::string> arguments;
        // Whether the folder holding the installed bundle may be written.
        std::function<bool(const std::string& folder)> writable;
        // Starts a program without a shell, not waited for, as this process's
        // successor (it waits for this one to end); false when it did not start.
        std::function<bool(const std::string& program, const std::vector<std::string>& args)> launch;
        // Ends this run once the new one has started.
        std::function<void()> quit;
    };

    static UpdateChecker& shared();
    // The environment of the running program.
    static Environment defaultEnvironment();

    explicit UpdateChecker(Environment env, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // The quiet check after launch, at most once per run and only when
    // "checkUpdatesAtLaunch" allows it; false: no check started.
    bool checkAtLaunch();
    // The check the user asks for; false: none started (one runs already,
    // or an update is being downloaded or installed: the panel is shown again).
    bool checkNow();
    // Downloads, verifies, installs and restarts into the offered build;
    // only while it is offered, and once.
    void install(const UpdateInfo& info);
    // Remembers the offered build as skipped and closes the panel.
    void skip(const UpdateInfo& info);
    // The panel was dismissed: back to Idle unless a download or an
    // installation runs.
    void closePanel();

    const State& state() const { return state_; }
    // The running program's version and build, and what it runs on.
    const RunningSystem& runningSystem() const { return env_.system; }
    std::string feedURL() const;

signals:
    void stateChanged();
    // The panel should be shown (and the application brought to the front).
    void panelRequested();

private:
    struct Fetched;
    void check(bool userInitiated);
    void finishCheck(const Fetched& fetched);
    void setState(State s);
    void fail(const char* text, const std::vector<std::string>& args = {});
    void restart(const std::string& bundle, const std::string& attempt, const std::string& staged);

    Environment env_;
    std::unique_ptr<SerialQueue> queue_;
    State state_;
    bool didLaunchCheck_ = false;
    bool checkUserInitiated_ = false;
};

}  // namespace quavel
