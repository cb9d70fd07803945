#pragma once
// Keeps the home page's digest current without stalling the main thread:
// every change of the library, the play statistics or the listening log asks
// for a new digest; the requests of one turn of the event loop, and those
// arriving while one is worked out, become one. The main thread only takes a
// snapshot (shared track list and albums, the log's new events), the digest
// is made on the Quavel.home thread, and it arrives as one value with
// digestChanged. The statistics are read on that thread, so they must outlive
// the feed. Main thread.

#include <atomic>
#include <memory>

#include <QObject>

#include "Library/HomeDigest.h"

namespace quavel {

class Clock;
class Library;
class ListeningLog;
class PlayStats;
class SerialQueue;

class HomeFeed : public QObject {
    Q_OBJECT
public:
    HomeFeed(Library& library, PlayStats& stats, ListeningLog& log, const Clock& clock, QObject* parent = nullptr);
    ~HomeFeed() override;  // waits for a digest being made

    // The latest digest; null until the first one is done.
    std::shared_ptr<const HomeDigest> digest() const { return digest_; }
    ListeningBreakdown::Period period() const { return period_; }
    // Chooses the breakdown's period and asks for a new digest.
    void setPeriod(ListeningBreakdown::Period period);
    // Asks for a new digest (coalesced).
    void refresh();
    // Whether the log holds an event that started in the last 7 days.
    bool listenedLastWeek() const;
    // Digests made so far; snapshots taken so far.
    int digests() const { return digests_; }
    int snapshots() const { return snapshots_; }
    bool working() const { return running_ || scheduled_; }
    // Events copied from the log per turn of the event loop while catching up
    // with a long log, so that opening the page never copies it all in one go.
    static constexpr size_t kCopyPerTurn = 4 * ListenHistory::kBlock;

    // The snapshot taken for the next digest (benchmarks); it waits until the log is copied whole.
    HomeSnapshot snapshot();

signals:
    void digestChanged();

private:
    void start();
    // Copies the next part of the log; true once the copy is complete.
    bool catchUp();
    void done(std::shared_ptr<const HomeDigest> digest);

    Library& library_;
    PlayStats& stats_;
    ListeningLog& log_;
    const Clock& clock_;
    ListeningBreakdown::Period period_ = ListeningBreakdown::Period::week;
    std::shared_ptr<const std::vector<Album>> albums_;  // null: copy again
    ListenHistory history_;
    bool mirroring_ = false;
    std::shared_ptr<const HomeDigest> digest_;
    bool scheduled_ = false, running_ = false, again_ = false;
    int digests_ = 0, snapshots_ = 0;
    std::atomic<bool> cancel_{false};
    std::unique_ptr<SerialQueue> queue_;  // last: joined first
};

}  // namespace quavel
