#pragma once
// The program's one client of the MusicBrainz web service and of the Cover
// Art Archive. Every MusicBrainz request of the process goes through get(),
// which spaces request starts 1.1 s apart for all callers together; cover
// requests are not spaced. Calls block: use them from worker threads. They
// throw MBError (status, transport, no cover) or InfoJson::Error (an answer
// that does not decode); nothing is retried.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Info/MBRecords.h"
#include "Info/RequestSpacing.h"

namespace quavel {

class Clock;
class Http;
struct InfoOrigins;

class MusicBrainzClient {
public:
    static constexpr double kSpacing = 1.1;
    static constexpr double kTimeout = 20;

    struct Parts {
        const Http& http;
        const Clock& clock;
        std::function<InfoOrigins()> origins;
        RequestSpacing::Wait wait = nullptr;  // null: real sleeps
    };

    // The process's client: the shared Http, the system clock, the settings' origins.
    static MusicBrainzClient& shared();
    explicit MusicBrainzClient(Parts parts);

    // A spaced GET of a MusicBrainz URL; the body of a 200 answer. A set
    // `cancel` ends it (its wait for its turn too, once wake() is called).
    std::string get(const std::string& url, const std::atomic<bool>* cancel = nullptr);
    // Ends the waits for a turn of the requests whose cancel is set (any thread).
    void wake() { spacing_.wake(); }
    // The web service's base ("https://musicbrainz.org" unless replaced).
    std::string base() const;

    // Escapes the special characters of the service's query syntax with a backslash.
    static std::string esc(const std::string& term);

    std::vector<MBReleaseSummary> searchReleases(const std::string& artist, const std::string& album);
    // Throws InfoJson::Error for an id that is not a MusicBrainz identifier.
    MBRelease release(const std::string& id);
    // The front image: large tries 1200, 500, then the full size; small only 250.
    std::string frontCover(const std::string& releaseID, bool large);

private:
    const Http& http_;
    std::function<InfoOrigins()> origins_;
    RequestSpacing spacing_;
};

}  // namespace quavel
