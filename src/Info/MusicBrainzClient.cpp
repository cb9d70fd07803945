/*
 * Sends release searches, release lookups and cover requests, and turns their failures into
 * exceptions. searchReleases and release build a URL, pass it to get and hand the body through
 * parseOrThrow to the decoders. get first waits in spacing_, which its callers share, so one call
 * can hold up another. frontCover goes straight to http_ without that wait.
 */
#include "Info/MusicBrainzClient.h"

#include <cstring>

#include "Info/InfoHttp.h"
#include "Info/InfoJson.h"
#include "Info/InfoOrigins.h"
#include "Info/InfoUrl.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Settings.h"
#include "Records/Loc.h"

namespace quavel {

MusicBrainzClient& MusicBrainzClient::shared() {
    // Never deleted, so a thread still in a call at exit does not lose the client under it. The
    // origins are a function, so changed settings apply to the next request.
    static auto* client = new MusicBrainzClient(
        {Http::shared(), Clock::system(), [] { return InfoOrigins::from(Settings::shared()); }, nullptr});
    return *client;
}

MusicBrainzClient::MusicBrainzClient(Parts parts)
    : http_(parts.http), origins_(std::move(parts.origins)), spacing_(parts.clock, kSpacing, std::move(parts.wait)) {}

std::string MusicBrainzClient::base() const { return origins_().musicBrainz; }

std::string MusicBrainzClient::get(const std::string& url, const std::atomic<bool>* cancel) {
    spacing_.wait(cancel);
    Http::Request request = InfoHttp::get(url, kTimeout, InfoHttp::kMaxJsonBody);
    request.cancel = cancel;
    const Http::Response response = http_.perform(request);
    // TooLarge is itself a failure, so it has to be tested before the general case, which would
    // report it as a network error.
    if (response.failure == Http::Failure::TooLarge) throw MBError::tooLarge();
    if (response.failure != Http::Failure::None) throw MBError::network(InfoHttp::describe(response));
    if (response.status != 200) throw MBError::http(response.status);
    return response.body;
}

std::string MusicBrainzClient::esc(const std::string& term) {
    std::string out;
    for (const char c : term) {
        // strchr also finds the string's closing zero, so without the test of c a NUL in the term
        // would get a backslash. "A/B" becomes "A\/B".
        if (c && std::strchr("+-&|!(){}[]^\"~*?:\\/", c)) out += '\\';
        out += c;
    }
    return out;
}

namespace {

Json parseOrThrow(const std::string& body) {
    auto json = parseJson(body);
    if (!json) throw InfoJson::Error(Loc::translate("La respuesta de MusicBrainz no se pudo leer."));
    return std::move(*json);
}

}  // namespace

std::vector<MBReleaseSummary> MusicBrainzClient::searchReleases(const std::string& artist, const std::string& album) {
    std::vector<std::string> terms;
    if (!album.empty()) terms.push_back("release:(" + esc(album) + ")");
    if (!artist.empty()) terms.push_back("artist:(" + esc(artist) + ")");
    std::string query;
    // Only a second term gets the AND: album "Low" and artist "A/B" give release:(Low) AND
    // artist:(A\/B), and an album alone gives release:(Low).
    for (const auto& term : terms) query += (query.empty() ? "" : " AND ") + term;
    const std::string url =
        InfoUrl::make(base(), "/ws/2/release/", {{"query", query}, {"fmt", "json"}, {"limit", "15"}});
    return decodeSearchResponse(parseOrThrow(get(url)));
}

MBRelease MusicBrainzClient::release(const std::string& id) {
    // An identifier goes into the path: only the service's own form is let through.
    if (!InfoUrl::isMbid(id)) throw InfoJson::Error(Loc::translate("Identificador de MusicBrainz no válido."));
    const std::string url = InfoUrl::make(
        base(), "/ws/2/release/" + id, {{"inc", "recordings+artist-credits+release-groups+genres"}, {"fmt", "json"}});
    return decodeRelease(parseOrThrow(get(url)));
}

std::string MusicBrainzClient::frontCover(const std::string& releaseID, bool large) {
    if (!InfoUrl::isMbid(releaseID)) throw MBError::noCover();
    const std::vector<std::string> names =
        large ? std::vector<std::string>{"front-1200", "front-500", "front"} : std::vector<std::string>{"front-250"};
    const std::string coverArt = origins_().coverArt;
    for (const std::string& name : names) {
        const std::string url = coverArt + "/release/" + releaseID + "/" + name;
        const Http::Response response = http_.perform(InfoHttp::get(url, kTimeout, InfoHttp::kMaxImageBody));
        // A failure, another status or a body of 1000 bytes or less moves on to the next name;
        // noCover is thrown once none is left.
        if (response.failure == Http::Failure::None && response.status == 200 && response.body.size() > 1000)
            return response.body;
    }
    throw MBError::noCover();
}

}  // namespace quavel
