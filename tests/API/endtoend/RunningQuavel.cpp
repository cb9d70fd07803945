/*
 * Runs the real program as a child process in a HOME of its own and talks to it over local HTTP
 * with curl. Folders, settings, environment and library rows are prepared first, because launch()
 * hands the environment over and the program finds the rest on disk. waitForApi() then reads the
 * port and token from api.json into info_, and each later request is built from those, so calls
 * belong after it. The waiting methods look again about every 100 ms and give up early once the
 * process has ended. What the program prints collects in one file under the root, which output()
 * and threadsLeft() read back.
 */
#include "API/endtoend/RunningQuavel.h"

#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/AudioFixtures.h"
#include "support/Tools.h"

namespace fs = std::filesystem;

namespace quavel::test {

namespace {

// Doubles each single quote so that a path stays one SQL literal: it's becomes 'it''s'.
std::string quotedSql(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

}  // namespace

// home_ is built from the member root_, as the parameter has been moved from by then; this needs
// root_ to be declared before home_ in the class.
RunningQuavel::RunningQuavel(std::string root) : root_(std::move(root)), home_(root_ + "/home") {
    for (const char* dir : {"/.config", "/.local/share/Quavel", "/.cache"}) fs::create_directories(home_ + dir);
    fs::create_directories(root_ + "/run");
    // This folder becomes XDG_RUNTIME_DIR, which must be open to its owner alone.
    fs::permissions(root_ + "/run", fs::perms::owner_all, fs::perm_options::replace);
    // The default device records to a file through ALSA's `file` plugin: no sound card needed.
    if (!fs::exists(home_ + "/.asoundrc"))
        writeFile(home_ + "/.asoundrc", "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + root_ +
                                            "/out.raw\"\n  format \"raw\"\n}\n");
}

RunningQuavel::~RunningQuavel() { stop(); }

std::string RunningQuavel::supportDir() const { return home_ + "/.local/share/Quavel"; }

void RunningQuavel::setSetting(const std::string& name, const Json& value) {
    const std::string path = home_ + "/.config/Quavel/settings.json";
    // Text that does not parse counts as an empty object, and settings stored by earlier calls are
    // kept.
    Json settings = parseJson(readFile(path)).value_or(Json::object());
    settings[name] = value;
    fs::create_directories(home_ + "/.config/Quavel");
    writeFile(path, settings.dump());
}

void RunningQuavel::setEnvironment(const std::string& name, const std::string& value) {
    environment_.emplace_back(name, value);
}

bool writeSineFolder(const std::string& folder, int seconds) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const std::string path = folder + "/long.flac";
    if (!runOk("sox", {"-D", "-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", std::to_string(seconds), "sine",
                       "440", "vol", "0.3"}))
        return false;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24));
    return true;
}

bool RunningQuavel::addLibraryFolder(const std::string& folder) {
    // Creates the table itself, since in a fresh HOME the program has not yet made its database.
    // Listing the same folder twice breaks the primary key.
    return runOk("sqlite3", {supportDir() + "/library.sqlite",
                             "CREATE TABLE IF NOT EXISTS folders(path TEXT PRIMARY KEY); INSERT INTO folders VALUES(" +
                                 quotedSql(folder) + ");"});
}

bool RunningQuavel::start(std::string* why, double seconds) { return launch(why) && waitForApi(why, seconds); }

bool RunningQuavel::launch(std::string* why) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Off the desktop session: no bus, no display.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
    const auto set = [&env](const char* name, const std::string& value) {
        env.insert(name, QString::fromStdString(value));
    };
    set("HOME", home_);
    set("XDG_CONFIG_HOME", home_ + "/.config");
    set("XDG_DATA_HOME", home_ + "/.local/share");
    set("XDG_CACHE_HOME", home_ + "/.cache");
    set("XDG_RUNTIME_DIR", root_ + "/run");
    set("QT_QPA_PLATFORM", "offscreen");
    // Applied after the fixed values so that a test can replace them, as SpaceBarTest does with
    // QT_QPA_PLATFORM and DISPLAY; of two entries with one name the later wins.
    for (const auto& [name, value] : environment_) set(name.c_str(), value);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // QProcess truncates this file by default, so a new launch under the same root starts it
    // afresh.
    process_.setStandardOutputFile(QString::fromStdString(root_ + "/quavel.out"));
    // The app ends with this test program, even when the program dies.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(QString::fromStdString(program_), {});
    if (!process_.waitForStarted(10000)) {
        *why = "quavel did not start: " + process_.errorString().toStdString();
        return false;
    }
    return true;
}

bool RunningQuavel::waitForApi(std::string* why, double seconds) {
    const std::string infoPath = supportDir() + "/api.json";
    // 30 s gives 300 rounds of 100 ms; the time taken by the ping requests comes on top.
    const int rounds = int(seconds * 10);
    for (int i = 0; i < rounds; ++i) {
        // Waiting for the end doubles as the pause between looks.
        if (processEnded(process_, 100)) {
            *why = "quavel ended before its API answered:\n" + output();
            return false;
        }
        // A file that is absent, incomplete or without an integer port and a text token just means
        // another round.
        auto info = parseJson(readFile(infoPath));
        if (!info || !info->is_object() || !(*info)["port"].is_number_integer() || !(*info)["token"].is_string())
            continue;
        // One left by an app that ran before in this HOME is not this one's.
        if (info->value("pid", qint64(0)) != process_.processId()) continue;
        // Stored before the ping because call() takes the port and token from info_.
        info_ = std::move(*info);
        if (call("GET", "/v1/ping").code == 200) return true;
    }
    *why = "no answering API within " + std::to_string(seconds) + " s; api.json: " + readFile(infoPath) +
           "\nquavel said:\n" + output();
    return false;
}

void RunningQuavel::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // Up to 10 s for an orderly end, then a kill and up to 5 s more to collect the process.
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void RunningQuavel::quit() {
    if (process_.state() != QProcess::NotRunning) process_.terminate();
}

std::optional<int> RunningQuavel::waitForEnd(double seconds) {
    if (!processEnded(process_, int(seconds * 1000))) return std::nullopt;
    // An end by a signal gives nullopt too, so the caller cannot tell a crash from a timeout by
    // the result alone.
    if (process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return process_.exitCode();
}

int RunningQuavel::port() const { return info_.value("port", 0); }

HttpReply RunningQuavel::call(const std::string& method, const std::string& target, const std::string& body) const {
    return callAs("Bearer " + info_.value("token", std::string()), method, target, body);
}

HttpReply RunningQuavel::callAs(const std::optional<std::string>& authorization, const std::string& method,
                                const std::string& target, const std::string& body) const {
    // curl writes the body, then a newline and the status: {"a":1} with 200 arrives as {"a":1},
    // newline, 200. Cutting at the last newline leaves newlines inside the body intact.
    std::vector<std::string> args{"-sS", "--max-time", "30", "-o", "-", "-w", "\n%{http_code}", "-X", method};
    if (authorization) args.insert(args.end(), {"-H", "Authorization: " + *authorization});
    if (!body.empty()) args.insert(args.end(), {"-H", "Content-Type: application/json", "--data-binary", "@-"});
    args.push_back("http://127.0.0.1:" + std::to_string(port()) + target);
    // The 40 s limit outlasts curl's own 30 s, so curl normally reports the timeout itself. The
    // body goes in through standard input, which "@-" reads.
    const ToolResult r = runTool("curl", args, 40, body);
    HttpReply reply;
    const size_t cut = r.out.rfind('\n');
    // Without curl's fail option a 404 still exits with 0, so HTTP errors reach the caller with
    // their code; only a failed transfer leaves code 0.
    if (r.exitCode != 0 || cut == std::string::npos) return reply;
    reply.code = std::atoi(r.out.c_str() + cut + 1);
    reply.text = r.out.substr(0, cut);
    if (auto parsed = parseJson(reply.text)) reply.body = std::move(*parsed);
    return reply;
}

bool RunningQuavel::startWithLibrary(const std::string& music, int tracks, std::string* why) {
    if (!addLibraryFolder(music)) {
        *why = "the music folder could not be listed in the library's database";
        return false;
    }
    if (!start(why)) return false;
    if (waitForLibrary(tracks)) return true;
    *why = "the scan did not end with " + std::to_string(tracks) + " tracks\n" + output();
    return false;
}

bool RunningQuavel::waitForLibrary(int tracks, double seconds) {
    const int rounds = int(seconds * 10);
    for (int i = 0; i < rounds; ++i) {
        const HttpReply r = call("GET", "/v1/library");
        // The defaults -1 and true keep a reply lacking either field from passing as a finished
        // scan.
        if (r.code == 200 && r.body.value("tracks", -1) == tracks && !r.body.value("scanning", true)) return true;
        if (processEnded(process_, 100)) return false;
    }
    return false;
}

bool RunningQuavel::waitForState(const std::string& state, double seconds) {
    return waitForStatus([&](const Json& status) { return status.value("state", std::string()) == state; }, seconds);
}

// Looks before it pauses, so a condition already met returns at once; a state that comes and goes
// between two looks is missed.
bool RunningQuavel::waitForStatus(const std::function<bool(const Json&)>& done, double seconds) {
    const int rounds = int(seconds * 10);
    for (int i = 0; i < rounds; ++i) {
        const HttpReply r = call("GET", "/v1/status");
        if (r.code == 200 && done(r.body)) return true;
        if (processEnded(process_, 100)) return false;
    }
    return false;
}

std::string RunningQuavel::output() const { return readFile(root_ + "/quavel.out"); }

std::vector<std::string> RunningQuavel::threadsLeft() const {
    const std::string all = output();
    const std::string said = "threads still running as main returns: ";
    const size_t at = all.find(said);
    // No such line and an empty list both give an empty result.
    if (at == std::string::npos) return {};
    std::vector<std::string> names;
    // With the text found at 100, its 39 characters and the line's end at 143, the list is 143 -
    // 100 - 39 = 4 characters, such as "a, b". Skipping whitespace before each name drops the
    // space after the comma.
    std::istringstream list(all.substr(at + said.size(), all.find('\n', at) - at - said.size()));
    for (std::string name; std::getline(list >> std::ws, name, ',');) names.push_back(name);
    return names;
}

}  // namespace quavel::test
