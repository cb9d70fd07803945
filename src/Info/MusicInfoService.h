#pragma once
// The online information service: artist sheets, album sheets and album
// credits from MusicBrainz, Wikidata and Wikipedia, kept in a file cache
// (found entries 30 days, remembered misses 3 days). Answers are InfoResults
// with ready messages; nothing is thrown. "infoOnline" false means no request.
//
// The ...Now operations block and run on any worker thread; the others run
// them on the service's own threads and answer on the main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Info/AlbumCredits.h"
#include "Info/AlbumInfo.h"
#include "Info/ArtistInfo.h"
#include "Info/InfoCache.h"
#include "Info/InfoResult.h"
#include "Platform/StoppableQueue.h"

namespace quavel {

class Clock;
class Http;
class MusicBrainzClient;
class Settings;
struct InfoOrigins;

class MusicInfoService {
public:
    using CreditsDone = std::function<void(InfoResult<AlbumCredits>)>;
    using ArtistDone = std::function<void(InfoResult<ArtistInfo>)>;
    using AlbumDone = std::function<void(InfoResult<AlbumInfo>)>;

    static constexpr double kFoundLifetime = 2592000;  // 30 days
    static constexpr double kMissLifetime = 259200;    // 3 days
    static constexpr double kWikiTimeout = 15;

    struct Parts {
        const Http& http;  // the wiki requests
        MusicBrainzClient& musicBrainz;
        const Clock& clock;
        const Settings& settings;
        std::string dir;  // the cache folder
    };

    // The process's service: the shared client and Http, the system clock and
    // the "info" folder of the caches folder. It reads whichever settings are
    // shared at each use, so settings swapped in and destroyed are never kept.
    // Never destroyed: stop() ends its threads at quit.
    static MusicInfoService& shared();

    explicit MusicInfoService(Parts parts);
    ~MusicInfoService();

    InfoResult<ArtistInfo> artistNow(const std::string& name, bool refresh);
    InfoResult<AlbumInfo> albumNow(const std::string& title, const std::string& artist, bool refresh);
    InfoResult<AlbumCredits> creditsNow(const std::string& title, const std::string& artist, int trackCount,
                                        bool refresh);

    void artist(const std::string& name, bool refresh, ArtistDone done);
    void album(const std::string& title, const std::string& artist, bool refresh, AlbumDone done);
    // The people credited on the release that best matches the album.
    void credits(const std::string& title, const std::string& artist, int trackCount, bool refresh,
                 CreditsDone done);

    // At quit: the requests under way and the waits for a turn are
    // cancelled and nothing more is asked or answered (StoppableQueue). Main thread.
    void stop();

    const InfoCache& cache() const { return cache_; }

    // A fresh entry of the cache: its value (nullopt for a remembered miss).
    struct Entry {
        std::optional<Json> value;
    };
    std::optional<Entry> fresh(const std::string& key) const;
    // Writes an entry. A partial one (built while a part of it could not be
    // fetched) lives as long as a miss, so the missing part is asked again soon.
    void store(const std::string& key, const std::optional<OrderedJson>& value, bool partial = false) const;

    // Wikidata's article title in the interface language (else English) and photo.
    struct WikidataItem {
        std::string lang, title;          // empty when no article
        std::optional<std::string> image; // a Commons address
    };
    struct WikiOutcome {
        std::optional<WikidataItem> item;
        bool failed = false;  // transport or status, worth asking again
    };
    WikiOutcome wikidata(const std::string& qid) const;
    struct Intro {
        std::string text, url;
        std::optional<std::string> image;
    };
    struct IntroOutcome {
        std::optional<Intro> intro;
        bool failed = false;
    };
    IntroOutcome wikipediaIntro(const std::string& lang, const std::string& title) const;

    // A spaced MusicBrainz request under "/ws/2/" with "fmt" = "json" last;
    // the answer's object (an empty one when the top level is not an object).
    // Throws MBError or InfoJson::Error.
    Json mb(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query) const;

private:
    MusicInfoService(Parts parts, bool followShared);
    const Settings& settings() const;

    struct JsonOutcome {
        std::optional<Json> json;
        bool failed = false;
    };
    JsonOutcome getJSON(const std::string& url) const;
    InfoOrigins origins() const;
    // Runs `look` on the service's threads and hands its result to `done` on
    // the main thread, unless the service stopped meanwhile.
    template <class Result>
    void lookUp(std::function<Result()> look, std::function<void(Result)> done);

    const Http& http_;
    MusicBrainzClient& musicBrainz_;
    const Settings* settings_;  // null: Settings::shared() at each use
    InfoCache cache_;
    StoppableQueue queue_;  // its stop is every request's cancel
};

}  // namespace quavel
