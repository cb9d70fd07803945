#pragma once
// Artist portraits downloaded for this run: the address comes from the online
// artist information, the picture through Http (60 s, our own User-Agent),
// whatever the HTTP status as long as the bytes decode as an image. The
// pictures are held in memory only, the 200 used most recently. An artist
// whose lookup, download or decoding failed is remembered and not tried again
// in this run; a download given up because no view wants it any more is not
// a failure. Any number of views of one artist share one load. Main thread.

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <QImage>
#include <QObject>

#include "Platform/StoppableQueue.h"

namespace quavel {

class Http;

class ArtistPortraits : public QObject {
    Q_OBJECT
public:
    static constexpr size_t kCapacity = 200;
    static constexpr double kTimeout = 60;
    static constexpr size_t kMaxBytes = size_t(16) << 20;
    // Decoded pictures are scaled down to fit this edge (the largest portrait is 190 points).
    static constexpr int kMaxEdge = 480;
    static constexpr const char* kUserAgent = "Quavel (Tolvane Software; Linux music player)";

    // Finds the portrait's address for an artist and answers on the main
    // thread, with nothing when there is none.
    using Answer = std::function<void(std::optional<std::string> url)>;
    using Lookup = std::function<void(const std::string& name, Answer answer)>;

    // Over the shared online information service and Http. Never destroyed:
    // stop() ends its threads at quit.
    static ArtistPortraits& shared();
    ArtistPortraits(Lookup lookup, const Http& http, size_t capacity = kCapacity, QObject* parent = nullptr);
    ~ArtistPortraits() override;  // gives up the downloads under way and waits for them

    // The picture of the artist, when loaded (it becomes the most recently used).
    std::optional<QImage> cached(const std::string& name);
    bool missed(const std::string& name) const { return misses_.contains(name); }
    bool loading(const std::string& name) const { return flights_.contains(name); }
    size_t size() const { return images_.size(); }

    // A view of the artist wants its picture: starts a load unless the
    // picture is there, the artist is a miss, or a load runs (which this view
    // then shares). Each call of a view is matched by one release().
    void request(const std::string& name);
    // The view no longer wants it; a load nobody wants is given up.
    void release(const std::string& name);
    // At quit: the downloads under way are cancelled, and nothing more is
    // fetched, decoded or answered (StoppableQueue).
    void stop();

    // Whether the address may be fetched: an http or https URL with a host.
    static bool fetchable(std::string_view url);
    // The decoded picture, scaled down to fit kMaxEdge; nothing when the bytes
    // are not a picture.
    static std::optional<QImage> decode(const std::string& bytes);

signals:
    // A load ended: the picture is cached, or the artist became a miss.
    void loaded(const QString& name);

private:
    struct Flight {
        int interest = 0;
        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    };
    enum class Outcome { image, failed, cancelled };

    void begin(const std::string& name);
    void fetch(const std::string& name, const std::string& url);
    void finish(const std::string& name, Outcome outcome, std::optional<QImage> image);
    void store(const std::string& name, QImage image);

    Lookup lookup_;
    const Http& http_;
    size_t capacity_;
    std::list<std::pair<std::string, QImage>> images_;  // most recently used first
    std::unordered_map<std::string, std::list<std::pair<std::string, QImage>>::iterator> byName_;
    std::unordered_set<std::string> misses_;
    std::unordered_map<std::string, Flight> flights_;
    StoppableQueue queue_;  // last: joined first
};

}  // namespace quavel
