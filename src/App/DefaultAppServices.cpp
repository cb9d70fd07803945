/*
 * Turns each request of the shell into a call on a process-wide service, unwrapping the player and
 * library links into their models on the way. No state is held here: whether a server is paired or
 * a cassette panel exists is asked of the service at each call. The two update checks share
 * frontWindow() to place their panel, and the library source section comes back here to open the
 * remote window.
 */
#include "App/DefaultAppServices.h"

#include <QApplication>
#include <QWidget>

#include "API/ClaudeConnector.h"
#include "API/LocalAPI.h"
#include "App/AppLibrary.h"
#include "App/AppPlayer.h"
#include "Network/NetworkDiscovery.h"
#include "Network/UPnPOwed.h"
#include "Player/Radio.h"
#include "Stores/PlaylistStore.h"
#include "Remote/InternetAccess.h"
#include "Remote/RemoteLibrary.h"
#include "Remote/RemoteServer.h"
#include "UI/Meters/CassetteWidgetController.h"
#include "UI/Playlists/PlaylistFiles.h"
#include "UI/Remote/LibrarySourceSection.h"
#include "UI/Shell/MainWindow.h"
#include "UI/WebRemote/ServerRemoteWindow.h"
#include "Update/UpdateChecker.h"
#include "Update/UpdatePanel.h"

namespace quavel {

// Without a player the API would have nothing to serve, so it is not started;
// until the library exists its routes answer that the program is starting.
void DefaultAppServices::startLocalApi(AppPlayer& player, AppLibrary& library) {
    if (Player* model = player.model()) LocalAPI::shared().start(model, library.model());
}

void DefaultAppServices::attachRemoteLibrary(AppLibrary& library) { RemoteLibrary::shared().attach(library.model()); }

void DefaultAppServices::startDiscovery() {
    NetworkDiscovery::shared().start();
    // What renderers were owed when the program last ended is asked of them now.
    UPnPOwed::shared().payUndriven();
}

void DefaultAppServices::linkRadio(AppLibrary& library) { Radio::shared().setLibrary(library.source()); }

void DefaultAppServices::bootstrapRemoteServer() {
    InternetAccess::shared();  // attaches itself to the server before it starts
    RemoteServer::shared().bootstrap();
}

void DefaultAppServices::setCassettePlayer(AppPlayer& player) {
    CassetteWidgetController::shared().setPlayer(player.model());
}

bool DefaultAppServices::cassetteHasPanel() { return CassetteWidgetController::shared().panel() != nullptr; }

// False both when no panel was made and when it is hidden; cassetteHasPanel() tells the two apart.
bool DefaultAppServices::cassettePanelVisible() {
    QWidget* panel = CassetteWidgetController::shared().panel();
    return panel && panel->isVisible();
}

void DefaultAppServices::showCassette() { CassetteWidgetController::shared().show(); }

// Hides the panel without destroying it; when none was made there is nothing to do.
void DefaultAppServices::hideCassette() {
    if (QWidget* panel = CassetteWidgetController::shared().panel()) panel->hide();
}

QWidget* DefaultAppServices::frontWindow() {
    // Qt gives null here while none of the program's windows has the focus, hence the search
    // below.
    if (QWidget* active = QApplication::activeWindow()) return active;
    // Top-level widgets also include menus, tooltips and dialogs, so the cast keeps only a main
    // window, and a hidden one is passed over.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<MainWindow*>(window) && window->isVisible()) return window;
    return nullptr;
}

void DefaultAppServices::checkUpdatesAtLaunch() {
    // The function itself is passed, not its result, so the window can be looked up when a panel
    // is needed. Attaching comes before the check, so that the panel is in place for its outcome.
    UpdatePanel::attach(UpdateChecker::shared(), &DefaultAppServices::frontWindow);
    UpdateChecker::shared().checkAtLaunch();
}

void DefaultAppServices::checkUpdatesNow() {
    UpdatePanel::attach(UpdateChecker::shared(), &DefaultAppServices::frontWindow);
    UpdateChecker::shared().checkNow();
}

void DefaultAppServices::connectClaude() { ClaudeConnector::install(); }

void DefaultAppServices::disconnectClaude() { ClaudeConnector::uninstall(); }

void DefaultAppServices::createPlaylist(const std::string& name) { PlaylistStore::shared().create(name, {}); }

void DefaultAppServices::importPlaylists(AppLibrary& library) { PlaylistFiles::importFiles(library.model()); }

std::optional<AppServices::PairedServer> DefaultAppServices::pairedServer() {
    // Only the name and base address are handed on; the rest of the stored server, with its
    // pairing cookie, stays with the client.
    const auto server = RemoteLibrary::shared().server();
    if (!server) return std::nullopt;
    return PairedServer{server->name, server->base()};
}

std::optional<std::string> DefaultAppServices::pairedInternetBase() { return RemoteLibrary::shared().internetBase(); }

// The window needs the pairing cookie, which only the client's stored server has.
void DefaultAppServices::showServerRemote(const PairedServer&, const std::string& base) {
    // The server passed in is ignored and the stored one is read afresh, so nothing opens once the
    // pairing is gone. Only the base address comes from the caller.
    if (const auto server = RemoteLibrary::shared().server()) ServerRemoteWindow::open(*server, base);
}

QWidget* DefaultAppServices::librarySourceSection(AppLibrary& library) {
    // Returned without a parent, so the caller has to place it in a layout or own it. The callback
    // captures this object, which must therefore outlive the section.
    return new LibrarySourceSection(RemoteLibrary::shared(), library.model(),
                                    [this](const RemoteLibrary::Server& server, const std::string& base) {
                                        showServerRemote({server.name, server.base()}, base);
                                    });
}

}  // namespace quavel
