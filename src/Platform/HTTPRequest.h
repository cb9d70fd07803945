#pragma once
// One HTTP/1.1 request as the app's small servers read it: the bytes received
// so far on a connection go in, and a request comes out once they hold a
// whole one. The parser applies no limits and no time-outs; every caller caps
// its buffer and its connection's life itself.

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
    // word). Later occurrences of a query or header name replace earlier ones.
    // Pure; any thread.
    static std::optional<HTTPRequest> parse(std::string_view buffer);
};

}  // namespace quavel
