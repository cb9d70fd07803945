#pragma once
// One HTTP/1.1 request as the app's small servers read it. Servers read it
// off a connection with HTTPIntake, which applies their limits; parse() reads
// one from a buffer that holds it all.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quavel {

struct HTTPRequest {
    std::string method;                          // first word of the request line, upper-cased
    std::string path;                            // percent-decoded, without query and fragment
    std::map<std::string, std::string> query;    // names and values percent-decoded; "+" kept
    std::map<std::string, std::string> headers;  // lower-cased names, trimmed values
    std::string body;                            // exactly Content-Length bytes

    // The request held by buffer (everything received, from the first byte),
    // or nullopt while it is not complete. Also nullopt for a header block
    // that can never become a request (not UTF-8, a request line of one
    // word, whitespace in a header's name, a header line without a colon or
    // folded onto the one before, a Content-Length that is no plain
    // length). Later occurrences of
    // a query or header name replace earlier ones, except Content-Length,
    // whose lines are kept as the list they make (which no length reads as).
    // Pure; any thread.
    static std::optional<HTTPRequest> parse(std::string_view buffer);

    // The method, target and headers of a header block (the bytes before its
    // blank line), with an empty body; nullopt when it can never be a request.
    static std::optional<HTTPRequest> parseHead(std::string_view head);
    // The body's length as the "content-length" header gives it: 0 when
    // there is none; nullopt when it is anything but one plain decimal length
    // (a sign, a space, a list, the header given twice), since the end of
    // such a body cannot be trusted. Digits past 64 bits give UINT64_MAX,
    // which is over every limit.
    std::optional<uint64_t> contentLength() const;
};

}  // namespace quavel
