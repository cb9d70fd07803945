#include "Library/ArtworkStore.h"

#include <unistd.h>

#include <cmath>
#include <limits>

#include <QPointer>

#include "Library/CoverImage.h"
#include "Library/MetadataReader.h"
#include "Records/AlbumKey.h"
#include "Records/Track.h"
#include "Platform/AtomicFile.h"
#include "Platform/Fnv.h"
#include "Platform/MainLoop.h"
#include "Platform/Paths.h"

namespace quavel {

namespace {

// The size as a whole number of pixels, truncated toward zero; sizes that
// are not positive and finite are 0 (always a miss).
int64_t wholePixels(double size) {
    if (!(size > 0) || !std::isfinite(size)) return 0;
    if (size >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int64_t(size);
}

}  // namespace

namespace {
// Room for what the windows show at once, the playing album's cover at each
// of its sizes among them; anything older is read again from the disk cache,
// a small JPEG, when asked for.
constexpr size_t kMemoryCount = 800;
constexpr size_t kMemoryBytes = 32u << 20;
}  // namespace

ArtworkStore& ArtworkStore::shared() {
    // Never destroyed: requests may still be running at exit.
    static auto* store = new ArtworkStore(Paths::cachesDir() + "/art");
    return *store;
}

ArtworkStore::ArtworkStore(std::string dir, QObject* parent, LocalSource localSource)
    : QObject(parent),
      dir_(std::move(dir)),
      localSource_(localSource ? std::move(localSource) : LocalSource(&ArtworkStore::embeddedOrFolderImage)),
      memory_(kMemoryCount, kMemoryBytes) {
    Paths::makeDirs(dir_);
}

ArtworkStore::~ArtworkStore() = default;

std::string ArtworkStore::cacheKey(const std::string& albumKey, double size) {
    return albumKey + "@" + std::to_string(wholePixels(size));
}

std::string ArtworkStore::diskPath(const std::string& cacheKey) const {
    return dir_ + "/" + fnv1a64Hex(cacheKey) + ".jpg";
}

std::optional<QImage> ArtworkStore::memoryImage(const std::string& cacheKey) {
    return memory_.get(cacheKey);
}

bool ArtworkStore::isMiss(const std::string& key) const {
    std::lock_guard lock(lock_);
    return misses_.count(key) != 0;
}

std::shared_ptr<const ArtworkStore::RemoteArt> ArtworkStore::remoteArt() const {
    std::lock_guard lock(lock_);
    return remoteArt_;
}

void ArtworkStore::setRemoteArt(RemoteArt fetch) {
    auto installed = fetch ? std::make_shared<const RemoteArt>(std::move(fetch)) : nullptr;
    std::lock_guard lock(lock_);
    remoteArt_ = std::move(installed);
}

bool ArtworkStore::hasRemoteArt() const { return remoteArt() != nullptr; }

// Memory, then known misses, then the disk file. A disk file that does not
// decode (torn by a crash, damaged) is deleted so that the cover is rebuilt.
std::optional<QImage> ArtworkStore::cached(const std::string& key) {
    if (auto image = memory_.get(key)) return image;
    if (isMiss(key)) return QImage();
    const std::string path = diskPath(key);
    bool missing = false;
    const auto bytes = AtomicFile::read(path, nullptr, &missing);
    if (!bytes) return std::nullopt;
    auto decoded = CoverImage::decode(*bytes);
    if (decoded.verdict != CoverImage::Verdict::decoded) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    memory_.put(key, decoded.image);
    return std::move(decoded.image);
}

std::optional<std::string> ArtworkStore::embeddedOrFolderImage(const Track& track) {
    if (auto read = MetadataReader::read(track.path, true); read && read->picture) return std::move(read->picture);
    return CoverImage::folderImage(track.path);
}

std::optional<QImage> ArtworkStore::finish(const std::string& key, const std::optional<std::string>& bytes,
                                           double size) {
    std::optional<QImage> resized;
    if (bytes) {
        const auto decoded = CoverImage::decode(*bytes, size);
        if (decoded.verdict == CoverImage::Verdict::decoded) resized = CoverImage::resize(decoded.image, size);
    }
    if (!resized) {
        std::lock_guard lock(lock_);
        misses_.insert(key);
        return std::nullopt;
    }
    // A failed encode or write only costs the work again at the next launch;
    // a file lost in a crash is rebuilt too, so the write does not wait for the disk.
    if (const auto jpeg = CoverImage::encodeJpeg(*resized))
        AtomicFile::write(diskPath(key), *jpeg, -1, nullptr, AtomicFile::Durability::atomicOnly);
    memory_.put(key, *resized);
    return resized;
}

std::optional<QImage> ArtworkStore::image(const Track& track, double size) {
    const std::string album = albumKey(track);
    const std::string key = cacheKey(album, size);
    if (auto hit = cached(key)) return hit->isNull() ? std::nullopt : hit;
    if (const auto remote = remoteArt()) return finish(key, (*remote)(album, int(wholePixels(size))), size);
    return finish(key, localSource_(track), size);
}

void ArtworkStore::imageAsync(const Track& track, double size, QObject* receiver, Done done) {
    auto deliver = [receiver = QPointer<QObject>(receiver), watched = receiver != nullptr,
                    done = std::move(done)](std::optional<QImage> image) {
        MainLoop::post([receiver, watched, done, image = std::move(image)] {
            if (!watched || receiver) done(image);
        });
    };
    queue_.async([this, track, size, deliver = std::move(deliver)]() mutable {
        const std::string album = albumKey(track);
        const std::string key = cacheKey(album, size);
        if (auto hit = cached(key)) return deliver(hit->isNull() ? std::nullopt : std::move(hit));
        const auto remote = remoteArt();
        if (!remote) return deliver(finish(key, localSource_(track), size));
        remoteQueue_.async([this, remote, album, key, size, deliver = std::move(deliver)] {
            deliver(finish(key, (*remote)(album, int(wholePixels(size))), size));
        });
    });
}

void ArtworkStore::waitIdle() {
    queue_.waitIdle();
    // Remote fetches are queued by the loads only, so none is added after this.
    remoteQueue_.sync([] {});
}

void ArtworkStore::invalidate(const std::string& albumKey) {
    for (const int size : kInvalidationSizes) {
        const std::string key = cacheKey(albumKey, size);
        memory_.remove(key);
        ::unlink(diskPath(key).c_str());
        std::lock_guard lock(lock_);
        misses_.erase(key);
    }
    emit artworkChanged(albumKey);
}

}  // namespace quavel
