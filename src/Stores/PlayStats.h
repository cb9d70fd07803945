#pragma once
// Favourites, play counts and last-played times per file path, kept in
// "stats.json" in the support folder and saved 1.0 s after the last change.
// While another computer's library is shown, its statistics are mirrored here:
// changes are published and forwarded to remoteSink but never saved.
//
// Threads: the changing operations and the mirroring calls run on the main
// thread; the reading operations are safe from any thread. Change
// notifications always arrive on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <nlohmann/json.hpp>

#include "Platform/Debounce.h"
#include "Stores/SnapshotWriter.h"

namespace quavel {

class Clock;

class PlayStats : public QObject {
    Q_OBJECT
public:
    static constexpr double kSaveDelay = 1.0;

    struct Store {
        std::unordered_set<std::string> favorites;
        std::unordered_map<std::string, int64_t> plays;
        std::unordered_map<std::string, double> lastPlayed;  // seconds since 1970

        // The JSON form of "stats.json"; fromJson throws unless all three keys
        // hold values of the right types.
        nlohmann::json toJson() const;
        static Store fromJson(const nlohmann::json& json);
        bool operator==(const Store&) const = default;
    };

    // Receives ("play", {"path"}) and ("favorite", {"paths", "on"}) for every change.
    using RemoteSink = std::function<void(const std::string& kind, const nlohmann::json& body)>;

    // The process-wide statistics on "stats.json" in the support folder, made on first use.
    static PlayStats& shared();

    // Loads filePath; an unreadable file is moved aside and the statistics start empty.
    PlayStats(std::string filePath, const Clock& clock, QObject* parent = nullptr);
    ~PlayStats() override;  // writes a pending save

    // Reading, from any thread.
    int64_t playCount(const std::string& path) const;
    std::optional<double> lastPlayed(const std::string& path) const;
    bool isFavorite(const std::string& path) const;
    Store copyStore() const;
    int64_t revision() const { return revision_.load(); }
    bool mirroring() const;

    // Changing, main thread.
    void toggleFavorite(const std::string& path);
    void setFavorite(const std::vector<std::string>& paths, bool on);
    void recordPlay(const std::string& path);
    // Rewrites the paths under folder `from` to lie under `to` (a moved music folder).
    void movePrefix(const std::string& from, const std::string& to);

    // Remote hooks, main thread.
    void setRemoteSink(RemoteSink sink) { remoteSink_ = std::move(sink); }
    // Shows another computer's statistics; a local save still pending is
    // written first, so the file keeps this computer's own statistics only.
    void mirror(const std::vector<std::string>& favorites,
                const std::unordered_map<std::string, int64_t>& plays,
                const std::unordered_map<std::string, double>& lastPlayed);
    // Back to this computer's statistics, reloaded from the file.
    void stopMirroring();

    // Runs the pending save if its delay has passed (for callers driving a manual clock).
    bool saveIfDue() { return save_.fireIfDue(); }
    // Writes a pending save now and waits until it is on disk (quit).
    void flush();
    // flush() without the wait: a pending save is on its way (quit, which
    // waits later with flush()).
    void startFlush() { save_.fireNow(); }
    const SnapshotWriter& writer() const { return writer_; }

signals:
    void changed();

private:
    void changedLocally();
    void publish();
    void save();
    Store loadFile();

    const Clock& clock_;
    mutable std::mutex lock_;
    Store store_;            // guarded by lock_
    bool mirroring_ = false;  // guarded by lock_
    std::atomic<int64_t> revision_{0};
    RemoteSink remoteSink_;  // main thread
    SnapshotWriter writer_;
    Debounce save_;          // main thread
};

}  // namespace quavel
