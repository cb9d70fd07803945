/*
 * Checks how the remote helpers read a cookie header, guess a device name, classify an address and
 * match a Host header. The tests share no state, and their tables print the failing input. Only
 * the last one depends on the machine, since it compares against the real host name.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "Remote/RemoteHelpers.h"

using namespace quavel;

// Blanks around a cookie are dropped and the value starts after the first "=", so "x=y" survives
// whole. An empty value is passed over for a later cookie of the same name, and the name's case
// matters.
TEST(RemoteHelpers, CookieTokenFindsItsCookieAmongOthers) {
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"a=1; quavel_remote=abc ;b=2", "abc"},
        {" \tquavel_remote=x=y", "x=y"},
        {"quavel_remote=; quavel_remote=second", "second"},
        {"quavel_remote=", std::nullopt},
        {"Quavel_Remote=abc", std::nullopt},
        {"other=1", std::nullopt},
        {";;", std::nullopt},
    };
    for (const auto& [header, expected] : cases) {
        HTTPRequest r;
        r.headers["cookie"] = header;
        EXPECT_EQ(RemoteHelpers::cookieToken(r), expected) << header;
    }
    EXPECT_EQ(RemoteHelpers::cookieToken(HTTPRequest{}), std::nullopt);
}

// Order matters where a string holds several known words: "(iPad; Macintosh)" must give iPad, not
// Mac.
TEST(RemoteHelpers, GuessNameByUserAgentInOrder) {
    EXPECT_EQ(RemoteHelpers::guessName("Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)"), "iPhone");
    EXPECT_EQ(RemoteHelpers::guessName("(iPad; Macintosh)"), "iPad");
    EXPECT_EQ(RemoteHelpers::guessName("Linux; Android 14"), "Android");
    EXPECT_EQ(RemoteHelpers::guessName("(Macintosh; Intel Mac OS X)"), "Mac");
    EXPECT_EQ(RemoteHelpers::guessName(""), "Navegador");
}

// Edges are tested from both sides: 172.16 to 172.31 pass while 172.15 and 172.32 fail, and
// febf::1 passes while fec0::1 fails. An IPv4 address mapped into IPv6 is judged by its IPv4 part.
TEST(RemoteHelpers, PrivateRangesOnly) {
    for (const char* ok : {"192.168.1.20", "10.0.0.5", "172.20.1.1", "172.16.0.1", "172.31.255.255", "169.254.3.4",
                           "127.0.0.1", "::ffff:192.168.1.20", "fe80::1", "fd00::1", "fc00::1", "::1", "febf::1"})
        EXPECT_TRUE(RemoteHelpers::isPrivate(ok)) << ok;
    for (const char* no : {"172.32.0.1", "172.15.0.1", "100.64.0.1", "8.8.8.8", "2001:db8::1", "::ffff:8.8.8.8",
                           "fec0::1", "localhost", "", "192.168.1", "host.local"})
        EXPECT_FALSE(RemoteHelpers::isPrivate(no)) << no;
}

// Loopback names pass without being in the list, and case and port are ignored. The whole name
// must match, so an own name followed by further labels is refused.
TEST(RemoteHelpers, HostHeaderMustNameThisMachine) {
    const std::vector<std::string> own = {"quavel-box.local", "192.168.1.5", "fe80::1"};
    for (const char* ok : {"127.0.0.1:47850", "localhost:47850", "LOCALHOST", "[::1]:47850", "Quavel-Box.local:47850",
                           "192.168.1.5", "192.168.1.5:47850", "[fe80::1]:1"})
        EXPECT_TRUE(RemoteHelpers::hostIsOurs(ok, own)) << ok;
    for (const char* no : {"evil.example:47850", "192.168.1.6:47850", "", "127.0.0.1.evil.example", "quavel-box.local.evil"})
        EXPECT_FALSE(RemoteHelpers::hostIsOurs(no, own)) << no;
}

TEST(RemoteHelpers, OwnNamesHoldThisMachinesNamesAndLoopback) {
    char name[256] = {};
    // One byte less than the zeroed buffer, so the name stays terminated even if it is cut.
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    // Without a dot, find gives npos and the whole name is kept; "box.lan" would become "box".
    const std::string bare = std::string(name).substr(0, std::string(name).find('.'));
    const std::vector<std::string> own = RemoteHelpers::ownNames();
    EXPECT_TRUE(RemoteHelpers::hostIsOurs(bare + ":47850", own));
    EXPECT_TRUE(RemoteHelpers::hostIsOurs(bare + ".local:47850", own));
    EXPECT_TRUE(RemoteHelpers::hostIsOurs("127.0.0.1:47850", own));
    EXPECT_FALSE(RemoteHelpers::hostIsOurs(bare + ".rebound.example", own));
}
