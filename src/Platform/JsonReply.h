#pragma once
// The reply of the local control API (and of the servers that answer the same
// way): one JSON object after a fixed head, for a connection that closes
// after it.

#include <string>
#include <string_view>

#include "Platform/Json.h"

namespace quavel::JsonReply {

// "OK", "Bad Request", "Unauthorized", "Not Found", "Conflict",
// "Internal Server Error"; "OK" for any code not among them.
std::string_view reasonPhrase(int code);
// Whether body can be written as JSON: an object or array of values that are
// not binary or discarded, and no number that is not finite.
bool serializable(const Json& value);

// Head and body as one buffer: the status line, Content-Type (JSON, UTF-8),
// Content-Length, Cache-Control no-store, Connection close, an empty line,
// then the body indented with keys sorted and "/" unescaped. A body that is
// not an object, or holds a number that is not finite, becomes the 500 reply
// {"error": "Respuesta interna no serializable"}. Text that is not UTF-8 is
// written with U+FFFD in place of the bad bytes.
std::string build(int code, const Json& body);

}  // namespace quavel::JsonReply
