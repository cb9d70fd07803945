#pragma once
// A real `quavel` started offscreen in a throw-away HOME, its sound going to
// ALSA's `file` plugin (unless the HOME has its own ALSA configuration), and
// its local API driven over HTTP with curl.

#include <QProcess>

#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "Platform/Json.h"

namespace quavel::test {

struct HttpReply {
    int code = 0;      // 0 when curl got no reply
    std::string text;  // the body as received
    Json body;         // the body parsed; null when it is not JSON
};

// Makes `folder` holding one 16-bit 44.1 kHz FLAC of a sine, `seconds` long,
// dated a day back (a file the scan takes as settled).
bool writeSineFolder(const std::string& folder, int seconds);

class RunningQuavel {
public:
    // `root`: an empty folder of its own; HOME and the sound file go inside.
    explicit RunningQuavel(std::string root);
    ~RunningQuavel();  // stops the app
    RunningQuavel(const RunningQuavel&) = delete;
    RunningQuavel& operator=(const RunningQuavel&) = delete;

    // The app's HOME, and its support folder ($XDG_DATA_HOME/Quavel), where api.json appears.
    const std::string& home() const { return home_; }
    std::string supportDir() const;
    // Stores a setting in the app's settings file; before start only.
    void setSetting(const std::string& name, const Json& value);
    // Gives the app this environment variable (before start).
    void setEnvironment(const std::string& name, const std::string& value);
    // Starts this program in place of the build's own (before start).
    void setProgram(std::string path) { program_ = std::move(path); }
    // Lists a music folder in the library's database, so the app scans it at start.
    bool addLibraryFolder(const std::string& folder);

    // Starts the app and waits, at most `seconds`, until api.json names this
    // process and a port that answers. On failure *why says what was missing, with the app's output.
    bool start(std::string* why, double seconds = 30);
    // start() in two steps: the app starts, then its API is waited for.
    bool launch(std::string* why);
    bool waitForApi(std::string* why, double seconds = 30);
    // Lists `music`, starts the app and waits until its scan holds `tracks` tracks;
    // on failure *why says which step failed, with the app's output.
    bool startWithLibrary(const std::string& music, int tracks, std::string* why);
    // Asks the app to quit, then kills it when it does not.
    void stop();
    // Asks the app to quit (SIGTERM) and returns at once.
    void quit();
    // Waits at most `seconds` for the app to end by itself; its exit code, or nothing.
    std::optional<int> waitForEnd(double seconds);
    qint64 pid() const { return process_.processId(); }

    // api.json as read when the app started.
    const Json& info() const { return info_; }
    int port() const;

    // One request with the right bearer token; `body` is sent when not empty.
    HttpReply call(const std::string& method, const std::string& target, const std::string& body = {}) const;
    // The same with this "Authorization" value, or without the header (nullopt).
    HttpReply callAs(const std::optional<std::string>& authorization, const std::string& method,
                     const std::string& target, const std::string& body = {}) const;

    // Asks GET /v1/library until the scan is over with `tracks` tracks, at most `seconds`.
    bool waitForLibrary(int tracks, double seconds = 30);

    // Asks GET /v1/status until its "state" is `state`, at most `seconds`.
    bool waitForState(const std::string& state, double seconds = 15);
    // Asks GET /v1/status until its body holds `done`, at most `seconds`.
    bool waitForStatus(const std::function<bool(const Json&)>& done, double seconds = 15);

    // What the app wrote on its standard error, for failure messages.
    std::string output() const;
    // Its threads it said were still running as main returned, by name.
    std::vector<std::string> threadsLeft() const;

private:
    std::string root_;
    std::string home_;
    // The build's own program, or the one QUAVEL_PROGRAM names (the build
    // under the sanitizers, for a run of the same tests under them).
    std::string program_ = std::getenv("QUAVEL_PROGRAM") && *std::getenv("QUAVEL_PROGRAM") ? std::getenv("QUAVEL_PROGRAM")
                                                                                         : QUAVEL_APP_PATH;
    QProcess process_;
    std::vector<std::pair<std::string, std::string>> environment_;
    Json info_;
};

}  // namespace quavel::test
