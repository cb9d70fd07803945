/*
 * Builds five menus of named actions and turns a trigger into a call on the player, library,
 * services, windows or splash card, or quits the program. The map from name to action is the
 * shared state: add fills it while the menus are built, and refresh, attach and the check mark
 * handlers read it, so building has to come first. State flows the other way through refresh,
 * which copies the player's, the settings' and the pairing's values into the actions. Windows
 * receive the menus through fillMenuBar, or the shortcuts alone through attach.
 */
#include "App/AppCommands.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "App/AppLibrary.h"
#include "App/AppPlayer.h"
#include "App/AppServices.h"
#include "App/FolderPicker.h"
#include "App/WindowRegistry.h"
#include "Records/Loc.h"
#include "Platform/Settings.h"
#include "UI/Meters/MeterKeys.h"
#include "UI/Meters/VisualsMenuItems.h"
#include "UI/Shell/SplashController.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/ShellKeys.h"

namespace quavel {
AppCommands::AppCommands(AppPlayer& player, AppLibrary& library, AppServices& services, WindowRegistry& windows,
                         SplashController& splash, Settings& settings, FolderPicker& folders, QObject* parent)
    : QObject(parent),
      player_(player),
      library_(library),
      services_(services),
      windows_(windows),
      splash_(splash),
      settings_(settings),
      folders_(folders) {
    // The menus are made without a parent, and a menu bar does not take ownership of a menu added
    // to it, so the destructor has to delete them.
    app_ = new QMenu(QStringLiteral("Quavel"));
    file_ = new QMenu(loc("Archivo"));
    playback_ = new QMenu(loc("Reproducción"));
    view_ = new QMenu(loc("Ver"));
    help_ = new QMenu(loc("Ayuda"));
    buildAppMenu();
    buildFileMenu();
    buildPlaybackMenu();
    buildViewMenu();
    buildHelpMenu();
    // Runs once, after the titles are set and before any bar is filled. A second pass would skip
    // the "&" already there and insert another, and Qt shows "&&" as a plain ampersand.
    markTitles();
    // Pulling the state as a menu opens means the player and the pairing need not announce their
    // changes to this object.
    for (QMenu* menu : {app_, file_, playback_, view_, help_}) connect(menu, &QMenu::aboutToShow, this, &AppCommands::refresh);
    connect(&settings_, &Settings::changed, this, [this](const std::string& key) {
        if (ShellKeys::showVU.is(key)) refresh();
    });
    // Needs the actions of the build methods above: refresh uses what action() returns without a
    // null check.
    refresh();
}

AppCommands::~AppCommands() {
    // Only the menus go here. The actions made by add are children of this object, so QObject's
    // destructor deletes them afterwards.
    for (QMenu* menu : {app_, file_, playback_, view_, help_}) delete menu;
}

// Makes an action owned by this object, puts it in the menu and files it under its name. A null
// title leaves the text empty for the caller or refresh to set, and an empty shortcut leaves the
// action out of attach.
QAction* AppCommands::add(QMenu* menu, const std::string& name, const char* spanishTitle, const QKeySequence& shortcut,
                          std::function<void()> run) {
    auto* action = new QAction(spanishTitle ? loc(spanishTitle) : QString(), this);
    action->setObjectName(QString::fromStdString(name));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // Every window of the program answers the menu's shortcuts.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    menu->addAction(action);
    // Names have to be unique: a repeated one would replace the entry, leaving the earlier action
    // in its menu but out of reach of action() and attach.
    actions_[name] = action;
    return action;
}

QAction* AppCommands::action(const std::string& name) const {
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

void AppCommands::buildAppMenu() {
    add(app_, "about", "Acerca de Quavel", {}, [this] { splash_.present(6.0, false); });
    add(app_, "checkUpdates", "Buscar actualizaciones…", {}, [this] { services_.checkUpdatesNow(); });
    app_->addSeparator();
    add(app_, "connectClaude", "Conectar con Claude…", {}, [this] { services_.connectClaude(); });
    add(app_, "disconnectClaude", "Desconectar de Claude", {}, [this] { services_.disconnectClaude(); });
    app_->addSeparator();
    add(app_, "openRemote", "Mando del iPhone…", {}, [this] { windows_.open("remote"); });
    // Has no title yet because it carries the paired computer's name; refresh sets the text and
    // hides the item while no computer is paired.
    add(app_, "controlOtherComputer", nullptr, {}, [this] { controlOtherComputer(); });
    app_->addSeparator();
    add(app_, "settings", "Ajustes…", QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { windows_.open("settings"); });
    app_->addSeparator();
    // Quitting makes Qt emit aboutToQuit, which AppDelegate answers with its shutdown, so nothing
    // is stopped here.
    add(app_, "quit", "Salir de Quavel", QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QApplication::quit(); });
}

void AppCommands::buildFileMenu() {
    add(file_, "addFolders", "Añadir carpeta de música…", QKeySequence(Qt::CTRL | Qt::Key_O),
        [this] { addMusicFolders(); });
    add(file_, "rescan", "Reindexar biblioteca", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
        [this] { library_.rescan(true); });
    file_->addSeparator();
    // The new playlist's name is the menu item's own words, in the language in use.
    add(file_, "newPlaylist", "Lista nueva", QKeySequence(Qt::CTRL | Qt::Key_N),
        [this] { services_.createPlaylist(Loc::translate("Lista nueva")); });
    add(file_, "importPlaylists", "Importar listas…", {}, [this] { services_.importPlaylists(library_); });
}

void AppCommands::buildPlaybackMenu() {
    add(playback_, "togglePlay", "Reproducir / Pausa", QKeySequence(Qt::CTRL | Qt::Key_Return),
        [this] { player_.togglePlay(); });
    add(playback_, "next", "Siguiente", QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { player_.next(); });
    add(playback_, "previous", "Anterior", QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { player_.previous(); });
    playback_->addSeparator();
    // Control-. is the input method's emoji key on many desktops.
    add(playback_, "stop", "Detener", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Period), [this] { player_.stop(); });
    playback_->addSeparator();
    // The two output settings: the player saves them and reconfigures the engine itself.
    const auto outputSetting = [this](const std::string& name, const char* title, std::function<void(bool)> set) {
        // Qt flips a checkable action before it emits triggered, so isChecked() is already the
        // state asked for: a click on an unchecked item calls set(true). The lambda copies name
        // and set because it outlives this helper's call.
        add(playback_, name, title, {}, [this, name, set] {
            set(action(name)->isChecked());
            // Shows what the player now reports, so the mark goes back if the setting was not
            // taken.
            refresh();
        })->setCheckable(true);
    };
    outputSetting("exclusive", "Modo exclusivo (Hog)", [this](bool on) { player_.setExclusive(on); });
    outputSetting("autoRate", "Frecuencia automática", [this](bool on) { player_.setAutoRate(on); });
    playback_->addSeparator();
    // The null title skips translation; the text is set directly below.
    QAction* airplay = add(playback_, "openAirPlay", nullptr, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A),
                           [this] { windows_.open("airplay"); });
    airplay->setText(QStringLiteral("AirPlay…"));
    add(playback_, "toggleCassette", "Casete en el escritorio", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K),
        [this] { toggleCassette(); });
}

void AppCommands::buildViewMenu() {
    view_->addSection(loc("Reproductor"));
    add(view_, "openMain", "Ventana principal", QKeySequence(Qt::CTRL | Qt::Key_1), [this] { windows_.open("main"); });
    add(view_, "openPlayerFull", "Reproductor completo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
        [this] { windows_.open("player-full"); });
    add(view_, "openPlayerMini", "Mini reproductor", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
        [this] { windows_.open("player-mini"); });
    add(view_, "openNowPlaying", "Ficha de reproducción", {}, [this] { windows_.open("nowplaying"); });
    // Control-Alt-T opens a terminal on most desktops.
    add(view_, "openTower", "Torre Hi-Fi", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
        [this] { windows_.open("tower"); });
    view_->addSeparator();
    view_->addSection(loc("Medidores"));
    // Control-Shift-U starts Unicode input in the desktop's input method.
    QAction* meters = add(view_, "showVU", "Mostrar medidores (VU, espectro y casete)",
                          QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_U), [this] {
                              // Looks the action up when it is triggered, since add has not yet
                              // returned it while this lambda is made. The mark has already
                              // flipped, so its value is the one to store.
                              ShellKeys::showVU.write(settings_, action("showVU")->isChecked());
                          });
    meters->setCheckable(true);
    new VisualsMenuItems(view_, settings_, this);
    view_->addSeparator();
}

void AppCommands::buildHelpMenu() {
    // The shortcut given here makes add set the application-wide context. setShortcuts then
    // replaces the keys but not the context, so F1 works in the other attached windows too.
    QAction* manual = add(help_, "openManual", "Manual de Quavel", QKeySequence(Qt::CTRL | Qt::Key_Question),
                          [this] { windows_.open("manual"); });
    // "?" needs Shift on most layouts, and not every desktop maps Ctrl+Shift+/
    // back to Ctrl+?; F1 is the help key Linux users expect.
    manual->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Question), QKeySequence(Qt::Key_F1)});
    help_->addSeparator();
    add(help_, "openCreator", "Acerca del creador", {}, [this] { windows_.open("creator"); });
}

void AppCommands::fillMenuBar(QMenuBar* bar) const {
    // The titles carry their marks since the menus were made: a bar filled
    // again (the main window reopened) shows them as the first did.
    for (QMenu* menu : {app_, file_, playback_, view_, help_}) bar->addMenu(menu);
    // F10 opens the first menu, as on every Linux desktop; the action lives
    // in the bar's window, not among the bar's menus.
    QWidget* window = bar->window();
    // A bar without a parent is its own window(). It gets the menus but no F10, so it has to be
    // placed in its window before it is filled.
    if (window == bar) return;
    // Owned by the window, so it goes with it, and a window made later gets its own when its bar
    // is filled.
    auto* first = new QAction(window);
    first->setShortcut(QKeySequence(Qt::Key_F10));
    first->setShortcutContext(Qt::WindowShortcut);
    connect(first, &QAction::triggered, bar, [bar] {
        if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().first());
    });
    window->addAction(first);
}

void AppCommands::markTitles() {
    // Each title underlines its first letter no title before it took, in the
    // language in use: Alt and that letter open the menu.
    QString taken;
    // With the titles Quavel, Archivo, Reproducción, Ver and Ayuda the letters taken are q, a, r,
    // v and y: the "a" of Ayuda is gone, so it becomes "A&yuda". A title whose letters are all
    // taken stays unmarked. The order of the menus decides who chooses first.
    for (QMenu* menu : {app_, file_, playback_, view_, help_}) {
        QString title = menu->title();
        for (qsizetype i = 0; i < title.size(); ++i) {
            const QChar c = title[i].toLower();
            if (!c.isLetter() || taken.contains(c)) continue;
            taken += c;
            title.insert(i, QLatin1Char('&'));
            break;
        }
        menu->setTitle(title);
    }
}

void AppCommands::attach(QWidget* window) const {
    // A Qt shortcut works only through a widget that holds its action, so a window without the
    // menu bar needs the actions added. The shortcut is tested now: an action given its first one
    // later would be missed in windows already attached.
    for (const auto& [name, action] : actions_)
        if (!action->shortcut().isEmpty()) window->addAction(action);
}

void AppCommands::refresh() {
    // setChecked emits toggled but not triggered, so copying the state here does not run the menu
    // handlers and write it back.
    action("exclusive")->setChecked(player_.exclusive());
    action("autoRate")->setChecked(player_.autoRate());
    action("showVU")->setChecked(ShellKeys::showVU.read(settings_));
    QAction* control = action("controlOtherComputer");
    const auto server = services_.pairedServer();
    // Without a pairing the item is hidden and keeps its last text, which is set again before it
    // is next shown.
    control->setVisible(server.has_value());
    if (server) control->setText(QString::fromStdString(Loc::translate("Controlar «%@»…", {server->name})));
}

void AppCommands::addMusicFolders() {
    const auto chosen = folders_.chooseFolders(windows_.window("main"), loc("Añadir a la biblioteca"),
                                               loc("Elige las carpetas donde guardas tu música (FLAC, ALAC, DSF…)"));
    // No value means nothing was chosen, and the library is left alone.
    if (!chosen) return;
    for (const std::string& folder : *chosen) library_.addFolder(folder);
}

void AppCommands::toggleCassette() {
    // Hides only a panel that exists and is visible; with no panel, or a hidden one, the command
    // shows it. Hiding leaves the setting to be written here, while showCassette remembers the
    // widget as shown by itself.
    if (services_.cassetteHasPanel() && services_.cassettePanelVisible()) {
        services_.hideCassette();
        MeterKeys::cassetteShown.write(settings_, false);
    } else {
        services_.showCassette();
    }
}

void AppCommands::controlOtherComputer() {
    // Asked again instead of relying on the item being visible, as the pairing may have ended
    // since the last refresh.
    const auto server = services_.pairedServer();
    if (!server) return;
    // The outside address wins while there is one; otherwise the local network address is used.
    const auto internet = services_.pairedInternetBase();
    services_.showServerRemote(*server, internet ? *internet : server->base);
}

}  // namespace quavel
