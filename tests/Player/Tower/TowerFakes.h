/*
 * Stands in for the clock and the player that the tower code depends on. The timers keep a virtual
 * time and run callbacks only inside advance, so tests can check the moment just before and just
 * after a deadline. The deck holds its state in public fields that tests set directly, and it logs
 * play, pause, resume and stop so that a test can compare the exact sequence.
 */
#pragma once
// A scripted player, library and playlist store for the tower model, and
// timers that fire only when the test moves time forward.

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Player/Tower/TowerDeck.h"
#include "Player/Tower/TowerTimers.h"

namespace quavel::test {

class FakeTowerTimers : public TowerTimers {
public:
    void after(double seconds, std::function<void()> fn) override { pending.push_back({now + seconds, std::move(fn)}); }
    // Fires, in time order, every timer due by now + seconds.
    void advance(double seconds) {
        const double end = now + seconds;
        for (;;) {
            auto next = std::min_element(pending.begin(), pending.end(),
                                         [](const Pending& a, const Pending& b) { return a.due < b.due; });
            // The small tolerance lets a deadline reached by adding steps, such as 0.49 + 0.01,
            // fire even if rounding leaves the sum slightly short.
            if (next == pending.end() || next->due > end + 1e-9) break;
            // Time moves to the deadline before the callback runs, so a callback that schedules
            // again counts from its own due time. A 0.18 s repeat therefore fires twice within
            // advance(0.36).
            now = next->due;
            // The callback is moved out and its entry erased before the call, because it may add
            // to pending and invalidate the iterator.
            auto fn = std::move(next->fn);
            pending.erase(next);
            fn();
        }
        now = end;
    }

    struct Pending {
        double due;
        std::function<void()> fn;
    };
    double now = 0;
    std::vector<Pending> pending;
};

class FakeTowerDeck : public TowerDeck {
public:
    const std::vector<Track>& queue() const override { return queueTracks; }
    bool isPlaying() const override { return playing; }
    void play(const std::vector<Track>& tracks, int startAt) override {
        queueTracks = tracks;
        playing = true;
        log.push_back("play@" + std::to_string(startAt));
    }
    void togglePlay() override {
        playing = !playing;
        log.push_back(playing ? "resume" : "pause");
    }
    void stop() override {
        playing = false;
        log.push_back("stop");
    }
    DSPChain chain() const override {
        const auto it = chains.find(device);
        return it == chains.end() ? DSPChain::defaultChain() : it->second;
    }
    void setChain(DSPChain chain) override {
        chains[device] = std::move(chain);
        ++chainWrites;
    }
    std::optional<std::vector<Track>> albumTracks(const std::string& albumID) const override {
        const auto it = albums.find(albumID);
        return it == albums.end() ? std::nullopt : std::optional(it->second);
    }
    std::vector<Track> playlistTracks(const std::string& playlistID) const override {
        const auto it = playlists.find(playlistID);
        return it == playlists.end() ? std::vector<Track>{} : it->second;
    }

    std::vector<Track> queueTracks;
    bool playing = false;
    std::vector<std::string> log;
    std::string device = "A";
    std::map<std::string, DSPChain> chains;
    int chainWrites = 0;
    std::map<std::string, std::vector<Track>> albums;
    std::map<std::string, std::vector<Track>> playlists;
};

inline Track towerTrack(const std::string& path, int64_t disc, int64_t number, const std::string& title) {
    Track t;
    t.path = path;
    t.discNo = disc;
    t.trackNo = number;
    t.title = title;
    return t;
}

}  // namespace quavel::test
