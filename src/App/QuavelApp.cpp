/*
 * Assembles the shell from the parts it is given and registers a way to build each window, leaving
 * the building to the moment a window is opened. start() opens "main" through the registry, whose
 * windowCreated signal then attaches the commands, keeps the window's frame and, for the main
 * window, leads to the start-up wiring. The window builders hold references to the parts and to
 * this object, so the parts must outlive it. The player and library models may be null, which the
 * builders allow for.
 */
#include "App/QuavelApp.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QPointer>

#include "App/AppCommands.h"
#include "App/AppDelegate.h"
#include "App/AppLibrary.h"
#include "App/AppPlayer.h"
#include "App/AppServices.h"
#include "App/AppearanceRule.h"
#include "App/Scenes.h"
#include "App/ShellLibraryLink.h"
#include "App/TrayIcon.h"
#include "App/WindowFrames.h"
#include "App/WindowRegistry.h"
#include "Library/CreditIndex.h"
#include "Engine/LocalCache.h"
#include "Library/Library.h"
#include "Player/Player.h"
#include "Library/LibraryDB.h"
#include "Platform/Paths.h"
#include "Platform/Relaunch.h"
#include "Player/Radio.h"
#include "Records/Loc.h"
#include "Stores/QueueStore.h"
#include "UI/Settings/SettingsView.h"
#include "Update/UpdateSettings.h"
#include "Update/VersionCompare.h"
#include "Platform/Settings.h"
#include "UI/Meters/MeterKeys.h"
#include "App/FolderPicker.h"
#include "UI/AirPlay/AirPlayWindow.h"
#include "UI/Kit/WheelRule.h"
#include "UI/PlayerWindows/NowPlayingWindow.h"
#include "UI/PlayerWindows/PlayerFullView.h"
#include "UI/PlayerWindows/PlayerMiniView.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/ShellKeys.h"
#include "UI/Shell/SplashController.h"
#include "UI/Tags/TagSheets.h"

namespace quavel {

namespace {

// The tray panel's window buttons: the registry brings the window (and with
// it the program) to the front; quitting runs the same sequence as the menu.
TrayPlayer::Actions trayActions(WindowRegistry& windows) {
    // The registry is captured by reference: tray_ is declared after windows_ and so is destroyed
    // before it.
    TrayPlayer::Actions actions;
    actions.openWindow = [&windows](const std::string& id) { windows.open(id); };
    actions.quit = [] { QApplication::quit(); };
    return actions;
}

}  // namespace

// Members are built in the order the header declares them, not the order written here. windows_
// has to come before commands_ and tray_, which both take a reference to it; destruction runs the
// other way, so they go first.
QuavelApp::QuavelApp(Parts parts, QObject* parent)
    : QObject(parent),
      player_(parts.player),
      library_(parts.library),
      services_(parts.services),
      settings_(parts.settings),
      splash_(parts.splash),
      frames_(std::make_unique<WindowFrames>(parts.settings)),
      windows_(std::make_unique<WindowRegistry>()),
      delegate_(std::make_unique<AppDelegate>(parts.services, parts.splash, parts.after)),
      commands_(std::make_unique<AppCommands>(parts.player, parts.library, parts.services, *windows_, parts.splash,
                                              parts.settings, parts.folders)),
      appearance_(parts.appearance ? std::move(parts.appearance)
                                   : std::make_unique<AppearanceRule>(parts.settings, AppearanceRule::systemDesktop())),
      tray_(std::make_unique<TrayIcon>(parts.settings, parts.player.model(), trayActions(*windows_),
                                       std::move(parts.trayAvailable))) {
    // The folder picker is captured as a reference to the picker itself, not through `parts`,
    // which is gone once the constructor returns while the builders run later. The main window's
    // builder runs again when a closed window is made anew, so its models, link and content are
    // made fresh each time.
    for (Scene& scene : appScenes([this, &folders = parts.folders] {
             ContentView::Models models;
             models.player = player_.model();
             if (models.player) models.radio = &Radio::shared();
             ShellLibraryLink* link = nullptr;
             if (Library* library = library_.model()) {
                 link = new ShellLibraryLink(*library);
                 models.library = link;
                 models.music = library;
                 // The crawl outlives the window and may outlive this library.
                 models.crawlCredits = [library = QPointer<Library>(library)] {
                     // The albums are read when the crawl asks for them. Once the library is
                     // destroyed the QPointer is null and the crawl gets an empty list.
                     CreditIndex::shared().crawl(
                         [library] { return library ? library->albums() : std::vector<Album>{}; });
                 };
             }
             models.chooseFolders = [&folders](QWidget* parent, const QString& prompt, const QString& message) {
                 return folders.chooseFolders(parent, prompt, message);
             };
             models.openWindow = [this](const std::string& id) { windows_->open(id); };
             auto* content = new ContentView(std::move(models));
             // The link had to exist before the content that uses it, so it gets its parent only
             // now; from here on it is destroyed with the content.
             if (link) link->setParent(content);
             auto* main = new MainWindow(content);
             commands_->fillMenuBar(main->menuBar());
             return main;
         },
                                       [this, &folders = parts.folders] { return makeSettings(folders); },
                                       playerScenes())) {
        // These two scenes need live models, so their builder is set here. Without a player, or
        // for the tower without a library as well, the scene keeps what appScenes() gave it.
        if (scene.id == "airplay" && player_.model())
            scene.make = [player = player_.model()] { return new AirPlayWindow(*player); };
        if (scene.id == "tower" && player_.model() && library_.model())
            scene.make = towerWindow(*player_.model(), *library_.model(),
                                     [this](const std::string& id) { windows_->open(id); });
        windows_->add(std::move(scene));
    }
    // Scrolling a page never changes a control on the way.
    WheelRule::install(this);
    // Connected in the constructor, before start() opens the first window, so that no window is
    // missed. A main window has its commands and frame handled before the start-up wiring runs.
    connect(windows_.get(), &WindowRegistry::windowCreated, this, [this](const QString& id, QWidget* window) {
        commands_->attach(window);
        frames_->keep(id, window);
        if (id == QLatin1String("main")) mainWindowShown(window);
    });
}

// Defined here because the header only forward-declares most of the types held by unique_ptr, and
// deleting them needs the full definitions.
QuavelApp::~QuavelApp() = default;

// Without a player the scenes are returned empty. The builders keep the player's pointer from now
// but ask for the library's model only when a window is built.
PlayerScenes QuavelApp::playerScenes() {
    PlayerScenes scenes;
    Player* player = player_.model();
    if (!player) return scenes;
    auto open = [this](const std::string& id) { windows_->open(id); };
    scenes.mini = [player, open] { return new PlayerMiniView(*player, {open}); };
    scenes.nowPlaying = [this, player] { return new NowPlayingWindow(*player, {library_.model()}); };
    scenes.full = [this, player, open] {
        PlayerFullView::Parts parts;
        parts.library = library_.model();
        parts.pages.openTagSheet = [lib = library_.model()](TagSheet s, const Album& a, QWidget* page) { TagSheets::open(s, a, page, lib); };
        parts.openWindow = open;
        parts.settings = &settings_;
        parts.outputs.openWindow = open;
        return new PlayerFullView(*player, std::move(parts));
    };
    return scenes;
}

QWidget* QuavelApp::makeSettings(FolderPicker& folders) {
    SettingsView::Models models{settings_};
    models.player = player_.model();
    models.library = library_.model();
    // These shared stores are handed over only along with a player, so the settings view must cope
    // without them.
    if (models.player) {
        models.radio = &Radio::shared();
        models.queueStore = &QueueStore::shared();
        models.cache = &LocalCache::shared();
    }
    models.chooseFolders = [&folders](QWidget* parent, const QString& prompt, const QString& message) {
        return folders.chooseFolders(parent, prompt, message);
    };
    models.cachesDir = Paths::cachesDir();
    models.dataFolder = LibraryDB::supportDir();
    models.relaunch = [] { return Relaunch::relaunch(); };
    // A callback rather than a widget, so the section is made when the view asks for it.
    models.librarySource = [this] { return services_.librarySourceSection(library_); };
    // The title is a function too, so it is translated when asked for and not fixed here.
    models.extraPanes.push_back({[] { return QString::fromStdString(Loc::translate("Actualizaciones")); },
                                 "arrow.down.circle", [this] {
                                     return new UpdateSettings(settings_, RunningSystem::current(),
                                                               [this] { services_.checkUpdatesNow(); });
                                 }});
    return new SettingsView(std::move(models));
}

// The launch sequence comes before any window. Opening "main" is what sets off the start-up
// wiring, through windowCreated.
void QuavelApp::start() {
    delegate_->didFinishLaunching();
    // Windows are built in the chosen appearance.
    appearance_->start();
    windows_->open("main");
}

// The result is checked after opening, so a window that could not be made, or is not visible,
// gives false.
bool QuavelApp::showMainWindow() {
    QWidget* main = windows_->open("main");
    return main && main->isVisible();
}

void QuavelApp::mainWindowShown(QWidget* window) {
    splash_.registerMain(window);
    runStartupWiring();
}

// May run more than once, as each newly created main window leads here. The two delegate callbacks
// are then replaced, not added to, and the services are called again.
void QuavelApp::runStartupWiring() {
    AppPlayer& player = player_;
    // Capturing `player` by reference binds to the AppPlayer itself, not to the local name, so the
    // callbacks stay valid after this function returns.
    delegate_->onTerminate = [&player] { player.shutdown(); };
    delegate_->onSpace = [&player] { player.togglePlay(); };
    services_.startLocalApi(player_, library_);
    services_.attachRemoteLibrary(library_);
    services_.startDiscovery();
    services_.linkRadio(library_);
    // After the local API: the remote server reads the player and library through it.
    services_.bootstrapRemoteServer();
    // The widget gets its player before it may be shown.
    services_.setCassettePlayer(player_);
    // A library database rebuilt at start is told once, in the error banner.
    if (Library* library = library_.model(); library && player_.model())
        if (auto notice = library->takeRebuildNotice()) player_.model()->setLastError(std::move(notice));
    // Shown only when the setting asks for it and no panel exists yet, so a later run of the
    // wiring does not bring back a panel that was merely hidden.
    if (MeterKeys::cassetteShown.read(settings_) && !services_.cassetteHasPanel())
        services_.showCassette();
}

}  // namespace quavel
