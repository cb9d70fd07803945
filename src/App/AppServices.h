#pragma once
// The process-wide services the shell starts at launch and calls from its
// menus. The program's implementation (DefaultAppServices) calls the real
// services; tests log the calls to check their order. Main thread.

#include <optional>
#include <string>

class QWidget;

namespace quavel {

class AppPlayer;
class AppLibrary;

class AppServices {
public:
    struct PairedServer {
        std::string name;  // the other computer's name
        std::string base;  // its address on the local network
    };

    virtual ~AppServices() = default;

    // Start-up wiring, in the order the shell calls them.
    virtual void startLocalApi(AppPlayer& player, AppLibrary& library) = 0;
    virtual void attachRemoteLibrary(AppLibrary& library) = 0;
    virtual void startDiscovery() = 0;
    virtual void linkRadio(AppLibrary& library) = 0;
    virtual void bootstrapRemoteServer() = 0;

    // The desktop cassette widget.
    virtual void setCassettePlayer(AppPlayer& player) = 0;
    virtual bool cassetteHasPanel() = 0;
    virtual bool cassettePanelVisible() = 0;
    // Shows the widget (nothing without a player) and remembers it as shown.
    virtual void showCassette() = 0;
    // Hides the widget's panel and keeps it.
    virtual void hideCassette() = 0;

    // Updates: the quiet check at launch and the one the user asks for.
    virtual void checkUpdatesAtLaunch() = 0;
    virtual void checkUpdatesNow() = 0;

    // The assistant connector's two menu actions.
    virtual void connectClaude() = 0;
    virtual void disconnectClaude() = 0;

    // Playlists.
    virtual void createPlaylist(const std::string& name) = 0;
    virtual void importPlaylists(AppLibrary& library) = 0;

    // The other computer whose library is used, when one is paired.
    virtual std::optional<PairedServer> pairedServer() = 0;
    // Its address from outside the home, while it is reached that way.
    virtual std::optional<std::string> pairedInternetBase() = 0;
    virtual void showServerRemote(const PairedServer& server, const std::string& base) = 0;
    // The settings window's music source section; null when there is none.
    virtual QWidget* librarySourceSection(AppLibrary&) { return nullptr; }
};

}  // namespace quavel
