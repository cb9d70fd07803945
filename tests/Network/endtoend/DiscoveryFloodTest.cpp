// Discovery while many hosts of the home network answer every search with a
// description that never comes: a real renderer, gmediarender, is still
// listed within seconds, and a flood of distinct LOCATIONs is not kept
// whole. A renderer that answers late within the search's time is listed by
// the program's own discovery, also while hosts of its own network forge
// answers from their addresses and its own. The hostile hosts are more
// addresses of this program's own network namespace; every datagram stays
// inside it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "API/endtoend/RunningQuavel.h"
#include "NamespaceNetwork.h"
#include "Network/CastBrowser.h"
#include "Network/FetchTurns.h"
#include "Network/LocationQuota.h"
#include "Network/NetworkDiscovery.h"
#include "Network/SSDP.h"
#include "Platform/UniqueFd.h"
#include "support/SsdpPeerSockets.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel {
namespace {

constexpr int kHostile = 100;
constexpr const char* kRendererName = "Quavel Flood Test Renderer";

// 10.100.0.1 … 10.100.0.100: their URLs sort before the renderer's, and
// they answer a search before it does.
std::string hostileAddress(int i) { return "10.100.0." + std::to_string(i + 1); }

class NoCasts : public CastBrowser {
public:
    void start(Changed) override {}
};

// Discovery as the program runs it, without Chromecasts and the 90 s refresh.
std::unique_ptr<NetworkDiscovery> programDiscovery() {
    NetworkDiscovery::Sources sources;
    sources.casts = std::make_unique<NoCasts>();
    sources.runTimer = false;
    return std::make_unique<NetworkDiscovery>(std::move(sources));
}

bool lists(const NetworkDiscovery& discovery, const char* name) {
    for (const NetworkDevice& d : discovery.devices())
        if (d.name == name) return true;
    return false;
}

// A TCP or UDP socket bound to `ip` on any port (and listening, for TCP); the port.
std::pair<UniqueFd, int> boundTo(const std::string& ip, int type) {
    UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    sockaddr_in own = test::ipv4Address(ip, 0);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&own), sizeof own), 0) << ip;
    if (type == SOCK_STREAM) ::listen(fd.get(), 1024);
    socklen_t length = sizeof own;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&own), &length);
    return {std::move(fd), ntohs(own.sin_port)};
}

// Adds or removes addresses (on the loopback device, which is the
// namespace's own); the exit code of ip.
int setAddresses(const std::string& verb, const std::vector<std::string>& addresses) {
    std::string batch;
    for (const std::string& a : addresses) batch += "addr " + verb + " " + a + "/32 dev lo\n";
    const test::ToolResult r = test::runTool("ip", {"-batch", "-"}, 10, batch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode;
}

// A device's answer to a search, naming its description at `location`.
std::string answer(const std::string& location) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n"
           "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\nLOCATION: " + location + "\r\n\r\n";
}

// The sender of the datagram waiting on `fd`, when it is a search.
std::optional<sockaddr_in> searchFrom(int fd) {
    char buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n <= 0 || std::string_view(buffer, size_t(n)).substr(0, 8) != "M-SEARCH") return std::nullopt;
    return from;
}

// `hosts` hosts that answer every M-SEARCH at once from each of their
// addresses, naming `perHost` description URLs each (of `padding` more
// bytes), served by a listener that takes every connection and never
// answers. After them (`lastDelay` seconds after the search), this
// machine's own address names `last`, when given.
class SlowHosts {
public:
    SlowHosts(int perHost, size_t padding, std::string last = {}, int hosts = kHostile, double lastDelay = 0)
        : hosts_(hosts), perHost_(perHost), padding_(padding), last_(std::move(last)), lastDelay_(lastDelay) {
        EXPECT_EQ(addresses("add"), 0);

        std::tie(tcp_, httpPort_) = boundTo("0.0.0.0", SOCK_STREAM);
        multicast_ = test::ssdpListener(test::kNamespaceAddress);
        for (int i = 0; i < hosts_; ++i) senders_.push_back(boundTo(hostileAddress(i), SOCK_DGRAM).first);
        own_ = boundTo(test::kNamespaceAddress, SOCK_DGRAM).first;
        thread_ = std::thread([this] { run(); });
    }

    ~SlowHosts() {
        stop_ = true;
        thread_.join();
        addresses("del");
    }

    std::string url(int host, int n) const {
        return "http://" + hostileAddress(host) + ":" + std::to_string(httpPort_) + "/" + std::to_string(n) + "-" +
               std::string(padding_, 'x') + ".xml";
    }

private:
    int addresses(const std::string& verb) const {
        std::vector<std::string> all;
        for (int i = 0; i < hosts_; ++i) all.push_back(hostileAddress(i));
        return setAddresses(verb, all);
    }

    void run() {
        std::vector<UniqueFd> held;  // connections taken and never answered
        std::vector<std::pair<QElapsedTimer, sockaddr_in>> late;  // searches `last` still answers
        int searches = 0;
        while (!stop_) {
            for (auto it = late.begin(); it != late.end();) {
                if (it->first.elapsed() < qint64(lastDelay_ * 1000)) {
                    ++it;
                    continue;
                }
                const std::string reply = answer(last_);
                ::sendto(own_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&it->second),
                         sizeof it->second);
                it = late.erase(it);
            }
            pollfd p[2] = {{multicast_.get(), POLLIN, 0}, {tcp_.get(), POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) continue;
            if (p[1].revents & POLLIN) held.emplace_back(::accept4(tcp_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!(p[0].revents & POLLIN)) continue;
            auto searcher = searchFrom(multicast_.get());
            if (!searcher) continue;
            sockaddr_in& from = *searcher;
            const socklen_t length = sizeof from;
            // Each datagram of the search is answered with other URLs: every one is new.
            ++searches;
            for (int k = 0; k < perHost_; ++k)
                for (int i = 0; i < hosts_; ++i) {
                    const std::string reply = answer(url(i, searches * 100000 + k));
                    ::sendto(senders_[size_t(i)].get(), reply.data(), reply.size(), 0,
                             reinterpret_cast<sockaddr*>(&from), length);
                }
            if (last_.empty()) continue;
            late.emplace_back(QElapsedTimer(), from);
            late.back().first.start();
        }
    }

    const int hosts_;
    const int perHost_;
    const size_t padding_;
    const std::string last_;
    const double lastDelay_;
    int httpPort_ = 0;
    UniqueFd tcp_, multicast_, own_;
    std::vector<UniqueFd> senders_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class DiscoveryFlood : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::namespaceNetwork()); }
};

// 100 hosts each name one description that never comes, and answer before
// the renderer: it is listed all the same within about twelve seconds.
TEST_F(DiscoveryFlood, ARendererIsListedWithinSecondsAmongAHundredSlowHosts) {
    const std::string dir = test::makeTempDir("discovery-flood");
    SlowHosts hosts(1, 0);
    QProcess renderer;
    renderer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    renderer.start(QString::fromStdString(test::toolPath("gmediarender")),
                   {"-I", "qv0", "-f", kRendererName, "-u", "5e1f0000-0000-4000-8000-00000000f100", "-p", "49496",
                    "--gstout-audiopipe", "fakesink sync=true", "--logfile",
                    QString::fromStdString(dir + "/gmediarender.log")});
    ASSERT_TRUE(renderer.waitForStarted(10000));
    // The renderer answers searches once its description is served.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return test::runTool("curl", {"-sf", "-o", "/dev/null", "http://10.77.0.1:49496/description.xml"}, 5)
                       .exitCode == 0;
        },
        10000));

    const auto discovery = programDiscovery();
    QElapsedTimer clock;
    clock.start();
    discovery->start();
    const bool listed = QTest::qWaitFor([&] { return lists(*discovery, kRendererName); }, 12000);
    EXPECT_TRUE(listed) << "not listed after " << clock.elapsed() << " ms";
    renderer.kill();
    renderer.waitForFinished(10000);
}

// A flood of distinct 3.9 KB LOCATIONs: a search keeps a few of each host
// and a bounded number in all, and a URL that described a renderer before
// is kept whatever came first.
TEST_F(DiscoveryFlood, ASearchKeepsABoundedSetOfURLs) {
    const std::string known = "http://10.77.0.1:49497/description.xml";
    SlowHosts hosts(40, 3800, known);
    const std::vector<std::string> urls = SSDP::search(1.5, {known});
    std::map<std::string, int> perHost;
    for (const std::string& url : urls) ++perHost[LocationQuota::hostOf(url)];
    EXPECT_LE(urls.size(), SSDP::kMaxLocations + 1) << "the bound, and the known URL past it";
    EXPECT_GE(urls.size(), kHostile * SSDP::kLocationsPerHost / 2) << "the flood is heard";
    for (const auto& [host, count] : perHost) EXPECT_LE(count, int(SSDP::kLocationsPerHost)) << host;
    EXPECT_NE(std::find(urls.begin(), urls.end(), known), urls.end());
}

// 32 hosts name 8 LOCATIONs each at once, as many places as a search has in
// all; a renderer answers half a second later, as UPnP allows: it is kept.
TEST_F(DiscoveryFlood, ARendererAnsweringLateIsKeptDuringALocationFlood) {
    const std::string late = "http://10.77.0.1:49498/description.xml";
    SlowHosts hosts(8, 0, late, 32, 0.5);
    const std::vector<std::string> urls = SSDP::search(NetworkDiscovery::kSearchSeconds);
    EXPECT_GE(urls.size(), 32 * 8 / 2) << "the flood is heard";
    EXPECT_NE(std::find(urls.begin(), urls.end(), late), urls.end());
}

constexpr const char* kLateName = "Quavel Late Renderer";

// Whether the running program's output list names the late renderer.
bool listsTheLateRenderer(test::RunningQuavel& app) {
    const test::HttpReply reply = app.call("GET", "/v1/outputs");
    if (!reply.body.is_object() || !reply.body["devices"].is_array()) return false;
    for (const Json& d : reply.body["devices"])
        if (d.value("name", "") == kLateName) return true;
    return false;
}

// A renderer that waits before answering, as UPnP lets a device do within a
// search's MX. It answers each M-SEARCH `answerAfter` seconds late and serves its description
// `describeAfter` seconds late, from `address` (the namespace's own by
// default); any other path of its server is 404, `refuseAfter` seconds late.
// It misses the first `missed` searches (each from a socket of its own).
class LateRenderer {
public:
    LateRenderer(double answerAfter, double describeAfter, std::string address = test::kNamespaceAddress,
                 double refuseAfter = 0, int missed = 0)
        : answerAfter_(answerAfter), describeAfter_(describeAfter), refuseAfter_(refuseAfter), missed_(missed),
          address_(std::move(address)) {
        std::tie(http_, port_) = boundTo(address_, SOCK_STREAM);
        location_ = "http://" + address_ + ":" + std::to_string(port_) + "/description.xml";
        multicast_ = test::ssdpListener(test::kNamespaceAddress);
        sender_ = boundTo(address_, SOCK_DGRAM).first;
        thread_ = std::thread([this] { run(); });
    }
    ~LateRenderer() {
        stop_ = true;
        thread_.join();
    }
    int searches() const { return searches_; }
    int port() const { return port_; }
    // When it heard its first search, on the steady clock (seconds; 0 before).
    double firstSearch() const { return firstSearch_; }
    // When its description was first asked for, on the same clock (0 before).
    double firstDescribed() const { return firstDescribed_; }

private:
    using Clock = std::chrono::steady_clock;
    static Clock::duration seconds(double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    }

    void run() {
        std::vector<std::pair<Clock::time_point, sockaddr_in>> answers;
        struct Reader {
            Clock::time_point accepted;
            UniqueFd fd;
            std::string request;
        };
        std::vector<Reader> readers;
        const std::string description =
            "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
            "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType><friendlyName>" +
            std::string(kLateName) +
            "</friendlyName><UDN>uuid:5e1f0000-0000-4000-8000-00000000f175</UDN><serviceList><service>"
            "<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType><controlURL>/av</controlURL>"
            "</service></serviceList></device></root>";
        while (!stop_) {
            const Clock::time_point now = Clock::now();
            for (auto it = answers.begin(); it != answers.end();) {
                if (it->first > now) {
                    ++it;
                    continue;
                }
                const std::string reply = answer(location_);
                ::sendto(sender_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&it->second),
                         sizeof it->second);
                it = answers.erase(it);
            }
            for (auto it = readers.begin(); it != readers.end();) {
                // Answered once its whole request is in and its time came.
                char bytes[4096];
                const ssize_t n = ::recv(it->fd.get(), bytes, sizeof bytes, MSG_DONTWAIT);
                if (n > 0) it->request.append(bytes, size_t(n));
                const bool own = it->request.starts_with("GET /description.xml ");
                const bool whole = n == 0 || it->request.find("\r\n\r\n") != std::string::npos;
                if (own && whole && firstDescribed_ == 0)
                    firstDescribed_ = std::chrono::duration<double>(it->accepted.time_since_epoch()).count();
                if (!whole || it->accepted + seconds(own ? describeAfter_ : refuseAfter_) > now) {
                    ++it;
                    continue;
                }
                const std::string reply =
                    own ? "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                              std::to_string(description.size()) + "\r\nConnection: close\r\n\r\n" + description
                        : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                (void)::send(it->fd.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
                it = readers.erase(it);
            }
            pollfd p[2] = {{multicast_.get(), POLLIN, 0}, {http_.get(), POLLIN, 0}};
            if (::poll(p, 2, 10) <= 0) continue;
            if (p[1].revents & POLLIN)
                readers.push_back({now, UniqueFd(::accept4(http_.get(), nullptr, nullptr, SOCK_CLOEXEC)), {}});
            if (!(p[0].revents & POLLIN)) continue;
            if (const auto searcher = searchFrom(multicast_.get())) {
                if (++searches_ == 1) firstSearch_ = std::chrono::duration<double>(now.time_since_epoch()).count();
                if (searcher->sin_port != lastSearcher_) ++searchers_;
                lastSearcher_ = searcher->sin_port;
                if (searchers_ > missed_) answers.emplace_back(now + seconds(answerAfter_), *searcher);
            }
        }
    }

    const double answerAfter_, describeAfter_, refuseAfter_;
    const int missed_;
    int searchers_ = 0;  // searches heard, by the socket each came from
    in_port_t lastSearcher_ = 0;
    const std::string address_;
    int port_ = 0;
    std::string location_;
    UniqueFd http_, multicast_, sender_;
    std::atomic<int> searches_{0};
    std::atomic<double> firstSearch_{0};
    std::atomic<double> firstDescribed_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(DiscoveryFlood, ARendererThatAnswersLateWithinTheSearchIsListed) {
    struct Case {
        const char* what;
        double answerAfter, describeAfter;
    } cases[] = {
        {"answers 0.75 s late", 0.75, 0},
        {"answers 0.75 s late and describes itself 0.75 s late", 0.75, 0.75},
        {"answers at the end of its MX", 1.9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LateRenderer renderer(c.answerAfter, c.describeAfter);
        const auto discovery = programDiscovery();
        QElapsedTimer clock;
        clock.start();
        discovery->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return lists(*discovery, kLateName); },
                                    int(NetworkDiscovery::kSearchSeconds * 1000) + 6000))
            << "not listed after " << clock.elapsed() << " ms; searches heard: " << renderer.searches();
        // Still listed once the search is over.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !discovery->searching(); }, 20000));
        EXPECT_TRUE(lists(*discovery, kLateName));
    }
}

// Hosts of the renderer's own network forging answers to each search they
// hear, once per search (both datagrams of a search come from one socket).
struct Forgery {
    // 251 more addresses of its /24 (10.77.0.2 … 10.77.0.252) answering every
    // 10 ms, each answer a new URL on a server that takes every connection
    // and never answers.
    bool flood = false;
    // 8 answers from the renderer's own address naming 8 paths on this port
    // of it (0: none; -1: a port where nothing listens), at once.
    int forgedPort = 0;
    // One more address (10.77.0.2) naming a new port of it in each of this
    // many answers, one every 2 ms from the search on: each a server that
    // takes the connection and never answers.
    int freshPorts = 0;
    // Answers from the renderer's own address naming this port of it with a
    // new path each, `pathsPerSecond` a second from the search on: each path
    // fails (the renderer's server refuses it `pathsRefusedAfter` seconds
    // late) and frees its place for the next.
    int pathsOnPort = 0;
    int pathsPerSecond = 0;
    double pathsRefusedAfter = 0;
    // 251 more addresses of its /24, calm: half of them name one path each at
    // once, the others one each in turn every 10 ms, on a server that takes
    // every connection and never answers; and each host whose fetch was
    // given up names a new path at once, beside one not heard yet.
    bool calmHosts = false;
    // This many more addresses of its /24 (10.77.0.2 on) each naming one
    // description on a server that never answers, at each search.
    int hangingHosts = 0;
    // Each forged answer is sent this many times.
    int named = 1;
};

class ForgedAnswers {
public:
    explicit ForgedAnswers(Forgery f) : f_(f) {
        if (f_.flood || f_.calmHosts) {
            for (int i = 2; i <= 252; ++i) addresses_.push_back("10.77.0." + std::to_string(i));
        } else if (f_.freshPorts) {
            addresses_.push_back("10.77.0.2");
        } else {
            for (int i = 0; i < f_.hangingHosts; ++i) addresses_.push_back("10.77.0." + std::to_string(i + 2));
        }
        if (!addresses_.empty()) {
            EXPECT_EQ(setAddresses("add", addresses_), 0);
        }
        std::tie(hanging_, hangingPort_) = boundTo("0.0.0.0", SOCK_STREAM);
        for (int i = 0; i < f_.freshPorts; ++i) quiet_.push_back(boundTo(addresses_[0], SOCK_STREAM));
        // Bound, never listening: a connection there is refused.
        dead_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in own = test::ipv4Address(test::kNamespaceAddress, 0);
        EXPECT_EQ(::bind(dead_.get(), reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
        socklen_t length = sizeof own;
        ::getsockname(dead_.get(), reinterpret_cast<sockaddr*>(&own), &length);
        if (f_.forgedPort < 0) f_.forgedPort = ntohs(own.sin_port);
        multicast_ = test::ssdpListener(test::kNamespaceAddress);
        for (const std::string& a : addresses_) senders_.push_back(boundTo(a, SOCK_DGRAM).first);
        own_ = boundTo(test::kNamespaceAddress, SOCK_DGRAM).first;
        thread_ = std::thread([this] { run(); });
    }
    ~ForgedAnswers() {
        stop_ = true;
        thread_.join();
        if (!addresses_.empty()) setAddresses("del", addresses_);
    }

    // How many descriptions of the hosts that hang were asked for before
    // `at` (seconds on the steady clock).
    size_t hangingFetchesBefore(double at) const {
        std::lock_guard lock(mutex_);
        return size_t(std::count_if(taken_.begin(), taken_.end(), [&](double t) { return t < at; }));
    }

private:
    void send(int fd, const std::string& location, const sockaddr_in& to) {
        const std::string reply = answer(location);
        for (int n = 0; n < f_.named; ++n)
            ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    // The calm hosts' answers: a new path of the host `i`.
    void calm(size_t i, const sockaddr_in& to) {
        send(senders_[i].get(), "http://" + addresses_[i] + ":" + std::to_string(hangingPort_) + "/c" +
                                    std::to_string(++paths_) + ".xml", to);
    }

    // The calm hosts (their index) whose connections the program closed: it gave their fetches up.
    std::vector<size_t> givenUp(std::vector<UniqueFd>& held) {
        std::vector<size_t> hosts;
        for (auto it = held.begin(); it != held.end();) {
            char bytes[4096];
            ssize_t n;
            while ((n = ::recv(it->get(), bytes, sizeof bytes, MSG_DONTWAIT)) > 0) {
            }
            if (n != 0) {
                ++it;
                continue;
            }
            sockaddr_in own{};
            socklen_t length = sizeof own;
            ::getsockname(it->get(), reinterpret_cast<sockaddr*>(&own), &length);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &own.sin_addr, text, sizeof text);
            const auto at = std::find(addresses_.begin(), addresses_.end(), text);
            if (at != addresses_.end()) hosts.push_back(size_t(at - addresses_.begin()));
            it = held.erase(it);
        }
        return hosts;
    }

    void run() {
        using Clock = std::chrono::steady_clock;
        std::vector<UniqueFd> held;  // connections taken and never answered
        std::optional<sockaddr_in> searcher;
        int round = 0;
        Clock::time_point next = Clock::now(), searched = next;
        size_t fresh = quiet_.size();  // of quiet_, named in this search
        size_t unheard = 0;            // of the calm hosts, the first not heard in this search
        long pathsSent = 0;
        while (!stop_) {
            pollfd p[2] = {{multicast_.get(), POLLIN, 0}, {hanging_.get(), POLLIN, 0}};
            ::poll(p, 2, 1);
            if (p[1].revents & POLLIN) {
                held.emplace_back(::accept4(hanging_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                std::lock_guard lock(mutex_);
                taken_.push_back(std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
            }
            const auto heard = (p[0].revents & POLLIN) ? searchFrom(multicast_.get()) : std::nullopt;
            if (heard && (!searcher || searcher->sin_port != heard->sin_port)) {
                searcher = heard;
                for (int k = 0; f_.forgedPort && k < 8; ++k)
                    send(own_.get(), "http://" + std::string(test::kNamespaceAddress) + ":" +
                                         std::to_string(f_.forgedPort) + "/" + std::to_string(k) + ".xml", *searcher);
                for (int i = 0; i < f_.hangingHosts; ++i)
                    send(senders_[size_t(i)].get(), "http://" + addresses_[size_t(i)] + ":" +
                                                        std::to_string(hangingPort_) + "/h.xml", *searcher);
                fresh = 0;
                searched = Clock::now();
                pathsSent = 0;
                for (unheard = 0; f_.calmHosts && unheard < addresses_.size() / 2; ++unheard) calm(unheard, *searcher);
            }
            const double since = std::chrono::duration<double>(Clock::now() - searched).count();
            for (; searcher && f_.pathsPerSecond && pathsSent < long(since * f_.pathsPerSecond); ++pathsSent)
                send(own_.get(), "http://" + std::string(test::kNamespaceAddress) + ":" + std::to_string(f_.pathsOnPort) +
                                     "/p" + std::to_string(++paths_) + ".xml", *searcher);
            if (f_.calmHosts && searcher) {
                for (const size_t i : givenUp(held)) {
                    calm(i, *searcher);
                    if (unheard < addresses_.size()) calm(unheard++, *searcher);
                }
                for (; unheard < addresses_.size() && unheard < addresses_.size() / 2 + size_t(since * 100); ++unheard)
                    calm(unheard, *searcher);
            }
            for (; searcher && fresh < quiet_.size() && (Clock::now() - searched) / std::chrono::milliseconds(2) >= long(fresh);
                 ++fresh)
                send(senders_[0].get(), "http://" + addresses_[0] + ":" + std::to_string(quiet_[fresh].second) + "/d.xml",
                     *searcher);
            if (!f_.flood || !searcher || Clock::now() < next) continue;
            next = std::max(next + std::chrono::milliseconds(10), Clock::now());
            ++round;
            for (size_t i = 0; i < senders_.size(); ++i)
                send(senders_[i].get(), "http://" + addresses_[i] + ":" + std::to_string(hangingPort_) + "/" +
                                            std::to_string(round) + ".xml", *searcher);
        }
    }

    Forgery f_;
    std::vector<std::string> addresses_;
    long paths_ = 0;  // new paths named
    UniqueFd hanging_, dead_, multicast_, own_;
    int hangingPort_ = 0;
    std::vector<std::pair<UniqueFd, int>> quiet_;
    std::vector<UniqueFd> senders_;
    mutable std::mutex mutex_;
    std::vector<double> taken_;  // when each connection to the hanging server was taken
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A renderer answering each search 0.3–1 s late is listed within 10 s beside
// hosts of its own network that forge answers: none of their answers takes
// its place, and its turn comes before a second fetch of any of them.
TEST_F(DiscoveryFlood, ALateRendererIsListedBesideForgedAnswersOfItsOwnNetwork) {
    constexpr int kRenderersPort = 1;  // stands for the renderer's own port
    // At most one description of each of the 251 hosts that hang (the
    // flood's or the calm ones), and those under way when its turn comes,
    // are asked for before the renderer's.
    constexpr size_t kHangingFetchesAhead = 251 + FetchTurns::kParallel + 1;
    struct Case {
        const char* what;
        Forgery forgery;
        double answerAfter;
    } cases[] = {
        {"251 addresses of its /24 answering every 10 ms; it answers 0.3 s late", {.flood = true}, 0.3},
        {"8 LOCATIONs forged from its address on a dead port; it answers 1 s late", {.forgedPort = -1}, 1.0},
        {"8 other paths of its own server forged from its address; it answers 0.5 s late",
         {.forgedPort = kRenderersPort}, 0.5},
        {"514 new ports of one address; it answers 0.7 s late", {.freshPorts = 514}, 0.7},
        {"the flood and forged paths of its server; it answers 0.6 s late",
         {.flood = true, .forgedPort = kRenderersPort}, 0.6},
        {"3,000 new paths of its own server a second from its address; it answers 0.5 s late",
         {.pathsOnPort = kRenderersPort, .pathsPerSecond = 3000}, 0.5},
        {"the same, each path refused 0.2 s late", {.pathsOnPort = kRenderersPort, .pathsPerSecond = 3000,
                                                    .pathsRefusedAfter = 0.2}, 0.5},
        {"calm hosts that hang, answering again once given up; it answers 0.5 s late", {.calmHosts = true}, 0.5},
        {"100 addresses of its /24 naming a description that hangs and 8 other paths of its own server, each "
         "named twice; it answers 0.5 s late",
         {.forgedPort = kRenderersPort, .hangingHosts = 100, .named = 2}, 0.5},
        {"3,000 new paths of its own server a second from its address, each named twice; it answers 0.5 s late",
         {.pathsOnPort = kRenderersPort, .pathsPerSecond = 3000, .named = 2}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LateRenderer renderer(c.answerAfter, 0, test::kNamespaceAddress, c.forgery.pathsRefusedAfter);
        Forgery forgery = c.forgery;
        if (forgery.forgedPort == kRenderersPort) forgery.forgedPort = renderer.port();
        if (forgery.pathsOnPort == kRenderersPort) forgery.pathsOnPort = renderer.port();
        ForgedAnswers forged(forgery);
        const auto discovery = programDiscovery();
        QElapsedTimer clock;
        clock.start();
        discovery->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return lists(*discovery, kLateName); }, 10000))
            << "not listed after " << clock.elapsed() << " ms; searches heard: " << renderer.searches();
        // Fetched in its turn among the hosts that hang, not after rounds of them.
        if (renderer.firstDescribed() > 0) {
            EXPECT_LT(forged.hangingFetchesBefore(renderer.firstDescribed()), kHangingFetchesAhead)
                << "descriptions of hosts that hang asked for before the renderer's";
        }
        // Choosing it drives the renderer itself, not a forged path or port.
        const std::string own = "http://" + std::string(test::kNamespaceAddress) + ":" + std::to_string(renderer.port()) + "/av";
        for (const NetworkDevice& d : discovery->devices())
            if (d.name == kLateName) {
                EXPECT_EQ(std::get<NetworkDevice::UPnP>(d.kind).avTransport, own);
            }
    }
}

constexpr const char* kLateUDN = "uuid:5e1f0000-0000-4000-8000-00000000f175";

// Each UPnP entry listed: its id, its address, and the host its transport
// control URL names (where choosing it sends commands and media URLs).
struct Entry {
    std::string id, host, drives;
    auto operator<=>(const Entry&) const = default;
};
std::vector<Entry> entries(const NetworkDiscovery& discovery) {
    std::vector<Entry> out;
    for (const NetworkDevice& d : discovery.devices())
        if (const auto* upnp = std::get_if<NetworkDevice::UPnP>(&d.kind))
            out.push_back({d.id, d.host, LocationQuota::hostOf(upnp->avTransport)});
    return out;
}

// A renderer's UDN listed after the first search, claimed from a second
// address in the next: whichever came first (the renderer, or an impostor
// that answered the search the renderer missed), both are listed apart, by
// address, each driving its own, and neither keeps the UDN as its id.
TEST_F(DiscoveryFlood, ASecondAddressClaimingAListedRenderersUDNMakesItContested) {
    const std::string impostorAddress = "10.77.0.253";
    ASSERT_EQ(setAddresses("add", {impostorAddress}), 0);
    for (const bool impostorFirst : {true, false}) {
        SCOPED_TRACE(impostorFirst ? "the impostor first" : "the renderer first");
        const std::string first = impostorFirst ? impostorAddress : test::kNamespaceAddress;
        const std::string second = impostorFirst ? test::kNamespaceAddress : impostorAddress;
        LateRenderer earlier(0.3, 0, first);
        const auto discovery = programDiscovery();
        discovery->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !discovery->searching(); }, 25000));
        EXPECT_EQ(entries(*discovery), (std::vector<Entry>{{kLateUDN, first, first}}));
        LateRenderer later(0.3, 0, second);
        discovery->refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !discovery->searching(); }, 25000));
        const std::vector<Entry> listed = entries(*discovery);
        EXPECT_EQ(std::set<Entry>(listed.begin(), listed.end()),
                  (std::set<Entry>{{std::string(kLateUDN) + "@" + first, first, first},
                                   {std::string(kLateUDN) + "@" + second, second, second}}));
        EXPECT_GE(later.searches(), 1);
    }
    setAddresses("del", {impostorAddress});
}

// The first search, with nothing found before: an impostor serving the
// renderer's UDN answers before it. The renderer is listed within 10 s all
// the same, apart from the impostor, and choosing it drives it; no entry
// drives an address other than its own, in that search and the next.
TEST_F(DiscoveryFlood, AnImpostorAnsweringFirstInTheFirstSearchDoesNotHoldTheRenderersEntry) {
    const std::string impostorAddress = "10.77.0.253";
    ASSERT_EQ(setAddresses("add", {impostorAddress}), 0);
    {
        LateRenderer impostor(0.1, 0, impostorAddress);
        LateRenderer renderer(0.8, 0);
        const auto discovery = programDiscovery();
        QElapsedTimer clock;
        clock.start();
        discovery->start();
        const auto listsBoth = [&] {
            std::set<std::pair<std::string, std::string>> at;
            for (const Entry& e : entries(*discovery)) at.insert({e.host, e.drives});
            return at == std::set<std::pair<std::string, std::string>>{
                             {test::kNamespaceAddress, test::kNamespaceAddress}, {impostorAddress, impostorAddress}};
        };
        EXPECT_TRUE(QTest::qWaitFor(listsBoth, 10000)) << "after " << clock.elapsed() << " ms";
        for (int search = 1; search <= 2; ++search) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !discovery->searching(); }, 25000));
            EXPECT_TRUE(listsBoth()) << "search " << search;
            EXPECT_GE(renderer.searches(), search);
            if (search == 1) discovery->refresh();
        }
    }
    setAddresses("del", {impostorAddress});
}

// The bridge's set_output tool with `output` for the running `app`: the
// text of its result, and whether it is an error.
std::pair<std::string, bool> bridgeSetOutput(const test::RunningQuavel& app, const std::string& output) {
    QProcess bridge;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(app.home()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(app.home() + "/.config"));
    env.insert("XDG_DATA_HOME", QString::fromStdString(app.home() + "/.local/share"));
    bridge.setProcessEnvironment(env);
    bridge.start(QUAVEL_MCP_PATH, {});
    if (!bridge.waitForStarted(10000)) return {"the bridge did not start", false};
    const Json call = {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
                       {"params", {{"name", "set_output"}, {"arguments", {{"output", output}}}}}};
    const std::string lines =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" + call.dump() + "\n";
    bridge.write(lines.data(), qint64(lines.size()));
    bridge.closeWriteChannel();
    if (!bridge.waitForFinished(60000)) return {"the bridge did not end", false};
    for (const QByteArray& line : bridge.readAllStandardOutput().split('\n')) {
        const Json reply = Json::parse(line.toStdString(), nullptr, false);
        if (reply.is_object() && reply.value("id", 0) == 2 && reply.contains("result"))
            return {reply["result"]["content"][0].value("text", ""), reply["result"].value("isError", false)};
    }
    return {"no reply to the call", false};
}

// Whether the running program lists the renderer and an impostor at
// `impostorAddress` apart, with their addresses, within `seconds`; if so, a
// part of the name both share, or the UDN's own uid, chooses neither through
// the API or the bridge, and the reply names both.
void expectContested(const test::RunningQuavel& app, const std::string& impostorAddress, int seconds) {
    const std::string real = std::string(kLateName) + " (" + test::kNamespaceAddress + ")";
    const std::string fake = std::string(kLateName) + " (" + impostorAddress + ")";
    const auto listed = [&] {
        std::set<std::string> names;
        const test::HttpReply reply = app.call("GET", "/v1/outputs");
        if (reply.body.is_object() && reply.body["devices"].is_array())
            for (const Json& d : reply.body["devices"]) names.insert(d.value("name", ""));
        return names.count(real) && names.count(fake);
    };
    ASSERT_TRUE(QTest::qWaitFor(listed, seconds * 1000)) << app.output();
    const std::string before = app.call("GET", "/v1/outputs").body.value("current", "");
    const std::string plainUid = std::string("net:") + kLateUDN;
    for (const std::string& named : {std::string("late ren"), plainUid}) {
        SCOPED_TRACE(named);
        const test::HttpReply refused = app.call("POST", "/v1/output", Json{{"device", named}}.dump());
        EXPECT_EQ(refused.code, 409) << refused.text;
        EXPECT_EQ(refused.body["devices"], (std::set<std::string>{real, fake})) << refused.text;
        const std::string error = refused.body.value("error", "");
        EXPECT_NE(error.find(real), std::string::npos) << error;
        EXPECT_NE(error.find(fake), std::string::npos) << error;
        const auto [text, isError] = bridgeSetOutput(app, named);
        EXPECT_TRUE(isError) << text;
        EXPECT_NE(text.find(real), std::string::npos) << text;
        EXPECT_NE(text.find(fake), std::string::npos) << text;
    }
    EXPECT_EQ(app.call("GET", "/v1/outputs").body.value("current", ""), before) << "nothing chosen";
}

// A renderer and an impostor serving its UDN answering the program's first
// search: they are listed apart, and neither is chosen by what both share.
TEST_F(DiscoveryFlood, ANameReachingARendererAndItsImpostorChoosesNeither) {
    const std::string impostorAddress = "10.77.0.253";
    ASSERT_EQ(setAddresses("add", {impostorAddress}), 0);
    {
        LateRenderer impostor(0.1, 0, impostorAddress);
        LateRenderer renderer(0.5, 0);
        test::RunningQuavel app(test::makeTempDir("impostor-by-name"));
        std::string why;
        ASSERT_TRUE(app.start(&why)) << why;
        expectContested(app, impostorAddress, 15);
    }
    setAddresses("del", {impostorAddress});
}

// Hand rounds of the program itself (QUAVEL_ROUNDS, 3 by default; the one
// QUAVEL_PROGRAM names, or the build's own): an impostor serving the
// renderer's UDN answers the first search, which the renderer misses, and is
// listed under the plain name; the renderer answers the next search (the
// 90 s refresh), which makes the identity contested, and neither is chosen by
// what both share.
TEST_F(DiscoveryFlood, DISABLED_TheProgramContestsAnIdentityALateRendererClaimsRounds) {
    const char* const n = std::getenv("QUAVEL_ROUNDS");
    const int kRounds = n ? std::max(1, std::atoi(n)) : 3;
    const std::string impostorAddress = "10.77.0.253";
    ASSERT_EQ(setAddresses("add", {impostorAddress}), 0);
    int contested = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        LateRenderer impostor(0.1, 0, impostorAddress);
        LateRenderer renderer(0.5, 0, test::kNamespaceAddress, 0, 1);
        test::RunningQuavel app(test::makeTempDir("late-renderer-contested"));
        std::string why;
        ASSERT_TRUE(app.start(&why, 120)) << why;
        ASSERT_TRUE(QTest::qWaitFor([&] { return listsTheLateRenderer(app); }, 30000)) << app.output();
        const int failures = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        expectContested(app, impostorAddress, int(NetworkDiscovery::kRefreshInterval) + 20);
        contested += ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == failures;
        app.stop();
        EXPECT_EQ(app.output().find("ERROR: AddressSanitizer"), std::string::npos) << app.output();
        EXPECT_EQ(app.output().find("runtime error:"), std::string::npos) << app.output();
    }
    std::printf("  the late renderer contested %d of %d\n", contested, kRounds);
    setAddresses("del", {impostorAddress});
}

// The program quit while its first search listens, hosts whose descriptions
// hang answering it: the search and its fetches end with the quit, and no
// work of discovery runs on into the end of the process, whose exit handlers
// destroy what it works with.
TEST_F(DiscoveryFlood, AQuitDuringASearchAmongHostsThatHangLeavesNoDiscoveryWorkRunning) {
    LateRenderer renderer(0.5, 0);
    ForgedAnswers forged({.calmHosts = true});
    test::RunningQuavel app(test::makeTempDir("quit-mid-search"));
    std::string why;
    ASSERT_TRUE(app.start(&why)) << why;
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.searches() > 0; }, 30000)) << app.output();
    app.quit();
    const std::optional<int> code = app.waitForEnd(30);
    ASSERT_TRUE(code.has_value()) << app.output();
    EXPECT_EQ(*code, 0) << app.output();
    EXPECT_EQ(app.output().find("work still under way at exit"), std::string::npos) << app.output();
}

// The program itself, started while a renderer answers each search 0.75 s
// late (within its MX): its outputs list the renderer after its first search.
TEST_F(DiscoveryFlood, TheProgramListsARendererThatAnswersLateAtItsStart) {
    LateRenderer renderer(0.75, 0);
    test::RunningQuavel app(test::makeTempDir("late-renderer-app"));
    std::string why;
    ASSERT_TRUE(app.start(&why)) << why;
    auto listed = [&] { return listsTheLateRenderer(app); };
    EXPECT_TRUE(QTest::qWaitFor(listed, int(NetworkDiscovery::kSearchSeconds * 1000) + 6000))
        << "searches heard: " << renderer.searches() << "\n" << app.output();
}

// Hand rounds of the program itself (QUAVEL_ROUNDS each, 5 by default): the
// one QUAVEL_PROGRAM names (the build under the sanitizers, say) or the
// build's own, started beside each forgery that hid a late renderer, lists it
// within 10 s of the first search the renderer heard. The times are printed.
TEST_F(DiscoveryFlood, DISABLED_TheProgramListsALateRendererBesideEachForgeryRounds) {
    const char* const n = std::getenv("QUAVEL_ROUNDS");
    const int kRounds = n ? std::max(1, std::atoi(n)) : 5;
    struct Case {
        const char* what;
        Forgery forgery;
    } cases[] = {
        {"3,000 new paths of its own server a second from its address", {.pathsOnPort = 1, .pathsPerSecond = 3000}},
        {"the same, each path refused 0.2 s late",
         {.pathsOnPort = 1, .pathsPerSecond = 3000, .pathsRefusedAfter = 0.2}},
        {"calm hosts that hang, answering again once given up", {.calmHosts = true}},
        {"100 addresses of its /24 naming a description that hangs and 8 other paths of its own server, each "
         "named twice",
         {.forgedPort = 1, .hangingHosts = 100, .named = 2}},
        {"3,000 new paths of its own server a second from its address, each named twice",
         {.pathsOnPort = 1, .pathsPerSecond = 3000, .named = 2}},
    };
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        int listedCount = 0;
        double slowest = 0;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            LateRenderer renderer(0.5, 0, test::kNamespaceAddress, c.forgery.pathsRefusedAfter);
            Forgery forgery = c.forgery;
            if (forgery.pathsOnPort) forgery.pathsOnPort = renderer.port();
            if (forgery.forgedPort == 1) forgery.forgedPort = renderer.port();
            ForgedAnswers forged(forgery);
            test::RunningQuavel app(test::makeTempDir("forgery-rounds"));
                std::string why;
            ASSERT_TRUE(app.start(&why, 120)) << why;
            auto listed = [&] { return listsTheLateRenderer(app); };
            ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.firstSearch() > 0; }, 60000)) << app.output();
            const bool found = QTest::qWaitFor(
                [&] {
                    return listed() ||
                           std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() >
                               renderer.firstSearch() + 10;
                },
                60000) && listed();
            const double after =
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() -
                renderer.firstSearch();
            EXPECT_TRUE(found) << "not listed " << after << " s after its first search\n" << app.output();
            listedCount += found;
            slowest = std::max(slowest, after);
            app.stop();
            EXPECT_EQ(app.output().find("ERROR: AddressSanitizer"), std::string::npos) << app.output();
            EXPECT_EQ(app.output().find("runtime error:"), std::string::npos) << app.output();
        }
        char line[200];
        std::snprintf(line, sizeof line, "%s: listed within 10 s %d of %d, slowest %.2f s", c.what, listedCount,
                      kRounds, slowest);
        lines.push_back(line);
    }
    for (const std::string& l : lines) std::printf("  %s\n", l.c_str());
}

}  // namespace
}  // namespace quavel
