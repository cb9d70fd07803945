// One discovery refresh against 8 fake UPnP renderers: how long it takes and
// the main thread's longest stall meanwhile. The program runs itself again
// as the first process of new user, process and network namespaces, whose
// veth pair and multicast route carry the search, so no datagram reaches a
// real network. One responder thread answers every search in the name of 8
// devices, each with its own description.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Network/CastBrowser.h"
#include "Network/NetworkDiscovery.h"
#include "Platform/UniqueFd.h"
#include "BenchMain.h"

namespace quavel {
namespace {

// Must match the address setUpNetwork() gives qv0: the HTTP socket binds to it, and the multicast
// membership and LOCATION headers use it.
constexpr const char* kAddress = "10.77.0.1";
constexpr int kDevices = 8;
constexpr int kHttpPort = 48080;

// Drops the callback and reports nothing, so the refresh finds only the UPnP devices.
class NoCasts : public CastBrowser {
public:
    void start(Changed) override {}
};

// The number goes into the name, the UDN and both control paths, so the devices differ in each of
// them.
std::string description(int n) {
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<friendlyName>Bench Renderer " + std::to_string(n) + "</friendlyName><UDN>uuid:bench-" + std::to_string(n) +
           "</UDN><serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
           "<controlURL>/av/" + std::to_string(n) + "</controlURL></service><service><serviceType>"
           "urn:schemas-upnp-org:service:RenderingControl:1</serviceType><controlURL>/rc/" + std::to_string(n) +
           "</controlURL></service></serviceList></device></root>";
}

// Both sockets are set up before their threads start, so a search sent after construction finds
// them bound. The threads use the members through this, so the object must stay in place until the
// destructor has joined them.
struct Responders {
    std::atomic<bool> stop{false};
    UniqueFd udp, tcp;
    std::thread ssdp, http;

    Responders() {
        udp.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        ::setsockopt(udp.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // 1900 is the SSDP port. The address stays zero, meaning any, so datagrams sent to the
        // multicast group are accepted too.
        a.sin_port = htons(1900);
        ::bind(udp.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        ip_mreq group{};
        ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
        ::inet_pton(AF_INET, kAddress, &group.imr_interface);
        ::setsockopt(udp.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
        // On both sockets a blocked recvfrom or accept gives up after 100 ms, which lets the
        // threads notice stop without being woken.
        timeval wait{0, 100000};
        ::setsockopt(udp.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

        tcp.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ::setsockopt(tcp.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        a.sin_port = htons(kHttpPort);
        ::inet_pton(AF_INET, kAddress, &a.sin_addr);
        ::bind(tcp.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(tcp.get(), 64);
        ::setsockopt(tcp.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

        ssdp = std::thread([this] {
            char buf[2048];
            while (!stop) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t n = ::recvfrom(udp.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &length);
                // A timeout returns -1; testing n first keeps it from being converted to a huge
                // size_t length.
                if (n <= 0 || std::string(buf, size_t(n)).rfind("M-SEARCH", 0) != 0) continue;
                // One search gets eight replies, sent straight back to the asking address. They
                // differ only in LOCATION, /d/0.xml to /d/7.xml, which the HTTP thread turns back
                // into a device number.
                for (int d = 0; d < kDevices; ++d) {
                    const std::string reply = "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
                                              "LOCATION: http://" + std::string(kAddress) + ":" +
                                              std::to_string(kHttpPort) + "/d/" + std::to_string(d) + ".xml\r\n\r\n";
                    ::sendto(udp.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
                }
            }
        });
        http = std::thread([this] {
            while (!stop) {
                UniqueFd c(::accept(tcp.get(), nullptr, nullptr));
                // The accept timed out or failed; go round again to check stop.
                if (!c) continue;
                char buf[4096];
                const ssize_t n = ::recv(c.get(), buf, sizeof buf, 0);
                if (n <= 0) continue;
                const std::string request(buf, size_t(n));
                const size_t at = request.find("/d/");
                // atoi stops at the dot, so "GET /d/5.xml" gives 5. A request without /d/ gets
                // device 0.
                const int device = at == std::string::npos ? 0 : std::atoi(request.c_str() + at + 3);
                const std::string body = description(device);
                // One connection is served at a time and closed when c leaves scope, as the
                // Connection header announces.
                const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                ::send(c.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        });
    }
    ~Responders() {
        // The flag must be set before the joins, or they would never return. The sockets close
        // afterwards, when the members are destroyed, so no thread uses a closed descriptor.
        stop = true;
        ssdp.join();
        http.join();
    }
};

void BM_DiscoveryRefresh(benchmark::State& state) {
    Responders responders;
    NetworkDiscovery::Sources sources;
    sources.casts = std::make_unique<NoCasts>();
    sources.runTimer = false;
    NetworkDiscovery discovery(std::move(sources));
    // Runs the event loop until a change arrives with no search in progress. The check before
    // exec() matters: if the search has already ended, no further signal may come to quit the
    // loop.
    auto untilPublished = [&] {
        QEventLoop loop;
        QObject::connect(&discovery, &NetworkDiscovery::changed, &loop, [&] {
            if (!discovery.searching()) loop.quit();
        });
        if (discovery.searching()) loop.exec();
    };
    discovery.start();
    // The first search finishes here, outside the timed loop, so each iteration times one
    // refresh() alone.
    untilPublished();

    double longestStallMs = 0;
    size_t found = 0;
    for (auto _ : state) {
        // A 1 ms timer beats on the main thread, and gap holds the time since the last beat. If
        // the thread is blocked for 30 ms, the next beat comes late and reads about 30 ms. The
        // maximum is kept over all iterations.
        QElapsedTimer gap;
        gap.start();
        QTimer beat;
        beat.setInterval(1);
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longestStallMs = std::max(longestStallMs, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        // Started before refresh(), so time spent blocking inside that call shows up in the next
        // beat as well.
        beat.start();
        discovery.refresh();
        untilPublished();
        beat.stop();
        found = discovery.devices().size();
    }
    state.counters["devices_found"] = double(found);
    state.counters["main_thread_longest_stall_ms"] = longestStallMs;
}
// Wall time, since a refresh is mostly waiting for replies.
BENCHMARK(BM_DiscoveryRefresh)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The child that unshare forks is the first process of its PID namespace and sees itself as pid 1.
// This is what stops ownNetwork() from running the program again without end.
bool inOwnNetwork() { return ::getpid() == 1; }

// The order matters: the veth pair must exist before its ends are brought up, and qv0 must be up
// before the multicast route can use it. The first failing command ends the set-up with 1.
int setUpNetwork() {
    for (const char* command : {"ip link set lo up", "ip link add qv0 type veth peer name qv1", "ip link set qv1 up",
                                "ip link set qv0 multicast on up", "ip addr add 10.77.0.1/24 dev qv0",
                                "ip route add 239.0.0.0/8 dev qv0"})
        if (std::system(command) != 0) return 1;
    return 0;
}

}  // namespace
}  // namespace quavel

namespace quavel {
namespace {

// Runs itself again in new user, network and PID namespaces (multicast stays
// inside them), then brings their loopback up before anything else.
std::optional<int> ownNetwork(int argc, char** argv) {
    if (!inOwnNetwork()) {
        char self[4096] = {};
        // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
        if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 127;
        // Mapping to root gives the rights to configure the new network, --fork puts the program
        // in the new PID namespace as pid 1, and --kill-child ends it if unshare dies.
        std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("--map-root-user"),
                                const_cast<char*>("--net"), const_cast<char*>("--pid"), const_cast<char*>("--fork"),
                                const_cast<char*>("--kill-child"), const_cast<char*>("--mount-proc"),
                                self};
        // Starts at 1 because self takes the place of argv[0]; the benchmark's own options pass
        // through unchanged.
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("unshare", args.data());
        // Reached only when execvp fails, for example because unshare is not installed.
        return 127;
    }
    if (setUpNetwork() != 0) return 1;
    return std::nullopt;
}

// The registration is a side effect of initialising this constant.
const bool hooked = bench::hook({.first = ownNetwork});

}  // namespace
}  // namespace quavel
