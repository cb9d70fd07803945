#pragma once
// The entries of one playlist as list rows: each entry's position, path and
// library track (none for a file the library does not know), the playable
// tracks in entry order, their count and total time, and the missing count.
// The resolved rows are kept until the store changes this playlist or the
// library publishes new tracks (refresh()); a new current track repaints only
// the rows whose mark changes. Moves and deletions go to the store, by
// position. Main thread.

#include <QAbstractListModel>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Records/Track.h"
#include "Records/Uuid.h"
#include "Stores/PlaylistStore.h"

namespace quavel {

class PlaylistPageModel : public QAbstractListModel {
    Q_OBJECT
public:

    PlaylistPageModel(PlaylistStore& store, TrackLookup library, Uuid id, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Entries are dragged within the list only.
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    // A move of rows within the list: the store moves those positions.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    // The store removes those positions.
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    const Uuid& id() const { return id_; }
    // False once no playlist has the id.
    bool exists() const { return exists_; }
    const std::string& name() const { return name_; }
    const std::string& path(int row) const { return paths_[size_t(row)]; }
    // The entry's track; null for a file the library does not know.
    const Track* track(int row) const;
    bool isCurrent(int row) const;

    // The library's tracks of the entries, in entry order.
    const std::vector<Track>& playable() const { return playable_; }
    int64_t missing() const { return int64_t(paths_.size() - playable_.size()); }
    double totalDuration() const { return totalDuration_; }
    // The playable tracks' position of an entry's track, none for an unavailable entry.
    std::optional<int> startIndex(int row) const;

    // Reads the playlist again; only a change of its name or entries (or
    // `force`, for a new library) resets the rows.
    void refresh(bool force = false);
    // The player's current track id; repaints only the rows it marks or unmarks.
    void setCurrent(std::optional<int64_t> trackId);
    std::optional<int64_t> current() const { return current_; }

    // Moves the entries at these positions to just before `destination`;
    // the rows follow at once, without being resolved again.
    void move(const std::set<int64_t>& rows, int64_t destination);
    // Removes the entries at these positions.
    void remove(const std::set<int64_t>& rows);
    // Removes the entry at `row` only while it still holds `path` (the list
    // may have changed since a menu was opened on it).
    bool removeEntry(int row, const std::string& path);

    // How many times the rows were resolved (for checks of the cache).
    int resolves() const { return resolves_; }

private:
    void resolve(const Playlist* list);
    // Keeps the resolved entries at these old positions, in this order.
    void rearrange(const std::vector<size_t>& order);

    PlaylistStore& store_;
    TrackLookup library_;
    Uuid id_;
    bool exists_ = false;
    std::string name_;
    std::vector<std::string> paths_;
    std::vector<Track> playable_;
    std::vector<int32_t> entryTrack_;  // index into playable_, −1 for an unavailable entry
    double totalDuration_ = 0;
    std::optional<int64_t> current_;
    int resolves_ = 0;
};

}  // namespace quavel
