// Choosing a network renderer through the local API while many clients
// switch between two renderers that take connections and never answer: the
// server, the routes, the player and the UPnP renderers are the real ones,
// over real loopback sockets.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "API/APIContext.h"
#include "API/APIDispatcher.h"
#include "API/LocalAPI.h"
#include "API/RouteTable.h"
#include "Library/Library.h"
#include "Network/UPnPRenderer.h"
#include "Platform/MainLoop.h"
#include "Player/PlayerHarness.h"
#include "support/LocalHttpServer.h"
#include "support/Loopback.h"
#include "support/SilentPeer.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using Seconds = std::chrono::duration<double>;

namespace {

NetworkDevice upnpDevice(const std::string& id, const std::string& host, const std::string& avURL,
                         const std::string& rcURL) {
    NetworkDevice d;
    d.id = id;
    d.name = id;
    d.host = host;
    d.kind = NetworkDevice::UPnP{avURL, rcURL};
    return d;
}

// One request on a fresh connection; the status of the reply, 0 when the
// server closed without one or `stop` was set while it was still awaited.
int exchange(uint16_t port, const std::string& request, double wait, const std::atomic<bool>* stop = nullptr) {
    const int fd = test::connectLoopback(port);
    if (fd < 0) return 0;
    std::string reply;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        const auto start = std::chrono::steady_clock::now();
        pollfd p{fd, POLLIN, 0};
        while (Seconds(std::chrono::steady_clock::now() - start).count() < wait) {
            // Once asked to stop, a request sent a while ago has surely been routed.
            if (stop && *stop && Seconds(std::chrono::steady_clock::now() - start).count() > 0.5) break;
            if (::poll(&p, 1, 20) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            reply.append(chunk, size_t(n));
        }
    }
    ::close(fd);
    return reply.size() > 12 && reply.compare(0, 9, "HTTP/1.1 ") == 0 ? std::stoi(reply.substr(9, 3)) : 0;
}

std::string request(const std::string& token, const std::string& method, const std::string& path,
                    const std::string& body = {}) {
    return method + " " + path + " HTTP/1.1\r\nAuthorization: Bearer " + token +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(OutputChoiceUnderLoad, SilentRenderersHoldUpNeitherOtherClientsNorAWorkingRenderer) {
    test::SilentPeer silentA("127.0.0.2"), silentB("127.0.0.3");
    test::LocalHttpServer working([](const test::LocalHttpServer::Request&) {
        return test::LocalHttpServer::Reply{test::LocalHttpServer::response(
            200, "<Envelope><Body><GetVolumeResponse><CurrentVolume>40</CurrentVolume></GetVolumeResponse></Body></Envelope>")};
    });
    const std::vector<NetworkDevice> renderers = {
        upnpDevice("silent-a", "127.0.0.2", silentA.url("/av"), silentA.url("/rc")),
        upnpDevice("silent-b", "127.0.0.3", silentB.url("/av"), silentB.url("/rc")),
        upnpDevice("working", "127.0.0.1", working.url("/av"), working.url("/rc")),
    };

    test::PlayerHarness harness;
    harness.makeNetworkRenderer = [](const NetworkDevice& d) -> std::shared_ptr<NetworkRenderer> {
        return UPnPRenderer::make(d);
    };
    Player& player = harness.start();
    Library library;  // these routes never touch it

    RouteTable table;
    table.add("GET", "/v1/ping", *RouteTable::standard().find("GET", "/v1/ping"));
    table.add("POST", "/v1/output", [&](Player& p, Library&, const APIRoutes::Query&, const Json& body) {
        return APIRoutes::setOutput(p, renderers, body);
    });
    APIDispatcher dispatcher(table, {
        [&] { return std::pair<Player*, Library*>(&player, &library); },
        [&]() -> std::optional<CoreStatus> { return player.live().status(); },
        [&] { return APIRoutes::status(player); },
        [](std::function<void()> fn) { MainLoop::post(std::move(fn)); },
        [](double seconds, std::function<void()> fn) { MainLoop::after(seconds, std::move(fn)); },
        {},
    });
    std::atomic<int> outstanding{0};  // requests the dispatcher has not answered yet
    LocalAPI::Options options;
    options.firstPort = test::freeLoopbackPort();
    options.infoPath = test::makeTempDir("support") + "/api.json";
    options.log = [](const std::string&) {};
    options.dispatch = [&](std::string method, std::string path, APIRoutes::Query query, Json body, APIRoutes::Done done) {
        ++outstanding;
        dispatcher.dispatch(std::move(method), std::move(path), std::move(query), std::move(body),
                            [&outstanding, done = std::move(done)](int code, Json reply) {
                                done(code, std::move(reply));
                                --outstanding;
                            });
    };
    LocalAPI api(std::move(options));
    api.start(&player, &library);
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.port() != 0; }, 10000));
    const uint16_t port = api.port();
    const std::string token = api.token();

    // As many clients as the server has places, each switching between the
    // two silent renderers about once a second.
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < 64; ++i)
        clients.emplace_back([&, i] {
            std::mt19937 random{unsigned(i)};
            std::uniform_real_distribution<double> pause(0.5, 1.5);
            std::this_thread::sleep_for(Seconds(pause(random) - 0.5));
            for (int n = i; !stop; ++n) {
                const std::string device = n % 2 ? "net:silent-a" : "net:silent-b";
                exchange(port, request(token, "POST", "/v1/output", "{\"device\":\"" + device + "\"}"), 20, &stop);
                std::this_thread::sleep_for(Seconds(pause(random)));
            }
        });

    // Another client is answered at once.
    QTest::qWait(3000);
    std::atomic<int> pinged{-1};
    std::atomic<double> pingSeconds{0};
    std::thread pinger([&] {
        const auto start = std::chrono::steady_clock::now();
        pinged = exchange(port, request(token, "GET", "/v1/ping"), 5);
        pingSeconds = Seconds(std::chrono::steady_clock::now() - start).count();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return pinged != -1; }, 6000));
    pinger.join();
    EXPECT_EQ(pinged, 200);
    EXPECT_LT(pingSeconds, 1.0);

    stop = true;
    for (std::thread& c : clients) c.join();

    // A later choice of the working renderer takes effect.
    std::atomic<int> chosen{-1};
    std::thread chooser([&] { chosen = exchange(port, request(token, "POST", "/v1/output", R"({"device":"net:working"})"), 15); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return chosen != -1; }, 16000));
    chooser.join();
    EXPECT_EQ(chosen, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.networkDevice() && player.networkDevice()->id == "working"; }, 3000));

    // Nothing of the dispatcher may outlive the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outstanding == 0; }, 15000));
    APIContext::shared().clear();
}
