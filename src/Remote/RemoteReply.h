#pragma once
// The bytes of the phone remote's replies: one fixed set of header lines
// after the status line, then the body; every such reply ends its
// connection. The event stream has a head of its own.
//
// Pure; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json.h"

namespace quavel::RemoteReply {

// The head of an event stream, 152 bytes, with the client's retry delay.
inline constexpr std::string_view kEventStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\nCache-Control: no-store\r\n"
    "Connection: keep-alive\r\nX-Accel-Buffering: no\r\n\r\nretry: 2000\n\n";

// The reason phrase of the eleven codes the server answers with; "OK" for any other.
std::string_view reasonPhrase(int code);

// Status line, Content-Type, Content-Length, Cache-Control (a private day
// when cache, else no-store), the three security headers, the extra lines
// in their order, "Connection: close", an empty line, then the body.
std::string raw(int code, std::string_view contentType, std::string_view body, bool cache,
                const std::vector<std::string>& extraHeaders = {});

// object as compact JSON, keys sorted, "/" not escaped, bad UTF-8 replaced;
// nullopt when it is no object or holds a value JSON cannot carry.
std::optional<std::string> compactJson(const Json& object);

// A JSON reply (not cached). An object that cannot be written becomes a 500
// whose body is {"error":"Respuesta interna no serializable"}.
std::string json(int code, const Json& object, const std::vector<std::string>& extraHeaders = {});

// {"error": translated Spanish text} with the code.
std::string error(int code, const std::string& spanishText);

}  // namespace quavel::RemoteReply
