// The program built again, every layer of it, under AddressSanitizer and
// UndefinedBehaviorSanitizer (asan_quavel), used as a user would: on an X
// server of its own under a window manager, every window opened, a track
// played, the main window closed and brought back, and quit. A report of
// either sanitizer ends the program with an error, and fails the test.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <functional>
#include <sstream>

#include "API/endtoend/RunningQuavel.h"
#include "support/Loopback.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {
namespace {

// The program's windows shown now, by id.
std::vector<std::string> visibleWindows(qint64 pid) {
    const ToolResult r = runTool("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)}, 30);
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Polls `found` until it gives a window id, for at most 60 s.
std::string waitForWindow(const std::function<std::string()>& found) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        if (std::string id = found(); !id.empty()) return id;
        QThread::msleep(50);
    }
    return {};
}

// The window the window manager made active: a window the program opened
// (its menus and tooltips are never made active).
std::string activeWindow() {
    const ToolResult r = runTool("xdotool", {"getactivewindow"}, 30);
    return r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
}

std::string nameOf(const std::string& window) {
    const ToolResult r = runTool("xdotool", {"getwindowname", window}, 30);
    return r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
}

// The names of the program's windows shown now, for a failure's message.
std::string shownNames(qint64 pid) {
    std::string out;
    for (const std::string& w : visibleWindows(pid)) out += w + " \"" + nameOf(w) + "\" ";
    return out;
}

class Desktop {
public:
    explicit Desktop(RunningQuavel& app) : app_(app) {}

    // Types `keys` (one xdotool key chord each) into `into`, the first of
    // them, when `menu` is set, opening a menu that the others are typed
    // into once it shows. The id of the window of the program that then
    // shows and is made active, or, when `activated` is false, of any window
    // of the program that shows; empty when none does.
    std::string open(const std::string& into, const std::vector<std::string>& keys, bool menu = false,
                     bool activated = true) {
        const std::vector<std::string> before = visibleWindows(app_.pid());
        if (!PrivateDisplay::activate(into)) return {};
        for (size_t i = 0; i < keys.size(); ++i) {
            if (runTool("xdotool", {"key", "--clearmodifiers", keys[i]}, 30).exitCode != 0) return {};
            if (menu && i == 0 && shows(before).empty()) return {};
        }
        return waitForWindow([&]() -> std::string {
            if (!activated) return shown(before);
            const std::string active = activeWindow();
            return !contains(before, active) && contains(visibleWindows(app_.pid()), active) ? active
                                                                                              : std::string();
        });
    }

    // A window of the program that shows now and not in `before`, if any.
    std::string shown(const std::vector<std::string>& before) {
        for (const std::string& w : visibleWindows(app_.pid()))
            if (!contains(before, w)) return w;
        return {};
    }

    // Waits until a window of the program not in `before` shows.
    std::string shows(const std::vector<std::string>& before) {
        return waitForWindow([&] { return shown(before); });
    }

    // Waits until `window` no longer shows.
    bool closed(const std::string& window) {
        return !waitForWindow([&] {
                    return contains(visibleWindows(app_.pid()), window) ? std::string() : std::string("gone");
                }).empty();
    }

private:
    RunningQuavel& app_;
};

TEST(SanitizedProgram, OpensEveryWindowPlaysAndQuitsWithoutAReport) {
    ASSERT_TRUE(bringLoopbackUp());
    std::string why;
    PrivateDisplay display;
    ASSERT_TRUE(display.start(&why, true)) << why;
    const std::string root = makeTempDir("sanitized");
    ASSERT_TRUE(writeSineFolder(root + "/music", 60));

    RunningQuavel app(root + "/app");
    app.setEnvironment("QT_QPA_PLATFORM", "xcb");
    app.setEnvironment("DISPLAY", PrivateDisplay::name().toStdString());
    // Leaks are left to the memory benchmarks: Qt and the libraries under it
    // keep what they made for the process's life.
    app.setEnvironment("ASAN_OPTIONS", "detect_leaks=0:halt_on_error=1");
    app.setEnvironment("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1");
    // A session bus address where no bus answers, as a desktop without the
    // service has: with none, libdbus forks to launch a bus, and that child
    // can block in the sanitizer's allocator, held at the fork by a thread
    // that no longer exists there (the main thread waits on it for ever).
    app.setEnvironment("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/no-bus");
    app.setSetting("appLanguage", "en");
    ASSERT_TRUE(app.addLibraryFolder(root + "/music"));
    ASSERT_TRUE(app.start(&why, 120)) << why;
    ASSERT_TRUE(app.waitForLibrary(1, 120)) << app.output();
    ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1]})").code, 200) << app.output();
    ASSERT_TRUE(app.waitForState("playing", 60)) << app.output();

    // The main window, made active as it shows (the splash before it is not).
    std::string main = waitForWindow([] {
        const std::string active = activeWindow();
        return !active.empty() && nameOf(active) == "Quavel" ? active : std::string();
    });
    ASSERT_FALSE(main.empty()) << "no main window:\n" << app.output();
    Desktop desktop(app);
    struct Opening {
        const char* window;
        std::vector<std::string> keys;
        bool menu = false;
        bool activated = true;
    };
    const Opening openings[] = {
        {"full player", {"ctrl+shift+p"}},
        {"mini player", {"ctrl+shift+m"}},
        {"hi-fi tower", {"ctrl+shift+t"}},
        {"settings", {"ctrl+comma"}},
        {"manual", {"F1"}},
        {"AirPlay", {"ctrl+alt+a"}},
        // View ▸ the fourth item; Help ▸ the second; the application menu's
        // third from its end (the phone remote, before Settings and Quit).
        {"now playing", {"alt+v", "Down", "Down", "Down", "Return"}, true},
        {"creator", {"alt+h", "Down", "Return"}, true},
        {"phone remote", {"alt+q", "Up", "Up", "Up", "Return"}, true},
        // On the desktop, below the other windows: never made active.
        {"desktop cassette", {"ctrl+alt+k"}, false, false},
    };
    for (const Opening& o : openings)
        EXPECT_FALSE(desktop.open(main, o.keys, o.menu, o.activated).empty()) << o.window << " did not open:\n" << app.output();

    // The main window closed and made again, its pages and rows with it.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PrivateDisplay::activate(main));
        ASSERT_EQ(runTool("xdotool", {"key", "--clearmodifiers", "ctrl+w"}, 30).exitCode, 0);
        ASSERT_TRUE(desktop.closed(main)) << app.output();
        // The window manager makes another of the program's windows active.
        const std::string other = waitForWindow([&] {
            const std::string active = activeWindow();
            return active != main ? active : std::string();
        });
        ASSERT_FALSE(other.empty()) << app.output();
        main = desktop.open(other, {"ctrl+1"});
        ASSERT_FALSE(main.empty()) << "the main window did not come back after Ctrl+1 in " << other << " ("
                                   << nameOf(other) << "); shown: " << shownNames(app.pid()) << "; active: "
                                   << nameOf(activeWindow()) << "\n" << app.output();
    }
    ASSERT_EQ(app.call("GET", "/v1/status").code, 200) << app.output();

    ASSERT_TRUE(PrivateDisplay::activate(main));
    ASSERT_EQ(runTool("xdotool", {"key", "--clearmodifiers", "ctrl+q"}, 30).exitCode, 0);
    const std::optional<int> code = app.waitForEnd(120);
    const std::string output = app.output();
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
}

}  // namespace
}  // namespace quavel::test
