#pragma once
// Finds a track's lyrics: in the file's own tags, in a text file beside it,
// in the cache of earlier online answers, and last (unless "lyricsOnline" is
// false) at the online lyrics service. Every outcome is a LyricsResult with a
// ready message; nothing is thrown.
//
// lookupNow blocks and runs on any worker thread; lookup runs it on the
// service's own threads and answers on the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Info/InfoCache.h"
#include "Info/Lyrics.h"
#include "Platform/StoppableQueue.h"
#include "Records/Track.h"

namespace quavel {

class Clock;
class Http;
class Settings;

class LyricsService {
public:
    // The lyrics texts in a file's tags, most wanted first (given by the library's tag reader).
    using TagLyrics = std::function<std::vector<std::string>(const std::string& path)>;

    struct Parts {
        const Http& http;
        const Clock& clock;
        const Settings& settings;
        std::string dir;  // the cache folder
        TagLyrics tagLyrics;
    };

    static constexpr double kMissLifetime = 604800;  // 7 days
    static constexpr double kTimeout = 15;
    static constexpr uintmax_t kMaxSidecar = uintmax_t(4) << 20;  // bytes of a lyrics file beside a track

    // The process's service: the shared Http, the system clock, the "lyrics"
    // folder of the caches folder; it reads whichever settings are shared at
    // each use, so settings swapped in and destroyed are never kept. Never
    // destroyed: stop() ends its threads at quit.
    static LyricsService& shared();

    explicit LyricsService(Parts parts);
    ~LyricsService();

    // Hands the service the reader of lyrics in tags (wiring). Thread-safe.
    void setTagLyrics(TagLyrics reader);

    LyricsResult lookupNow(const Track& track, bool refresh);
    void lookup(const Track& track, bool refresh, std::function<void(LyricsResult)> done);

    // At quit: the request under way is cancelled and nothing more is asked
    // or answered (StoppableQueue). Main thread.
    void stop();

    // Results the lyrics pane already showed in this run, by track id. Thread-safe.
    std::optional<LyricsResult> remembered(int64_t trackId) const;
    void remember(int64_t trackId, LyricsResult result);

    // The cache key: display artist, U+001F, display title, U+001F, whole seconds.
    static std::string key(const Track& track);

private:
    LyricsService(Parts parts, bool followShared);
    const Settings& settings() const;

    std::optional<Lyrics> embedded(const Track& track) const;
    std::optional<Lyrics> sidecar(const Track& track) const;

    const Http& http_;
    const Settings* settings_;  // null: Settings::shared() at each use
    InfoCache cache_;
    mutable std::mutex mutex_;
    TagLyrics tagLyrics_;                       // guarded by mutex_
    // By language and track id: a result's message is in the language it was made in.
    std::map<std::pair<std::string, int64_t>, LyricsResult> memory_;  // guarded by mutex_
    StoppableQueue queue_;  // last: joined first; its stop is every request's cancel
};

}  // namespace quavel
