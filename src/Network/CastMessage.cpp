/*
 * Encodes outgoing messages, and cuts and decodes incoming ones. Outgoing, encode dumps the JSON
 * payload and frame wraps it in its fields and length prefix. Incoming, FrameReader collects bytes
 * until a whole body is there, fields splits that body by number, and decode takes the namespace,
 * source and JSON object from it.
 */
#include "Network/CastMessage.h"

#include "Platform/Utf8.h"

namespace quavel::CastMessage {
namespace {

// Seven bits go in each byte, lowest first, with the high bit set on each byte but the last: 300
// becomes AC 02.
void varint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.push_back(char(uint8_t(v)));
}

// A varint at `at`; a value cut off by the end keeps the bits read so far,
// and bits beyond the 64th are dropped. `complete` tells whether it ended.
uint64_t readVarint(std::string_view in, size_t& at, bool& complete) {
    uint64_t v = 0;
    int shift = 0;
    complete = false;
    while (at < in.size()) {
        const uint8_t b = uint8_t(in[at++]);
        // Shifting a 64-bit value by 64 or more is undefined, so bytes past the tenth are consumed
        // without being added.
        if (shift < 64) v |= uint64_t(b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80)) {
            complete = true;
            break;
        }
    }
    return v;
}

}  // namespace

void varintField(std::string& out, int field, uint64_t value) {
    varint(out, uint64_t(field) << 3);
    varint(out, value);
}

void stringField(std::string& out, int field, std::string_view text) {
    // The key holds the field number above three bits of wire type: field 4 gives 4 * 8 + 2 = 34.
    varint(out, uint64_t(field) << 3 | 2);
    varint(out, text.size());
    out.append(text);
}

std::string frame(std::string_view destination, std::string_view ns, std::string_view payload) {
    std::string body;
    varintField(body, 1, 0);
    stringField(body, 2, kSender);
    stringField(body, 3, destination);
    stringField(body, 4, ns);
    varintField(body, 5, 0);
    stringField(body, 6, payload);
    const auto n = uint32_t(body.size());
    std::string out{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return out + body;
}

std::optional<std::string> encode(std::string_view destination, std::string_view ns, const Json& payload) {
    std::string text;
    try {
        text = payload.dump();
    } catch (const Json::exception&) {
        return std::nullopt;  // a text that is not UTF-8
    }
    if (!isValidUtf8(text)) return std::nullopt;
    return frame(destination, ns, text);
}

std::map<int, std::string> fields(std::string_view body) {
    std::map<int, std::string> out;
    size_t at = 0;
    while (at < body.size()) {
        bool complete = false;
        const uint64_t key = readVarint(body, at, complete);
        const uint64_t type = key & 7;
        if (type == 2) {
            const uint64_t length = readVarint(body, at, complete);
            // Compared as 64-bit before narrowing, so a huge declared length is cut to the bytes
            // left and the position cannot pass the end.
            const size_t n = size_t(std::min<uint64_t>(length, body.size() - at));
            out[int(key >> 3)] = std::string(body.substr(at, n));
            at += n;
        } else if (type == 0) {
            readVarint(body, at, complete);
            if (!complete) break;
        } else {
            break;  // fixed-width and group fields are not ours: the rest cannot be trusted
        }
    }
    return out;
}

std::optional<Message> decode(std::string_view body) {
    const auto f = fields(body);
    const auto ns = f.find(4);
    const auto payload = f.find(6);
    if (ns == f.end() || payload == f.end()) return std::nullopt;
    auto json = parseJson(payload->second);
    if (!json || !json->is_object()) return std::nullopt;
    const auto source = f.find(2);
    return Message{ns->second, source == f.end() ? std::string() : source->second, std::move(*json)};
}

FrameReader::Result FrameReader::next(std::string& body) {
    const std::string_view rest = std::string_view(inbox_).substr(start_);
    if (rest.size() < 4) return Result::NeedMore;
    // Each byte goes through uint8_t first, since a negative char would spread its sign bits over
    // the number.
    const uint32_t n = uint32_t(uint8_t(rest[0])) << 24 | uint32_t(uint8_t(rest[1])) << 16 |
                       uint32_t(uint8_t(rest[2])) << 8 | uint32_t(uint8_t(rest[3]));
    // Checked before waiting for the body, so an oversized frame is reported from its four length
    // bytes alone.
    if (n > kMaxFrame) return Result::TooLong;
    if (rest.size() < size_t(n) + 4) return Result::NeedMore;
    body.assign(rest.substr(4, n));
    start_ += size_t(n) + 4;
    // Drop what was cut once it outweighs what is left, so the buffer never grows without bound.
    if (start_ > inbox_.size() / 2) {
        // With 300 bytes buffered, a 100-byte frame only moves start_; a further 200-byte one
        // brings it to 300 and empties the buffer.
        inbox_.erase(0, start_);
        start_ = 0;
    }
    return Result::Frame;
}

}  // namespace quavel::CastMessage
