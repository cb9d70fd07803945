#pragma once
// The "Información" pane: the two switches the lyrics and information
// services read at each use ("lyricsOnline", "infoOnline"), and the button
// that empties their caches on disk ("lyrics" and "info" in the caches
// folder). Main thread.

#include <QWidget>

#include <string>

class QPushButton;

namespace quavel {

class BoundToggle;
class Settings;

class InfoPane : public QWidget {
    Q_OBJECT
public:
    InfoPane(Settings& settings, std::string cachesDir, QWidget* parent = nullptr);

    // Removes the two cache folders with their content; errors are ignored.
    static void clearCaches(const std::string& cachesDir);

    BoundToggle* lyricsOnline() const { return lyrics_; }
    BoundToggle* infoOnline() const { return info_; }
    QPushButton* clearButton() const { return clear_; }

private:
    BoundToggle* lyrics_;
    BoundToggle* info_;
    QPushButton* clear_;
};

}  // namespace quavel
