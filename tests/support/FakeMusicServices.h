#pragma once
// The online music services on 127.0.0.1 for tests: one small HTTP server
// answering each path prefix with a scripted reply (404 when none fits), and
// the settings that point every service's origin at it.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/LocalHttpServer.h"

namespace quavel {
class Settings;
}

namespace quavel::test {

class FakeMusicServices {
public:
    // Where each service lives below the server's root.
    static constexpr const char* kLyrics = "/lrclib";
    static constexpr const char* kMusicBrainz = "/mb";
    static constexpr const char* kCoverArt = "/caa";
    static constexpr const char* kWikidata = "/wd";
    static constexpr const char* kWikipedia = "/wp";  // then "/es" or "/en"
    static constexpr const char* kCommons = "/commons";

    FakeMusicServices();

    // Answers requests whose target starts with prefix; the longest prefix wins.
    void answer(const std::string& prefix, int status, const std::string& body);
    // Closes requests under prefix without an answer (a transport failure).
    void drop(const std::string& prefix);
    // Keeps requests under prefix open without an answer until the server stops.
    void hold(const std::string& prefix);

    // Every origin setting, by key, at this server.
    std::vector<std::pair<std::string, std::string>> origins() const;
    // Sets every origin setting to this server.
    void pointAt(Settings& settings) const;
    std::string base() const { return server_.url(""); }
    // The targets of the requests so far, in order of arrival.
    std::vector<std::string> targets() const;
    // Waits until n requests have arrived (false after 30 s: the test failed).
    bool waitForRequests(size_t n) const { return server_.waitForRequests(n); }

private:
    LocalHttpServer::Reply reply(const LocalHttpServer::Request& request);

    mutable std::mutex mutex_;
    std::map<std::string, LocalHttpServer::Reply> routes_;  // guarded by mutex_
    LocalHttpServer server_;
};

}  // namespace quavel::test
