// What the moving pictures cost: the `quavel` program on a private Xvfb
// display (openbox as window manager) with a library of three 240 s 16/44.1
// FLAC tracks, playing them to its default output as a desktop session has
// it: a private PulseAudio server with a null sink, named by PULSE_SERVER, the
// system's ALSA configuration making "default" the server's plugin when the
// server runs, which the program plays over the server's own protocol (a run
// whose stream on the sink is ALSA's plugin's fails); and beside it, at the
// same time, on the same display and sink, Strawberry with
// its analyzer on playing the same files. Both programs' CPU (utime + stime
// from /proc) is taken over the same 20 s per scene, playing and paused (2 s
// after the pause), so that each scene's ratio comes from one run under one
// load. Beside them, the flushes each second of the scene's window and of
// Strawberry's (runs of X DAMAGE reports), and the pixels they cover. A player
// window opens over the main window, which stays open behind it as users
// have it (a scene whose main window closed fails): each program keeps to
// its 1366 × 768 half of the display, so that only Quavel's own windows cover
// its main window, which shows around them; the flushes of every window of
// the program shown (the main window behind too) are counted, each on a line
// of its own under the scene's; one scene opens the tower over the full
// player. Targets, playing: main window ≤ 0.5×, the full player and the tower
// (over the full player too) ≤ 1×, the meters drawer, the other player
// windows and the desktop cassette ≤ 1.5×; paused: every scene ≤ 1 % of a core. While a scene's window
// opens, the local API is asked for the status every 20 ms, and the longest
// answer is given (target: ≤ 0.1 s: the window holds the main thread no
// longer than a frame or two). First, Strawberry
// alone ("alone"), with no Quavel running, on the same display and sink: as
// its window opens, then on its half; each scene's ratio is given against the
// figure on its half too ("× alone"), as a user who runs one player or the
// other has them: as it opens it spans both halves, a screen twice as wide
// as a user's, whose longer analyser and rows cost it more.
//
// $QUAVEL_BENCH_LONE runs each program alone instead, as a user who runs one
// player or the other has it: a display of 1440 × 900 and nothing placed
// (each window where and as large as it opens on a first start), Strawberry
// alone first, then Quavel's full player over its main window with no
// Strawberry running (other scenes by $QUAVEL_BENCH_SCENES), each over the
// same seconds and told against Strawberry's figure. $QUAVEL_BENCH_SCREEN
// (WIDTHxHEIGHT) gives the display another size in either mode.
//
// $QUAVEL_BENCH_ROUTE=plug plays the program to ALSA's default device made
// the `file` plugin in front of the pulse plugin instead (the same server
// and sink, no PULSE_SERVER): the route through ALSA's plugin, as a user
// whose default is a chain of ALSA plugins has it.
//
// $QUAVEL_BENCH_APP runs another build of the program (to compare with an
// older one), $QUAVEL_BENCH_SECONDS changes the 20 s, $QUAVEL_BENCH_SCENES
// (comma-separated names, "alone" among them) runs only some scenes. A scene whose Strawberry
// does not play (no running stream of its own on the sink) fails rather
// than giving a ratio against an idle peer; one that shows no window or does
// not play within 60 s is first started anew, up to three times, each in a
// folder of its own, and the stacks of the one left are kept (hung.txt). $QUAVEL_BENCH_PERF names a
// folder where `perf record --call-graph dwarf,32768` of the program over each
// scene's playing seconds is kept (<scene>.data; the figures of such a run
// include perf's own cost). $QUAVEL_BENCH_SHOTS names a folder where the
// display's picture of each scene, playing and paused, is kept.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "bench_process.h"
#include "mpd_peer.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;
using namespace quavel;
using Steady = std::chrono::steady_clock;

namespace {

std::string gDir, gDisplay, gPulse;
constexpr int kHalf = 1366;  // the display is two 1366 × 768 halves: Quavel left, Strawberry right
bool gLone = false;          // each program alone, on a display of a user's size, nothing placed
int gScreenWidth = 2 * kHalf, gScreenHeight = 768;
double gSeconds = 20;
pid_t gXvfb = -1, gWm = -1, gPulseDaemon = -1, gBus = -1;
std::vector<std::string> gTracks;

struct Figures {
    double playing = -1, paused = -1;  // % of a core, the whole process
    double pausedViews = -1;           // the main thread alone, where the views draw
    double peerPlaying = -1, peerPaused = -1;  // Strawberry's, over the same seconds
    // Per second, playing, of the scene's window and Strawberry's; and of the scene's window paused.
    double flushes = -1, pixels = -1, peerFlushes = -1, pausedFlushes = -1;
    // Per second, playing, of the main window behind the scene's own (none for a scene without one).
    double behindFlushes = -1;
    // The longest answer of the API, asked every 20 ms while the window opened, in ms; and how many.
    double apiLongestMs = -1;
    int apiAsked = 0;
    // Every window of the program shown in the scene, by title: flushes and pixels
    // per second playing, flushes per second paused.
    struct Shown {
        std::string title;
        double flushes = 0, pixels = 0, pausedFlushes = 0;
    };
    std::vector<Shown> windows;
};
std::map<std::string, Figures> gQuavel;
// Strawberry playing with no Quavel running, on the same display and sink:
// its window as it opens on a first start, and on its half as in the scenes.
double gPeerAloneOpened = -1, gPeerAloneHalf = -1;

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using bench::endProcess;
using bench::spawnLogged;

// A shell command's standard output (its environment: ours plus the display).
std::string shell(const std::string& command) {
    const std::string full = "DISPLAY=" + gDisplay + " " + command + " 2>/dev/null";
    std::string out;
    if (FILE* f = ::popen(full.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        ::pclose(f);
    }
    return out;
}

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::vector<std::string> baseEnv(const std::string& home) {
    return {"HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache",
            "XDG_RUNTIME_DIR=" + home + "/run",
            "PATH=" + std::string(std::getenv("PATH")),
            "DISPLAY=" + gDisplay,
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + gDir + "/bus",
            "LANG=C.UTF-8"};
}

// Whether the program plays through ALSA's file and pulse plugins ($QUAVEL_BENCH_ROUTE=plug).
bool plugRoute() {
    const char* route = std::getenv("QUAVEL_BENCH_ROUTE");
    return route && std::string(route) == "plug";
}

// The home's runtime folder; on the plug route, the ALSA default device: the
// file plugin in front of the pulse plugin, which a null sink paces in real time.
void writeAsoundrc(const std::string& home) {
    if (plugRoute())
        writeFile(home + "/.asoundrc", "pcm.benchpulse {\n  type pulse\n  server \"unix:" + gPulse + "\"\n}\n"
                                       "pcm.!default {\n  type file\n  slave.pcm \"benchpulse\"\n  file \"/dev/null\"\n"
                                       "  format \"raw\"\n}\nctl.!default {\n  type pulse\n  server \"unix:" + gPulse +
                                           "\"\n}\n");
    fs::create_directories(home + "/run");
    fs::permissions(home + "/run", fs::perms::owner_all, fs::perm_options::replace);
}

// The quavel program's local API, as api.json describes it.
struct Api {
    std::string home;
    std::string call(const std::string& method, const std::string& target, const std::string& body = {}) const {
        const std::string info = readFile(home + "/.local/share/Quavel/api.json");
        const auto port = info.find("\"port\""), token = info.find("\"token\"");
        if (port == std::string::npos || token == std::string::npos) return {};
        const int number = std::atoi(info.c_str() + info.find(':', port) + 1);
        const size_t q1 = info.find('"', info.find(':', token) + 1);
        const std::string value = info.substr(q1 + 1, info.find('"', q1 + 1) - q1 - 1);
        std::string command = "curl -s --max-time 5 -X " + method + " -H " + quoted("Authorization: Bearer " + value);
        if (!body.empty()) command += " -H 'Content-Type: application/json' --data-binary " + quoted(body);
        return shell(command + " http://127.0.0.1:" + std::to_string(number) + target);
    }
    // The port and the bearer token api.json names; port 0 while it names none.
    std::pair<int, std::string> address() const {
        const std::string info = readFile(home + "/.local/share/Quavel/api.json");
        const auto port = info.find("\"port\""), token = info.find("\"token\"");
        if (port == std::string::npos || token == std::string::npos) return {0, {}};
        const size_t q1 = info.find('"', info.find(':', token) + 1);
        return {std::atoi(info.c_str() + info.find(':', port) + 1), info.substr(q1 + 1, info.find('"', q1 + 1) - q1 - 1)};
    }
    // Waits until the reply, without its white space, holds `needle`.
    bool waitFor(const std::string& target, const std::string& needle, double seconds) const {
        const auto t0 = Steady::now();
        while (std::chrono::duration<double>(Steady::now() - t0).count() < seconds) {
            std::string reply = call("GET", target);
            std::erase_if(reply, [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; });
            if (reply.find(needle) != std::string::npos) return true;
            sleepFor(0.2);
        }
        return false;
    }
};

// Asks the API for the status every 20 ms on a thread of its own, each
// request on a fresh connection answered whole, until stopped: the longest
// wait for an answer, and how many were asked.
class ApiPoll {
public:
    explicit ApiPoll(const Api& api) : address_(api.address()), thread_([this] { run(); }) {}
    ~ApiPoll() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    double longestMs() const { return longest_; }
    int asked() const { return asked_; }

private:
    void run() {
        const std::string request = "GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                    address_.second + "\r\nConnection: close\r\n\r\n";
        while (!stop_) {
            const auto asked = Steady::now();
            if (answered(request)) {
                longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(Steady::now() - asked).count());
                ++asked_;
            }
            std::this_thread::sleep_until(asked + std::chrono::milliseconds(20));
        }
    }
    bool answered(const std::string& request) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(address_.first));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool whole = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                     ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
        char buf[4096];
        ssize_t n = 0;
        size_t got = 0;
        while (whole && (n = ::recv(fd, buf, sizeof buf, 0)) > 0) got += size_t(n);
        ::close(fd);
        return whole && n == 0 && got > 0;
    }

    std::pair<int, std::string> address_;
    std::atomic<bool> stop_{false};
    double longest_ = 0;
    int asked_ = 0;
    std::thread thread_;
};

// A window's size, from the X server.
std::pair<int, int> sizeOf(const std::string& id) {
    const std::string g = shell("xdotool getwindowgeometry --shell " + id);
    const auto w = g.find("WIDTH="), h = g.find("HEIGHT=");
    if (w == std::string::npos || h == std::string::npos) return {0, 0};
    return {std::atoi(g.c_str() + w + 6), std::atoi(g.c_str() + h + 7)};
}

// The ids of the program's visible top-level windows, largest first.
std::vector<std::pair<int, std::string>> windowsOf(pid_t pid) {
    std::vector<std::pair<int, std::string>> out;
    std::istringstream ids(shell("xdotool search --onlyvisible --pid " + std::to_string(pid)));
    for (std::string id; ids >> id;)
        if (const auto [w, h] = sizeOf(id); w > 0) out.emplace_back(w * h, id);
    std::sort(out.rbegin(), out.rend());
    return out;
}

// Waits until the card the program shows at launch has closed, at most 30 s
// after `started`. While it shows, the main windows are hidden and it turns
// a record; when it closes, the main window fades in and is activated, over
// whatever window a scene had raised by then.
void waitForLaunchCard(pid_t pid, Steady::time_point started) {
    auto card = [&] {
        std::istringstream ids(shell("xdotool search --onlyvisible --pid " + std::to_string(pid)));
        for (std::string id; ids >> id;) {
            const std::string g = shell("xdotool getwindowgeometry --shell " + id);
            if (g.find("WIDTH=540\n") != std::string::npos && g.find("HEIGHT=680\n") != std::string::npos) return true;
        }
        return false;
    };
    auto since = [&] { return std::chrono::duration<double>(Steady::now() - started).count(); };
    // It shows for 5 s from the start.
    while (since() < 30 && (since() < 5 || card())) sleepFor(0.25);
    // Its fade, and the main window's.
    sleepFor(1);
}

// Sends keys to the program's largest window (the main window).
void keys(pid_t pid, const std::string& keys) {
    const auto windows = windowsOf(pid);
    if (windows.empty()) return;
    shell("xdotool windowactivate --sync " + windows.front().second);
    sleepFor(0.3);
    shell("xdotool key --clearmodifiers " + keys);
}

// Takes the window `id` out of its maximised state (the window manager's
// doing: a client message to the root window, as a pager sends it).
void unmaximize(const std::string& id) {
    xcb_connection_t* c = xcb_connect(gDisplay.c_str(), nullptr);
    if (xcb_connection_has_error(c)) return xcb_disconnect(c);
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(std::strtoul(id.c_str(), nullptr, 10));
    message.type = atom("_NET_WM_STATE");
    message.data.data32[0] = 0;  // remove
    message.data.data32[1] = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    message.data.data32[2] = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    message.data.data32[3] = 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    xcb_disconnect(c);
}

// Places the programs (Strawberry alone without a `pid`) as a user of a 1366 × 768 screen has them, each on its
// half: Strawberry's window fills the right half (taken out of its maximised
// state, asked again while it still reaches into the left half); Quavel's
// main window, put to the left half's size at its corner, lies behind the
// scene's windows, each centred on the left half. So the main window is
// covered by Quavel's own windows only, and what of it shows around them is
// on screen.
void placeWindows(pid_t pid, pid_t peer, const std::string& main) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        bool placed = true;
        for (const auto& [area, id] : windowsOf(peer)) {
            const std::string g = shell("xdotool getwindowgeometry --shell " + id);
            const auto x = g.find("X=");
            if (x != std::string::npos && std::atoi(g.c_str() + x + 2) >= kHalf && sizeOf(id).first <= kHalf) continue;
            placed = false;
            unmaximize(id);
            sleepFor(0.3);
            shell("xdotool windowsize " + id + " " + std::to_string(kHalf) + " 768 windowmove " + id + " " +
                  std::to_string(kHalf) + " 0");
        }
        if (placed) break;
        sleepFor(0.5);
    }
    for (const auto& [area, id] : pid > 0 ? windowsOf(pid) : std::vector<std::pair<int, std::string>>{}) {
        const auto [w, h] = sizeOf(id);
        if (id == main) {
            unmaximize(main);
            sleepFor(0.3);
            shell("xdotool windowsize " + main + " " + std::to_string(std::min(w, kHalf)) + " " +
                  std::to_string(std::min(h, 768)) + " windowmove " + main + " 0 0");
        } else if (w > 0 && w <= kHalf) {
            shell("xdotool windowmove " + id + " " + std::to_string((kHalf - w) / 2) + " y");
        }
    }
    sleepFor(0.5);
}

// Opens an entry of the main window's View menu by the keyboard: the menu bar's
// first title clicked, then right to the fourth menu, whose first entry is then
// chosen, and down `entry` rows from it. One key at a time: on a loaded
// machine keys sent at once reached the window before its menu had opened.
void viewMenuEntry(pid_t pid, int entry) {
    const auto windows = windowsOf(pid);
    if (windows.empty()) return;
    const std::string id = windows.front().second;
    shell("xdotool windowactivate --sync " + id);
    sleepFor(0.3);
    shell("xdotool mousemove --window " + id + " 20 10 click 1");
    sleepFor(0.6);
    std::vector<std::string> path = {"Right", "Right", "Right"};
    for (int i = 0; i < entry; ++i) path.push_back("Down");
    path.push_back("Return");
    for (const std::string& key : path) {
        shell("xdotool key " + key);
        sleepFor(0.25);
    }
}

// Activates the program's window titled `title`; its id, or empty when it
// has none shown within `seconds` (the scene then measures nothing rather
// than another window).
std::string raise(pid_t pid, const std::string& title, double seconds = 5) {
    for (int i = 0; i < seconds * 4; ++i) {
        std::istringstream ids(shell("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^" +
                                     title + "$'"));
        if (std::string id; ids >> id) {
            shell("xdotool windowactivate --sync " + id + " windowraise " + id);
            return id;
        }
        sleepFor(0.25);
    }
    return {};
}

// What windows show anew over a while, from the X server's DAMAGE reports
// (one per drawing request on a window): flushes, a run of reports less than
// 2 ms apart (a flush of Qt's backing store puts its rectangles one request
// after another), and the pixels they cover.
class Flushes {
public:
    struct Count {
        double flushes = 0, pixels = 0;  // each per second
    };

    explicit Flushes(const std::vector<std::string>& windows) : windows_(windows.size()) {
        connection_ = xcb_connect(gDisplay.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (!extension || !extension->present) return;
        firstEvent_ = extension->first_event;
        free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        // One damage object a window, however often it is named: the scene's
        // window is among the program's own too, and each object reports
        // every drawing, whose pixels would count once an object.
        std::vector<xcb_window_t> watched;
        for (size_t i = 0; i < windows.size(); ++i) {
            windows_[i].window = xcb_window_t(std::strtoul(windows[i].c_str(), nullptr, 10));
            if (!windows_[i].window || std::find(watched.begin(), watched.end(), windows_[i].window) != watched.end())
                continue;
            watched.push_back(windows_[i].window);
            const xcb_damage_damage_t damage = xcb_generate_id(connection_);
            xcb_damage_create(connection_, damage, windows_[i].window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        }
        xcb_flush(connection_);
        start_ = Steady::now();
        reader_ = std::thread([this] { read(); });
    }

    ~Flushes() {
        stop();
        if (connection_) xcb_disconnect(connection_);
    }

    // The counts per window, in the order given; zeros for a window that was never watched.
    std::vector<Count> stop() {
        if (reader_.joinable()) {
            done_ = true;
            reader_.join();
            seconds_ = std::chrono::duration<double>(Steady::now() - start_).count();
        }
        std::vector<Count> out(windows_.size());
        for (size_t i = 0; i < out.size() && seconds_ > 0; ++i)
            out[i] = {windows_[i].flushes / seconds_, windows_[i].pixels / seconds_};
        return out;
    }

private:
    struct Watched {
        xcb_window_t window = 0;
        double flushes = 0, pixels = 0;
        xcb_timestamp_t last = 0;
        bool seen = false;
    };

    void read() {
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (!done_) {
            ::poll(&fd, 1, 50);
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                if ((event->response_type & 0x7f) == firstEvent_ + XCB_DAMAGE_NOTIFY) {
                    const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                    for (Watched& w : windows_) {
                        if (w.window != notify->drawable) continue;
                        if (!w.seen || notify->timestamp - w.last > 1) ++w.flushes;
                        w.seen = true;
                        w.last = notify->timestamp;
                        w.pixels += double(notify->area.width) * notify->area.height;
                    }
                }
                free(event);
            }
            if (xcb_connection_has_error(connection_)) return;
        }
    }

    xcb_connection_t* connection_ = nullptr;
    uint8_t firstEvent_ = 0;
    std::vector<Watched> windows_;
    std::atomic<bool> done_{false};
    std::thread reader_;
    Steady::time_point start_;
    double seconds_ = 0;
};

struct Scene {
    std::string name, label;
    std::vector<std::pair<std::string, std::string>> settings;  // name, JSON value
    std::function<void(pid_t)> open = {};
    std::string window = {};  // the title of the window `open` shows, measured on top
};

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = {
        {"main", "main window as on first start", {}},
        {"meters", "main window, meters drawer", {{"showVU", "true"}}},
        {"full", "full player", {}, [](pid_t pid) { keys(pid, "ctrl+shift+p"); }, "Quavel Player"},
        {"mini", "mini player", {}, [](pid_t pid) { keys(pid, "ctrl+shift+m"); }, "Mini Player"},
        {"nowplaying", "now-playing window", {}, [](pid_t pid) { viewMenuEntry(pid, 3); }, "Now Playing"},
        {"tower", "hi-fi tower", {}, [](pid_t pid) { keys(pid, "ctrl+shift+t"); }, "Hi-Fi Tower"},
        {"fulltower", "hi-fi tower over the full player",
         {},
         [](pid_t pid) {
             keys(pid, "ctrl+shift+p");
             if (!raise(pid, "Quavel Player").empty()) keys(pid, "ctrl+shift+t");
         },
         "Hi-Fi Tower"},
        {"cassette", "desktop cassette widget alone", {{"cassetteWidget.shown", "true"}},
         [](pid_t pid) {
             // Alone: the main window minimised.
             const auto windows = windowsOf(pid);
             if (!windows.empty()) shell("xdotool windowminimize --sync " + windows.front().second);
         }},
    };
    return all;
}

bool wanted(const std::string& name) {
    const char* only = std::getenv("QUAVEL_BENCH_SCENES");
    if (!only || !*only) return !gLone || name == "alone" || name == "full";
    return ("," + std::string(only) + ",").find("," + name + ",") != std::string::npos;
}

std::string appPath() {
    if (const char* app = std::getenv("QUAVEL_BENCH_APP"); app && *app) return app;
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "src" / "quavel").string();
}

// The display as a picture, for a person to check what a scene showed; a
// copy named `name`.png in $QUAVEL_BENCH_SHOTS, which outlives the run.
void grab(const std::string& png, const std::string& name) {
    shell("ffmpeg -v error -y -f x11grab -video_size " + std::to_string(gScreenWidth) + "x" +
          std::to_string(gScreenHeight) + " -i " + gDisplay +
          " -frames:v 1 " + quoted(png));
    if (const char* dir = std::getenv("QUAVEL_BENCH_SHOTS"); dir && *dir) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        fs::copy_file(png, fs::path(dir) / (name + ".png"), fs::copy_options::overwrite_existing, ec);
    }
}

// Over the same gSeconds: % of a core of each process whole and of the
// first's main thread, and the flushes of the scene's window, Strawberry's
// and each of `ours` (every window of the program shown).
struct Taken {
    double cpu = 0, views = 0, peerCpu = 0;
    Flushes::Count window, peerWindow;
    std::vector<Flushes::Count> ours;
};
Taken measure(pid_t pid, pid_t peer, const std::string& window, const std::string& peerWindow,
              const std::vector<std::string>& ours) {
    std::vector<std::string> watched = {window, peerWindow};
    watched.insert(watched.end(), ours.begin(), ours.end());
    Flushes flushes(watched);
    const double c0 = bench::processCpuOf(pid), m0 = bench::mainThreadCpuOf(pid), p0 = bench::processCpuOf(peer);
    sleepFor(gSeconds);
    Taken t;
    t.views = (bench::mainThreadCpuOf(pid) - m0) / gSeconds * 100;
    t.cpu = (bench::processCpuOf(pid) - c0) / gSeconds * 100;
    t.peerCpu = (bench::processCpuOf(peer) - p0) / gSeconds * 100;
    const auto counts = flushes.stop();
    t.window = counts[0];
    t.peerWindow = counts[1];
    t.ours.assign(counts.begin() + 2, counts.end());
    return t;
}

// Strawberry's environment: its own temporary folder too, where it keeps the
// lock and socket that make it a single instance. In the shared one, a
// Strawberry of another run (or one killed before it could clean up) made
// ours hand its command line over and quit, and our commands reach theirs.
std::vector<std::string> peerEnv(const std::string& home) {
    std::vector<std::string> env = baseEnv(home);
    fs::create_directories(home + "/tmp");
    env.push_back("TMPDIR=" + home + "/tmp");
    // GStreamer's automatic sink takes the sound server when it finds one; through
    // ALSA's file plugin its pipeline never leaves the paused state.
    env.push_back("PULSE_SERVER=unix:" + gPulse);
    return env;
}

bool alive(pid_t pid) { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }

// Hands a command line to the running Strawberry; false when no instance
// took it within 15 s (the command then started one of its own, which is ended).
bool tellPeer(const std::string& home, std::vector<std::string> argv) {
    argv.insert(argv.begin(), "strawberry");
    pid_t p = spawnLogged(argv, peerEnv(home), home + "/out.txt");
    for (int i = 0; i < 150 && alive(p); ++i) sleepFor(0.1);
    if (!alive(p)) return p > 0;
    endProcess(p);
    return false;
}

// Where a Strawberry that stopped answering waits: every thread's stack,
// into its folder (hung.txt), for a person to read after the run.
void keepStacks(pid_t pid, const std::string& home) {
    if (!alive(pid)) return;
    shell("timeout 30 gdb -p " + std::to_string(pid) + " -batch -ex 'thread apply all bt 12' > " +
          quoted(home + "/hung.txt"));
}

// Strawberry with its analyzer on (its default) and the bench's tracks
// loaded, its window moved to the right half of the display, out of the way
// of Quavel's windows; its pid, or -1 with `error` set. It plays once the
// scene is open: the three tracks outlast a scene's measures from then on.
// One that shows no window within 60 s (seen on loaded machines) is ended,
// its threads' stacks kept, and another started in a folder of its own, up
// to three in all; `home` becomes the folder of the one that runs.
pid_t startPeer(std::string& home, std::string& error) {
    const std::string first = home;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        home = attempt == 1 ? first : first + "-" + std::to_string(attempt);
        fs::remove_all(home);
        writeAsoundrc(home);
        pid_t pid = spawnLogged({"strawberry"}, peerEnv(home), home + "/out.txt");
        if (pid <= 0) {
            error = "strawberry could not be started";
            return -1;
        }
        // Its window shows once it listens for other command lines.
        std::vector<std::pair<int, std::string>> windows;
        for (int i = 0; i < 240 && alive(pid) && (windows = windowsOf(pid)).empty(); ++i) sleepFor(0.25);
        std::vector<std::string> load = {"--load"};
        load.insert(load.end(), gTracks.begin(), gTracks.end());
        if (!windows.empty() && tellPeer(home, load)) {
            if (!gLone)
                for (const auto& [area, id] : windows) shell("xdotool windowmove " + id + " " + std::to_string(kHalf) + " 0");
            return pid;
        }
        const std::string log = readFile(home + "/out.txt");
        const std::string tail = log.substr(log.size() > 300 ? log.size() - 300 : 0);
        error = !alive(pid)        ? "strawberry quit at start: " + tail
                : windows.empty() ? "strawberry showed no window within 60 s, three times (see " + home + "/hung.txt): " + tail
                                  : "strawberry did not take the tracks to load";
        if (windows.empty()) keepStacks(pid, home);
        endProcess(pid);
        std::fprintf(stderr, "try %d: %s\n", attempt, error.c_str());
    }
    return -1;
}

// At each change of track Strawberry reads the next one's tags and looks
// for its cover and lyrics, a burst of a tenth of a core or more for a
// second or two: about half a per cent over a measure of 20 s, which a
// long-running player seldom shows. It also checks and backs up its
// database some 30 s after it starts. So the tracks outlast a scene, and
// Strawberry is measured once its log says the backup began, or 50 s after
// it started.
void peerSettled(const std::string& home, Steady::time_point started) {
    while (std::chrono::duration<double>(Steady::now() - started).count() < 50) {
        if (readFile(home + "/out.txt").find("Starting database backup") != std::string::npos) return sleepFor(2);
        sleepFor(0.5);
    }
}

// The application names of the process `pid`'s streams on the sink that are not corked.
std::vector<std::string> streamsOf(pid_t pid) {
    const std::string list = shell("LC_ALL=C pactl -s " + quoted("unix:" + gPulse) + " list sink-inputs");
    std::istringstream blocks(list);
    std::string line, name;
    bool corked = true, ours = false;
    std::vector<std::string> out;
    auto finish = [&] {
        if (ours && !corked) out.push_back(name);
    };
    while (std::getline(blocks, line)) {
        if (line.rfind("Sink Input #", 0) == 0) {
            finish();
            corked = true;
            ours = false;
            name.clear();
        }
        if (line.find("Corked: no") != std::string::npos) corked = false;
        if (line.find("application.process.id = \"" + std::to_string(pid) + "\"") != std::string::npos) ours = true;
        if (const auto at = line.find("application.name = \""); at != std::string::npos)
            name = line.substr(at + 20, line.rfind('"') - at - 20);
    }
    finish();
    return out;
}

// Whether the process `pid` has a stream on the sink that is not corked.
bool streams(pid_t pid) { return !streamsOf(pid).empty(); }

// Whether the program's stream came the route the run measures: through
// ALSA's plugin (which names its streams so) on the plug route, over the
// server's own protocol otherwise.
bool onRoute(pid_t pid) {
    const auto names = streamsOf(pid);
    return !names.empty() &&
           std::all_of(names.begin(), names.end(), [](const std::string& name) {
               return (name.rfind("ALSA plug-in", 0) == 0) == plugRoute();
           });
}

// Strawberry raised on its half of the display and playing: told again
// every 4 s to play its first track until its stream runs on the sink (the
// tracks it was told to load are read in the background, and a command
// before they are in its playlist does nothing); an error, or empty.
std::string peerPlaysOnce(pid_t peer, const std::string& home) {
    const auto t0 = Steady::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Steady::now() - t0).count(); };
    for (double next = 0; elapsed() < 60;) {
        if (!alive(peer)) return "strawberry quit (see " + home + "/out.txt)";
        if (streams(peer)) return {};
        if (elapsed() >= next) {
            for (const auto& [area, id] : windowsOf(peer)) shell("xdotool windowraise " + id);
            // The first track by number: a bare --play does nothing while no track was ever current.
            tellPeer(home, {"--play-track", "0"});
            next = elapsed() + 4;
        }
        sleepFor(0.25);
    }
    return "strawberry did not play within 60 s";
}

// peerPlaysOnce(); a Strawberry that does not play is ended, its threads'
// stacks kept, and another started in a folder of its own, up to three in
// all. `peer`, `home` and `started` become the one that plays.
std::string peerPlays(pid_t& peer, std::string& home, Steady::time_point& started) {
    std::string error;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (error = peerPlaysOnce(peer, home); error.empty()) return {};
        std::fprintf(stderr, "try %d: %s\n", attempt, error.c_str());
        keepStacks(peer, home);
        endProcess(peer);
        if (attempt == 3) break;
        std::string again = home + "-replay";
        started = Steady::now();
        if ((peer = startPeer(again, error)) <= 0) return error;
        home = again;
    }
    return error + ", three times (see " + home + "/hung.txt)";
}

// Opens the scene's window and raises it; its id (the largest window's for a
// scene without one of its own), or empty. A window that did not show is
// asked for again after Escape closed whatever menu the keys left open.
std::string openScene(const Scene& scene, pid_t pid) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (scene.open) scene.open(pid);
        if (scene.window.empty()) {
            sleepFor(1);
            const auto windows = windowsOf(pid);
            return windows.empty() ? std::string() : windows.front().second;
        }
        if (std::string id = raise(pid, scene.window); !id.empty()) return id;
        shell("xdotool key Escape Escape Escape");
    }
    return {};
}

void runScene(benchmark::State& state, const Scene& scene) {
    for (auto _ : state) {
        const std::string root = gDir + "/quavel-" + scene.name, home = root + "/home";
        std::string peerHome = gDir + "/strawberry-" + scene.name;
        pid_t pid = -1, peer = -1;
        auto fail = [&](const std::string& error) {
            endProcess(pid);
            endProcess(peer);
            state.SkipWithError(error.c_str());
        };
        std::string error;
        auto peerStarted = Steady::now();
        if (!gLone && (peer = startPeer(peerHome, error)) <= 0) return fail(error);
        fs::remove_all(root);
        writeAsoundrc(home);
        std::string settings = "{";
        for (const auto& [name, value] : scene.settings) settings += (settings.size() > 1 ? "," : "") + ("\"" + name + "\":" + value);
        writeFile(home + "/.config/Quavel/settings.json", settings + "}");
        fs::create_directories(home + "/.local/share/Quavel");
        shell("sqlite3 " + quoted(home + "/.local/share/Quavel/library.sqlite") +
              " \"CREATE TABLE IF NOT EXISTS folders(path TEXT PRIMARY KEY); INSERT INTO folders VALUES('" + gDir +
              "/music');\"");
        const auto started = Steady::now();
        std::vector<std::string> env = baseEnv(home);
        if (!plugRoute()) env.push_back("PULSE_SERVER=unix:" + gPulse);
        pid = spawnLogged({appPath()}, env, root + "/quavel.out");
        const Api api{home};
        if (pid <= 0 || !api.waitFor("/v1/library", "\"tracks\":3", 60))
            return fail("quavel did not start or scan its library");
        api.call("POST", "/v1/play", R"({"artist":"Bench Artist"})");
        if (!api.waitFor("/v1/status", "\"state\":\"playing\"", 20)) return fail("quavel did not play");
        for (int i = 0; i < 40 && !onRoute(pid); ++i) sleepFor(0.25);
        if (!onRoute(pid))
            return fail(std::string("quavel's stream on the sink is not ") +
                        (plugRoute() ? "ALSA's plugin's" : "its own over the server's protocol"));
        waitForLaunchCard(pid, started);
        // A window of its own opens over the main window, which stays open behind it, as users have it.
        const auto shown = windowsOf(pid);
        const std::string main = shown.empty() || scene.window.empty() ? std::string() : shown.front().second;
        ApiPoll poll(api);
        sleepFor(0.5);
        std::string window = openScene(scene, pid);
        sleepFor(2);
        poll.stop();
        if (window.empty())
            return fail(scene.window.empty() ? "quavel showed no window" : "the window \"" + scene.window + "\" did not open");
        if (!gLone)
            if (error = peerPlays(peer, peerHome, peerStarted); !error.empty()) return fail(error);

        // Each program on its half, and Quavel's window on top again, where the scene measures it.
        if (scene.name != "cassette" && !gLone) placeWindows(pid, peer, main);
        shell("xdotool windowactivate --sync " + window + " windowraise " + window);
        const auto peerWindows = gLone ? std::vector<std::pair<int, std::string>>{} : windowsOf(peer);
        const std::string peerWindow = peerWindows.empty() ? std::string() : peerWindows.front().second;
        sleepFor(3);
        // Alone, the program is measured as late after its start as beside Strawberry, once it has settled.
        if (gLone) sleepFor(50 - std::chrono::duration<double>(Steady::now() - started).count());
        else peerSettled(peerHome, peerStarted);
        Figures f;
        pid_t recorder = -1;
        if (const char* dir = std::getenv("QUAVEL_BENCH_PERF"); dir && *dir) {
            fs::create_directories(dir);
            recorder = spawnLogged({"perf", "record", "--call-graph", "dwarf,32768", "-F", "1000", "-p", std::to_string(pid),
                                    "-o", std::string(dir) + "/" + scene.name + ".data", "--", "sleep",
                                    std::to_string(int(gSeconds))},
                                   {"PATH=" + std::string(std::getenv("PATH"))}, root + "/perf.txt");
        }
        std::vector<std::string> ours, titles;
        for (const auto& [area, id] : windowsOf(pid)) {
            ours.push_back(id);
            titles.push_back(shell("xdotool getwindowname " + id));
            while (!titles.back().empty() && titles.back().back() == '\n') titles.back().pop_back();
        }
        const Taken playing = measure(pid, peer, window, peerWindow, ours);
        if (recorder > 0) ::waitpid(recorder, nullptr, 0);
        if (!main.empty() && shell("xdotool search --onlyvisible --pid " + std::to_string(pid)).find(main) == std::string::npos)
            return fail("the main window did not stay open behind the scene's window");
        if (!gLone && !streams(peer)) return fail("strawberry stopped playing while measured");
        if (!api.waitFor("/v1/status", "\"state\":\"playing\"", 1)) return fail("quavel stopped playing while measured");
        grab(root + "/playing.png", scene.name + "-playing");
        api.call("POST", "/v1/control", R"({"action":"pause"})");
        if (!gLone) tellPeer(peerHome, {"--pause"});
        api.waitFor("/v1/status", "\"state\":\"paused\"", 10);
        sleepFor(2);
        const Taken paused = measure(pid, peer, window, peerWindow, ours);
        grab(root + "/paused.png", scene.name + "-paused");
        endProcess(pid);
        endProcess(peer);
        f.apiLongestMs = poll.longestMs();
        f.apiAsked = poll.asked();
        f.playing = playing.cpu;
        f.peerPlaying = playing.peerCpu;
        f.flushes = playing.window.flushes;
        f.pixels = playing.window.pixels;
        f.peerFlushes = playing.peerWindow.flushes;
        for (size_t i = 0; i < ours.size(); ++i) {
            f.windows.push_back({titles[i], playing.ours[i].flushes, playing.ours[i].pixels, paused.ours[i].flushes});
            if (ours[i] == main) f.behindFlushes = playing.ours[i].flushes;
        }
        f.paused = paused.cpu;
        f.pausedViews = paused.views;
        f.peerPaused = paused.peerCpu;
        f.pausedFlushes = paused.window.flushes;
        gQuavel[scene.name] = f;
        state.counters["playing_pct"] = f.playing;
        state.counters["peer_playing_pct"] = f.peerPlaying;
        state.counters["ratio"] = f.peerPlaying > 0 ? f.playing / f.peerPlaying : 0.0;
        state.counters["paused_pct"] = f.paused;
        state.counters["paused_views_pct"] = f.pausedViews;
        state.counters["flushes_per_s"] = f.flushes;
        state.counters["peer_flushes_per_s"] = f.peerFlushes;
        if (f.behindFlushes >= 0) state.counters["behind_flushes_per_s"] = f.behindFlushes;
        state.counters["api_longest_ms"] = f.apiLongestMs;
    }
}

// Strawberry alone: started, told to play, measured over gSeconds with its
// window as it opened (the first-run layout a user starts from), then again
// on its half of the display as each scene has it.
void runPeerAlone(benchmark::State& state) {
    for (auto _ : state) {
        std::string home = gDir + "/strawberry-alone";
        std::string error;
        auto started = Steady::now();
        pid_t peer = startPeer(home, error);
        if (peer <= 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (error = peerPlays(peer, home, started); !error.empty()) {
            endProcess(peer);
            state.SkipWithError(error.c_str());
            return;
        }
        const auto taken = [&] {
            sleepFor(3);
            peerSettled(home, started);
            const double p0 = bench::processCpuOf(peer);
            sleepFor(gSeconds);
            return (bench::processCpuOf(peer) - p0) / gSeconds * 100;
        };
        gPeerAloneOpened = taken();
        const auto [w, h] = windowsOf(peer).empty() ? std::pair<int, int>{} : sizeOf(windowsOf(peer).front().second);
        state.counters["opened_width"] = w;
        state.counters["opened_height"] = h;
        if (!gLone) {
            placeWindows(-1, peer, {});
            gPeerAloneHalf = taken();
        }
        const bool playing = streams(peer);
        grab(home + "/alone.png", "strawberry-alone");
        endProcess(peer);
        if (!playing) {
            state.SkipWithError("strawberry stopped playing while measured");
            return;
        }
        state.counters["opened_pct"] = gPeerAloneOpened;
        if (!gLone) state.counters["half_pct"] = gPeerAloneHalf;
    }
}

void setUp() {
    gDir = test::makeTempDir("visuals");
    if (const char* s = std::getenv("QUAVEL_BENCH_SECONDS"); s && std::atof(s) > 0) gSeconds = std::atof(s);
    gLone = std::getenv("QUAVEL_BENCH_LONE") && *std::getenv("QUAVEL_BENCH_LONE");
    if (gLone) gScreenWidth = 1440, gScreenHeight = 900;
    if (const char* size = std::getenv("QUAVEL_BENCH_SCREEN"); size && std::strchr(size, 'x'))
        gScreenWidth = std::atoi(size), gScreenHeight = std::atoi(std::strchr(size, 'x') + 1);
    const std::string music = gDir + "/music/Bench Artist/Bench Album";
    fs::create_directories(music);
    for (int i = 1; i <= 3; ++i) {
        const std::string path = music + "/0" + std::to_string(i) + " Track " + std::to_string(i) + ".flac";
        // Music-like level and spread: pink noise under a slow tremolo.
        shell("sox -n -r 44100 -b 16 -c 2 " + quoted(path) + " synth 240 pinknoise tremolo 0.7 60 gain -8");
        shell("metaflac --set-tag=ARTIST='Bench Artist' --set-tag=ALBUM='Bench Album' --set-tag=TITLE='Track " +
              std::to_string(i) + "' --set-tag=TRACKNUMBER=" + std::to_string(i) + " " + quoted(path));
        gTracks.push_back(path);
    }
    const char* display = std::getenv("QUAVEL_BENCH_DISPLAY");
    const std::vector<std::string> env = {"PATH=" + std::string(std::getenv("PATH")), "HOME=" + gDir};
    // Benchmarks run side by side: a display another X server holds is passed
    // over (Xvfb quits on it), or this run's programs would show on that
    // server, and lose it when its run ends.
    for (int n = 90 + ::getpid() % 100, tries = 0; tries < 100; ++tries, n = 90 + (n - 89) % 100) {
        gDisplay = display && *display ? std::string(display) : ":" + std::to_string(n);
        if (!(display && *display) && fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
        gXvfb = spawnLogged({"Xvfb", gDisplay, "-nolisten", "tcp", "-screen", "0", std::to_string(gScreenWidth) + "x" + std::to_string(gScreenHeight) + "x24"},
                            env, gDir + "/xvfb.txt");
        sleepFor(1.5);
        if (alive(gXvfb) || (display && *display)) break;
    }
    std::vector<std::string> wmEnv = env;
    wmEnv.push_back("DISPLAY=" + gDisplay);
    gWm = spawnLogged({"openbox"}, wmEnv, gDir + "/openbox.txt");
    gPulse = gDir + "/pulse/native";
    fs::create_directories(gDir + "/pulse");
    writeFile(gDir + "/pulse/server.pa", "load-module module-native-protocol-unix auth-anonymous=1 socket=" + gPulse +
                                             "\nload-module module-null-sink sink_name=bench\n");
    gPulseDaemon = spawnLogged({"pulseaudio", "-n", "-F", gDir + "/pulse/server.pa", "--daemonize=no", "--exit-idle-time=-1",
                          "--disallow-exit=1", "--log-level=error"},
                         {"PATH=" + std::string(std::getenv("PATH")), "HOME=" + gDir, "XDG_RUNTIME_DIR=" + gDir + "/pulse"},
                         gDir + "/pulse.txt");
    // A session bus of the run's own, ended with it: without one, each
    // program asks the display for one, which starts a bus that outlives the run.
    gBus = spawnLogged({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + gDir + "/bus"}, env,
                       gDir + "/dbus.txt");
    sleepFor(1.5);
    if (wanted("alone"))
        benchmark::RegisterBenchmark("BM_Strawberry/alone", runPeerAlone)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kSecond);
    for (const Scene& scene : scenes())
        if (wanted(scene.name))
            benchmark::RegisterBenchmark(("BM_Quavel/" + scene.name).c_str(),
                                         [&scene](benchmark::State& s) { runScene(s, scene); })
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kSecond);
}

void report() {
    endProcess(gPulseDaemon);
    endProcess(gBus);
    endProcess(gWm);
    endProcess(gXvfb);
    if (gLone)
        std::printf("\nCPU of the whole process over the same %.0f s, %% of one core; each program alone on a %d × %d "
                    "display, its windows as they open;\nStrawberry, analyzer on: %.2f %%; \"× alone\" is against it\n",
                    gSeconds, gScreenWidth, gScreenHeight, gPeerAloneOpened);
    else
        std::printf("\nCPU of the whole process over the same %.0f s, %% of one core; peer: Strawberry, analyzer on,\n"
                    "run beside each scene on the same display and sink\n",
                    gSeconds);
    std::printf("Quavel's route to the sink: %s\n",
                plugRoute() ? "ALSA's default device, the file plugin over the pulse plugin"
                            : "its default output over the sound server's protocol, as a desktop session has it");
    // Paused, the output keeps the device running on silence (it stays held,
    // and resumes without a new start); the views' own cost is the main thread's.
    if (gPeerAloneHalf > 0)
        std::printf("Strawberry alone (no Quavel running): %.2f %% as its window opens, %.2f %% on its half (\"× alone\")\n",
                    gPeerAloneOpened, gPeerAloneHalf);
    std::printf("%-34s %10s %10s %8s %8s %9s %9s %12s %10s %7s %9s %9s %9s %9s %10s %10s\n", "scene", "playing %", "peer %",
                "× peer", "× alone", "target ×", "paused %", "main thread", "peer paused", "target", "flushes/s", "Mpx/s",
                "peer fl/s", "paused fl/s", "behind fl/s", "API ms");
    const std::map<std::string, double> targets = {{"main", 0.5}, {"meters", 1.5}, {"full", 1.0}, {"mini", 1.5},
                                                   {"nowplaying", 1.5}, {"cassette", 1.5}, {"tower", 1.0},
                                                   {"fulltower", 1.0}};
    // Strawberry alone as a user has it: on its half, or as it opened on a display of a user's size.
    const double alone = gLone ? gPeerAloneOpened : gPeerAloneHalf;
    for (const Scene& scene : scenes()) {
        const auto it = gQuavel.find(scene.name);
        if (it == gQuavel.end()) {
            if (wanted(scene.name)) std::printf("%-34s no figures (see the error above)\n", scene.label.c_str());
            continue;
        }
        const Figures& f = it->second;
        std::printf("%-34s %10.2f %10.2f %8.2f %8.2f %9.1f %9.2f %12.2f %10.2f %7s %9.1f %9.2f %9.1f %9.1f %10s %10.0f\n",
                    scene.label.c_str(), f.playing, f.peerPlaying, f.peerPlaying > 0 ? f.playing / f.peerPlaying : 0.0,
                    alone > 0 ? f.playing / alone : 0.0, targets.at(scene.name), f.paused, f.pausedViews, f.peerPaused, "1.00", f.flushes, f.pixels / 1e6,
                    f.peerFlushes, f.pausedFlushes,
                    f.behindFlushes < 0 ? "-" : std::to_string(int(std::lround(f.behindFlushes))).c_str(), f.apiLongestMs);
        for (const Figures::Shown& w : f.windows)
            std::printf("%-34s %-24s %9.1f flushes/s %8.2f Mpx/s playing, %6.1f flushes/s paused\n", "",
                        ("\"" + w.title + "\"").c_str(), w.flushes, w.pixels / 1e6, w.pausedFlushes);
    }
}

// Strawberry keeps to one instance by a System V memory block whose key comes
// from the inode of a file in its temporary folder, and a Strawberry that is
// ended leaves its block behind, saying it runs. Another whose file was given
// that inode again (a folder removed and made anew, in this run or an earlier
// one) then hands its command line to nobody and quits, "already running".
// So the programs of a run have System V objects of their own, gone with it,
// and no Strawberry's folder is made anew within a run.
//
// They have a network of their own too, with only loopback up: Strawberry
// looks for cover art and lyrics on the internet, and Quavel has services of
// its own to ask. Each X server and sound server is reached by the path of
// its socket, which the filesystem shares (a display's abstract socket stays
// in the network it was made in; X clients fall back to the path).
bool loopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

std::optional<int> ownNamespaces(int, char**) {
    constexpr int kOwn = CLONE_NEWIPC | CLONE_NEWNET;
    bool own = ::unshare(kOwn) == 0;
    // Without the privilege, in a user namespace of its own with the same ids.
    if (!own) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        own = ::unshare(CLONE_NEWUSER | kOwn) == 0;
        if (own) {
            writeFile("/proc/self/setgroups", "deny");
            writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n");
            writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
        }
    }
    if (own && loopbackUp()) return std::nullopt;
    std::perror("bench_peer_visuals: no System V objects and network of its own");
    return 1;
}

const bool hooked = quavel::bench::hook({.first = ownNamespaces, .setUp = setUp, .report = report});

}  // namespace
