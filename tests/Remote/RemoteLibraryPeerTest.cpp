// This computer's client and another computer's real server in one process,
// as two instances find each other through an injected browser: pairing
// with the code the server shows, the first pass bringing its library and
// state, a track's bytes through /file exactly as the track cache asks for
// them, and disconnecting, which the server sees as a forgotten device.

#include <gtest/gtest.h>

#include <QTest>

#include <fstream>
#include <future>

#include "Library/Library.h"
#include "Remote/RemoteHarness.h"
#include "Remote/RemoteLibrary.h"
#include "Remote/RemoteLibraryStores.h"

namespace quavel {
namespace {

struct PeerBrowser : RemoteLibrary::Browser {
    std::map<std::string, RemoteLibrary::Address> peers;
    void browse(std::function<void(std::vector<std::string>)> changed) override {
        std::vector<std::string> names;
        for (const auto& [name, address] : peers) names.push_back(name);
        changed(names);
    }
    void stop() override {}
    void resolve(const std::string& name, std::function<void(std::optional<RemoteLibrary::Address>)> done) override {
        const auto it = peers.find(name);
        done(it == peers.end() ? std::nullopt : std::optional(it->second));
    }
};

TEST(RemoteLibraryPeer, PairsSyncsDownloadsAndLeaves) {
    // The other computer: a library of two real files, its server on loopback.
    test::RemoteLibraryStores theirs;
    std::vector<Track> tracks;
    for (const char* name : {"01 Uno.flac", "02 Dos \xe9.flac"}) {  // the second named in Latin-1
        Track t;
        t.path = theirs.dir + "/" + name;
        t.title = std::string(name, 6);
        std::ofstream(t.path, std::ios::binary) << std::string(300000, name[1]);
        tracks.push_back(t);
    }
    theirs.library->useRemote("Otro");
    theirs.library->applyRemote(tracks);
    ASSERT_TRUE(QTest::qWaitFor([&] { return theirs.library->tracks().size() == 2; }, 5000));
    test::RemoteHarness server(0, [&](RemoteServer::Options& o) {
        o.syncLibrary = [&] { return theirs.library.get(); };
        o.knownPath = [&](const std::string& path) { return theirs.library->track(path).has_value(); };
    });
    server.start();

    // This computer finds it by name.
    test::RemoteLibraryStores ours;
    auto* browser = new PeerBrowser;
    browser->peers["Estudio"] = {"127.0.0.1", server.port()};
    RemoteLibrary client(ours.options(browser, "http://127.0.0.1:9"));
    client.attach(ours.library.get());
    client.startBrowsing();
    ASSERT_EQ(client.found().size(), 1u);

    bool over = false;
    client.pair(client.found()[0], server.server->state().code(), [&] { over = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return over; }, 10000));
    ASSERT_TRUE(client.isActive()) << client.lastError().value_or("");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.syncing() && ours.library->tracks().size() == 2; }, 10000));
    EXPECT_TRUE(client.online());
    EXPECT_EQ(ours.library->remoteName(), "Estudio");
    EXPECT_TRUE(ours.stats->mirroring());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.server->state().devices().size() == 1; }, 5000));
    EXPECT_EQ(server.server->state().devices()[0].name, "Este");

    // A track as the cache downloads it.
    const std::optional<Http::Request> request = ours.cache->remote()(tracks[1].path);
    ASSERT_TRUE(request);
    // The server asks the main thread whether the path is in its library: wait here serving it.
    auto download = std::async(std::launch::async, [&] { return Http::shared().perform(*request); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return download.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                10000));
    const Http::Response file = download.get();
    EXPECT_EQ(file.status, 200);
    EXPECT_TRUE(file.body == std::string(300000, '2')) << file.body.size() << " bytes";

    client.disconnect();
    EXPECT_EQ(ours.library->remoteName(), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.server->state().devices().empty(); }, 5000));
}

}  // namespace
}  // namespace quavel
