// The media server as renderers meet it: curl on loopback fetches whole
// files, ranges and heads, and is refused what was never issued.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Network/ByteRange.h"
#include "Network/MediaServer.h"
#include "Platform/Clock.h"
#include "Platform/UniqueFd.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/MalformedHeaderLines.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel {
namespace {

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 251) % 26);
    return s;
}

struct Reply {
    std::string head;
    std::string body;
    int curlExit = -1;
};

Reply fetch(const std::string& url, const std::vector<std::string>& extra = {}) {
    const std::string dir = test::makeTempDir("curl");
    std::vector<std::string> args{"-s", "-D", dir + "/head", "-o", dir + "/body", "--max-time", "20"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(url);
    const test::ToolResult r = test::runTool("curl", args, 30);
    return Reply{test::readFile(dir + "/head"), test::readFile(dir + "/body"), r.exitCode};
}

class MediaServerTest : public ::testing::Test {
protected:
    MediaServerTest() : server(options(clock)) {
        dir = test::makeTempDir("media");
        content = pattern(1000);
        test::writeFile(dir + "/song.FLAC", content);
        url = *server.url(dir + "/song.FLAC", "127.0.0.1");
    }
    static MediaServer::Options options(const Clock& clock) {
        MediaServer::Options o;
        o.clock = &clock;
        o.addresses = [] { return std::vector<std::string>{"192.168.1.7"}; };
        return o;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port()); }

    ManualClock clock;
    MediaServer server;
    std::string dir, content, url;
};

TEST_F(MediaServerTest, UrlsCarryOneLastingTokenPerPathAndTheExtension) {
    EXPECT_EQ(url.rfind(base() + "/m/", 0), 0u) << url;
    EXPECT_TRUE(url.ends_with("/track.flac")) << url;
    EXPECT_EQ(server.url(dir + "/song.FLAC", "127.0.0.1"), url);
    const std::string token = url.substr(base().size() + 3, 32);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(server.path(token), dir + "/song.FLAC");

    const std::string other = *server.url(dir + "/noext", "10.0.0.9");
    EXPECT_NE(other.substr(0, other.size() - 9), url.substr(0, url.size() - 10));
    EXPECT_TRUE(other.ends_with("/track.bin")) << other;
    EXPECT_EQ(other.rfind("http://192.168.1.7:", 0), 0u) << other;
}

TEST_F(MediaServerTest, AnswersWholeRangedAndHeadRequests) {
    struct Case {
        std::string range;  // "" = none; "HEAD" = a HEAD request
        std::string status;
        std::string contentRange;  // "" = none expected
        size_t first, count;
    };
    const std::vector<Case> cases{
        {"", "200 OK", "", 0, 1000},
        {"bytes=0-", "206 Partial Content", "bytes 0-999/1000", 0, 1000},
        {"bytes=-100", "206 Partial Content", "bytes 900-999/1000", 900, 100},
        {"bytes=500-5000", "206 Partial Content", "bytes 500-999/1000", 500, 500},
        {"bytes=abc-100", "206 Partial Content", "bytes 900-999/1000", 900, 100},
        {"bytes=0-99,200-299", "200 OK", "", 0, 1000},
        {"items=0-10", "200 OK", "", 0, 1000},
        {"HEAD", "200 OK", "", 0, 0},
    };
    // What was sent under the token, counted across requests: bodies only.
    const std::string token = url.substr(base().size() + 3, 32);
    EXPECT_EQ(server.served(token), 0u);
    EXPECT_EQ(server.served("0123456789abcdef0123456789abcdef"), std::nullopt);
    uint64_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        std::vector<std::string> extra;
        if (c.range == "HEAD") extra = {"-I"};
        else if (!c.range.empty()) extra = {"-H", "Range: " + c.range};
        const Reply r = fetch(url, extra);
        ASSERT_EQ(r.curlExit, 0) << r.head;
        EXPECT_EQ(r.head.rfind("HTTP/1.1 " + c.status + "\r\n", 0), 0u) << r.head;
        EXPECT_NE(r.head.find("Content-Type: audio/flac\r\n"), std::string::npos);
        const size_t length = c.range == "HEAD" ? 1000 : c.count;
        EXPECT_NE(r.head.find("Content-Length: " + std::to_string(length) + "\r\n"), std::string::npos) << r.head;
        EXPECT_NE(r.head.find("contentFeatures.dlna.org: DLNA.ORG_OP=01;"), std::string::npos);
        EXPECT_NE(r.head.find("Accept-Ranges: bytes\r\n"), std::string::npos);
        EXPECT_EQ(r.head.find("Content-Range:") != std::string::npos, !c.contentRange.empty()) << r.head;
        if (!c.contentRange.empty()) {
            EXPECT_NE(r.head.find("Content-Range: " + c.contentRange + "\r\n"), std::string::npos) << r.head;
        }
        // curl prints a HEAD answer's head as its output: nothing may follow it.
        EXPECT_EQ(r.body, c.range == "HEAD" ? r.head : content.substr(c.first, c.count));
        // The count rises once the server's thread is past the send, which
        // may be just after curl has everything.
        sent += c.count;
        for (int wait = 0; wait < 500 && server.served(token) != sent; ++wait) ::usleep(10000);
        EXPECT_EQ(server.served(token), sent);
    }
}

// Another LAN host fetching a renderer's URL (any control point can read it
// from the renderer) does not pass for the renderer fetching it.
TEST_F(MediaServerTest, OnlyTheRendererItWasIssuedToCountsAsFetching) {
    const std::string token = url.substr(base().size() + 3, 32);
    EXPECT_EQ(fetch(url).body, content);
    for (int wait = 0; wait < 500 && server.served(token) != content.size(); ++wait) ::usleep(10000);
    ASSERT_EQ(server.served(token), content.size());
    EXPECT_EQ(fetch(url, {"--interface", "127.0.0.2"}).body, content);
    // Answered after the stranger's fetch is counted, if it were: the server has one thread.
    EXPECT_EQ(fetch(url, {"-I"}).curlExit, 0);
    EXPECT_EQ(server.served(token), content.size());
}

TEST_F(MediaServerTest, AnEmptyRangeOrOnePastTheEndIsUnsatisfiable) {
    for (const char* range : {"bytes=500-100", "bytes=1000-", "bytes=99999999999-"}) {
        const Reply r = fetch(url, {"-H", std::string("Range: ") + range});
        EXPECT_EQ(r.head.rfind("HTTP/1.1 416 ", 0), 0u) << range << "\n" << r.head;
        EXPECT_NE(r.head.find("Content-Range: bytes */1000\r\n"), std::string::npos) << r.head;
        EXPECT_TRUE(r.body.empty());
    }
}

TEST_F(MediaServerTest, ServesNothingItDidNotIssue) {
    const std::string token = url.substr(base().size() + 3, 32);
    const std::vector<std::string> refused{
        base() + "/",
        base() + "/m/0123456789abcdef0123456789abcdef/track.flac",  // never issued
        base() + "/x/" + token + "/track.flac",                      // not under /m/
        base() + "/m/",
        base() + dir + "/song.FLAC",                                 // the file's own path
        base() + "/etc/passwd",
        base() + "/m/..%2F..%2Fetc%2Fpasswd/track.flac",
        base() + "/m/%2E%2E/%2E%2E/etc/passwd",
    };
    for (const std::string& u : refused) {
        SCOPED_TRACE(u);
        const Reply r = fetch(u, {"--path-as-is"});
        EXPECT_EQ(r.head, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(r.body.empty());
    }
}

TEST_F(MediaServerTest, LargeFilesArriveWholeInChunks) {
    const std::string big = pattern(3 * MediaServer::kChunk + 12345);
    test::writeFile(dir + "/big.wav", big);
    const Reply r = fetch(*server.url(dir + "/big.wav", "127.0.0.1"));
    EXPECT_NE(r.head.find("Content-Type: audio/wav\r\n"), std::string::npos);
    EXPECT_TRUE(r.body == big) << r.body.size();
    const Reply tail = fetch(*server.url(dir + "/big.wav", "127.0.0.1"), {"-H", "Range: bytes=300000-"});
    EXPECT_TRUE(tail.body == big.substr(300000)) << tail.body.size();
}

// A raw connection that sends the given pieces one after another, runs
// `then`, and reads until the server closes; "" when it closed without a word.
std::string rawExchange(uint16_t port, const std::vector<std::string>& pieces, const std::function<void()>& then = {}) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return "connect failed";
    for (const std::string& p : pieces) {
        if (::send(fd.get(), p.data(), p.size(), MSG_NOSIGNAL) < 0) break;
        // Let the server read this piece on its own before the next one.
        pollfd pfd{fd.get(), POLLIN, 0};
        ::poll(&pfd, 1, 50);
    }
    if (then) then();
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd pfd{fd.get(), POLLIN, 0};
        if (::poll(&pfd, 1, 20000) <= 0) return out + "<no close>";
        const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
        if (n <= 0) return out;
        out.append(buf, size_t(n));
    }
}

TEST_F(MediaServerTest, GathersARequestOverSeveralReadsAndRefusesAnOversizedOne) {
    const std::string path = url.substr(base().size());
    const std::string reply =
        rawExchange(server.port(), {"GET " + path + " HTTP/1.1\r\nHo", "st: x\r\nRange: bytes=0-9\r\n", "\r\n"});
    EXPECT_EQ(reply.rfind("HTTP/1.1 206 Partial Content\r\n", 0), 0u) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\n" + content.substr(0, 10))) << reply;

    const std::string huge = "GET " + path + " HTTP/1.1\r\nX-Pad: " + std::string(MediaServer::kMaxRequest, 'p') + "\r\n\r\n";
    EXPECT_EQ(rawExchange(server.port(), {huge}).rfind("HTTP/1.1 431 ", 0), 0u);
    // A request that never ends is cut off once its time is up.
    EXPECT_EQ(rawExchange(server.port(), {"GET / HTTP/1.1\r\nHost: x\r\n"}, [&] { clock.advance(11); }), "");
}

// A request that carries a body gets an answer: served like any other once
// its body is in, refused when the body is chunked, longer than a request
// (413, as every server of the app answers) or of a length that cannot be
// read (never taken as no body).
TEST_F(MediaServerTest, RequestsWithABodyAreAnswered) {
    const std::string head = "POST " + url.substr(base().size()) + " HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\n";
    const std::string small = rawExchange(server.port(), {head + "Content-Length: 5\r\n\r\nhello"});
    EXPECT_EQ(small.rfind("HTTP/1.1 206 Partial Content\r\n", 0), 0u) << small;
    EXPECT_TRUE(small.ends_with("\r\n\r\n" + content.substr(0, 10))) << small;
    const std::string bad = "400 Bad Request", tooLarge = "413 Content Too Large";
    const std::pair<std::string, std::string> cases[] = {
        {"Content-Length: 100000", tooLarge},
        {"Content-Length: 18446744073709551617", tooLarge},
        {"Transfer-Encoding: chunked", bad},
        {"Content-Length: -1", bad},
        {"Content-Length: +5", bad},
        {"Content-Length: 5x", bad},
        {"Content-Length : 5", bad},  // no header to one reader, a length to another
    };
    for (const auto& [line, status] : cases) {
        const std::string reply = rawExchange(server.port(), {head + line + "\r\n\r\n" + std::string(5000, 'x')});
        EXPECT_EQ(reply, "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n") << line;
    }
}

// Lines that readers of the same bytes take in different ways are refused.
TEST_F(MediaServerTest, FoldedAndColonlessHeaderLinesAreBadRequests) {
    const std::string head = "GET " + url.substr(base().size()) + " HTTP/1.1\r\nHost: x\r\n";
    for (const test::MalformedHeaderLine& c : test::kMalformedHeaderLines)
        EXPECT_EQ(rawExchange(server.port(), {head + c.lines + "\r\n\r\n"}),
                  "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            << c.what;
    EXPECT_EQ(rawExchange(server.port(), {head + "\r\n"}).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

// A URL it issued whose file it cannot serve is answered 404 only after a
// pause: a renderer told to play the next track may fetch the failed one
// again first, and an answer before it has let go of that stream silences
// the next as well. Meanwhile a peer that gives up is let go.
TEST_F(MediaServerTest, AnIssuedFileItCannotServeIsRefusedAfterAPause) {
    test::writeFile(dir + "/empty.flac", "");
    test::writeFile(dir + "/gone.flac", content);
    const std::string gone = *server.url(dir + "/gone.flac", "127.0.0.1");
    ASSERT_TRUE(std::filesystem::remove(dir + "/gone.flac"));
    for (const std::string& u : {gone, *server.url(dir + "/empty.flac", "127.0.0.1"), *server.url(dir, "127.0.0.1")}) {
        SCOPED_TRACE(u);
        UniqueFd fd(test::connectLoopback(server.port()));
        const std::string request = "GET " + u.substr(base().size()) + " HTTP/1.1\r\nHost: x\r\n\r\n";
        ASSERT_EQ(::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        pollfd pfd{fd.get(), POLLIN, 0};
        EXPECT_EQ(::poll(&pfd, 1, 300), 0) << "answered at once";
        clock.advance(1);
        std::string reply;
        char buf[512];
        for (ssize_t n; ::poll(&pfd, 1, 5000) > 0 && (n = ::recv(fd.get(), buf, sizeof buf, 0)) > 0;)
            reply.append(buf, size_t(n));
        EXPECT_EQ(reply, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    // A peer that closes while it waits is closed at once; the next is answered all the same.
    UniqueFd early(test::connectLoopback(server.port()));
    const std::string request = "GET " + gone.substr(base().size()) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    ::send(early.get(), request.data(), request.size(), MSG_NOSIGNAL);
    early.reset();
    const std::string reply = rawExchange(server.port(), {request}, [&] { clock.advance(1); });
    EXPECT_EQ(reply.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << reply;
}

// One LAN host holding idle connections, more than the server holds in
// all, keeps a renderer (curl, from another address) out no longer: the host
// holds its share, and a full server takes from the host holding the most.
TEST_F(MediaServerTest, ARendererIsServedWhileALanHostHoldsIdleConnections) {
    std::vector<UniqueFd> idle;
    for (int i = 0; i < 70; ++i) {
        idle.emplace_back(test::connectLoopback(server.port(), "127.0.0.2"));
        ::send(idle.back().get(), "G", 1, MSG_NOSIGNAL);
    }
    for (int n = 0; n < 3; ++n) {
        const Reply r = fetch(url);
        EXPECT_EQ(r.curlExit, 0);
        EXPECT_EQ(r.body, content);
    }
    // The host's own connections made room for each other: a share of them is still open.
    size_t open = 0;
    for (const UniqueFd& fd : idle) {
        char byte;
        open += ::recv(fd.get(), &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
    }
    EXPECT_EQ(open, 16u);
}

TEST(MediaServerRules, PrivatePeers) {
    for (const char* peer : {"10.1.2.3", "127.0.0.1", "169.254.0.9", "172.16.0.1", "172.31.255.255", "192.168.0.2",
                             "fe80::1%en0", "fd00::2", "::1", "::ffff:192.168.1.2"})
        EXPECT_TRUE(MediaServer::isPrivate(peer)) << peer;
    for (const char* peer : {"172.32.0.1", "8.8.8.8", "100.64.0.1", "2001:db8::1", "::ffff:8.8.8.8", "", "10.0.0"})
        EXPECT_FALSE(MediaServer::isPrivate(peer)) << peer;
}

TEST(MediaServerRules, TheLocalAddressNearestThePeer) {
    const std::vector<std::string> mine{"10.0.0.5", "192.168.1.7"};
    struct Case {
        std::optional<std::string> peer;
        std::optional<std::string> expected;
    };
    for (const Case& c : std::vector<Case>{{"192.168.1.40", "192.168.1.7"},
                                           {"10.0.0.77", "10.0.0.5"},
                                           {"renderer.local", "10.0.0.5"},
                                           {std::nullopt, "10.0.0.5"},
                                           {"127.0.0.1", "127.0.0.1"}})
        EXPECT_EQ(MediaServer::localIP(mine, c.peer), c.expected) << c.peer.value_or("none");
    EXPECT_EQ(MediaServer::localIP({}, "192.168.1.40"), std::nullopt);
}

TEST(MediaServerRules, ContentTypes) {
    for (const auto& [ext, type] : std::vector<std::pair<std::string, std::string>>{
             {"flac", "audio/flac"}, {"M4A", "audio/mp4"}, {".mp3", "audio/mpeg"}, {"wave", "audio/wav"},
             {"aifc", "audio/aiff"}, {"oga", "audio/ogg"}, {"dsf", "audio/x-dsf"}, {"dff", "audio/x-dff"},
             {"", "application/octet-stream"}, {"txt", "application/octet-stream"}})
        EXPECT_EQ(MediaServer::mime(ext), type) << ext;
}

TEST(MediaServerRules, ByteRanges) {
    struct Case {
        std::optional<std::string> header;
        ByteRange expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, {0, 999, false, false}},
        {"bytes=0-", {0, 999, true, false}},
        {"bytes=10-19", {10, 19, true, false}},
        {"bytes=-100", {900, 999, true, false}},
        {"bytes=-5000", {0, 999, true, false}},
        {"bytes=5000-", {5000, 999, true, true}},
        {"bytes=-", {0, 999, true, false}},
        {"bytes=500-100", {500, 100, true, true}},
        {"bytes=0-99,200-299", {0, 999, false, false}},
        {"Bytes=0-9", {0, 999, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ByteRange::parse(c.header, 1000), c.expected) << c.header.value_or("none");
}

}  // namespace
}  // namespace quavel
