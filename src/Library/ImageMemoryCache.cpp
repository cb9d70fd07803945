/*
 * Keeps images in a list ordered by recency, with a map from key to list node, so lookup,
 * promotion and removal need no walk of the list. Each public method takes the mutex, and the
 * list, the map and the byte total change together under it. put calls evict with the lock still
 * held, so evict must not lock again.
 */
#include "Library/ImageMemoryCache.h"

namespace quavel {

namespace {
size_t costOf(const QImage& image) { return size_t(image.sizeInBytes()); }
}  // namespace

std::optional<QImage> ImageMemoryCache::get(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    // Relinks the node without copying it, so the iterator stored in the map stays valid.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
}

void ImageMemoryCache::put(const std::string& key, const QImage& image) {
    std::lock_guard lock(mutex_);
    if (const auto it = entries_.find(key); it != entries_.end()) {
        bytes_ -= costOf(it->second->second);
        order_.erase(it->second);
        entries_.erase(it);
    }
    order_.emplace_front(key, image);
    entries_[key] = order_.begin();
    bytes_ += costOf(image);
    evict();
}

void ImageMemoryCache::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return;
    bytes_ -= costOf(it->second->second);
    order_.erase(it->second);
    entries_.erase(it);
}

void ImageMemoryCache::evict() {
    // The newest entry stays even when it alone is over the byte limit.
    while (order_.size() > 1 && (order_.size() > maxCount_ || bytes_ > maxBytes_)) {
        bytes_ -= costOf(order_.back().second);
        // Erased before pop_back, which destroys the node this key is read from.
        entries_.erase(order_.back().first);
        order_.pop_back();
    }
}

size_t ImageMemoryCache::count() const {
    std::lock_guard lock(mutex_);
    return order_.size();
}

size_t ImageMemoryCache::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

}  // namespace quavel
