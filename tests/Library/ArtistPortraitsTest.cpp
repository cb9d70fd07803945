// Artist portraits against a server on loopback: one download for many views
// of one artist, failures remembered and not tried again, the HTTP status
// ignored, a load given up not counted as a failure, and the cache's bound.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "Library/ArtistPortraits.h"
#include "Platform/Http.h"
#include "support/LocalHttpServer.h"
#include "support/QuittingProcess.h"

namespace quavel {
namespace {

using test::LocalHttpServer;

std::string png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

struct ArtistPortraitsTest : ::testing::Test {
    const std::string picture = png(600, 400);
    LocalHttpServer server{[this](const LocalHttpServer::Request& r) -> LocalHttpServer::Reply {
        if (r.target.starts_with("/photo")) return {LocalHttpServer::response(200, picture, {{"Content-Type", "image/png"}})};
        if (r.target == "/error-with-photo") return {LocalHttpServer::response(404, picture)};
        if (r.target == "/page") return {LocalHttpServer::response(200, "<html>no</html>")};
        if (r.target == "/held") return {"", true};
        return {LocalHttpServer::response(500, "")};
    }};
    std::map<std::string, std::optional<std::string>> addresses;
    std::vector<std::string> lookups;
    // Answers kept back instead of given at once, when set.
    bool deferred = false;
    std::vector<ArtistPortraits::Answer> pending;

    std::unique_ptr<ArtistPortraits> make(size_t capacity = ArtistPortraits::kCapacity) {
        return std::make_unique<ArtistPortraits>(
            [this](const std::string& name, ArtistPortraits::Answer answer) {
                lookups.push_back(name);
                const auto url = addresses.contains(name) ? addresses[name] : std::nullopt;
                if (deferred) pending.push_back([answer, url](std::optional<std::string>) { answer(url); });
                else answer(url);
            },
            Http::shared(), capacity);
    }
    static bool settle(const std::function<bool()>& cond) { return QTest::qWaitFor(cond, 20000); }
    size_t hits(const std::string& target) const {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.target == target;
        return n;
    }
};

TEST_F(ArtistPortraitsTest, ManyViewsOfOneArtistShareOneDownload) {
    auto portraits = make();
    addresses["Ana"] = server.url("/photo-ana");
    for (int view = 0; view < 5; ++view) portraits->request("Ana");
    EXPECT_TRUE(portraits->loading("Ana"));
    ASSERT_TRUE(settle([&] { return !portraits->loading("Ana"); }));
    const auto image = portraits->cached("Ana");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(480, 320));  // scaled down to the largest edge kept
    portraits->request("Ana");
    EXPECT_FALSE(portraits->loading("Ana"));
    EXPECT_EQ(hits("/photo-ana"), 1u);
    EXPECT_EQ(lookups, std::vector<std::string>{"Ana"});
    EXPECT_EQ(server.requests()[0].header("User-Agent"), ArtistPortraits::kUserAgent);
}

TEST_F(ArtistPortraitsTest, FailuresAreRememberedAndTheStatusDoesNotMatter) {
    auto portraits = make();
    addresses["Page"] = server.url("/page");
    addresses["Status"] = server.url("/error-with-photo");
    addresses["Broken"] = server.url("/nothing");
    addresses["File"] = "file:///etc/passwd";
    addresses["None"] = std::nullopt;
    QSignalSpy loaded(portraits.get(), &ArtistPortraits::loaded);
    for (const char* name : {"Page", "Status", "Broken", "File", "None", "Unknown"}) portraits->request(name);
    ASSERT_TRUE(settle([&] { return loaded.count() == 6; }));
    EXPECT_TRUE(portraits->cached("Status"));
    for (const char* name : {"Page", "Broken", "File", "None", "Unknown"}) {
        EXPECT_TRUE(portraits->missed(name)) << name;
        EXPECT_FALSE(portraits->cached(name)) << name;
    }
    EXPECT_EQ(server.requests().size(), 3u);  // the file address is never fetched
    const size_t asked = lookups.size();
    for (const char* name : {"Page", "Broken", "File", "None", "Status"}) portraits->request(name);
    EXPECT_EQ(lookups.size(), asked);
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(ArtistPortraitsTest, ALoadNobodyWantsIsGivenUpWithoutBecomingAMiss) {
    auto portraits = make();
    addresses["Ana"] = server.url("/photo-ana");
    deferred = true;
    portraits->request("Ana");
    portraits->release("Ana");
    ASSERT_EQ(pending.size(), 1u);
    pending[0](std::nullopt);  // the address arrives after the view went away
    EXPECT_FALSE(portraits->loading("Ana"));
    EXPECT_FALSE(portraits->missed("Ana"));
    EXPECT_EQ(server.requests().size(), 0u);

    // A download under way is stopped when its last view goes away.
    deferred = false;
    addresses["Held"] = server.url("/held");
    portraits->request("Held");
    portraits->request("Held");
    ASSERT_TRUE(server.waitForRequests(1));
    portraits->release("Held");
    EXPECT_TRUE(portraits->loading("Held"));  // one view still wants it
    portraits->release("Held");
    ASSERT_TRUE(settle([&] { return !portraits->loading("Held"); }));
    EXPECT_FALSE(portraits->missed("Held"));
    // Wanted again later: loaded again.
    addresses["Ana"] = server.url("/photo-ana");
    portraits->request("Ana");
    ASSERT_TRUE(settle([&] { return portraits->cached("Ana").has_value(); }));
}

TEST_F(ArtistPortraitsTest, TheCacheKeepsTheMostRecentlyUsed) {
    auto portraits = make(2);
    for (const char* name : {"A", "B", "C"}) addresses[name] = server.url(std::string("/photo-") + name);
    for (const char* name : {"A", "B"}) {
        portraits->request(name);
        ASSERT_TRUE(settle([&] { return portraits->cached(name).has_value(); }));
    }
    EXPECT_TRUE(portraits->cached("A"));  // A is now the most recent
    portraits->request("C");
    ASSERT_TRUE(settle([&] { return portraits->cached("C").has_value(); }));
    EXPECT_EQ(portraits->size(), 2u);
    EXPECT_TRUE(portraits->cached("A"));
    EXPECT_FALSE(portraits->cached("B"));
    EXPECT_FALSE(portraits->missed("B"));  // dropped for room, not a failure: asked again when wanted
    portraits->request("B");
    EXPECT_TRUE(portraits->loading("B"));
    ASSERT_TRUE(settle([&] { return !portraits->loading("B"); }));
}

// A quit while downloads wait on a server that does not answer: they end at
// once, nothing is decoded or answered after, and no thread is left to run
// on past main.
TEST_F(ArtistPortraitsTest, AStopEndsTheDownloadsUnderWayAndLeavesNoThread) {
    auto portraits = make();
    QSignalSpy loaded(portraits.get(), &ArtistPortraits::loaded);
    for (const char* name : {"Ana", "Bruno", "Carla"}) {
        addresses[name] = server.url("/held");
        portraits->request(name);
    }
    ASSERT_TRUE(settle([&] { return server.requests().size() == 3; }));
    const int threads = test::threadsNamed("Quavel.portrait");
    portraits->stop();
    EXPECT_EQ(test::threadsNamed("Quavel.portrait"), threads - 3);
    QCoreApplication::processEvents();  // an answer posted would be handed on here
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_TRUE(portraits->loading("Ana"));
    EXPECT_FALSE(portraits->missed("Ana"));
}

TEST(ArtistPortraitAddresses, OnlyWebAddressesAreFetchedAndOnlyPicturesKept) {
    for (const char* ok : {"https://upload.example.org/a.jpg", "http://127.0.0.1:8080/x"})
        EXPECT_TRUE(ArtistPortraits::fetchable(ok)) << ok;
    for (const char* bad : {"file:///etc/passwd", "data:image/png;base64,AAAA", "ftp://x/y", "https://", "", "not a url"})
        EXPECT_FALSE(ArtistPortraits::fetchable(bad)) << bad;
    EXPECT_FALSE(ArtistPortraits::decode("<html></html>"));
    EXPECT_FALSE(ArtistPortraits::decode(""));
    EXPECT_TRUE(ArtistPortraits::decode(png(10, 10)));
}

}  // namespace
}  // namespace quavel
