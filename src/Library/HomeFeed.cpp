/*
 * Schedules, starts and delivers home page digests. A request passes from refresh through a zero
 * timer to start, which first copies the log in portions, then takes a snapshot and hands it to
 * the queue; done receives the result back on the feed's own thread. scheduled_, running_ and
 * again_ keep at most one digest under way and remember a request that came meanwhile.
 */
#include "Library/HomeFeed.h"

#include <QTimer>

#include "Library/Library.h"
#include "Platform/Clock.h"
#include "Platform/SerialQueue.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"

namespace quavel {

HomeFeed::HomeFeed(Library& library, PlayStats& stats, ListeningLog& log, const Clock& clock, QObject* parent)
    : QObject(parent), library_(library), stats_(stats), log_(log), clock_(clock),
      queue_(std::make_unique<SerialQueue>("Quavel.home")) {
    const auto libraryChanged = [this] {
        // Only a library change drops the shared album copy; changes of the statistics or the log
        // reuse it.
        albums_.reset();
        refresh();
    };
    connect(&library_, &Library::albumsChanged, this, libraryChanged);
    connect(&library_, &Library::tracksChanged, this, libraryChanged);
    connect(&stats_, &PlayStats::changed, this, &HomeFeed::refresh);
    connect(&log_, &ListeningLog::eventsChanged, this, &HomeFeed::refresh);
    refresh();
}

HomeFeed::~HomeFeed() {
    // Set before the queue goes, so that a digest being made gives up at its next check and the
    // wait is short.
    cancel_ = true;
    queue_.reset();
}

void HomeFeed::setPeriod(ListeningBreakdown::Period period) {
    period_ = period;
    refresh();
}

void HomeFeed::refresh() {
    if (running_) {
        // The running digest works on a snapshot that may be older than this change, so done() has
        // to ask again.
        again_ = true;
        return;
    }
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        start();
    });
}

bool HomeFeed::listenedLastWeek() const {
    const double from = clock_.now() - 7 * 86400.0;
    const auto& events = log_.events();
    // The log is kept in the order events ended, so recent ones are at the back.
    for (auto e = events.rbegin(); e != events.rend(); ++e)
        if (e->start >= from) return true;
    return false;
}

bool HomeFeed::catchUp() {
    // True for just one call after the mirroring state flips, because mirroring_ is updated right
    // away; the calls after it continue the copy.
    const bool restart = log_.mirroring() != mirroring_;
    mirroring_ = log_.mirroring();
    return history_.follow(log_.events(), restart, kCopyPerTurn);
}

HomeSnapshot HomeFeed::snapshot() {
    ++snapshots_;
    if (!albums_) albums_ = std::make_shared<const std::vector<Album>>(library_.albums());
    while (!catchUp()) {
    }
    HomeSnapshot s;
    s.tracks = library_.shown().tracks;
    s.albums = albums_;
    s.artistCount = int64_t(library_.artists().size());
    s.log = history_;
    s.now = clock_.now();
    s.period = period_;
    return s;
}

void HomeFeed::start() {
    // scheduled_ stays set between the portions, so a refresh() meanwhile does not start a second
    // chain.
    if (!catchUp()) {
        // The rest of the log on the next turns; the page stays responsive meanwhile.
        scheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            scheduled_ = false;
            start();
        });
        return;
    }
    running_ = true;
    again_ = false;
    auto shot = std::make_shared<HomeSnapshot>(snapshot());
    queue_->async([this, shot] {
        auto made = HomeDigest::make(*shot, stats_.copyStore(), &cancel_);
        // A cancelled digest posts nothing and leaves running_ set, which is harmless as only the
        // destructor cancels.
        if (!made) return;
        auto digest = std::make_shared<const HomeDigest>(std::move(*made));
        QMetaObject::invokeMethod(this, [this, digest] { done(digest); }, Qt::QueuedConnection);
    });
}

void HomeFeed::done(std::shared_ptr<const HomeDigest> digest) {
    // Cleared before refresh() is called below, which would otherwise only set again_ and start
    // nothing.
    running_ = false;
    digest_ = std::move(digest);
    ++digests_;
    emit digestChanged();
    if (again_) {
        again_ = false;
        refresh();
    }
}

}  // namespace quavel
