#include "Network/SSDP.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "Platform/Trim.h"
#include "Platform/UniqueFd.h"
#include "Platform/Utf8.h"

namespace quavel {
namespace {

// The IPv4 networks this machine's interfaces are on, as address and mask.
std::vector<std::pair<uint32_t, uint32_t>> ownNetworks() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return out;
    for (const ifaddrs* i = all; i; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        const uint32_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        out.emplace_back(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr & mask, mask);
    }
    ::freeifaddrs(all);
    return out;
}

}  // namespace

std::string SSDP::request(std::string_view searchTarget) {
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\nST: " +
           std::string(searchTarget) + "\r\nUSER-AGENT: Linux UPnP/1.1 Quavel/1.0\r\n\r\n";
}

std::optional<std::string> SSDP::location(std::string_view datagram, std::string_view source) {
    if (!isValidUtf8(datagram)) return std::nullopt;
    size_t start = 0;
    while (start < datagram.size()) {
        size_t end = datagram.find("\r\n", start);
        if (end == std::string_view::npos) end = datagram.size();
        const std::string_view line = datagram.substr(start, end - start);
        start = end + 2;
        if (line.size() < 9) continue;
        std::string head(line.substr(0, 9));
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (head != "location:") continue;
        const std::string value(Trim::anyOf(line.substr(9), U" \t"));
        const QUrl url(QString::fromStdString(value), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1StringView("http") ||
            url.host() != QString::fromUtf8(source.data(), qsizetype(source.size())))
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::vector<std::string> SSDP::search(double seconds, const std::set<std::string>& known) {
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) return {};
    const unsigned char ttl = 4;
    ::setsockopt(fd.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    timeval wait{0, 250000};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kPort);
    ::inet_pton(AF_INET, std::string(kGroup).c_str(), &group.sin_addr);
    for (std::string_view target : {"urn:schemas-upnp-org:device:MediaRenderer:1", "urn:schemas-upnp-org:service:AVTransport:1"}) {
        const std::string datagram = request(target);
        ::sendto(fd.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&group), sizeof group);
    }
    LocationQuota quota(known, kAnswerWindow);
    const auto networks = ownNetworks();
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration<double>(seconds);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) continue;
        char source[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, source, sizeof source);
        const std::optional<std::string> url = location(std::string_view(buffer, size_t(n)), source);
        if (!url) continue;
        const bool local = std::any_of(networks.begin(), networks.end(), [&](const auto& n) {
            return (from.sin_addr.s_addr & n.second) == n.first;
        });
        quota.offer(*url, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), local);
    }
    return quota.kept();
}

}  // namespace quavel
