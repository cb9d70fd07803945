// The pin for the paired computer reached over the internet: its own
// certificate passes without the usual checks, another is refused, and other
// hosts keep the usual checks. A self-signed TLS server on loopback.

#include <gtest/gtest.h>

#include "Platform/Http.h"
#include "Platform/RemotePin.h"
#include "support/LocalHttpServer.h"

namespace quavel {
namespace {

using test::LocalHttpServer;

TEST(RemotePin, HostOfAnHttpsUrl) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {{"https://203.0.113.5:47900/sync/state", "203.0.113.5"},
                 {"HTTPS://example.org", "example.org"},
                 {"https://[2001:db8::1]:47900/file?path=a", "2001:db8::1"},
                 {"https://user@203.0.113.5/", "203.0.113.5"},
                 {"http://203.0.113.5:47900/", ""},
                 {"https://[2001:db8::1", ""}};
    for (const auto& c : cases) EXPECT_EQ(RemotePin::httpsHost(c.url), c.host) << c.url;
}

TEST(RemotePin, ThePinnedCertificatePassesAnotherFailsOtherHostsKeepTheUsualChecks) {
    LocalHttpServer server([](const auto&) { return LocalHttpServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}; },
                           /*tls=*/true);
    const auto fetch = [&](const std::string& host) {
        Http::Request request;
        request.url = "https://" + host + ":" + std::to_string(server.port()) + "/";
        request.timeout = 10;
        RemotePin::handle(request);
        return Http().perform(request);
    };
    // No pin: a self-signed server fails as usual.
    RemotePin::set(std::nullopt);
    EXPECT_EQ(fetch("127.0.0.1").failure, Http::Failure::Tls);

    RemotePin::set(RemotePin::Pin{"127.0.0.1", server.certificateSha256()});
    const Http::Response pinned = fetch("127.0.0.1");
    EXPECT_TRUE(pinned.ok()) << pinned.error;
    EXPECT_EQ(pinned.body, "ok");
    // A pin for another host leaves this one to the usual checks.
    RemotePin::set(RemotePin::Pin{"127.0.0.2", server.certificateSha256()});
    EXPECT_EQ(fetch("127.0.0.1").failure, Http::Failure::Tls);

    RemotePin::set(RemotePin::Pin{"127.0.0.1", std::string(64, 'a')});
    EXPECT_EQ(fetch("127.0.0.1").failure, Http::Failure::PinRejected);

    // A request with its own pin keeps it.
    Http::Request own;
    own.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    own.pin = [&](std::string_view sha) { return sha == server.certificateSha256(); };
    RemotePin::handle(own);
    EXPECT_TRUE(Http().perform(own).ok());

    RemotePin::set(std::nullopt);
    EXPECT_EQ(fetch("127.0.0.1").failure, Http::Failure::Tls);
}

}  // namespace
}  // namespace quavel
