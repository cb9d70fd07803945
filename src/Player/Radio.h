#pragma once
// Endless play from the library: started from a few tracks, the radio queues
// eight that resemble them, and while it is enabled it appends six more each
// time playback reaches the last entry. Resemblance scores the artist, shared
// genres, the artist's genre affinity, the era, favourites and play counts;
// tracks are drawn among the 80 best, weighted by the square of their score,
// with at most one track per album and two per artist in each batch.
// Main thread.

#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QObject>

#include "Records/Track.h"

namespace quavel {

class Clock;
class LibrarySource;
class PlayStats;
class Random;
class RadioHost;
class Settings;

class Radio : public QObject {
    Q_OBJECT
public:
    static constexpr int kStartPicks = 8;
    static constexpr int kExtendPicks = 6;
    static constexpr size_t kSeedWindow = 8;
    static constexpr size_t kPoolSize = 80;
    static constexpr double kRecentPlaySeconds = 14400;
    static constexpr double kMinimumDuration = 60;
    static constexpr double kMinimumScore = 0.5;

    // The process-wide radio on the shared settings and statistics.
    static Radio& shared();
    Radio(Settings& settings, PlayStats& stats, const Clock& clock, Random& random,
          QObject* parent = nullptr);

    // Stored under "radioEnabled"; true when the setting is missing or not a Boolean.
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Paths the radio chose since it was last started.
    const std::unordered_set<std::string>& added() const { return added_; }
    // The library to pick from; nothing is picked while it is null. Not owned.
    void setLibrary(const LibrarySource* library) { library_ = library; }

    // Plays the seeds (the first track, or the first three) followed by eight picks.
    void start(const std::vector<Track>& from, RadioHost& player);
    // Called on every tick: extends the queue once per queue length while the
    // last entry plays.
    void check(RadioHost& player);
    // Up to `count` tracks resembling the seeds, none of them in `exclude`.
    std::vector<Track> pick(size_t count, const std::vector<Track>& seeds,
                            const std::unordered_set<std::string>& exclude);

    // The genres of a tag: lower-cased, split at ";/,|", trimmed, empties dropped.
    static std::set<std::string> genres(std::string_view tag);

signals:
    void enabledChanged(bool enabled);
    void addedChanged();

private:
    Settings& settings_;
    PlayStats& stats_;
    const Clock& clock_;
    Random& random_;
    const LibrarySource* library_ = nullptr;
    bool enabled_ = true;
    std::unordered_set<std::string> added_;
    long long lastExtendedFor_ = -1;
};

}  // namespace quavel
