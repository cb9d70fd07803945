#pragma once
// Reads one HTTP/1.1 request off a connection as its bytes arrive, header
// block first: the caller can look at the method, target and headers (and
// refuse the request) before a single byte of the body is taken. The intake
// remembers how far it has looked for the end of the header block, so a
// request costs time linear in its size however it is cut into pieces. It
// never holds more than its limits allow.
//
// One intake per connection, used on one thread.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "Platform/HTTPRequest.h"

namespace quavel {

class HTTPIntake {
public:
    struct Limits {
        // Bytes of the header block, its closing blank line not counted.
        size_t maxHead = std::numeric_limits<size_t>::max();
        // Bytes of the whole request: header block, blank line and body.
        size_t maxRequest = std::numeric_limits<size_t>::max();
    };

    enum class State {
        Head,      // the header block is not complete yet
        Body,      // head() is read; body bytes are still missing
        Complete,  // the whole request is here; bytes after it are ignored
        // The header block can never become a request (not UTF-8, a request
        // line of one word, whitespace in a header's name, a header line
        // without a colon or folded onto the one before), or its
        // Content-Length is no plain decimal length,
        // so where its body ends is unknown.
        Invalid,
        TooLarge,  // the header block or the announced request is over the limits
    };

    HTTPIntake() = default;
    explicit HTTPIntake(Limits limits) : limits_(limits) {}

    // Takes the next bytes received and says where the request stands.
    // Bytes given in Complete, Invalid or TooLarge are dropped.
    State feed(std::string_view bytes);
    State state() const { return state_; }

    // True once the header block has been read: head() holds the method,
    // path, query and headers (its body stays empty until Complete).
    bool hasHead() const { return state_ == State::Body || state_ == State::Complete; }
    const HTTPRequest& head() const { return request_; }

    // The body bytes the request still lacks (0 before the head is read).
    size_t bodyMissing() const;
    // Bytes held for the request so far.
    size_t held() const { return buffer_.size() + request_.body.size(); }

    // The whole request once Complete; the intake is spent afterwards.
    HTTPRequest take();

    // The header block was read as a request: head() holds it, also when
    // the request was then refused for its length.
    bool headRead() const { return headRead_; }
    // The status that answers a refused request: 400 when Invalid, 431 for a
    // header block over its limit, 413 for a request over its limit; 0
    // while the request is not refused.
    int refusal() const;
    // The Spanish source text that says why, for the server to translate.
    static const char* refusalText(int status);

    // One read from a non-blocking socket into the intake, at most 64 KiB and
    // never past the request's body, so nothing of a following request is
    // taken. headArrived: this read completed the header block, so the
    // caller can check it before any body byte is read.
    enum class Received { Again, Closed, Refused, Partial, Complete };
    struct Step {
        Received received;
        bool headArrived = false;
    };
    Step receive(int fd);

private:
    State readHead();

    Limits limits_;
    State state_ = State::Head;
    std::string buffer_;    // the header block so far
    size_t scanned_ = 0;    // buffer_ holds no header end starting before this
    uint64_t bodyLength_ = 0;
    bool headRead_ = false;  // the header block was read as a request
    HTTPRequest request_;
};

}  // namespace quavel
