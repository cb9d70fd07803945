#pragma once
// Album covers at a requested pixel size. Finished (downscaled) covers are
// kept in memory and as JPEG files in the caches folder's "art"; on a miss
// the cover comes from the picture embedded in the track's file, else from a
// cover file in its folder, else, while the library is another computer's,
// from the remote fetcher. A cover that cannot be produced is remembered
// and not searched for again until its album is invalidated.
//
// While a remote fetcher is installed the tracks are the other computer's:
// their paths are never opened on this one, the fetcher is the only source.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <QImage>
#include <QObject>

#include "Library/ImageMemoryCache.h"
#include "Platform/ConcurrentQueue.h"
#include "Platform/SerialQueue.h"

namespace quavel {

struct Track;

class ArtworkStore : public QObject {
    Q_OBJECT
public:
    // Encoded picture bytes for (album key, pixel size), or nothing. Called
    // off the main thread and may block (a network request).
    using RemoteArt = std::function<std::optional<std::string>(const std::string& albumKey, int size)>;
    using Done = std::function<void(std::optional<QImage>)>;
    // The encoded cover of a track on this computer, or nothing. Any thread.
    using LocalSource = std::function<std::optional<std::string>(const Track& track)>;

    // The sizes invalidate() forgets; covers cached at other sizes stay.
    static constexpr int kInvalidationSizes[] = {120, 160, 360, 440, 600, 1000};
    // Covers loaded at once: a slow file (a network volume, a huge picture)
    // holds up one of them, not every cover on the screen.
    static constexpr int kLoadThreads = 3;

    // The process's store on Paths::cachesDir()/art, made on first use.
    static ArtworkStore& shared();

    // dir: the disk cache folder, created if missing (a failure only
    // disables disk writes). localSource: where local covers come from; by
    // default the picture embedded in the file, else a cover file beside it.
    explicit ArtworkStore(std::string dir, QObject* parent = nullptr, LocalSource localSource = {});
    ~ArtworkStore() override;

    // The track's album cover with its longest side at most size pixels,
    // or nothing. Blocks; any thread, best not the main one.
    std::optional<QImage> image(const Track& track, double size);
    // The same, worked out on the store's pool; done runs on the main
    // thread, unless receiver (when given) is gone by then.
    void imageAsync(const Track& track, double size, QObject* receiver, Done done);

    // Waits until every cover asked for before the call has been worked out
    // and its answer posted to the main thread (where it runs at the next
    // turn of the event loop). Not from the store's own threads.
    void waitIdle();

    // The memory cache alone, for a synchronous look before asking.
    std::optional<QImage> memoryImage(const std::string& cacheKey);
    // The pixel bytes the memory cache holds.
    size_t memoryBytes() const { return memory_.bytes(); }

    // Forgets the album's covers at the invalidation sizes (memory, disk,
    // remembered misses), then emits artworkChanged(albumKey). Main thread.
    void invalidate(const std::string& albumKey);

    // Installs (or with an empty function removes) the remote fetcher. Any thread.
    void setRemoteArt(RemoteArt fetch);
    bool hasRemoteArt() const;

    // album key + "@" + the size truncated toward zero.
    static std::string cacheKey(const std::string& albumKey, double size);
    // dir + "/" + FNV-1a 64 of the key in lower-case hex + ".jpg".
    std::string diskPath(const std::string& cacheKey) const;
    const std::string& dir() const { return dir_; }

signals:
    void artworkChanged(const std::string& albumKey);

private:
    // A cover from memory or disk; a null image for a remembered miss.
    std::optional<QImage> cached(const std::string& key);
    bool isMiss(const std::string& key) const;
    static std::optional<std::string> embeddedOrFolderImage(const Track& track);
    std::optional<QImage> finish(const std::string& key, const std::optional<std::string>& bytes, double size);
    std::shared_ptr<const RemoteArt> remoteArt() const;

    const std::string dir_;
    const LocalSource localSource_;
    ImageMemoryCache memory_;
    mutable std::mutex lock_;
    std::set<std::string> misses_;               // guarded by lock_
    std::shared_ptr<const RemoteArt> remoteArt_;  // guarded by lock_
    // Remote fetches wait (and their answers are decoded) on their own queue,
    // so that a slow peer does not hold up covers already on disk. Declared
    // first: queue_ hands work to it, so it must outlive queue_.
    SerialQueue remoteQueue_{"Quavel.artRemote"};
    ConcurrentQueue queue_{"Quavel.art", kLoadThreads};
};

}  // namespace quavel
