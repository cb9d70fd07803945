/*
 * Lets tests run a QuavelApp and read back what it asked of the world around it. Calls that act on
 * the fakes append short strings to one shared Log, so a test can compare their exact order across
 * player, library and services. Getters log nothing, so reading state leaves the log as it was.
 * ShellFixture owns the log, the fakes, the settings and the app, and the fakes hold references to
 * that log, so they must not outlive it. Delayed work is stored and does not run by itself; a test
 * reads the delay or calls the function.
 */
#pragma once
// Fakes of the player, library and services that log every call, and a
// QuavelApp built on them with recorded timers and instant fades.

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/AppLibrary.h"
#include "App/AppPlayer.h"
#include "App/AppServices.h"
#include "App/AppearanceRule.h"
#include "App/FolderPicker.h"
#include "App/QuavelApp.h"
#include "App/WindowRegistry.h"
#include "Records/Track.h"
#include "Platform/Settings.h"
#include "UI/Shell/SplashController.h"
#include "UI/Shell/SplashEffects.h"
#include "support/TestEnvironment.h"

namespace quavel::test {

using Log = std::vector<std::string>;

// A queue entry for a real Player: titled after its path, 200 s long.
inline Track pathTrack(const std::string& path) {
    Track t;
    t.path = path;
    t.title = path;
    t.duration = 200;
    return t;
}

class FakeAppPlayer : public AppPlayer {
public:
    explicit FakeAppPlayer(Log& log) : log_(log) {}
    void togglePlay() override { log_.push_back("togglePlay"); }
    void next() override { log_.push_back("next"); }
    void previous() override { log_.push_back("previous"); }
    void stop() override { log_.push_back("stop"); }
    void shutdown() override { log_.push_back("shutdown"); }
    bool exclusive() const override { return exclusive_; }
    // The value is stored as well as logged, so exclusive() answers with the new state when a
    // check item reads it back.
    void setExclusive(bool on) override {
        exclusive_ = on;
        log_.push_back(on ? "exclusive=1" : "exclusive=0");
    }
    bool autoRate() const override { return autoRate_; }
    void setAutoRate(bool on) override {
        autoRate_ = on;
        log_.push_back(on ? "autoRate=1" : "autoRate=0");
    }

private:
    Log& log_;
    bool exclusive_ = false;
    bool autoRate_ = true;
};

class FakeAppLibrary : public AppLibrary {
public:
    explicit FakeAppLibrary(Log& log) : log_(log) {}
    void addFolder(const std::string& path) override {
        // The library itself ignores folders while another computer's library is shown.
        if (!remote) log_.push_back("addFolder " + path);
    }
    void rescan(bool force) override { log_.push_back(force ? "rescan force" : "rescan"); }
    std::optional<std::string> remoteName() const override { return remote; }
    // Public so that a test can set it directly. While it holds a name, addFolder() leaves the log
    // untouched.
    std::optional<std::string> remote;

private:
    Log& log_;
};

class FakeServices : public AppServices {
public:
    explicit FakeServices(Log& log) : log_(log) {}
    void startLocalApi(AppPlayer&, AppLibrary&) override { log_.push_back("startLocalApi"); }
    void attachRemoteLibrary(AppLibrary&) override { log_.push_back("attachRemoteLibrary"); }
    void startDiscovery() override { log_.push_back("startDiscovery"); }
    void linkRadio(AppLibrary&) override { log_.push_back("linkRadio"); }
    void bootstrapRemoteServer() override { log_.push_back("bootstrapRemoteServer"); }
    void setCassettePlayer(AppPlayer&) override {
        cassettePlayer = true;
        log_.push_back("setCassettePlayer");
    }
    bool cassetteHasPanel() override { return panel; }
    bool cassettePanelVisible() override { return panel && panelVisible; }
    void showCassette() override {
        log_.push_back("showCassette");
        // The call is logged even without a player, but the panel appears only after
        // setCassettePlayer(), so a toggle before launch leaves `panel` false.
        if (!cassettePlayer) return;
        panel = panelVisible = true;
    }
    void hideCassette() override {
        log_.push_back("hideCassette");
        // Hiding keeps the panel: cassetteHasPanel() still answers true, and only
        // cassettePanelVisible() turns false.
        panelVisible = false;
    }
    void checkUpdatesAtLaunch() override { log_.push_back("checkUpdatesAtLaunch"); }
    void checkUpdatesNow() override { log_.push_back("checkUpdatesNow"); }
    void connectClaude() override { log_.push_back("connectClaude"); }
    void disconnectClaude() override { log_.push_back("disconnectClaude"); }
    void createPlaylist(const std::string& name) override { log_.push_back("createPlaylist " + name); }
    void importPlaylists(AppLibrary&) override { log_.push_back("importPlaylists"); }
    std::optional<PairedServer> pairedServer() override { return paired; }
    std::optional<std::string> pairedInternetBase() override { return internetBase; }
    void showServerRemote(const PairedServer& server, const std::string& base) override {
        // The base is logged beside the name so that a test can tell a local address from an
        // internet one.
        log_.push_back("showServerRemote " + server.name + " " + base);
    }

    bool cassettePlayer = false, panel = false, panelVisible = false;
    std::optional<PairedServer> paired;
    std::optional<std::string> internetBase;

private:
    Log& log_;
};

class FakeFolderPicker : public FolderPicker {
public:
    std::optional<std::vector<std::string>> chooseFolders(QWidget*, const QString& prompt,
                                                          const QString& message) override {
        // Nothing goes to the log here, so a non-empty lastPrompt is the sign that the picker was
        // asked.
        lastPrompt = prompt;
        lastMessage = message;
        return answer;
    }
    // An empty optional stands for a cancelled choice, and is the answer until a test sets
    // another.
    std::optional<std::vector<std::string>> answer;
    QString lastPrompt, lastMessage;
};

class InstantEffects : public SplashEffects {
public:
    struct Timer {
        double seconds;
        std::function<void()> fn;
    };
    // Stored functions keep their captures, so call one only while what it refers to still exists.
    void after(double seconds, std::function<void()> fn) override { timers.push_back({seconds, std::move(fn)}); }
    // The end state is set at once, the duration is ignored, and `done` runs before this returns;
    // the caller must be ready for that.
    void fade(std::vector<Fade> fades, double, std::function<void()> done) override {
        for (const Fade& f : fades)
            if (f.window) f.window->setWindowOpacity(f.opacity);
        if (done) done();
    }
    void activate(QWidget*) override {}
    std::vector<Timer> timers;
};

// A whole shell on fakes; nothing is started until start().
struct ShellFixture {
    // Declared before the fakes, which bind to it as they are built; members are destroyed in
    // reverse order, so it also outlives them. The same holds for `effects` and `splash`.
    Log log;
    FakeAppPlayer player{log};
    FakeAppLibrary library{log};
    FakeServices services{log};
    FakeFolderPicker folders;
    InstantEffects effects;
    SplashController splash{effects};
    std::vector<InstantEffects::Timer> appTimers;
    std::unique_ptr<Settings> settings;
    std::optional<DesktopPortal::ColorScheme> desktopScheme;
    // The offscreen platform has no tray; the shell is shown one unless told otherwise.
    bool trayAvailable;
    std::unique_ptr<QuavelApp> app;

    // `realPlayer` and `realLibrary`, when given, take the fakes' places.
    explicit ShellFixture(AppPlayer* realPlayer = nullptr, bool tray = true, AppLibrary* realLibrary = nullptr)
        : trayAvailable(tray), realPlayer_(realPlayer), realLibrary_(realLibrary) {
        settings = std::make_unique<Settings>(makeTempDir("settings") + "/settings.json");
        makeApp();
    }
    ~ShellFixture() {
        // The app goes first, while everything it refers to is alive. Widgets handed to
        // deleteLater() die only when that event is delivered, and no event loop is sure to run
        // again, so it is sent here.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The program ends and starts again on the same settings; not yet launched.
    void restart() {
        // Without this reset two apps would overlap, because the assignment in makeApp() builds
        // the new one before it releases the old. The fakes, the log and the splash keep their
        // state across the restart.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        makeApp();
    }

    // Launches and waits until the main window is the active window.
    QWidget* launch() {
        app->start();
        // May be null if no main window was opened. The result of the wait is dropped, so a test
        // that depends on activation asserts it itself.
        QWidget* main = app->windows().window("main");
        if (main) {
            main->activateWindow();
            (void)QTest::qWaitForWindowActive(main);
        }
        return main;
    }

private:
    void makeApp() {
        // The lambdas read the fixture's fields on each call, so a test may change desktopScheme
        // or trayAvailable after the app is built.
        AppearanceRule::Desktop desktop{[this] { return desktopScheme; }, [] { return false; }};
        app = std::make_unique<QuavelApp>(QuavelApp::Parts{
            realPlayer_ ? *realPlayer_ : player, realLibrary_ ? *realLibrary_ : library, services, *settings, splash,
            folders, [this](double s, std::function<void()> fn) { appTimers.push_back({s, std::move(fn)}); },
            std::make_unique<AppearanceRule>(*settings, desktop), [this] { return trayAvailable; }});
    }

    AppPlayer* realPlayer_;
    AppLibrary* realLibrary_;
};

}  // namespace quavel::test
