/*
 * Loads artist portraits in steps that hop between threads: a lookup finds the address, a queue
 * worker downloads and decodes, and the result is posted back to the object's thread. A flight
 * entry exists for a name from the first request until its load finishes, and it holds the number
 * of interested views and the cancel flag the worker sees. Finishing either stores the picture,
 * records a miss, or, after a cancel, restarts or forgets the load. The maps have no lock, so the
 * worker must not touch them.
 */
#include "Library/ArtistPortraits.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

#include "Info/MusicInfoService.h"
#include "Platform/Http.h"

namespace quavel {

ArtistPortraits& ArtistPortraits::shared() {
    static auto* portraits = new ArtistPortraits(
        [](const std::string& name, Answer answer) {
            MusicInfoService::shared().artist(name, false, [answer](InfoResult<ArtistInfo> result) {
                answer(result.value ? result.value->imageURL : std::nullopt);
            });
        },
        Http::shared());
    return *portraits;
}

ArtistPortraits::ArtistPortraits(Lookup lookup, const Http& http, size_t capacity, QObject* parent)
    : QObject(parent), lookup_(std::move(lookup)), http_(http), capacity_(capacity),
      queue_("Quavel.portrait", 3) {}

ArtistPortraits::~ArtistPortraits() {
    for (auto& [name, flight] : flights_) flight.cancel->store(true);
}

void ArtistPortraits::stop() {
    queue_.stop([this] {
        for (auto& [name, flight] : flights_) Http::cancel(*flight.cancel);
    });
}

std::optional<QImage> ArtistPortraits::cached(const std::string& name) {
    const auto it = byName_.find(name);
    if (it == byName_.end()) return std::nullopt;
    // Splicing moves the list node without invalidating iterators, so the entry in byName_ stays
    // correct.
    images_.splice(images_.begin(), images_, it->second);
    return it->second->second;
}

void ArtistPortraits::request(const std::string& name) {
    if (byName_.contains(name) || misses_.contains(name)) return;
    auto [it, fresh] = flights_.try_emplace(name);
    Flight& flight = it->second;
    // A load given up but not ended yet is taken up again.
    if (++flight.interest == 1) flight.cancel->store(false);
    if (fresh) begin(name);
}

void ArtistPortraits::release(const std::string& name) {
    const auto it = flights_.find(name);
    // Also reached when the request found a picture or a miss and so opened no flight; there is
    // then nothing to count down.
    if (it == flights_.end() || it->second.interest == 0) return;
    // The flight stays in the map until its load reports back. Erasing it here would let a new
    // request start a second load beside the old one.
    if (--it->second.interest == 0) it->second.cancel->store(true);
}

void ArtistPortraits::begin(const std::string& name) {
    lookup_(name, [this, name](std::optional<std::string> url) {
        // The answer may come later, so the flight is looked up again by name instead of keeping a
        // reference to it.
        const auto it = flights_.find(name);
        if (it == flights_.end()) return;
        if (it->second.cancel->load()) return finish(name, Outcome::cancelled, std::nullopt);
        if (!url || !fetchable(*url)) return finish(name, Outcome::failed, std::nullopt);
        fetch(name, *url);
    });
}

void ArtistPortraits::fetch(const std::string& name, const std::string& url) {
    Http::Request request;
    request.url = url;
    request.timeout = kTimeout;
    request.maxBody = kMaxBytes;
    request.headers.emplace_back("User-Agent", kUserAgent);
    // The task shares ownership of the flag, because the request holds only a raw pointer to it
    // and the flight may be erased before the download ends.
    auto cancel = flights_.at(name).cancel;
    queue_.async([this, name, request, cancel]() mutable {
        request.cancel = cancel.get();
        const Http::Response response = http_.perform(request);
        if (queue_.stopped()) return;
        Outcome outcome = Outcome::failed;
        std::optional<QImage> image;
        if (response.failure == Http::Failure::Cancelled) {
            outcome = Outcome::cancelled;
        } else if (response.failure == Http::Failure::None) {
            // The status does not matter: a picture served with an error status is still the picture.
            image = decode(response.body);
            if (image) outcome = Outcome::image;
        }
        if (queue_.stopped()) return;
        // Queued to this object's thread, where the maps and the signal belong.
        QMetaObject::invokeMethod(
            this, [this, name, outcome, image] { finish(name, outcome, image); }, Qt::QueuedConnection);
    });
}

void ArtistPortraits::finish(const std::string& name, Outcome outcome, std::optional<QImage> image) {
    const auto it = flights_.find(name);
    if (outcome == Outcome::cancelled) {
        // Wanted again meanwhile: start over; else forget the load, it failed nothing.
        if (it != flights_.end() && it->second.interest > 0) {
            it->second.cancel->store(false);
            begin(name);
        } else if (it != flights_.end()) {
            flights_.erase(it);
        }
        // A cancelled load emits no signal and leaves no miss, so a later request can try again.
        return;
    }
    // Erased before the signal, so a slot that asks finds the load over and the picture or miss in
    // place.
    if (it != flights_.end()) flights_.erase(it);
    if (image) store(name, std::move(*image));
    else misses_.insert(name);
    emit loaded(QString::fromStdString(name));
}

void ArtistPortraits::store(const std::string& name, QImage image) {
    // An older picture of the same name is removed first, or its list node would stay behind with
    // no map entry of its own.
    if (const auto it = byName_.find(name); it != byName_.end()) {
        images_.erase(it->second);
        byName_.erase(it);
    }
    images_.emplace_front(name, std::move(image));
    byName_[name] = images_.begin();
    while (images_.size() > capacity_) {
        // The map entry goes first, since its key is read from the list node that is dropped next.
        byName_.erase(images_.back().first);
        images_.pop_back();
    }
}

bool ArtistPortraits::fetchable(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty();
}

std::optional<QImage> ArtistPortraits::decode(const std::string& bytes) {
    // Wraps the bytes without copying, so they must outlive the reader; both last until the end of
    // this call.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    static const QList<QByteArray> kinds = {"jpeg", "png", "webp", "gif"};
    if (!reader.canRead() || !kinds.contains(reader.format())) return std::nullopt;
    reader.setAllocationLimit(64);  // megabytes: a picture claiming to be larger is refused
    const QSize full = reader.size();
    // Set before reading so that the reader delivers the reduced size: 960 by 720 comes out as 480
    // by 360. Smaller pictures are not enlarged, and one whose size is not reported is read as it
    // is.
    if (full.isValid() && (full.width() > kMaxEdge || full.height() > kMaxEdge))
        reader.setScaledSize(full.scaled(kMaxEdge, kMaxEdge, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace quavel
