#pragma once
// The CastMessage record of Cast v2, written and read by hand: a handful of
// varint and length-delimited protocol-buffer fields, no library. On the wire
// each message is a frame: its byte count as an unsigned 32-bit big-endian
// number, then the message.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Json.h"

namespace quavel::CastMessage {

inline constexpr const char* kSender = "sender-0";
inline constexpr const char* kReceiver = "receiver-0";
inline constexpr const char* kConnection = "urn:x-cast:com.google.cast.tp.connection";
inline constexpr const char* kHeartbeat = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr const char* kReceiverNS = "urn:x-cast:com.google.cast.receiver";
inline constexpr const char* kMedia = "urn:x-cast:com.google.cast.media";

// The largest message a device may send; a longer frame ends the connection
// instead of being buffered.
inline constexpr uint32_t kMaxFrame = 65536;

// Appends field `field` as a varint (wire type 0).
void varintField(std::string& out, int field, uint64_t value);
// Appends field `field` as a length-delimited text (wire type 2).
void stringField(std::string& out, int field, std::string_view text);

// The whole frame of one message from "sender-0": protocol_version 0,
// source_id, destination_id, namespace, payload_type 0 (STRING), payload_utf8.
std::string frame(std::string_view destination, std::string_view ns, std::string_view payload);
// The same with the payload object written as compact JSON; none when it
// cannot be written as UTF-8 JSON.
std::optional<std::string> encode(std::string_view destination, std::string_view ns, const Json& payload);

// The length-delimited fields of a message body, by field number (a later
// field of a number replaces an earlier one). Varint fields are skipped;
// any other wire type ends the reading, keeping what was read; a value that
// runs past the end is cut there.
std::map<int, std::string> fields(std::string_view body);

// One message as the renderer handles it.
struct Message {
    std::string ns;
    std::string source;  // empty when the message names none
    Json payload;        // always an object
};

// The message a frame body carries; none when it lacks a namespace or a
// payload, or the payload is not a JSON object.
std::optional<Message> decode(std::string_view body);

// Cuts complete frames off the front of a byte stream.
class FrameReader {
public:
    enum class Result { NeedMore, Frame, TooLong };
    void append(std::string_view bytes) { inbox_.append(bytes); }
    // The next complete frame's body in `body`, NeedMore when none is
    // complete yet, TooLong when the next frame is declared longer than
    // kMaxFrame (the stream cannot be read further).
    Result next(std::string& body);
    size_t buffered() const { return inbox_.size() - start_; }

private:
    std::string inbox_;
    size_t start_ = 0;  // bytes of inbox_ already cut
};

}  // namespace quavel::CastMessage
