// The request parser reads whatever bytes a client sent so far; it must tell
// complete requests from incomplete ones exactly and never fail on garbage.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>

#include "Platform/HTTPRequest.h"

using quavel::HTTPRequest;

namespace {

// Hands HTTPRequest::parse whole, partial and damaged byte strings and checks what comes back. An
// empty result stands both for a request that is still arriving and for one that is refused, so
// the table expects the same `complete` = false for the two. ParseCases runs each row as a test of
// its own. The other tests cut one valid request at each length, and damage another at random to
// check bounds where no exact answer is known.
struct Case {
    const char* name;
    std::string bytes;
    bool complete;
    // Fields a row leaves out are expected to be empty, not ignored: a complete row without
    // headers fails if the parser reports one.
    std::string method = {}, path = {};
    std::map<std::string, std::string> query = {}, headers = {};
    std::string body = {};
};

// Ends the last header line and adds the empty line that closes the head. It is a std::string so
// that the rows can join literals to it with +.
const std::string kEnd = "\r\n\r\n";

class ParseCases : public ::testing::TestWithParam<Case> {};

TEST_P(ParseCases, ReadsWhatTheBytesHold) {
    const Case& c = GetParam();
    const auto request = HTTPRequest::parse(c.bytes);
    // Must stop here on a mismatch, as the checks below dereference the request.
    ASSERT_EQ(request.has_value(), c.complete);
    if (!request) return;
    EXPECT_EQ(request->method, c.method);
    EXPECT_EQ(request->path, c.path);
    // Maps are compared whole, so a surplus or missing entry fails as much as a wrong value.
    EXPECT_EQ(request->query, c.query);
    EXPECT_EQ(request->headers, c.headers);
    EXPECT_EQ(request->body, c.body);
}

// Some rows need a second look. A body is cut to its stated length: of 12 bytes after the head,
// Content-Length 10 keeps 0123456789. Without a leading slash, v1 in v1/ping is read as part of
// the host and the path is /ping. A target with a bad escape or a forbidden character becomes the
// path as it stands, query included. Escapes that would give bad UTF-8 stay encoded part by part:
// q keeps %FE while ok is decoded. Row names become test names, so they must be unique and without
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    HTTPRequest, ParseCases,
    ::testing::Values(
        Case{"NoEmptyLineYet", "GET /x HTTP/1.1\r\nHost: a\r\n", false},
        Case{"EmptyLineCompletes", "GET /x HTTP/1.1\r\nHost: a\r\n\r\n", true, "GET", "/x", {}, {{"host", "a"}}},
        Case{"LowerMethodSpacesNoVersion", "get    /v1/status" + kEnd, true, "GET", "/v1/status"},
        Case{"OneWordNeverCompletes", "GET" + kEnd + "POST /x HTTP/1.1" + kEnd + "more", false},
        Case{"EmptyRequestLine", kEnd + "GET / HTTP/1.1" + kEnd, false},
        Case{"HeaderNotUtf8", "GET / HTTP/1.1\r\nX-A: \xff" + kEnd, false},
        Case{"BodyShort", "POST /p HTTP/1.1\r\nContent-Length: 10" + kEnd + "abcd", false},
        Case{"BodyLongerIsCut", "POST /p HTTP/1.1\r\nContent-Length: 10" + kEnd + "0123456789XY", true, "POST",
             "/p", {}, {{"content-length", "10"}}, "0123456789"},
        // A length that is no plain decimal length never passes for an empty body.
        Case{"LengthOfLetters", "POST /p\r\nContent-Length: ten" + kEnd + "x", false},
        Case{"LengthNegative", "POST /p\r\nContent-Length: -5" + kEnd, false},
        Case{"LengthWithPlus", "POST /p\r\nContent-Length: +3" + kEnd + "abc", false},
        Case{"LengthPastInt64", "POST /p\r\nContent-Length: 99999999999999999999" + kEnd, false},
        Case{"MixedCaseNameSpacesAroundValue", "POST /p\r\nContent-LENGTH:   3  " + kEnd + "abc", true, "POST", "/p",
             {}, {{"content-length", "3"}}, "abc"},
        // Whitespace in a name: another reader may see no such header.
        Case{"SpaceBeforeTheColon", "POST /p\r\nContent-Length : 3" + kEnd + "abc", false},
        Case{"TabBeforeTheColon", "GET /\r\nX-A\t: 1" + kEnd, false},
        Case{"FoldedLineAsAName", "GET /\r\nX-A: 1\r\n X-B: 2" + kEnd, false},
        Case{"SpaceInsideAName", "GET /\r\nX A: 1" + kEnd, false},
        Case{"LaterHeaderWins", "GET /\r\nX-A: 1\r\nX-A: 2" + kEnd, true, "GET", "/", {}, {{"x-a", "2"}}},
        // Lines other readers take as they please: never skipped.
        Case{"LineWithoutColon", "GET /\r\nX-A: 1\r\nno colon here\r\nX-A: 2" + kEnd, false},
        Case{"FoldedWithASpace", "GET /\r\nX-A: 1\r\n  more of it" + kEnd, false},
        Case{"FoldedWithATab", "POST /p\r\nX-A: 1\r\n\tContent-Length: 3" + kEnd + "abc", false},
        Case{"FoldedFirstLine", "GET /\r\n X-A: 1" + kEnd, false},
        Case{"LeadingColonIsEmptyName", "GET /\r\n: v" + kEnd, true, "GET", "/", {}, {{"", "v"}}},
        Case{"UnicodeSpacesTrimmed", "GET /\r\nX-A:\u00a0\tv w\u3000" + kEnd, true, "GET", "/", {},
             {{"x-a", "v w"}}},
        Case{"ChunkedBodyIsNotRead", "POST /p\r\nTransfer-Encoding: chunked" + kEnd + "3\r\nabc\r\n0" + kEnd,
             true, "POST", "/p", {}, {{"transfer-encoding", "chunked"}}},
        Case{"QueryLaterWinsPlusKept", "GET /s?q=a+b&q=c%20d&flag" + kEnd, true, "GET", "/s",
             {{"q", "c d"}, {"flag", ""}}},
        Case{"QueryPlusSign", "GET /s?q=a+b" + kEnd, true, "GET", "/s", {{"q", "a+b"}}},
        Case{"PathDecoded", "GET /a%20b HTTP/1.1" + kEnd, true, "GET", "/a b"},
        Case{"NoLeadingSlashContinuesHost", "GET v1/ping" + kEnd, true, "GET", "/ping"},
        Case{"OnlyQuery", "GET ?q=1" + kEnd, true, "GET", "", {{"q", "1"}}},
        Case{"FragmentDropped", "GET /x?a=1#frag" + kEnd, true, "GET", "/x", {{"a", "1"}}},
        Case{"BadEscapeKeepsTarget", "GET /x?q=%zz" + kEnd, true, "GET", "/x?q=%zz"},
        Case{"ForbiddenCharacterKeepsTarget", "GET /a|b?c=d" + kEnd, true, "GET", "/a|b?c=d"},
        Case{"RawNonAsciiKeepsTarget", "GET /\u00e9" + kEnd, true, "GET", "/\u00e9"},
        Case{"EscapesGivingBadUtf8StayEncoded", "GET /a%FF?q=%FE&ok=%C3%A9" + kEnd, true, "GET", "/a%FF",
             {{"q", "%FE"}, {"ok", "\u00e9"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HTTPRequest, GrowsIntoARequestOneByteAtATime) {
    const std::string whole = "POST /v1/play HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd";
    // Runs from the empty buffer to one byte short of the whole. The cuts after the empty line
    // matter most: the head is finished there, and only Content-Length: 4 tells that abc is not
    // yet the full body.
    for (size_t n = 0; n < whole.size(); ++n) EXPECT_FALSE(HTTPRequest::parse(whole.substr(0, n))) << n;
    ASSERT_TRUE(HTTPRequest::parse(whole));
    EXPECT_EQ(HTTPRequest::parse(whole)->body, "abcd");
}

// Random bytes and damaged requests: never a crash, and whatever comes out
// holds only what the buffer held.
TEST(HTTPRequest, RandomBytesNeverBreakIt) {
    // A fixed seed makes each run produce the same inputs, so a failure can be repeated. Plain %
    // is used because the standard fixes this generator's output but not that of its
    // distributions.
    std::mt19937 random(20261212);
    // Valid before the edits, so that lightly damaged copies can still parse and reach the checks
    // at the end.
    const std::string seed = "POST /v1/x?q=%C3%A9+1&b HTTP/1.1\r\nContent-Length: 3\r\nX: y\r\n\r\nabc";
    // Mostly characters that carry meaning in a request, such as line ends, colons, escapes and
    // digits, plus bytes that form whole or broken UTF-8.
    const std::string alphabet = "\r\n: %?#&=/+-0123456789aZ\xff\xc3\xa9\x80";
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = seed;
        // One to eight edits pile up on the same copy.
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // The + 1 lets an insert append at the very end and avoids a modulo by zero should the
            // string become empty. Overwriting and erasing need an existing byte, hence their
            // checks.
            const size_t at = random() % (bytes.size() + 1);
            // Odd rounds take any byte value, even ones draw from the alphabet, which hits the
            // parser's special characters far more often.
            const char c = round % 2 ? char(random()) : alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0: bytes.insert(at, 1, c); break;
                case 1: if (at < bytes.size()) bytes[at] = c; break;
                // Removes one to four bytes; erase stops at the end of the string by itself.
                default: if (at < bytes.size()) bytes.erase(at, 1 + random() % 4); break;
            }
        }
        const auto request = HTTPRequest::parse(bytes);
        // No result is a fine outcome for damaged input.
        if (!request) continue;
        EXPECT_FALSE(request->method.empty());
        // An edit can turn the length 3 into 39, yet the body may never be larger than the bytes
        // handed in.
        EXPECT_LE(request->body.size(), bytes.size());
    }
}

}  // namespace
