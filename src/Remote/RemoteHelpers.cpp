/*
 * Answers small questions about a request or a socket: which token its cookie carries, what sort
 * of device sent it, whether the peer is on a private network and whether the Host header means
 * this machine. peerAddress yields the numeric text that isPrivate parses, and ownNames gathers
 * the list that hostIsOurs compares with the result of hostOf. Addresses are judged by their
 * parsed bytes, host names by lower-cased text. Nothing is cached, so ownNames reflects the
 * interfaces as they are at each call.
 */
#include "Remote/RemoteHelpers.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "Platform/DnsSdService.h"
#include "Records/Loc.h"

namespace quavel::RemoteHelpers {
namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // Taken as unsigned char because tolower is undefined for negative values, which bytes above
    // 127 can be as plain char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool privateV4(const unsigned char* b) {
    // The mask keeps the upper four bits of the second byte: 172.31 gives 16 and matches, 172.32
    // gives 32 and does not.
    return b[0] == 10 || b[0] == 127 || (b[0] == 169 && b[1] == 254) || (b[0] == 172 && (b[1] & 0xF0) == 16) ||
           (b[0] == 192 && b[1] == 168);
}

}  // namespace

std::optional<std::string> cookieToken(const HTTPRequest& request) {
    const auto it = request.headers.find("cookie");
    if (it == request.headers.end()) return std::nullopt;
    std::string_view rest = it->second;
    while (!rest.empty()) {
        const size_t semi = rest.find(';');
        const std::string_view piece = trimBlanks(rest.substr(0, semi));
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        const size_t eq = piece.find('=');
        // A piece without "=", with no name or with no value is skipped, so a later piece with the
        // right name can still be found.
        if (eq == std::string_view::npos || eq == 0 || eq + 1 == piece.size()) continue;
        if (piece.substr(0, eq) == kCookieName) return std::string(piece.substr(eq + 1));
    }
    return std::nullopt;
}

std::string guessName(std::string_view userAgent) {
    if (userAgent.find("iPhone") != std::string_view::npos) return "iPhone";
    if (userAgent.find("iPad") != std::string_view::npos) return "iPad";
    if (userAgent.find("Android") != std::string_view::npos) return "Android";
    if (userAgent.find("Macintosh") != std::string_view::npos) return "Mac";
    return Loc::translate("Navegador");
}

RemoteDevice::Kind guessKind(std::string_view userAgent) {
    auto has = [&](std::string_view part) { return userAgent.find(part) != std::string_view::npos; };
    const bool mobile = has("Mobile");
    // Tablets are tested first, since the phone test below would also accept any "Android".
    if (has("iPad") || (has("Android") && !mobile)) return RemoteDevice::Kind::tablet;
    if (has("iPhone") || has("iPod") || has("Android") || mobile) return RemoteDevice::Kind::phone;
    return RemoteDevice::Kind::browser;
}

bool isPrivate(std::string_view address) {
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string text(address);
    unsigned char b[16];
    if (inet_pton(AF_INET, text.c_str(), b) == 1) return privateV4(b);
    if (inet_pton(AF_INET6, text.c_str(), b) != 1) return false;
    static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(b, mapped, 12) == 0) return privateV4(b + 12);
    static constexpr unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(b, loopback, 16) == 0) return true;
    // The first ten bits decide, so fe80 to febf match; the line below compares seven bits and so
    // takes both fc and fd.
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;
    return (b[0] & 0xFE) == 0xFC;
}

std::string hostOf(std::string_view hostHeader) {
    std::string_view h = trimBlanks(hostHeader);
    // "[::1]:8080" gives "::1"; whatever follows the bracket is dropped.
    if (h.starts_with('[')) {
        const size_t close = h.find(']');
        return lower(close == std::string_view::npos ? h.substr(1) : h.substr(1, close - 1));
    }
    // One colon: a port follows. More than one: a bare IPv6 literal.
    const size_t colon = h.find(':');
    if (colon != std::string_view::npos && h.find(':', colon + 1) == std::string_view::npos) h = h.substr(0, colon);
    return lower(h);
}

bool hostIsOurs(std::string_view hostHeader, const std::vector<std::string>& ownNames) {
    const std::string host = hostOf(hostHeader);
    // Refused early, so a missing host can never equal an empty entry in ownNames.
    if (host.empty()) return false;
    if (host == "localhost" || host == "::1" || host.starts_with("127.")) {
        unsigned char b[16];
        if (host == "localhost" || inet_pton(host == "::1" ? AF_INET6 : AF_INET, host.c_str(), b) == 1) return true;
    }
    return std::any_of(ownNames.begin(), ownNames.end(), [&](const std::string& n) { return lower(n) == host; });
}

std::string peerAddress(int fd) {
    // sockaddr_storage has room for either address family, and ss_family then tells which one was
    // filled in.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "";
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    // Still empty if the socket belongs to neither IP family.
    return text;
}

std::vector<std::string> ownNames() {
    std::vector<std::string> out;
    if (auto fqdn = DnsSdService::hostNameFqdn()) out.push_back(*fqdn);
    char name[256] = {};
    // One byte less than the zeroed buffer is offered, so the name stays terminated even if it is
    // cut.
    if (::gethostname(name, sizeof name - 1) == 0 && name[0]) {
        // The bare name too: home routers resolve it, and a phone may be given it.
        const std::string host(name);
        const std::string bare = host.substr(0, host.find('.'));
        out.push_back(bare);
        out.push_back(bare + ".local");
    }
    ifaddrs* list = nullptr;
    // Without the interface list, the names gathered so far are still returned.
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs may list an interface that has no address.
        if (!i->ifa_addr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (i->ifa_addr->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        else if (i->ifa_addr->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, text, sizeof text);
        // Entries of other families, such as link-layer ones, leave text empty and are left out.
        if (text[0]) out.push_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace quavel::RemoteHelpers
