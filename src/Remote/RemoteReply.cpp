/*
 * Builds complete HTTP replies as single strings and leaves sending them to the caller. An error
 * text is translated and wrapped in an object, the object is written as compact JSON, and the
 * result goes behind the status line and headers.
 */
#include "Remote/RemoteReply.h"

#include "Platform/JsonReply.h"
#include "Records/Loc.h"

namespace quavel::RemoteReply {

std::string_view reasonPhrase(int code) {
    switch (code) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 409: return "Conflict";
        case 413: return "Content Too Large";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        // A code without a case still gets a well-formed status line: 204 would read "204 OK".
        default: return "OK";
    }
}

std::string raw(int code, std::string_view contentType, std::string_view body, bool cache,
                const std::vector<std::string>& extraHeaders) {
    std::string out = "HTTP/1.1 " + std::to_string(code) + " " + std::string(reasonPhrase(code)) + "\r\n";
    out += "Content-Type: ";
    out += contentType;
    // The size counts bytes, as Content-Length requires: "ó" in UTF-8 adds two.
    out += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    out += cache ? "Cache-Control: private, max-age=86400\r\n" : "Cache-Control: no-store\r\n";
    out += "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\n";
    // Each extra line must come without a line break, since CRLF is added here; a second one would
    // end the headers early.
    for (const std::string& line : extraHeaders) out += line + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

std::optional<std::string> compactJson(const Json& object) {
    if (!object.is_object() || !JsonReply::serializable(object)) return std::nullopt;
    try {
        // An indent of -1 keeps everything on one line.
        return object.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const Json::exception&) {
        return std::string("{}");
    }
}

std::string json(int code, const Json& object, const std::vector<std::string>& extraHeaders) {
    std::optional<std::string> body = compactJson(object);
    // The code and body change together, but the caller's extra headers still go out with the 500.
    if (!body) {
        code = 500;
        body = R"({"error":"Respuesta interna no serializable"})";
    }
    return raw(code, "application/json; charset=utf-8", *body, false, extraHeaders);
}

std::string error(int code, const std::string& spanishText) {
    return json(code, Json{{"error", Loc::translate(spanishText)}});
}

}  // namespace quavel::RemoteReply
