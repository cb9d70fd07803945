/*
 * Decides which base URL each information service is reached at. from() starts with the built-in
 * origins and lets a stored setting replace one only if accept() passes it; accept() in turn asks
 * loopbackHost() whether plain http is allowed. wikipediaFor() fills in the language afterwards,
 * so the placeholder has to survive accept().
 */
#include "Info/InfoOrigins.h"

#include <cctype>

#include "Platform/Settings.h"

namespace quavel {
namespace {

bool loopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8 in dotted decimal.
    int parts = 0;
    size_t i = 0;
    // Running up to and including size() gives a trailing dot one more round, in which the empty
    // part is refused.
    while (i <= host.size()) {
        size_t j = i;
        while (j < host.size() && std::isdigit(static_cast<unsigned char>(host[j]))) ++j;
        // The length is tested before std::stoi(), which would throw on an empty part or on one
        // too long for an int.
        if (j == i || j - i > 3 || std::stoi(host.substr(i, j - i)) > 255) return false;
        if (parts == 0 && host.substr(i, j - i) != "127") return false;
        ++parts;
        if (j == host.size()) break;
        if (host[j] != '.') return false;
        i = j + 1;
    }
    // Short forms such as "127.1" are refused, as are more than four parts.
    return parts == 4;
}

}  // namespace

std::optional<std::string> InfoOrigins::accept(const std::string& base) {
    std::string url = base;
    while (!url.empty() && url.back() == '/') url.pop_back();
    // Besides characters that have no place in a base, this refuses "@": in "localhost@host" the
    // part before it is a user name, not the host. Query and fragment marks go because paths are
    // appended to the base.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f || c == '?' || c == '#' ||
            c == '\\' || c == '"' || c == '<' || c == '>' || c == '@')
            return std::nullopt;
    const bool https = url.rfind("https://", 0) == 0;
    const bool http = url.rfind("http://", 0) == 0;
    if (!https && !http) return std::nullopt;
    const std::string rest = url.substr(https ? 8 : 7);
    const std::string authority = rest.substr(0, rest.find('/'));
    if (authority.empty()) return std::nullopt;
    std::string host = authority;
    // An IPv6 host has colons of its own, so it is cut at the bracket and not at the first colon:
    // "[::1]:8080" gives "[::1]", "localhost:8080" gives "localhost".
    if (host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = host.substr(0, close + 1);
    } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    if (host.empty()) return std::nullopt;
    if (http && !loopbackHost(host)) return std::nullopt;
    return url;
}

InfoOrigins InfoOrigins::from(const Settings& settings) {
    InfoOrigins origins;
    // A missing or refused setting leaves the field at its default, so one bad entry does not
    // affect the other services.
    const auto replace = [&settings](const SettingKey<std::string>& key, std::string& field) {
        if (const auto value = key.stored(settings))
            if (const auto accepted = accept(*value)) field = *accepted;
    };
    replace(InfoKeys::lyricsOrigin, origins.lyrics);
    replace(InfoKeys::musicBrainzOrigin, origins.musicBrainz);
    replace(InfoKeys::coverArtOrigin, origins.coverArt);
    replace(InfoKeys::wikidataOrigin, origins.wikidata);
    replace(InfoKeys::wikipediaOrigin, origins.wikipedia);
    replace(InfoKeys::commonsOrigin, origins.commons);
    return origins;
}

std::string InfoOrigins::wikipediaFor(const std::string& lang) const {
    std::string out = wikipedia;
    // The search resumes behind the inserted code, so inserted text is never searched again and
    // the loop ends whatever lang holds.
    for (size_t at = out.find("{lang}"); at != std::string::npos; at = out.find("{lang}", at + lang.size()))
        out.replace(at, 6, lang);
    return out;
}

}  // namespace quavel
