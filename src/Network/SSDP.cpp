/*
 * Finds media renderers by multicasting search datagrams from one UDP socket and reading the
 * answers until a deadline. listen() runs the loop: it sends when a sending is due, otherwise
 * waits for answers, reads them in batches and passes each one through location(), which gives
 * back a description URL or nothing. A URL that passes goes to the caller's callback, with the
 * time since the start and whether the sender shares a network with this machine. search() is
 * listen() with a LocationQuota behind the callback. Everything runs on the calling thread, and no
 * state is kept between calls.
 */
#include "Network/SSDP.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <QUrl>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <random>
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
        // An interface can be listed without an address, so the pointers are tested before the
        // family is read.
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

// Walks the header lines and lets the first LOCATION decide: when its value fails a check the
// answer is none, and later lines are not tried.
std::optional<std::string> SSDP::location(std::string_view datagram, std::string_view source) {
    if (!isValidUtf8(datagram)) return std::nullopt;
    size_t start = 0;
    while (start < datagram.size()) {
        size_t end = datagram.find("\r\n", start);
        // A last line without CRLF still counts; `start` then lands past the end and the loop
        // stops.
        if (end == std::string_view::npos) end = datagram.size();
        const std::string_view line = datagram.substr(start, end - start);
        start = end + 2;
        constexpr std::string_view kName = "location:";
        // Header names match in any case: only the datagram's side is lowered, so kName must stay
        // in lower case.
        if (line.size() < kName.size() ||
            !std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) { return a == char(std::tolower(static_cast<unsigned char>(b))); }))
            continue;
        const std::string value(Trim::anyOf(line.substr(kName.size()), U" \t"));
        // Cheap first, as a flood is read: the URL must begin with the sender's address.
        const std::string_view rest = std::string_view(value).substr(std::min(value.size(), size_t(7)));
        if (!rest.starts_with(source) || (rest.size() > source.size() && rest[source.size()] != ':' && rest[source.size()] != '/'))
            return std::nullopt;
        const QUrl url(QString::fromStdString(value), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1StringView("http") ||
            url.host() != QString::fromUtf8(source.data(), qsizetype(source.size())))
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

void SSDP::listen(double seconds, const Heard& heard, const std::atomic<bool>* stop) {
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return;
    // Multicast leaves with a TTL of 1 by default, which no router passes on.
    const unsigned char ttl = 4;
    ::setsockopt(fd.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    const int buffer = kReceiveBuffer;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kPort);
    ::inet_pton(AF_INET, std::string(kGroup).c_str(), &group.sin_addr);
    const auto send = [&] {
        for (std::string_view target : {"urn:schemas-upnp-org:device:MediaRenderer:1", "urn:schemas-upnp-org:service:AVTransport:1"}) {
            const std::string datagram = request(target);
            ::sendto(fd.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&group), sizeof group);
        }
    };

    using Clock = std::chrono::steady_clock;
    const auto networks = ownNetworks();
    const auto start = Clock::now();
    const auto after = [&](double s) { return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
    const auto deadline = after(seconds);
    int sent = 0;
    // Read in batches: a flood is read with few calls, and a renderer's
    // answer among it is not dropped at a full buffer.
    constexpr size_t kBatch = 64;
    constexpr size_t kBytes = 4096;
    std::vector<char> bytes(kBatch * kBytes);
    std::vector<sockaddr_in> from(kBatch);
    std::vector<iovec> parts(kBatch);
    std::vector<mmsghdr> messages(kBatch);
    while (Clock::now() < deadline && !(stop && *stop)) {
        // With three sendings over half of the 2 s window, they fall due at 0, 0.5 and 1 s. After
        // the last, only the deadline is left to wait for.
        const auto nextSend = sent < kSendings ? after(kAnswerWindow / 2 * sent / (kSendings - 1)) : deadline;
        if (Clock::now() >= nextSend) {
            send();
            ++sent;
            continue;
        }
        // The 250 ms cap brings the loop back to look at `stop` even when nothing arrives.
        const auto wait = std::min({nextSend - Clock::now(), deadline - Clock::now(), Clock::duration(std::chrono::milliseconds(250))});
        pollfd p{fd.get(), POLLIN, 0};
        // Rounded up: a remainder under a millisecond would otherwise become a zero timeout and
        // the loop would spin.
        if (::poll(&p, 1, int(std::chrono::ceil<std::chrono::milliseconds>(wait).count())) <= 0) continue;
        // The headers are set up anew for each batch, because recvmmsg writes the lengths and
        // flags of the last one into them.
        for (size_t i = 0; i < kBatch; ++i) {
            parts[i] = {bytes.data() + i * kBytes, kBytes};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &from[i];
            messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        }
        // Takes what has already arrived, up to kBatch datagrams, without waiting for a full
        // batch.
        const int n = ::recvmmsg(fd.get(), messages.data(), unsigned(kBatch), MSG_DONTWAIT, nullptr);
        if (n <= 0) continue;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        for (size_t i = 0; i < size_t(n); ++i) {
            char source[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from[i].sin_addr, source, sizeof source);
            const std::optional<std::string> url =
                location(std::string_view(bytes.data() + i * kBytes, messages[i].msg_len), source);
            if (!url) continue;
            const bool local = std::any_of(networks.begin(), networks.end(), [&](const auto& net) {
                return (from[i].sin_addr.s_addr & net.second) == net.first;
            });
            heard(*url, elapsed, local);
        }
    }
}

std::vector<std::string> SSDP::search(double seconds, const std::set<std::string>& known) {
    LocationQuota quota(known, std::random_device{}());
    listen(seconds, [&](const std::string& url, double, bool local) { quota.offer(url, local); });
    return quota.kept();
}

}  // namespace quavel
