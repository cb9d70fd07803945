#pragma once
// The cassette deck's playlist chooser, 320 × 300: every playlist of the
// store in its order, with its entry count; a note when there are none.
// Clicking a row picks it; closing is up to the caller. Main thread.

#include <QWidget>

#include <functional>

#include "Records/Playlist.h"

class QLabel;
class QListWidget;

namespace quavel {

class PlaylistStore;

class TowerTapePicker : public QWidget {
    Q_OBJECT
public:
    TowerTapePicker(PlaylistStore& store, std::function<void(const Playlist&)> onPick, QWidget* parent = nullptr);

    // Lists the store's playlists again.
    void reload();
    QListWidget* list() const { return list_; }
    void pick(int row);

private:
    PlaylistStore& store_;
    std::function<void(const Playlist&)> onPick_;
    QLabel* empty_ = nullptr;
    QListWidget* list_ = nullptr;
    std::vector<Playlist> shown_;
};

}  // namespace quavel
