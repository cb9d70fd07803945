#pragma once
// Fakes shared by the player's tests: a scripted random generator, a library
// built from a track list, and track makers.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Player/LibrarySource.h"
#include "Records/Album.h"
#include "Records/AlbumKey.h"
#include "Records/Track.h"
#include "Platform/Random.h"
#include "Platform/Text.h"

namespace quavel::test {

// Returns the scripted values in order, then `fallback` forever.
class ScriptedRandom : public Random {
public:
    std::deque<double> units;
    double fallback = 0;
    double unit() override {
        if (units.empty()) return fallback;
        double v = units.front();
        units.pop_front();
        return v;
    }
    uint64_t below(uint64_t n) override { return n ? uint64_t(unit() * double(n)) % n : 0; }
};

inline Track makeTrack(int64_t id, const std::string& artist, const std::string& album,
                       const std::string& genre = "", int64_t year = 0, double duration = 200) {
    Track t;
    t.id = id;
    t.path = "/music/" + artist + "/" + album + "/" + std::to_string(id) + ".flac";
    t.title = "T" + std::to_string(id);
    t.artist = artist;
    t.album = album;
    t.genre = genre;
    t.year = year;
    t.duration = duration;
    t.trackNo = id;
    return t;
}

// A list of plain tracks 0..n-1 with the given duration.
inline std::vector<Track> numberedTracks(int n, double duration = 180) {
    std::vector<Track> out;
    for (int i = 0; i < n; ++i) out.push_back(makeTrack(i + 1, "Artist" + std::to_string(i % 7), "Album" + std::to_string(i), "", 0, duration));
    return out;
}

// A library that groups its tracks into albums by album key, in first-seen order.
class FakeLibrary : public LibrarySource {
public:
    explicit FakeLibrary(std::vector<Track> tracks = {}) { setTracks(std::move(tracks)); }
    void setTracks(std::vector<Track> tracks) {
        list_ = std::make_shared<const std::vector<Track>>(std::move(tracks));
        albums_.clear();
        std::map<std::string, size_t> index;
        std::vector<std::vector<Track>> grouped;
        std::vector<std::pair<std::string, const Track*>> heads;
        for (const Track& t : *list_) {
            std::string key = albumKey(t);
            auto [it, fresh] = index.emplace(key, grouped.size());
            if (fresh) {
                grouped.emplace_back();
                heads.emplace_back(key, &t);
            }
            grouped[it->second].push_back(t);
        }
        for (size_t i = 0; i < grouped.size(); ++i) {
            const Track* h = heads[i].second;
            albums_.emplace_back(heads[i].first, h->displayAlbum(), h->effectiveAlbumArtist(), h->year,
                                 grouped[i]);
        }
    }
    TrackList tracks() const override { return list_; }
    const std::vector<Album>& albums() const override { return albums_; }

private:
    TrackList list_;
    std::vector<Album> albums_;
};

}  // namespace quavel::test
