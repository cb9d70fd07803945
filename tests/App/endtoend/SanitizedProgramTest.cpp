// The program built again, every layer of it, under AddressSanitizer and
// UndefinedBehaviorSanitizer (asan_quavel), used as a user would: on an X
// server of its own under a window manager, every window opened, every page
// of the main window and every pane of the settings shown, the lyrics and the
// artist looked up (at stand-in services on loopback), a track played here
// and on a UPnP renderer (gmediarender, in the test's own network), the main
// window closed and brought back, and quit. A report of either sanitizer ends
// the program with an error, and fails the test.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "API/endtoend/RunningQuavel.h"
#include "Network/endtoend/NamespaceNetwork.h"
#include "support/AudioFixtures.h"
#include "support/FakeMusicServices.h"
#include "support/Loopback.h"
#include "support/PrivateDisplay.h"
#include "support/SanitizedProgram.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {
namespace {

// The program's windows shown now, by id. A window that goes while xdotool
// looks at it (a closed window destroyed, a tooltip) ends its search with an
// X error and nothing listed, as when no window shows: such a search is made
// again until one finishes.
std::vector<std::string> visibleWindows(qint64 pid) {
    ToolResult r;
    for (int attempt = 0; attempt < 100; ++attempt) {
        r = runTool("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)}, 30);
        if (r.exitCode == 0 || (r.exitCode == 1 && r.err.empty())) break;
    }
    if (r.exitCode != 0 && !r.err.empty()) ADD_FAILURE() << "xdotool could not list the windows: " << r.err;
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

// Does one step in `window`: a key chord, or, when it holds spaces, the
// words of an xdotool command, "%w" standing for the window (a click in it).
bool step(const std::string& window, const std::string& what) {
    if (what.find(' ') == std::string::npos)
        return runTool("xdotool", {"key", "--clearmodifiers", what}, 30).exitCode == 0;
    std::vector<std::string> words;
    std::istringstream in(what);
    for (std::string word; in >> word;) words.push_back(word == "%w" ? window : word);
    return runTool("xdotool", words, 30).exitCode == 0;
}

// The panes of the settings window.
constexpr size_t kSettingsPanes = 7;

class Desktop {
public:
    explicit Desktop(RunningQuavel& app) : app_(app) {}

    // Does `keys` (steps, see step()) in `into`, the first of them, when
    // `menu` is set, opening a menu that the others are typed into once it
    // shows. The id of the window of the program that then
    // shows and is made active, or, when `activated` is false, of any window
    // of the program that shows; empty when none does.
    std::string open(const std::string& into, const std::vector<std::string>& keys, bool menu = false,
                     bool activated = true) {
        const std::vector<std::string> before = visibleWindows(app_.pid());
        failure_ = "before: " + describe(before) + "; ";
        if (!PrivateDisplay::activate(into)) return fail("no focus in " + into);
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!step(into, keys[i])) return fail("xdotool " + keys[i]);
            if (menu && i == 0) {
                const std::string m = shows(before);
                if (m.empty()) return fail("no menu showed");
                failure_ += "menu: " + describe({m}) + "; ";
            }
        }
        const std::string w = waitForWindow([&]() -> std::string {
            if (!activated) return shown(before);
            const std::string active = activeWindow();
            return !contains(before, active) && contains(visibleWindows(app_.pid()), active) ? active
                                                                                              : std::string();
        });
        return w.empty() ? fail("nothing new made active") : w;
    }
    const std::string& failure() const { return failure_; }

    static std::string describe(const std::vector<std::string>& windows) {
        std::string out;
        for (const std::string& w : windows) {
            const ToolResult g = runTool("xdotool", {"getwindowgeometry", w}, 30);
            out += w + " \"" + nameOf(w) + "\" [" + g.out + "] ";
        }
        return out;
    }

    // Does `keys` (steps, see step()) in `into`, made active first. X hands
    // them to the program in order, before any key typed after them.
    bool type(const std::string& into, const std::vector<std::string>& keys) {
        if (!PrivateDisplay::activate(into)) return false;
        for (const std::string& key : keys)
            if (!step(into, key)) return false;
        return true;
    }

    // Waits until the program has handled the input given it so far, and
    // what that input set off at once (a page laid out): its View menu,
    // opened in `window` by a key typed after that input, shows, and goes
    // again with the next key.
    bool settled(const std::string& window) {
        const std::string menu = open(window, {"alt+v"}, false, false);
        if (menu.empty()) return false;
        return step(menu, "Escape") && closed(menu);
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
    std::string fail(const std::string& why) {
        failure_ += why + "; shown: " + describe(visibleWindows(app_.pid())) + "; active: " + activeWindow() +
                    "; focus: " + runTool("xdotool", {"getwindowfocus"}, 30).out;
        return {};
    }
    RunningQuavel& app_;
    std::string failure_;
};

// A renderer in the test's own network, playing into nothing.
constexpr const char* kRendererName = "Sanitized Test Renderer";

TEST(SanitizedProgram, OpensEveryWindowAndPagePlaysAndQuitsWithoutAReport) {
    ASSERT_TRUE(namespaceNetwork());
    std::string why;
    PrivateDisplay display;
    ASSERT_TRUE(display.start(&why, true)) << why;
    const std::string root = makeTempDir("sanitized");
    // Long enough to play on through the whole walk.
    ASSERT_TRUE(writeSineFolder(root + "/music", 900));
    // An artist, a title and an album to look up and to show on a page of its own.
    ASSERT_TRUE(runOk("metaflac", {"--set-tag=ARTIST=Ana Torres", "--set-tag=TITLE=Long Sine",
                                   "--set-tag=ALBUM=Sines", "--set-tag=TRACKNUMBER=1", root + "/music/long.flac"}));
    SanitizedRenderer renderer(kRendererName, "5e1f0000-0000-4000-8000-00000000a5a0", 49495);
    ASSERT_TRUE(renderer.start(root + "/gmediarender.log"));
    FakeMusicServices services;
    services.answer(std::string(FakeMusicServices::kLyrics) + "/api/get", 200,
                    Json{{"trackName", "Long Sine"},
                         {"duration", 60},
                         {"instrumental", false},
                         {"syncedLyrics", "[00:01.00]uno\n[00:02.00]dos"},
                         {"plainLyrics", "uno\ndos"}}
                        .dump());

    RunningQuavel app(root + "/app");
    prepareSanitizedProgram(app, root, services);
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
    std::map<std::string, std::string> opened;
    for (const Opening& o : openings) {
        opened[o.window] = desktop.open(main, o.keys, o.menu, o.activated);
        EXPECT_FALSE(opened[o.window].empty()) << o.window << " did not open: " << desktop.failure() << "\n" << app.output();
    }
    // Every pane of the settings, one after the other, and back to the first.
    if (!opened["settings"].empty()) {
        EXPECT_TRUE(desktop.type(opened["settings"], std::vector<std::string>(kSettingsPanes, "ctrl+Tab"))) << app.output();
    }

    // Every page of the main window: the search field, then Tab, puts the
    // keys in the sidebar, whose every row each Down shows in turn, the page
    // before taken down; a search shows the tracks found.
    std::vector<std::string> pages{"ctrl+f", "Tab", "Home"};
    pages.insert(pages.end(), 30, "Down");
    pages.insert(pages.end(), {"ctrl+f", "s", "i", "n", "e", "Escape"});
    EXPECT_TRUE(desktop.type(main, pages)) << app.output();
    // The album page, the first album of Albums clicked, its tag editor
    // opened from the page's menu (its "⋯" button, the page scrolled down)
    // and closed; then the inspector's DSP rack, a module added from its menu.
    // The places are those of the main window as it first opens; each click
    // waits until the program has handled what came before it, the page it
    // aims at laid out.
    EXPECT_TRUE(desktop.type(main, {"ctrl+f", "Tab", "Home", "Down"})) << app.output();
    EXPECT_TRUE(desktop.settled(main)) << desktop.failure();
    EXPECT_TRUE(desktop.type(main, {"mousemove --window %w 282 170 click 1"})) << app.output();
    EXPECT_TRUE(desktop.settled(main)) << desktop.failure();
    EXPECT_TRUE(desktop.type(main, {"mousemove --window %w 500 400 click --repeat 5 5"})) << app.output();
    EXPECT_TRUE(desktop.settled(main)) << desktop.failure();
    const std::string tags =
        desktop.open(main, {"mousemove --window %w 705 526 click 1", "Down", "Down", "Down", "Down", "Return"}, true);
    EXPECT_EQ(nameOf(tags), "Edit tags") << desktop.failure() << "\n" << app.output();
    if (!tags.empty()) {
        EXPECT_TRUE(desktop.type(tags, {"Escape"})) << app.output();
        EXPECT_TRUE(desktop.closed(tags)) << app.output();
    }
    EXPECT_TRUE(desktop.type(main, {"mousemove --window %w 1015 82 click 1"})) << app.output();
    EXPECT_TRUE(desktop.settled(main)) << desktop.failure();
    {
        const std::vector<std::string> before = visibleWindows(app.pid());
        EXPECT_TRUE(desktop.type(main, {"mousemove --window %w 905 527 click 1"})) << app.output();
        const std::string modules = desktop.shows(before);
        EXPECT_FALSE(modules.empty()) << "the DSP rack's menu of modules did not show\n" << app.output();
        if (!modules.empty()) {
            // Balance, the third: the menu holds the keyboard.
            for (const char* key : {"Down", "Down", "Down", "Return"}) EXPECT_TRUE(step(modules, key));
            EXPECT_TRUE(desktop.closed(modules)) << app.output();
        }
    }
    // The lyrics and the artist, looked up at the stand-in services.
    EXPECT_TRUE(desktop.type(main, {"ctrl+shift+l", "ctrl+shift+i"})) << app.output();
    const auto targets = [&] {
        std::string out;
        for (const std::string& t : services.targets()) out += t + " ";
        return out;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked(services, FakeMusicServices::kLyrics); }, 60000)) << targets();
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked(services, FakeMusicServices::kMusicBrainz); }, 60000)) << targets();

    // The program plays on the renderer once it finds it, and here again.
    const std::string here = outputNow(app);
    ASSERT_FALSE(here.empty()) << app.output();
    const auto choose = [&](const std::string& output) {
        return QTest::qWaitFor([&] { return app.call("POST", "/v1/output", Json{{"device", output}}.dump()).code == 200; },
                               60000);
    };
    EXPECT_TRUE(choose(kRendererName)) << app.output();
    EXPECT_TRUE(playingOn(app, kRendererName)) << app.call("GET", "/v1/status").body.dump() << "\n" << app.output();
    EXPECT_TRUE(choose(here)) << app.output();
    EXPECT_TRUE(playingOn(app, here)) << app.call("GET", "/v1/status").body.dump() << "\n" << app.output();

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
        ASSERT_FALSE(main.empty()) << desktop.failure() << "\nthe main window did not come back after Ctrl+1 in " << other << " ("
                                   << nameOf(other) << "); shown: " << shownNames(app.pid()) << "; active: "
                                   << nameOf(activeWindow()) << "\n" << app.output();
    }
    ASSERT_EQ(app.call("GET", "/v1/status").code, 200) << app.output();

    // Quit while the renderer plays, its fetches from this program under way.
    EXPECT_TRUE(choose(kRendererName)) << app.output();
    EXPECT_TRUE(playingOn(app, kRendererName)) << app.call("GET", "/v1/status").body.dump() << "\n" << app.output();
    ASSERT_TRUE(PrivateDisplay::activate(main));
    ASSERT_EQ(runTool("xdotool", {"key", "--clearmodifiers", "ctrl+q"}, 30).exitCode, 0);
    const std::optional<int> code = app.waitForEnd(120);
    const std::string output = app.output();
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
    // Every window opened and closed, every page visited: no thread of ours is left.
    EXPECT_EQ(app.threadsLeft(), std::vector<std::string>{}) << output;
}

}  // namespace
}  // namespace quavel::test
