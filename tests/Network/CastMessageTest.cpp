// CastMessage frames written byte for byte, and the reading of frames as a
// device may send them.

#include <gtest/gtest.h>

#include "Network/CastMessage.h"

namespace quavel {
namespace {

using namespace CastMessage;

// Takes ints because a value above 0x7F, such as 0xC8, would be a narrowing error in a braced list
// of signed chars.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(char(b));
    return out;
}

// Puts the body's length in front as four bytes, highest first: "first" gets 0, 0, 0, 5.
std::string framed(const std::string& body) {
    const auto n = uint32_t(body.size());
    return bytes({int(n >> 24), int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF)}) + body;
}

TEST(CastMessage, ConnectFrameIsByteExact) {
    const std::string json = R"({"type":"CONNECT"})";
    // 0x58 announces 88 bytes of body, and the four length bytes make the 92 checked below. Each
    // tag byte is the field number times 8 plus the wire type, so 0x12 is field 2 holding a length
    // and its bytes.
    const std::string expected = bytes({0, 0, 0, 0x58, 0x08, 0x00, 0x12, 0x08}) + "sender-0" + bytes({0x1A, 0x0A}) +
                                 "receiver-0" + bytes({0x22, 0x28}) + kConnection + bytes({0x28, 0x00, 0x32, 0x12}) + json;
    ASSERT_EQ(expected.size(), 92u);
    EXPECT_EQ(encode(kReceiver, kConnection, Json{{"type", "CONNECT"}}), expected);
}

TEST(CastMessage, LongPayloadGetsTwoByteLength) {
    const std::string payload(200, 'x');
    const std::string f = frame("t", "ns", payload);
    // Lengths go in groups of seven bits, lowest first, with the high bit set when more follow:
    // 200 is 72 + 1 * 128, hence 0xC8, 0x01. In the same way 300 is 44 + 2 * 128, hence 0xAC,
    // 0x02.
    const std::string tail = bytes({0x32, 0xC8, 0x01}) + payload;
    EXPECT_EQ(f.substr(f.size() - tail.size()), tail);
    std::string out;
    varintField(out, 1, 300);
    EXPECT_EQ(out, bytes({0x08, 0xAC, 0x02}));
}

TEST(CastMessage, ReadsFramesAsDevicesSendThem) {
    std::string ns, pl, src;
    stringField(ns, 4, "urn:x");
    stringField(pl, 6, R"({"type":"PING"})");
    stringField(src, 2, "receiver-0");
    std::string varints;
    varintField(varints, 1, 0);
    // Field 7 with wire type 5, a value of exactly four bytes with no length in front.
    std::string fixed32 = bytes({(7 << 3) | 5, 1, 2, 3, 4});
    std::string field7;
    stringField(field7, 7, R"({"type":"PING"})");

    struct Case {
        const char* what;
        std::string body;
        bool delivered;
        std::string source;
    };
    // The two fixed-width cases differ only in order: reading ends at such a field, so a payload
    // after it is lost, while one already read is delivered. In the last case 0x40 announces 64
    // bytes and only 7 follow; those 7 are taken as the value.
    const Case cases[] = {
        {"usual order", src + ns + pl, true, "receiver-0"},
        {"other order with varints between", pl + varints + ns + varints + src, true, "receiver-0"},
        {"no source", ns + pl, true, ""},
        {"empty body", "", false, ""},
        {"binary payload instead of text", ns + field7, false, ""},
        {"fixed-width field before the payload", ns + fixed32 + pl, false, ""},
        {"fixed-width field after both", ns + pl + fixed32, true, ""},
        {"payload not an object", ns + [] { std::string p; stringField(p, 6, "[1]"); return p; }(), false, ""},
        {"value cut at the end of the body", ns + bytes({0x32, 0x40}) + R"({"a":1})", true, ""},
    };
    for (const Case& c : cases) {
        // decode gets the body alone, without the four length bytes that FrameReader takes off.
        const auto m = decode(c.body);
        EXPECT_EQ(m.has_value(), c.delivered) << c.what;
        if (m && c.delivered) {
            EXPECT_EQ(m->ns, "urn:x") << c.what;
            EXPECT_EQ(m->source, c.source) << c.what;
        }
    }
}

TEST(CastMessage, FrameReaderWaitsForWholeFramesAndRefusesHugeOnes) {
    FrameReader reader;
    const std::string a = framed("first"), b = framed(""), c = framed("third");
    std::string body;
    // Six of the nine bytes: the whole length but only two letters of the body. The rest then
    // arrives together with two more frames, which come out one per call, and the empty one must
    // clear what body held before.
    reader.append(a.substr(0, 6));
    EXPECT_EQ(reader.next(body), FrameReader::Result::NeedMore);
    reader.append(a.substr(6) + b + c);
    ASSERT_EQ(reader.next(body), FrameReader::Result::Frame);
    EXPECT_EQ(body, "first");
    ASSERT_EQ(reader.next(body), FrameReader::Result::Frame);
    EXPECT_EQ(body, "");
    ASSERT_EQ(reader.next(body), FrameReader::Result::Frame);
    EXPECT_EQ(body, "third");
    EXPECT_EQ(reader.next(body), FrameReader::Result::NeedMore);

    FrameReader hostile;
    // Only the length is given, so the refusal comes from the announced size, before any of the
    // body has to be stored.
    hostile.append(bytes({0, 1, 0, 1}));  // 65537 bytes announced
    EXPECT_EQ(hostile.next(body), FrameReader::Result::TooLong);
}

}  // namespace
}  // namespace quavel
