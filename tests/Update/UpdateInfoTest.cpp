/*
 * Covers the two pure steps between a downloaded feed and a download address: parsing the feed's
 * text, and resolving the bundle's URL against the feed's own. Both are tested as strict functions
 * that give no value for bad input. No server or checker is involved, so a failure here points
 * straight at the parser or the URL rules.
 */
#include <gtest/gtest.h>

#include "Update/UpdateInfo.h"
#include "Update/UpdateUrl.h"

using namespace quavel;

namespace {
const std::string kHash(64, 'a');
// Supplies the fields most cases leave alone. The caller adds the hash and whatever else it tests,
// without a leading comma, since the text before it already ends in one.
std::string feed(const std::string& fields) {
    return R"({"version":"2.1.0","build":41,"url":"Quavel.tar.xz","size":10,"architecture":"x86_64",)" +
           fields + "}";
}
}  // namespace

TEST(UpdateInfo, DecodesTheFeedStrictly) {
    auto ok = parseUpdateFeed(feed(R"("sha256":")" + std::string(64, 'A') +
                                   R"(","notes":["a","b"],"date":null,"minimumGlibc":"2.36","extra":1)"));
    ASSERT_TRUE(ok);
    // The feed's hash was in capitals and comes back in lower case, so later comparisons need only
    // one form.
    EXPECT_EQ(ok->sha256, kHash);
    EXPECT_EQ(ok->notes, (std::vector<std::string>{"a", "b"}));
    // A null date counts as an absent one, and the unknown field "extra" does not spoil the feed.
    EXPECT_FALSE(ok->date);
    EXPECT_EQ(ok->minimumGlibc, "2.36");
    EXPECT_EQ(ok->skipValue(), "2.1.0#41");

    const std::string sha = R"("sha256":")" + kHash + "\"";
    // Apart from the last two texts, each one spoils or drops a single field. The types are
    // strict: a build of "41" or 41.0 is refused although both could be read as 41, and so is a
    // size of 0.
    const std::string bad[] = {
        feed(R"("sha256":null)"),                                       // the hash is mandatory
        feed(R"("sha256":"")"),
        feed(R"("sha256":" )" + kHash + "\""),                          // no trimming
        feed(R"("sha256":")" + std::string(63, 'a') + "\""),
        feed(R"("sha256":")" + std::string(64, 'g') + "\""),
        R"({"version":"2.1.0","build":"41","url":"u","size":10,"architecture":"x86_64",)" + sha + "}",
        R"({"version":"2.1.0","build":41.0,"url":"u","size":10,"architecture":"x86_64",)" + sha + "}",
        R"({"version":"2.1.0","build":41,"url":"u","size":0,"architecture":"x86_64",)" + sha + "}",
        R"({"version":"2.1.0","build":41,"url":"u","architecture":"x86_64",)" + sha + "}",
        R"({"version":"2.1.0","build":41,"url":"u","size":10,)" + sha + "}",
        R"({"build":41,"url":"u","size":10,"architecture":"x86_64",)" + sha + "}",
        feed(sha + R"(,"notes":"one")"),
        feed(sha + R"(,"notes":[1])"),
        "[]",
        "not json",
    };
    for (const auto& text : bad) EXPECT_FALSE(parseUpdateFeed(text)) << text;
}

TEST(UpdateUrl, ResolvesAgainstTheFeedAndAddsTheBuild) {
    struct Case {
        const char* feed;
        const char* url;
        std::optional<std::string> expected;
    } cases[] = {
        {"https://h.example/u/version.json", "Quavel.tar.xz", "https://h.example/u/Quavel.tar.xz?b=41"},
        {"https://h.example/u/version.json", "https://c.example/x.tar.xz?b=1&k=v",
         "https://c.example/x.tar.xz?b=1&k=v&b=41"},
        {"http://127.0.0.1:8080/version.json", "q.tar.xz", "http://127.0.0.1:8080/q.tar.xz?b=41"},
        {"https://h.example/version.json", "http://c.example/x.tar.xz", std::nullopt},
        {"https://h.example/version.json", "file:///etc/passwd", std::nullopt},
        {"https://h.example/version.json", "", std::nullopt},
        {"https://h.example/version.json", "http://[::1", std::nullopt},
    };
    // A relative URL replaces the feed's last path segment, and the build is added as b=41. An
    // existing query is kept and extended with &b=41, even if it already has a b. Plain http is
    // accepted from a loopback feed but not for a bundle on another host.
    for (const auto& c : cases) EXPECT_EQ(bundleUrl(c.feed, c.url, 41), c.expected) << c.url;
    EXPECT_TRUE(isAllowedUpdateUrl("http://127.0.0.2/v.json"));
    EXPECT_FALSE(isAllowedUpdateUrl("http://10.0.0.1/v.json"));
    EXPECT_FALSE(isAllowedUpdateUrl("ftp://h.example/v.json"));
}
