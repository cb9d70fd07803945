// Discovery while many hosts of the home network answer every search with a
// description that never comes: a real renderer, gmediarender, is still
// listed within seconds, and a flood of distinct LOCATIONs is not kept
// whole. The hostile hosts are 100 more addresses of this program's own
// network namespace; every datagram stays inside it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "NamespaceNetwork.h"
#include "Network/CastBrowser.h"
#include "Network/NetworkDiscovery.h"
#include "Network/SSDP.h"
#include "Platform/UniqueFd.h"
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

sockaddr_in address(const std::string& ip, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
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

        tcp_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in any = address("0.0.0.0", 0);
        EXPECT_EQ(::bind(tcp_.get(), reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
        ::listen(tcp_.get(), 1024);
        socklen_t length = sizeof any;
        ::getsockname(tcp_.get(), reinterpret_cast<sockaddr*>(&any), &length);
        httpPort_ = ntohs(any.sin_port);

        multicast_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        ::setsockopt(multicast_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in ssdp = address("0.0.0.0", SSDP::kPort);
        EXPECT_EQ(::bind(multicast_.get(), reinterpret_cast<sockaddr*>(&ssdp), sizeof ssdp), 0);
        ip_mreq group{};
        ::inet_pton(AF_INET, std::string(SSDP::kGroup).c_str(), &group.imr_multiaddr);
        ::inet_pton(AF_INET, test::kNamespaceAddress, &group.imr_interface);
        ::setsockopt(multicast_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
        for (int i = 0; i < hosts_; ++i) {
            UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            sockaddr_in own = address(hostileAddress(i), 0);
            EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&own), sizeof own), 0) << hostileAddress(i);
            senders_.push_back(std::move(fd));
        }
        own_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in own = address(test::kNamespaceAddress, 0);
        EXPECT_EQ(::bind(own_.get(), reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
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
    // Adds or removes the hosts' addresses (on the loopback device, which is
    // the namespace's own).
    int addresses(const std::string& verb) const {
        std::string batch;
        for (int i = 0; i < hosts_; ++i) batch += "addr " + verb + " " + hostileAddress(i) + "/32 dev lo\n";
        const test::ToolResult r = test::runTool("ip", {"-batch", "-"}, 10, batch);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode;
    }

    static std::string answer(const std::string& location) {
        return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
               "LOCATION: " + location + "\r\n\r\n";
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
            char buffer[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                ::recvfrom(multicast_.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0 || std::string_view(buffer, size_t(n)).substr(0, 8) != "M-SEARCH") continue;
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

    NetworkDiscovery::Sources sources;
    sources.casts = std::make_unique<NoCasts>();
    sources.runTimer = false;
    NetworkDiscovery discovery(std::move(sources));
    QElapsedTimer clock;
    clock.start();
    discovery.start();
    const bool listed = QTest::qWaitFor(
        [&] {
            for (const NetworkDevice& d : discovery.devices())
                if (d.name == kRendererName) return true;
            return false;
        },
        12000);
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
    for (const std::string& url : urls) ++perHost[QUrl(QString::fromStdString(url)).host().toStdString()];
    EXPECT_LE(urls.size(), SSDP::kMaxLocations + 1) << "the bound, and the known URL past it";
    EXPECT_GE(urls.size(), SSDP::kMaxLocations / 2) << "the flood is heard";
    for (const auto& [host, count] : perHost) EXPECT_LE(count, int(SSDP::kLocationsPerHost)) << host;
    EXPECT_NE(std::find(urls.begin(), urls.end(), known), urls.end());
}

// 32 hosts name 8 LOCATIONs each at once, as many places as a search has in
// all; a renderer answers half a second later, as UPnP allows: it is kept.
TEST_F(DiscoveryFlood, ARendererAnsweringLateIsKeptDuringALocationFlood) {
    const std::string late = "http://10.77.0.1:49498/description.xml";
    SlowHosts hosts(8, 0, late, 32, 0.5);
    const std::vector<std::string> urls = SSDP::search(NetworkDiscovery::kSearchSeconds);
    EXPECT_GE(urls.size(), SSDP::kMaxLocations / 2) << "the flood is heard";
    EXPECT_NE(std::find(urls.begin(), urls.end(), late), urls.end());
}

}  // namespace
}  // namespace quavel
