#pragma once
// The "Añadir a lista" submenu of the track and album menus: a new playlist
// of the tracks, then one entry per playlist of the store (in the store's
// order) that appends the tracks to it. The entries are read from the store
// each time the menu opens. Main thread.

#include <QMenu>

#include <string>
#include <vector>

#include "Records/Track.h"

namespace quavel {

class PlaylistStore;

class AddToPlaylistMenu : public QMenu {
    Q_OBJECT
public:
    AddToPlaylistMenu(PlaylistStore& store, std::vector<Track> tracks, QWidget* parent = nullptr);

    // The new playlist's name: the one album name all tracks share (the
    // album tag, else the file's folder name), else "Lista nueva" (translated).
    static std::string newListName(const std::vector<Track>& tracks);

    // Fills the entries from the store as it is now (done on every opening).
    void refresh();

private:
    PlaylistStore& store_;
    std::vector<Track> tracks_;
};

}  // namespace quavel
