// The route table: the 401 gate, the API bridge with its Origin rule,
// covers, icons and unpairing.

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "Remote/RemoteHarness.h"

using namespace quavel;
using namespace quavel::test;

TEST(RemoteRoutes, EverythingButThePublicRoutesNeedsAPairedDevice) {
    RemoteHarness h;
    h.start();
    const std::string token = h.pair();
    // The status expected without a cookie, then with one. A negative paired value skips the
    // second request: a paired POST /unpair would forget the device, and the rows after it would
    // get 401.
    struct Case {
        const char* method;
        const char* target;
        int unpaired, paired;
    };
    // Being public depends on method and path together: GET / is open, while POST / is stopped at
    // the gate and turns into 404 only once paired. Unknown paths also answer 401 first, so an
    // unpaired caller cannot tell which routes exist.
    const std::vector<Case> cases = {
        {"GET", "/", 200, 200},          {"GET", "/manifest.webmanifest", 200, 200},
        {"GET", "/session", 200, 200},   {"POST", "/", 401, 404},
        {"GET", "/art?album_id=x", 401, 404}, {"GET", "/nothing", 401, 404},
        {"GET", "/api/v1", 401, 404},    {"GET", "/api/v1/status", 401, 200},
        {"POST", "/unpair", 401, -1},    {"GET", "/sync/revision", 401, 503},  // no library in this harness
    };
    for (const Case& c : cases) {
        const Exchange e = talk(h.port(), request(c.method, c.target));
        EXPECT_EQ(statusOf(e.reply), c.unpaired) << c.method << " " << c.target;
        // The text is compared only for 401, since the public routes answer with pages and other
        // content that has no error field.
        if (c.unpaired == 401) {
            EXPECT_EQ(bodyOf(e.reply)["error"], "Este dispositivo no está emparejado");
        }
        if (c.paired < 0) continue;
        EXPECT_EQ(statusOf(talk(h.port(), request(c.method, c.target, {cookie(token)})).reply), c.paired)
            << c.method << " " << c.target << " paired";
    }
    EXPECT_EQ(bodyOf(talk(h.port(), request("GET", "/nothing", {cookie(token)})).reply)["error"], "Ruta desconocida");
}

TEST(RemoteRoutes, UnpairedRequestIsRefusedBeforeItsBodyIsRead) {
    RemoteHarness h;
    const uint16_t port = h.start();
    // The head announces 7,000,000 bytes and none follow. A server that waited for the body before
    // checking the cookie would leave readUntil without an answer.
    OpenConnection c(port, "POST /api/v1/control HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 7000000\r\n\r\n");
    // The error body is a JSON object, so a closing brace marks the end of the reply.
    ASSERT_TRUE(c.readUntil([](const std::string& t) { return t.ends_with("}"); }));
    EXPECT_EQ(statusOf(c.text()), 401);
    // A chunked body is refused as a bad request. The answer is 400 and not 401 although no cookie
    // is sent, so here the framing decides and not the pairing.
    const Exchange chunked = talk(port, "POST /pair HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
    EXPECT_EQ(statusOf(chunked.reply), 400);
}

TEST(RemoteRoutes, AnUnreadableLengthOrAnOversizedHeadIsAnsweredAndNeverRouted) {
    RemoteHarness h;
    h.start();
    const std::string token = h.pair();
    // Each row carries a valid cookie, so the refusal cannot come from the pairing gate. The
    // padding of 70,000 bytes alone exceeds 64 KB (65,536), which gives 431 and not 400.
    const struct {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        // Read as no body, these would toggle the current track's favourite.
        {"negative length", request("POST", "/api/v1/favorite", {cookie(token), "Content-Length: -1"}, "{}", false), 400},
        {"length with letters", request("POST", "/api/v1/favorite", {cookie(token), "Content-Length: 5x"}, "{}", false), 400},
        {"header block over 64 KB", request("GET", "/api/v1/status", {cookie(token), "X-Pad: " + std::string(70'000, 'x')}), 431},
    };
    for (const auto& c : cases) {
        const Exchange e = talk(h.port(), c.bytes);
        EXPECT_EQ(statusOf(e.reply), c.code) << c.what;
        EXPECT_TRUE(bodyOf(e.reply)["error"].is_string()) << c.what;
    }
    // The status alone would not show whether the request was also acted on; the empty call list
    // proves that none of the three reached the API.
    EXPECT_TRUE(h.takeCalls().empty());
}

TEST(RemoteRoutes, BridgeHandsTheApiPathQueryAndBodyOn) {
    RemoteHarness h;
    h.start();
    const std::string token = h.pair();
    // The bridge drops the leading /api and splits off the query: /api/v1/control?x=1 reaches the
    // API as /v1/control with x = "1".
    const Exchange e = talk(h.port(), request("POST", "/api/v1/control?x=1", {cookie(token)}, R"({"action":"next"})"));
    EXPECT_EQ(statusOf(e.reply), 200);
    // The harness echoes the path it was given. Its "a/b" shows that slashes are passed on
    // unescaped.
    EXPECT_TRUE(e.reply.ends_with(R"({"path":"/v1/control","url":"a/b"})"));
    talk(h.port(), request("POST", "/api/v1/favorite", {cookie(token)}));
    // A status chosen by the API itself comes through with its reason phrase. The refused call
    // still counts among the three below.
    const Exchange conflict = talk(h.port(), request("POST", "/api/v1/volume", {cookie(token)}, R"({"level":90})"));
    EXPECT_TRUE(conflict.reply.starts_with("HTTP/1.1 409 Conflict\r\n"));
    const auto calls = h.takeCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "POST");
    EXPECT_EQ(calls[0].query.at("x"), "1");
    // The extra parentheses keep the preprocessor from splitting the braced value at its comma
    // into two macro arguments.
    EXPECT_EQ(calls[0].body, (Json{{"action", "next"}}));
    EXPECT_EQ(calls[1].body, Json::object()) << "an empty body is an empty object";
}

TEST(RemoteRoutes, OriginRuleAndBodyRuleOfTheBridge) {
    RemoteHarness h(0, [](RemoteServer::Options& o) { o.extraHosts = {"192.168.1.5"}; });
    h.start();
    const std::string token = h.pair();
    struct Case {
        const char* method;
        const char* path;
        std::vector<std::string> headers;
        const char* body;
        int status;
        // Null means that only the status is compared.
        const char* error;
    };
    const std::string host = "Host: 192.168.1.5:47850";
    // A POST with an Origin must match the Host in scheme, name and port, so https against http is
    // refused. A missing Origin passes, and a GET is not held to the rule. The array body with a
    // foreign Origin gives 400 and not 403: the body is checked first. In the rebound.example row
    // Origin and Host agree, yet it is refused because that host is not one of the server's own.
    // Reindexing is closed to both methods, even without an Origin.
    const std::vector<Case> cases = {
        {"POST", "/api/v1/control", {host, "Origin: http://192.168.1.5:47850"}, "{}", 200, nullptr},
        {"POST", "/api/v1/control", {host, "Origin: https://192.168.1.5:47850"}, "{}", 403, "Origen no permitido"},
        {"POST", "/api/v1/control", {host, "Origin: http://evil.example"}, "{}", 403, "Origen no permitido"},
        {"POST", "/api/v1/control", {host}, "{}", 200, nullptr},
        {"GET", "/api/v1/status", {host, "Origin: http://evil.example"}, "", 200, nullptr},
        {"POST", "/api/v1/control", {host, "Origin: http://evil.example"}, "[1,2]", 400, "El cuerpo no es JSON válido"},
        {"POST", "/api/v1/control", {host}, "{bad", 400, "El cuerpo no es JSON válido"},
        {"POST", "/api/v1/control", {"Host: rebound.example:47850", "Origin: http://rebound.example:47850"}, "{}", 403,
         "Origen no permitido"},
        {"GET", "/api/v1/reindex", {host}, "", 403, "No disponible desde el mando"},
        {"POST", "/api/v1/reindex", {host}, "", 403, "No disponible desde el mando"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> headers = c.headers;
        headers.push_back(cookie(token));
        std::string bytes = request(c.method, c.path, headers, c.body);
        // request() writes its own Host line, which has to go so that the row's Host is the only
        // one. It is 17 bytes long with its line end: 6 for "Host: ", 9 for the address and 2 for
        // CR LF. If request() stopped writing exactly this line, find() would return npos and
        // erase() would throw.
        bytes.erase(bytes.find("Host: 127.0.0.1\r\n"), 17);
        const Exchange e = talk(h.port(), bytes);
        EXPECT_EQ(statusOf(e.reply), c.status) << c.method << " " << c.path << " " << c.headers.back();
        if (c.error) {
            EXPECT_EQ(bodyOf(e.reply)["error"], c.error);
        }
    }
}

TEST(RemoteRoutes, CoverSizesAreClampedAndMissingAlbumsAre404) {
    RemoteHarness h;
    h.start();
    const std::string token = h.pair();
    // The range is 80 to 1600 with 600 as the default. Numbers outside it are pulled to the nearer
    // end (5000 gives 1600, -3 gives 80), while text or a missing size gives 600. A leading plus
    // is accepted, and a number too long for an integer counts as very large, not as unreadable.
    const std::vector<std::pair<std::string, int>> sizes = {
        {"&size=5000", 1600}, {"&size=abc", 600}, {"&size=-3", 80}, {"", 600}, {"&size=+700", 700},
        {"&size=99999999999999999999999", 1600}, {"&size=80", 80}};
    for (const auto& [query, size] : sizes) {
        const Exchange e = talk(h.port(), request("GET", "/art?album_id=a1" + query, {cookie(token)}));
        EXPECT_EQ(statusOf(e.reply), 200) << query;
        EXPECT_NE(e.reply.find("Content-Type: image/jpeg\r\n"), std::string::npos);
        EXPECT_NE(e.reply.find("Cache-Control: private, max-age=86400\r\n"), std::string::npos);
        EXPECT_TRUE(e.reply.ends_with("\r\n\r\nJPEG"));
        // Calling back() on an empty vector is undefined, so the test stops here if the cover
        // source was not asked.
        ASSERT_FALSE(h.coverSizes.empty());
        // The reply bytes are the same for each size, so the clamped value can be seen only in
        // what the harness recorded.
        EXPECT_EQ(h.coverSizes.back(), size) << query;
    }
    // Without an album_id there is no cover. The 404 is sent with no-store, unlike the covers, so
    // a browser does not hold on to the absence for a day.
    const Exchange missing = talk(h.port(), request("GET", "/art", {cookie(token)}));
    EXPECT_EQ(statusOf(missing.reply), 404);
    EXPECT_NE(missing.reply.find("Content-Type: text/plain\r\nContent-Length: 0\r\nCache-Control: no-store"), std::string::npos);
}

TEST(RemoteRoutes, IconIsA180PixelPngForEveryIconPath) {
    RemoteHarness h;
    h.start();
    // No cookie is sent: the icons have to load before the device is paired.
    for (const char* path : {"/icon.png", "/apple-touch-icon.png", "/apple-touch-icon-precomposed.png"}) {
        const Exchange e = talk(h.port(), request("GET", path));
        ASSERT_EQ(statusOf(e.reply), 200) << path;
        EXPECT_NE(e.reply.find("Cache-Control: private, max-age=86400\r\n"), std::string::npos);
        // The first blank line ends the head; everything after it is binary and is kept as it is,
        // zero bytes included, since std::string carries its length.
        const std::string png = e.reply.substr(e.reply.find("\r\n\r\n") + 4);
        QImage image;
        ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG"));
        EXPECT_EQ(image.size(), QSize(180, 180));
        // The mask drops the alpha byte, so only the colour near the corner is compared. The
        // expected value goes through QColor as well, to get the same rounding from fractions to
        // bytes.
        EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, QColor::fromRgbF(0.07f, 0.07f, 0.07f).rgb() & 0xFFFFFF);
    }
}

TEST(RemoteRoutes, UnpairForgetsTheDeviceClearsTheCookieAndEndsItsStream) {
    RemoteHarness h;
    h.start();
    // Two devices are needed to show that unpairing touches only the one whose cookie was sent.
    const std::string leaving = h.pair("A");
    const std::string staying = h.pair("B");
    OpenConnection leavingStream(h.port(), request("GET", "/events", {cookie(leaving)}));
    OpenConnection stayingStream(h.port(), request("GET", "/events", {cookie(staying)}));
    // Both streams must have delivered their first event before the unpairing. Otherwise a stream
    // that was not yet set up could be mistaken for one that was closed.
    ASSERT_TRUE(leavingStream.readUntil([](const std::string& t) { return t.find("event: status") != std::string::npos; }));
    ASSERT_TRUE(stayingStream.readUntil([](const std::string& t) { return t.find("event: status") != std::string::npos; }));
    const Exchange e = talk(h.port(), request("POST", "/unpair", {cookie(leaving)}));
    EXPECT_EQ(statusOf(e.reply), 200);
    // An empty value with Max-Age=0 makes the browser delete its cookie at once.
    EXPECT_NE(e.reply.find("Set-Cookie: quavel_remote=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict\r\n"), std::string::npos);
    EXPECT_EQ(bodyOf(e.reply), (Json{{"ok", true}}));
    EXPECT_TRUE(leavingStream.closedWithin(5));
    // A short wait is enough here, because it has to run out in full for the check to pass.
    EXPECT_FALSE(stayingStream.closedWithin(0.3));
    // Reading the file afresh shows that the removal was saved and not just made in memory.
    const RemoteStore store = RemoteStore::load(h.storePath);
    ASSERT_EQ(store.devices.size(), 1u);
    EXPECT_EQ(store.devices[0].name, "B");
    EXPECT_EQ(statusOf(talk(h.port(), request("GET", "/api/v1/status", {cookie(leaving)})).reply), 401);
    // Forgetting on the computer ends every stream; the forgotten cookie is refused.
    h.server->forget(store.devices[0].id);
    EXPECT_TRUE(stayingStream.closedWithin(5));
    EXPECT_EQ(statusOf(talk(h.port(), request("GET", "/api/v1/status", {cookie(staying)})).reply), 401);
    // The device list in the state may follow a little later than the refusal. qWaitFor runs the
    // Qt event loop meanwhile, so queued updates can arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.server->state().devices().empty(); }));
}
