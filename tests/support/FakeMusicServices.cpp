/*
 * Answers HTTP requests with replies scripted per path prefix. A test fills routes_ through
 * answer, drop or hold and gives the origins to the settings; the server then calls reply for a
 * request, which looks the route up under mutex_, so routes can be changed while requests arrive.
 */
#include "support/FakeMusicServices.h"

#include "Platform/Settings.h"

namespace quavel::test {

// server_ is declared after mutex_ and routes_, so both exist before its handler can run.
FakeMusicServices::FakeMusicServices()
    : server_([this](const LocalHttpServer::Request& request) { return reply(request); }) {}

LocalHttpServer::Reply FakeMusicServices::reply(const LocalHttpServer::Request& request) {
    std::lock_guard lock(mutex_);
    const LocalHttpServer::Reply* best = nullptr;
    size_t bestLength = 0;
    // With "/mb" and "/mb/ws" set, "/mb/ws/2" takes the second, 6 characters against 3. The >=
    // lets an empty prefix serve as a catch-all.
    for (const auto& [prefix, reply] : routes_)
        if (request.target.rfind(prefix, 0) == 0 && prefix.size() >= bestLength) {
            best = &reply;
            bestLength = prefix.size();
        }
    if (!best) return {LocalHttpServer::response(404, R"({"error":"Not Found"})"), false};
    // Copied while the lock is held, so changing the route later does not alter this reply.
    return *best;
}

void FakeMusicServices::answer(const std::string& prefix, int status, const std::string& body) {
    std::lock_guard lock(mutex_);
    routes_[prefix] = {LocalHttpServer::response(status, body, {{"Content-Type", "application/json"}}), false};
}

void FakeMusicServices::drop(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    routes_[prefix] = {"", false};
}

void FakeMusicServices::hold(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    // The flag is what tells a held request from a dropped one.
    routes_[prefix] = {"", true};
}

std::vector<std::pair<std::string, std::string>> FakeMusicServices::origins() const {
    const std::string root = base();
    return {{"info.origin.lrclib", root + kLyrics},
            {"info.origin.musicbrainz", root + kMusicBrainz},
            {"info.origin.coverart", root + kCoverArt},
            {"info.origin.wikidata", root + kWikidata},
            {"info.origin.wikipedia", root + kWikipedia + "/{lang}"},
            {"info.origin.commons", root + kCommons}};
}

void FakeMusicServices::pointAt(Settings& settings) const {
    for (const auto& [key, origin] : origins()) settings.set(key, origin);
}

std::vector<std::string> FakeMusicServices::targets() const {
    std::vector<std::string> out;
    for (const auto& request : server_.requests()) out.push_back(request.target);
    return out;
}

}  // namespace quavel::test
