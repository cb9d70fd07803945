/*
 * Turns a status code and a JSON value into the text of one complete HTTP/1.1 reply. The value
 * goes through serializable first, because a refusal changes both the code and the text, and the
 * head is written from those two. No state is kept between calls.
 */
#include "Platform/JsonReply.h"

#include <cmath>

namespace quavel::JsonReply {

// Walks the value depth first and stops at the first member that fails, one level of recursion per
// level of nesting. Empty containers pass, and so do strings with bad UTF-8, which build deals
// with while dumping.
bool serializable(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object:
            for (const auto& [key, member] : value.items())
                if (!serializable(member)) return false;
            return true;
        case Json::value_t::array:
            for (const auto& element : value)
                if (!serializable(element)) return false;
            return true;
        case Json::value_t::number_float:
            // The library would write NaN or infinity as null, which a client could not tell from
            // a real null.
            return std::isfinite(value.get<double>());
        case Json::value_t::discarded:
        case Json::value_t::binary:
            return false;
        default:
            return true;
    }
}

std::string_view reasonPhrase(int code) {
    switch (code) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 409: return "Conflict";
        case 413: return "Content Too Large";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        default: return "OK";
    }
}

std::string build(int code, const Json& body) {
    std::string text;
    if (!body.is_object() || !serializable(body)) {
        code = 500;
        text = Json{{"error", "Respuesta interna no serializable"}}.dump(2);
    } else {
        try {
            text = body.dump(2, ' ', false, Json::error_handler_t::replace);
        } catch (const Json::exception&) {
            text = "{}";
        }
    }
    std::string reply = "HTTP/1.1 " + std::to_string(code) + " " + std::string(reasonPhrase(code)) + "\r\n";
    reply += "Content-Type: application/json; charset=utf-8\r\n";
    // Counts bytes, not characters: "ñ" stays unescaped in the body and adds 2.
    reply += "Content-Length: " + std::to_string(text.size()) + "\r\n";
    reply += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    reply += text;
    return reply;
}

}  // namespace quavel::JsonReply
