#pragma once
// The full player's "…" menu: show the playing file in the file manager,
// open the now-playing window or the mini player, put the cassette on the
// desktop or take it away, and bring back the main window. Main thread.

#include <QToolButton>

#include <functional>
#include <optional>
#include <string>

#include "Platform/FileReveal.h"

class QAction;

namespace quavel {

class Settings;

class PlayerMoreMenu : public QToolButton {
    Q_OBJECT
public:
    struct Actions {
        // Opens (or brings forward) a window by its identifier.
        std::function<void(const std::string& id)> openWindow;
        // Brings the program to the front.
        std::function<void()> activate;
        FileReveal::Hooks reveal = FileReveal::defaultHooks();
        Settings* settings = nullptr;  // null: Settings::shared()
    };

    enum class Entry { reveal, nowPlaying, mini, cassette, main };

    explicit PlayerMoreMenu(Actions actions, QWidget* parent = nullptr);

    // The current track's file; none disables "Mostrar en el gestor de archivos".
    void setFile(std::optional<std::string> path);
    QAction* action(Entry entry) const;

private:
    void toggleCassette();

    Actions actions_;
    Settings& settings_;
    std::optional<std::string> file_;
    QAction* entries_[5] = {};
};

}  // namespace quavel
