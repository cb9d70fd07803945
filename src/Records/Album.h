#pragma once
// An album as the library groups it: its key, title, artist, year and tracks.
// Immutable. The tracks are not copied into the album: an album refers to a
// shared, immutable track list (the library's whole list, or its own), so
// copying albums around views and navigation costs no track copies.
//
// Equality is coarse, by key and track count only, and the hash is the key's:
// never use it to notice that an album's contents changed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Records/Track.h"

namespace quavel {

using TrackList = std::shared_ptr<const std::vector<Track>>;

class Album {
public:
    // A read-only view of the album's tracks, in the library's order.
    class Tracks {
    public:
        class iterator {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = Track;
            using difference_type = std::ptrdiff_t;
            using pointer = const Track*;
            using reference = const Track&;
            iterator() = default;
            iterator(const Tracks* view, size_t pos) : view_(view), pos_(pos) {}
            reference operator*() const { return (*view_)[pos_]; }
            pointer operator->() const { return &(*view_)[pos_]; }
            reference operator[](difference_type n) const { return (*view_)[pos_ + n]; }
            iterator& operator++() { ++pos_; return *this; }
            iterator operator++(int) { auto t = *this; ++pos_; return t; }
            iterator& operator--() { --pos_; return *this; }
            iterator operator--(int) { auto t = *this; --pos_; return t; }
            iterator& operator+=(difference_type n) { pos_ += n; return *this; }
            iterator& operator-=(difference_type n) { pos_ -= n; return *this; }
            iterator operator+(difference_type n) const { return {view_, pos_ + n}; }
            friend iterator operator+(difference_type n, const iterator& it) { return it + n; }
            iterator operator-(difference_type n) const { return {view_, pos_ - n}; }
            difference_type operator-(const iterator& o) const { return difference_type(pos_) - difference_type(o.pos_); }
            bool operator==(const iterator& o) const { return pos_ == o.pos_; }
            auto operator<=>(const iterator& o) const { return pos_ <=> o.pos_; }

        private:
            const Tracks* view_ = nullptr;
            size_t pos_ = 0;
        };

        size_t size() const { return indices_ ? indices_->size() : (list_ ? list_->size() : 0); }
        bool empty() const { return size() == 0; }
        const Track& operator[](size_t i) const { return (*list_)[indices_ ? (*indices_)[i] : i]; }
        const Track& front() const { return (*this)[0]; }
        iterator begin() const { return {this, 0}; }
        iterator end() const { return {this, size()}; }
        std::vector<Track> toVector() const { return {begin(), end()}; }

    private:
        friend class Album;
        TrackList list_;
        std::shared_ptr<const std::vector<uint32_t>> indices_;  // null: the whole list
    };

    Album() = default;
    // An album owning its own track list.
    Album(std::string id, std::string title, std::string artist, int64_t year, std::vector<Track> tracks);
    // An album made of the tracks at `indices` of a shared list (each index < list->size()).
    Album(std::string id, std::string title, std::string artist, int64_t year, TrackList list,
          std::vector<uint32_t> indices);

    const std::string& id() const { return id_; }
    const std::string& title() const { return title_; }
    const std::string& artist() const { return artist_; }
    int64_t year() const { return year_; }
    const Tracks& tracks() const { return tracks_; }

    // The track with the highest qualityScore; the earliest wins a tie.
    std::optional<Track> best() const;
    // The latest addedAt of its tracks; 0 for an album without tracks.
    double addedAt() const;

    // Same key and same number of tracks.
    bool operator==(const Album& other) const { return id_ == other.id_ && tracks_.size() == other.tracks_.size(); }

private:
    std::string id_;
    std::string title_;
    std::string artist_;
    int64_t year_ = 0;
    Tracks tracks_;
};

}  // namespace quavel

template <>
struct std::hash<quavel::Album> {
    size_t operator()(const quavel::Album& album) const { return std::hash<std::string>{}(album.id()); }
};
