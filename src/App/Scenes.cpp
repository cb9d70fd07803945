/*
 * Describes the program's windows as a table of scenes and gives a separate maker for the tower
 * window's content. Building the table creates no widget: each entry carries closures for its
 * title and its window, which run when that window is opened. Most entries wrap their content, or
 * a placeholder for a part that was not supplied, in a plain top-level widget whose layout has no
 * margins. The main window's maker goes into the table unwrapped, so it must return a top-level
 * window itself.
 */
#include "App/Scenes.h"

#include <QVBoxLayout>

#include <QCoreApplication>

#include "Platform/Settings.h"
#include "Records/Loc.h"
#include "Stores/PlaylistStore.h"
#include "Remote/RemoteServer.h"
#include "UI/About/AboutCreatorView.h"
#include "UI/Kit/PlaceholderView.h"
#include "UI/Manual/ManualView.h"
#include "UI/Remote/RemoteView.h"
#include "UI/Tower/HiFiTowerView.h"
#include "Version.h"

namespace quavel {
namespace {

// The closure keeps the pointer and does not copy the text, so pass a string literal or other text
// that outlives every scene.
std::function<QString()> literal(const char* text) {
    return [text] { return QString::fromUtf8(text); };
}

// The lookup runs at each call, so a title follows the language in force when its window is made,
// not when the table was built. The key pointer is kept as in literal.
std::function<QString()> translated(const char* key) {
    return [key] { return QString::fromStdString(Loc::translate(key)); };
}

// A window holding a placeholder; `preferred` is the content's own size.
std::function<QWidget*()> placeholder(std::function<QString()> title, const char* symbol, QSize preferred) {
    return [title, symbol, preferred] {
        auto* window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PlaceholderView(title(), symbol, preferred));
        return window;
    };
}

// A window holding the content `make` gives, edge to edge.
std::function<QWidget*()> holding(std::function<QWidget*()> make) {
    // Runs once per opening, because a closed window is destroyed. `make` must therefore return a
    // new widget each time: the layout hands it to the window, which deletes it.
    return [make] {
        auto* window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(make());
        return window;
    };
}

}  // namespace

std::vector<Scene> appScenes(std::function<QWidget*()> makeMain, std::function<QWidget*()> makeSettings,
                             PlayerScenes players) {
    const auto miniTitle = translated("Mini reproductor");
    const auto creatorTitle = translated("Acerca del creador");
    const auto manualTitle = translated("Manual de Quavel");
    const auto nowTitle = translated("Reproduciendo");
    const auto towerTitle = translated("Torre Hi-Fi");
    const auto remoteTitle = translated("Mando del iPhone");
    const auto settingsTitle = translated("Ajustes");
    // Entries with an empty size set fitsContent and take their size from the content. The
    // settings entry has two forms: real content fixes the window's size, while the placeholder
    // opens in a resizable one of 700 by 520.
    return {
        {"main", literal("Quavel"), {1380, 860}, false, std::move(makeMain)},
        {"player-full", literal("Quavel Player"), {1500, 940}, false,
         players.full ? holding(players.full) : placeholder(literal("Quavel Player"), "play.circle", {800, 500})},
        {"player-mini", miniTitle, {}, true,
         players.mini ? holding(players.mini) : placeholder(miniTitle, "pip", {420, 140})},
        {"creator", creatorTitle, {760, 780}, false, holding([] {
             return new AboutCreatorView(QCoreApplication::applicationVersion(), QString::number(kBuild));
         })},
        {"manual", manualTitle, {1100, 780}, false, holding([] { return new ManualView; })},
        {"nowplaying", nowTitle, {1180, 800}, false,
         players.nowPlaying ? holding(players.nowPlaying) : placeholder(nowTitle, "music.note", {480, 320})},
        {"tower", towerTitle, {860, 1240}, false, placeholder(towerTitle, "hifispeaker.fill", {480, 320})},
        {"airplay", literal("AirPlay"), {}, true, placeholder(literal("AirPlay"), "airplayaudio", {420, 300})},
        {"remote", remoteTitle, {}, true,
         holding([] { return new RemoteView(RemoteServer::shared().state()); })},
        makeSettings ? Scene{"settings", settingsTitle, {}, true, holding(std::move(makeSettings))}
                     : Scene{"settings", settingsTitle, {700, 520}, false,
                             placeholder(settingsTitle, "gearshape", {480, 320})},
    };
}

std::function<QWidget*()> towerWindow(Player& player, Library& library,
                                      std::function<void(const std::string&)> openWindow) {
    // The player and library are captured by reference and must outlive the returned closure and
    // the views it makes; openWindow is copied.
    return holding([&player, &library, openWindow] {
        auto* view = new HiFiTowerView({player, library, PlaylistStore::shared(), Settings::shared(), nullptr, nullptr,
                                        nullptr, openWindow});
        view->openInSlices();
        return view;
    });
}

}  // namespace quavel
