#pragma once
// The program's services behind AppServices: the shared instances of the
// services themselves (several of which answer "not available" in this build).

#include "App/AppServices.h"

namespace quavel {

class DefaultAppServices final : public AppServices {
public:
    void startLocalApi(AppPlayer& player, AppLibrary& library) override;
    void attachRemoteLibrary(AppLibrary& library) override;
    void startDiscovery() override;
    void linkRadio(AppLibrary& library) override;
    void bootstrapRemoteServer() override;
    void setCassettePlayer(AppPlayer& player) override;
    bool cassetteHasPanel() override;
    bool cassettePanelVisible() override;
    void showCassette() override;
    void hideCassette() override;
    void checkUpdatesAtLaunch() override;
    void checkUpdatesNow() override;
    void connectClaude() override;
    void disconnectClaude() override;
    void createPlaylist(const std::string& name) override;
    void importPlaylists(AppLibrary& library) override;
    std::optional<PairedServer> pairedServer() override;
    std::optional<std::string> pairedInternetBase() override;
    void showServerRemote(const PairedServer& server, const std::string& base) override;
    QWidget* librarySourceSection(AppLibrary& library) override;

    // The window a panel the program opens by itself belongs over: the
    // active window, else the main window while it is shown; null without.
    static QWidget* frontWindow();
};

}  // namespace quavel
