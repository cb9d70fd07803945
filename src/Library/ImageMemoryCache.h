#pragma once
// Finished covers in memory by cache key, least recently used first out. Two
// limits: a number of entries and a number of pixel bytes, since a thousand
// large covers would otherwise hold gigabytes. Thread-safe.

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <QImage>

namespace quavel {

class ImageMemoryCache {
public:
    ImageMemoryCache(size_t maxCount, size_t maxBytes) : maxCount_(maxCount), maxBytes_(maxBytes) {}

    std::optional<QImage> get(const std::string& key);
    void put(const std::string& key, const QImage& image);
    void remove(const std::string& key);

    size_t count() const;
    size_t bytes() const;

private:
    using Order = std::list<std::pair<std::string, QImage>>;  // most recent first
    void evict();  // with mutex_ held

    const size_t maxCount_;
    const size_t maxBytes_;
    mutable std::mutex mutex_;
    Order order_;                                                // guarded by mutex_
    std::unordered_map<std::string, Order::iterator> entries_;  // guarded by mutex_
    size_t bytes_ = 0;                                           // guarded by mutex_
};

}  // namespace quavel
