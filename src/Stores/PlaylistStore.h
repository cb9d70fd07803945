#pragma once
// The user's playlists: named, ordered lists of file paths, kept in
// "playlists.json" in the support folder and written on every save. While
// another computer's library is shown its playlists are mirrored here and
// every save goes to remoteSink instead of the file. Main thread; only the
// file write leaves it, on the store's own serial writer.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "Records/Playlist.h"
#include "Records/Track.h"
#include "Stores/SnapshotWriter.h"

namespace quavel {

class Clock;

// The library's look-up of a track by its path (nothing when it does not know it).
using TrackLookup = std::function<std::optional<Track>(const std::string& path)>;

class PlaylistStore : public QObject {
    Q_OBJECT
public:
    using RemoteSink = std::function<void(const std::vector<Playlist>&)>;
    using Snapshot = std::vector<std::shared_ptr<const Playlist>>;

    struct Resolved {
        std::vector<Track> tracks;
        int64_t missing = 0;  // entries the library does not know
    };

    // The process-wide store on "playlists.json" in the support folder, made on first use.
    static PlaylistStore& shared();

    // Loads filePath; an unreadable file is moved aside and the store starts empty.
    PlaylistStore(std::string filePath, const Clock& clock, QObject* parent = nullptr);
    ~PlaylistStore() override;  // finishes the queued write

    const std::vector<Playlist>& lists() const { return lists_; }
    int64_t revision() const { return revision_; }
    bool mirroring() const { return mirroring_; }

    // Every playlist as it is now, frozen for use on any thread. The copies
    // are shared with the file writer, so only playlists changed since the
    // last snapshot or save are copied.
    Snapshot snapshot();
    // A copy of the first playlist with this id.
    std::optional<Playlist> list(const Uuid& id) const;
    // The playlist's entries that the library knows, in order, and how many it skipped.
    Resolved tracks(const Uuid& id, const TrackLookup& library) const;
    // Appends the tracks' paths (repeats allowed), stamps and saves.
    void add(const std::vector<Track>& tracks, const Uuid& id);
    // A new playlist named uniqueName(name) with the paths as given, appended and saved.
    Playlist create(const std::string& name, std::vector<std::string> paths);
    // The trimmed name ("Lista nueva" when blank), followed by " 2", " 3"…
    // when a playlist already has it.
    std::string uniqueName(const std::string& name) const;
    // Sets the trimmed name, unless it is blank; stamps and saves.
    void rename(const Uuid& id, const std::string& name);
    // Removes every playlist with this id, then saves (also when none had it).
    void deleteList(const Uuid& id);
    // Removes the entries at these positions (counted before the removal;
    // positions outside the playlist are ignored), stamps and saves.
    void remove(const std::set<int64_t>& positions, const Uuid& id);
    // Moves the entries at `offsets`, in their order, to just before the entry
    // at `destination` (the end when it equals the count); stamps and saves.
    // Does nothing when a position lies outside the playlist.
    void move(const std::set<int64_t>& offsets, int64_t destination, const Uuid& id);
    // Rewrites the paths under folder `from` to lie under `to`; saves when
    // anything changed. Leaves the dates alone.
    void movePrefix(const std::string& from, const std::string& to);
    // The playlist as M3U8 text ("" when no playlist has the id).
    std::string m3u(const Uuid& id, const TrackLookup& library) const;

    // Replaces every playlist (another computer sent them); callers then save().
    void setLists(std::vector<Playlist> lists);
    // Counts a revision and writes the file, or hands the lists to remoteSink
    // while mirroring.
    void save();

    // Remote hooks.
    void setRemoteSink(RemoteSink sink) { remoteSink_ = std::move(sink); }
    // Shows another computer's playlists (replacing the lists only when they differ).
    void mirror(std::vector<Playlist> lists);
    // Clears the sink and goes back to this computer's playlists, reloaded from the file.
    void stopMirroring();

    // Waits until every save so far is on disk (quit).
    void flush() { writer_.wait(); }
    const SnapshotWriter& writer() const { return writer_; }

signals:
    void listsChanged();

private:
    Playlist* find(const Uuid& id);
    const Playlist* find(const Uuid& id) const;
    // Stamps the playlist's modification date and marks it for the next save.
    void stamp(Playlist& playlist);
    void loadFile();

    const Clock& clock_;
    std::vector<Playlist> lists_;
    // Frozen copies of lists_ for the writer, shared between saves so that a
    // save copies only the playlists that changed since the last one (a big
    // store is tens of megabytes). frozen_[i] is null when lists_[i] changed;
    // an empty vector means everything changed. Main thread.
    std::vector<std::shared_ptr<const Playlist>> frozen_;
    int64_t revision_ = 0;
    bool mirroring_ = false;
    RemoteSink remoteSink_;
    SnapshotWriter writer_;
};

}  // namespace quavel
