/*
 * Runs the HTTP client against a small server inside the test process and checks the status, body
 * and failure kind that come back. A test gives the server a lambda that turns a received request
 * into raw reply bytes, aims an Http::Request at server.url(), and passes it to perform, download
 * or receive. Because replies are raw bytes, a test can send truncated or malformed answers, and
 * the hold flag leaves an exchange unfinished for the time-out and cancel tests. The server also
 * records the requests it got, so a test can check that something was sent, or that nothing was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Platform/AtomicFile.h"
#include "Platform/Http.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using test::LocalHttpServer;
namespace fs = std::filesystem;

namespace {

// With hold set, the exchange does not end after these bytes, so only a time-out or a cancel on
// the client's side can finish it.
LocalHttpServer::Reply reply(std::string bytes, bool hold = false) { return {std::move(bytes), hold}; }

LocalHttpServer::Reply ok(const std::string& body) { return reply(LocalHttpServer::response(200, body)); }

// A port where nothing listens: one a server just gave back.
int closedPort() {
    LocalHttpServer server([](const auto&) { return ok(""); });
    // The return value is read before the server is destroyed, so the caller gets the number of a
    // port that has just been released.
    return server.port();
}

}  // namespace

TEST(Http, SendsTheRequestAndReadsTheResponse) {
    LocalHttpServer server([](const LocalHttpServer::Request& r) {
        // Echoing method, target and body lets one comparison check all three, and 201 shows that
        // ok() accepts a success other than 200.
        return reply(LocalHttpServer::response(201, r.method + " " + r.target + " [" + r.body + "]",
                                               {{"X-Reply", "yes"}, {"Set-Cookie", "a=1"}}));
    });
    struct Case {
        const char* method;
        std::string body;
        const char* expected;
    };
    // A null expected text makes the loop build it from the case, as the 5000-byte PUT needs. HEAD
    // expects an empty body whatever the lambda wrote, since an answer to HEAD carries none, and
    // it must still count as ok().
    const Case cases[] = {
        {"GET", "", "GET /p?q=1 []"},
        {"POST", "{\"a\":1}", "POST /p?q=1 [{\"a\":1}]"},
        {"PUT", std::string(5000, 'x'), nullptr},  // a larger body, sent without Expect: 100-continue
        {"DELETE", "", "DELETE /p?q=1 []"},
        {"HEAD", "", ""},
    };
    for (const auto& c : cases) {
        Http::Request request;
        request.method = c.method;
        request.url = server.url("/p?q=1");
        request.body = c.body;
        request.headers = {{"Authorization", "Bearer t"}};
        const auto response = Http().perform(request);
        EXPECT_TRUE(response.ok()) << c.method << " " << response.error;
        EXPECT_EQ(response.status, 201) << c.method;
        if (c.expected) {
            EXPECT_EQ(response.body, c.expected) << c.method;
        } else {
            EXPECT_EQ(response.body, std::string(c.method) + " /p?q=1 [" + c.body + "]");
        }
        // The server sent "X-Reply", so finding it as "x-reply" shows that the lookup ignores
        // case.
        EXPECT_EQ(response.header("x-reply"), "yes");
        EXPECT_EQ(response.header("missing"), std::nullopt);
    }
    // Requests are recorded in the order of the cases, so seen[2] is the PUT. Five entries for
    // five cases also mean that none was sent twice.
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer t");
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the agent text free.
    EXPECT_EQ(seen[0].header("User-Agent").rfind("Quavel/", 0), 0u) << seen[0].header("User-Agent");
    // libcurl can add Expect to a larger upload by itself and then wait for the server's go-ahead;
    // an empty value here means it was not sent.
    EXPECT_EQ(seen[2].header("Expect"), "");
    EXPECT_EQ(seen[2].body.size(), 5000u);
}

TEST(Http, FailuresAreReportedNeverPassedOffAsABody) {
    struct Case {
        const char* name;
        std::string raw;  // what the server sends
        size_t maxBody;
        Http::Failure failure;
        long status;
        const char* body;
    };
    // The "exactly the cap" row keeps a pointer into this string, so it has to outlive the table.
    const std::string hundred(100, 'b');
    // The size cap is tried in two ways: a Content-Length of 100 exceeds a cap of 10 up front,
    // while the streamed reply announces no length and can only be caught by counting what
    // arrives. A body of 100 under a cap of 100 passes, so the cap is inclusive. The 404 is a
    // completed exchange: it has no failure and keeps its body.
    const Case cases[] = {
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", Http::kDefaultMaxBody,
         Http::Failure::ShortBody, 200, ""},
        {"announced too large", LocalHttpServer::response(200, hundred), 10, Http::Failure::TooLarge, 200, ""},
        {"streamed too large", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + hundred, 10, Http::Failure::TooLarge,
         200, ""},
        {"exactly the cap", LocalHttpServer::response(200, hundred), 100, Http::Failure::None, 200, hundred.c_str()},
        {"error status", LocalHttpServer::response(404, "nope"), Http::kDefaultMaxBody, Http::Failure::None, 404, "nope"},
        {"not http", "garbage\r\n\r\n", Http::kDefaultMaxBody, Http::Failure::Other, 0, ""},
    };
    for (const auto& c : cases) {
        LocalHttpServer server([&](const auto&) { return reply(c.raw); });
        Http::Request request;
        request.url = server.url();
        request.maxBody = c.maxBody;
        const auto response = Http().perform(request);
        EXPECT_EQ(response.failure, c.failure) << c.name << ": " << response.error;
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.body, c.body) << c.name;
        // ok() needs both a finished exchange and a success status: the 404 case has Failure::None
        // and is still not ok, and the short body has status 200 and is not ok either.
        EXPECT_EQ(response.ok(), c.failure == Http::Failure::None && c.status == 200) << c.name;
        EXPECT_EQ(response.error.empty(), c.failure == Http::Failure::None) << c.name;
    }
}

TEST(Http, ErrorTextNamesTheCallAndCode) {
    Http::Request request;
    request.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    const auto response = Http().perform(request);
    EXPECT_EQ(response.failure, Http::Failure::Connect);
    EXPECT_NE(response.error.find("curl_easy_perform: "), std::string::npos) << response.error;
    // 7 is libcurl's CURLE_COULDNT_CONNECT, which matches the Connect failure checked above.
    EXPECT_NE(response.error.find("(CURLcode 7)"), std::string::npos) << response.error;
}

TEST(Http, OnlyHttpAndHttpsEvenAfterARedirect) {
    LocalHttpServer server([](const LocalHttpServer::Request& r) {
        if (r.target == "/final") return ok("final");
        // "/hop" leads to "/final" on this server, while "/file" leads out of HTTP to a local
        // file, which the client must refuse to follow.
        const std::string to = r.target == "/file" ? "file:///etc/passwd" : "/final";
        return reply("HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nX-Hop: 1\r\nContent-Length: 0\r\n\r\n");
    });
    Http::Request request;
    request.url = server.url("/hop");
    auto response = Http().perform(request);
    EXPECT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.body, "final");
    EXPECT_EQ(response.header("X-Hop"), std::nullopt);  // headers are the final response's

    request.url = server.url("/file");
    response = Http().perform(request);
    EXPECT_EQ(response.failure, Http::Failure::Other) << response.error;
    // 1 is CURLE_UNSUPPORTED_PROTOCOL: here libcurl itself refuses the redirect target, so the
    // failure is Other and not the InvalidRequest that a bad starting URL gets below.
    EXPECT_NE(response.error.find("(CURLcode 1)"), std::string::npos) << response.error;
    EXPECT_EQ(response.body, "");

    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "", "127.0.0.1/x"}) {
        request.url = url;
        EXPECT_EQ(Http().perform(request).failure, Http::Failure::InvalidRequest) << url;
    }
}

TEST(Http, TimesOutOnASilentServer) {
    LocalHttpServer server([](const auto&) { return reply("", true); });
    Http::Request request;
    request.url = server.url();
    // Seconds, as a fraction: the server accepts the request and sends no bytes, so the total
    // limit is what ends the call.
    request.timeout = 0.3;
    const auto response = Http().perform(request);
    EXPECT_EQ(response.failure, Http::Failure::Timeout) << response.error;
}

TEST(Http, CancelStopsAnExchangeInFlightOrBeforeItStarts) {
    LocalHttpServer server([](const auto&) { return reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01", true); });
    std::atomic<bool> cancel{false};
    Http::Request request;
    request.url = server.url();
    request.timeout = 0;  // no time-out: only the cancel can end it
    request.cancel = &cancel;
    std::thread canceller([&] {
        // Waiting for the request to reach the server makes sure that the cancel hits a running
        // exchange and not one that has yet to start.
        server.waitForRequests(1);
        cancel = true;
    });
    const auto response = Http().perform(request);
    canceller.join();
    EXPECT_EQ(response.failure, Http::Failure::Cancelled) << response.error;
    // Two of the ten announced bytes may have arrived by now; a cancelled exchange must not hand
    // them over as a body.
    EXPECT_EQ(response.body, "");

    // The flag is still true from the first exchange, so this call has to end before it contacts
    // the server.
    EXPECT_EQ(Http().perform(request).failure, Http::Failure::Cancelled);
    EXPECT_EQ(server.requests().size(), 1u);  // the second never went out
}

// A cancel made through Http::cancel ends an exchange that waits on a server
// saying nothing at once, not at libcurl's next look at its progress, which
// comes a second after the last once the exchange has waited a moment.
TEST(Http, CancelWakesAnExchangeWaitingOnASilentServer) {
    LocalHttpServer server([](const auto&) { return reply("", true); });
    // The rounds share one server whose request count keeps growing, so round i waits for i
    // requests in total.
    for (size_t i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        std::atomic<bool> cancel{false};
        Http::Request request;
        request.url = server.url();
        request.timeout = 0;
        request.cancel = &cancel;
        // Written by the canceller and read here only after join(), which is what makes the plain
        // variable free of a data race.
        std::chrono::steady_clock::time_point cancelled;
        std::thread canceller([&] {
            server.waitForRequests(i);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a moment into the wait
            cancelled = std::chrono::steady_clock::now();
            Http::cancel(cancel);
        });
        const auto response = Http().perform(request);
        // Taken before join(), so that the time the thread needs to finish is not counted as part
        // of the cancel.
        const auto ended = std::chrono::steady_clock::now();
        canceller.join();
        EXPECT_EQ(response.failure, Http::Failure::Cancelled) << response.error;
        // Half a second is well under the one-second interval between libcurl's progress calls, so
        // a cancel that merely waited for the next call would usually exceed it.
        EXPECT_LT(std::chrono::duration<double>(ended - cancelled).count(), 0.5);
    }
}

TEST(Http, ProxyVariablesAreIgnoredUnlessAsked) {
    LocalHttpServer server([](const auto&) { return ok("direct"); });
    // The proxy address leads nowhere, so the outcome tells which way was taken: "direct" means
    // the variable was ignored, a Connect failure means it was used.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(closedPort());
    setenv("http_proxy", proxy.c_str(), 1);
    Http::Request request;
    request.url = server.url();
    EXPECT_EQ(Http().perform(request).body, "direct");
    request.useProxy = true;
    EXPECT_EQ(Http().perform(request).failure, Http::Failure::Connect);
    // The environment belongs to the whole process, so the variable would otherwise reach tests
    // that run later.
    unsetenv("http_proxy");
}

TEST(Http, DownloadReplacesTheFileOnlyWhenComplete) {
    const std::string dir = test::makeTempDir("dl");
    const std::string path = dir + "/track.flac";
    struct Case {
        const char* name;
        std::string raw;
        bool replaced;
        const char* responseBody;
    };
    const std::string big(300000, 'z');
    // The first row announces 300001 bytes and sends 300000, so a single missing byte must be
    // enough to keep the old file. An error page goes to the response body and never to the file.
    const Case cases[] = {
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 300001\r\n\r\n" + big, false, ""},
        {"error status", LocalHttpServer::response(404, "not here"), false, "not here"},
        {"complete", LocalHttpServer::response(200, big), true, ""},
    };
    for (const auto& c : cases) {
        // Puts the old contents back before each case, so a replacement in one cannot hide a
        // failure in another.
        ASSERT_TRUE(AtomicFile::write(path, "previous"));
        LocalHttpServer server([&](const auto&) { return reply(c.raw); });
        Http::Request request;
        request.url = server.url();
        const auto response = Http().download(request, path);
        EXPECT_EQ(response.ok(), c.replaced) << c.name << response.error;
        EXPECT_EQ(response.body, c.responseBody) << c.name;
        EXPECT_EQ(AtomicFile::read(path).value_or("?"), c.replaced ? big : "previous") << c.name;
        // The folder must hold track.flac alone: neither a finished nor a failed download may
        // leave a partial file beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << c.name;
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The last case replaced the file, so this is the mode of a downloaded file: readable and
    // writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Http::Request request;
    request.url = "http://127.0.0.1:1/";
    // The missing folder must decide the result: the failure is Write and not Connect, whatever
    // happens at that port.
    EXPECT_EQ(Http().download(request, dir + "/missing/x").failure, Http::Failure::Write);
}

TEST(Http, ReceiveHandsOnlyASuccessBodyToTheSink) {
    struct Case {
        const char* name;
        std::string raw;
        Http::Failure failure;
        std::string sunk;
        std::string body;
    };
    const std::string big(300000, 'z');
    // In the short body case the sink has already received all 300000 bytes when the failure is
    // known. A caller must therefore check the result before it relies on what the sink collected.
    const Case cases[] = {
        {"complete", LocalHttpServer::response(200, big), Http::Failure::None, big, ""},
        {"error status", LocalHttpServer::response(404, "not here"), Http::Failure::None, "", "not here"},
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 300001\r\n\r\n" + big, Http::Failure::ShortBody, big, ""},
    };
    for (const auto& c : cases) {
        LocalHttpServer server([&](const auto&) { return reply(c.raw); });
        Http::Request request;
        request.url = server.url();
        std::string sunk;
        const auto response = Http().receive(request, [&](std::string_view piece) {
            sunk.append(piece);
            return true;
        });
        EXPECT_EQ(response.failure, c.failure) << c.name << response.error;
        EXPECT_EQ(sunk, c.sunk) << c.name;
        EXPECT_EQ(response.body, c.body) << c.name;
    }

    LocalHttpServer server([&](const auto&) { return ok(big); });
    Http::Request request;
    request.url = server.url();
    // A sink that returns false stops the transfer, and this is reported as a Write failure.
    const auto refused = Http().receive(request, [](std::string_view) { return false; });
    EXPECT_EQ(refused.failure, Http::Failure::Write);
}

TEST(Http, AStalledTransferTimesOutWithoutATotalLimit) {
    LocalHttpServer server([](const auto&) { return reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01", true); });
    Http::Request request;
    request.url = server.url();
    request.timeout = 0;
    // With the total limit off, this one-second limit on a transfer that makes no progress is what
    // ends the exchange after two of ten bytes.
    request.stallTimeout = 1;
    const auto response = Http().perform(request);
    EXPECT_EQ(response.failure, Http::Failure::Timeout) << response.error;
}

TEST(Http, PinDecidesTheCertificateBeforeAnythingIsSent) {
    LocalHttpServer server([](const auto&) { return ok("secret page"); }, /*tls=*/true);
    std::string offered;
    Http::Request request;
    request.url = server.url("/file?path=x");
    request.headers = {{"Cookie", "pairing=abc"}};
    // The client calls this with the SHA-256 of the certificate the server offers, and the
    // returned value decides whether the exchange goes on. A match is enough even though the
    // certificate is self-signed.
    request.pin = [&](std::string_view sha) {
        offered = sha;
        return sha == server.certificateSha256();
    };
    auto response = Http().perform(request);
    EXPECT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.body, "secret page");
    EXPECT_EQ(offered, server.certificateSha256());
    ASSERT_EQ(server.requests().size(), 1u);

    request.pin = [](std::string_view) { return false; };
    response = Http().perform(request);
    EXPECT_EQ(response.failure, Http::Failure::PinRejected) << response.error;
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(server.requests().size(), 1u);  // the cookie never left

    // Without a pin, a self-signed certificate is not trusted.
    request.pin = nullptr;
    EXPECT_EQ(Http().perform(request).failure, Http::Failure::Tls);

    // A pin cannot protect plain http, so such a request is refused.
    request.pin = [](std::string_view) { return true; };
    request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    EXPECT_EQ(Http().perform(request).failure, Http::Failure::InvalidRequest);
    // Still the one request from the accepted pin: the three refused calls after it never got as
    // far as sending theirs.
    EXPECT_EQ(server.requests().size(), 1u);
}
