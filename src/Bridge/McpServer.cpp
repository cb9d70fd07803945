#include "Bridge/McpServer.h"

#include <unistd.h>

#include <cerrno>

#include "Platform/Json.h"
#include "Platform/UniqueFd.h"
#include "Platform/Utf8.h"
#include "Bridge/Tools.h"

namespace quavel::mcp {
namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// Written compact, without escaping "/"; invalid UTF-8 cannot come from parsed
// input, but a replacement character is better than a lost reply.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Pretty with sorted keys, as the application writes its own replies.
std::string pretty(const Json& value) {
    try {
        return value.dump(2, ' ', false, Json::error_handler_t::replace);
    } catch (const Json::exception&) {
        return "{}";
    }
}

Json envelope(const Json& id) { return Json{{"jsonrpc", "2.0"}, {"id", id}}; }

// Only tabs and space separators (the Unicode class Zs, a fixed set): such
// a line is no message at all. (The bridge links no ICU for this one test.)
bool isBlank(std::string_view line) {
    for (size_t i = 0; i < line.size();) {
        const int32_t c = nextCodePoint(line, i);
        const bool space = c == '\t' || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
                           c == 0x202F || c == 0x205F || c == 0x3000;
        if (!space) return false;
    }
    return true;
}

Json errorObject(const Json& id, int code, std::string message) {
    Json reply = envelope(id);
    reply["error"] = Json{{"code", code}, {"message", std::move(message)}};
    return reply;
}

std::string errorReply(const Json& id, int code, const char* message) { return compact(errorObject(id, code, message)); }

std::string parseError(const Json& id, const char* message) { return errorReply(id, kParseError, message); }

// A line that is not UTF-8 is no JSON, but a client waits for the reply to
// its request all the same: the parse error goes to the id the line still
// shows once its bad bytes are replaced, else to no id.
std::string notUtf8Reply(std::string_view line) {
    Json id;
    if (const auto repaired = parseJson(repairedUtf8(line)); repaired && repaired->is_object())
        if (const auto it = repaired->find("id"); it != repaired->end() && (it->is_string() || it->is_number()))
            id = *it;
    return parseError(id, "Parse error: the line is not valid UTF-8");
}

}  // namespace

const char* const McpServer::kInstructions =
    "Quavel es el reproductor de música audiófilo del usuario en su ordenador. Para poner música: busca con "
    "search_library o browse_albums y reproduce con play_music usando album_id o track_ids. Responde en el idioma "
    "del usuario. Antes de subir mucho el volumen, pregunta.";

ToolText toolText(const CallResult& result) {
    switch (result.kind) {
    case CallResult::Kind::Ok:
        return {result.raw ? *result.raw : pretty(result.object), false};
    case CallResult::Kind::Http: {
        Json body = result.object.is_object() ? result.object : Json::object();
        const auto error = body.find("error");
        if (error == body.end() || !error->is_string()) body["error"] = "Error HTTP " + std::to_string(result.status);
        return {pretty(body), true};
    }
    case CallResult::Kind::Bad:
        return {result.message, true};
    case CallResult::Kind::NotRunning:  // the client turns this into Bad; kept for completeness
    case CallResult::Kind::Failed:
        return {"Quavel no responde: " + result.message, true};
    }
    return {"", true};
}

McpServer::McpServer(Api& api) : api_(api) {}

Json McpServer::initializeResult(const Json& params) const {
    const auto version = params.find("protocolVersion");
    return Json{{"protocolVersion", version != params.end() && version->is_string() ? *version
                                                                                    : Json(kDefaultProtocolVersion)},
                {"capabilities", Json{{"tools", Json{{"listChanged", false}}}}},
                {"serverInfo", Json{{"name", "quavel"}, {"title", "Quavel"}, {"version", "1.0.0"}}},
                {"instructions", kInstructions}};
}

std::optional<std::string> McpServer::handleLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!isValidUtf8(line)) return notUtf8Reply(line);
    if (isBlank(line)) return std::nullopt;
    const std::optional<Json> parsed = parseJson(line);
    // A client that sent a line that is not JSON learns so, and the loop goes on.
    if (!parsed) return parseError(Json(), "Parse error: the line is not JSON");
    const Json& message = *parsed;
    if (message.is_array()) {
        // A batch is answered with one array of the replies its requests are
        // due, in order; a batch of notifications only, with nothing.
        if (message.empty()) return errorReply(Json(), kInvalidRequest, "Invalid Request: an empty batch");
        Json replies = Json::array();
        for (const Json& member : message) {
            if (!member.is_object())
                replies.push_back(errorObject(Json(), kInvalidRequest, "Invalid Request: not an object"));
            else if (auto reply = handleMessage(member))
                replies.push_back(std::move(*reply));
        }
        if (replies.empty()) return std::nullopt;
        return compact(replies);
    }
    // A number, a string, true or null is no request: JSON-RPC answers it
    // with no id.
    if (!message.is_object()) return errorReply(Json(), kInvalidRequest, "Invalid Request: not an object");
    const std::optional<Json> reply = handleMessage(message);
    if (!reply) return std::nullopt;
    return compact(*reply);
}

std::optional<Json> McpServer::handleMessage(const Json& message) {
    // Without an id a message is a notification and gets no reply; an id of
    // null is still a request (JSON-RPC discourages it, but answers it).
    const auto id = message.find("id");
    const bool notification = id == message.end();
    if (!notification && !id->is_string() && !id->is_number() && !id->is_null())
        return errorObject(Json(), kInvalidRequest, "Invalid Request: the id must be a string, a number or null");
    const auto methodIt = message.find("method");
    // Nothing without a method is a request or a notification: it is answered, to whichever id it shows.
    if (methodIt == message.end() || !methodIt->is_string())
        return errorObject(notification ? Json() : *id, kInvalidRequest, "Invalid Request: no method");
    if (notification) return std::nullopt;
    const std::string method = methodIt->get<std::string>();
    const auto paramsIt = message.find("params");
    const Json params = paramsIt != message.end() && paramsIt->is_object() ? *paramsIt : Json::object();

    Json reply = envelope(*id);
    if (method == "initialize") {
        reply["result"] = initializeResult(params);
    } else if (method == "ping") {
        reply["result"] = Json::object();
    } else if (method == "tools/list") {
        Json list = Json::array();
        for (const Tool& t : tools()) list.push_back(t.json());
        reply["result"] = Json{{"tools", std::move(list)}};
    } else if (method == "tools/call") {
        const auto nameIt = params.find("name");
        const std::string name = nameIt != params.end() && nameIt->is_string() ? nameIt->get<std::string>() : "";
        const Tool* tool = toolByName(name);
        if (!tool) return errorObject(*id, kInvalidParams, "Herramienta desconocida: " + name);
        const auto argsIt = params.find("arguments");
        const Json arguments = argsIt != params.end() && argsIt->is_object() ? *argsIt : Json::object();
        const ToolText outcome = toolText(tool->run(arguments, api_));
        reply["result"] = Json{{"content", Json::array({Json{{"type", "text"}, {"text", outcome.text}}})},
                               {"isError", outcome.isError}};
    } else if (method == "resources/list") {
        reply["result"] = Json{{"resources", Json::array()}};
    } else if (method == "prompts/list") {
        reply["result"] = Json{{"prompts", Json::array()}};
    } else {
        return errorObject(*id, kMethodNotFound, "Método no soportado: " + method);
    }
    return reply;
}

int McpServer::run(int inFd, int outFd, const std::function<void(const std::string&)>& log, size_t maxLine) {
    std::string line;
    bool dropping = false;  // inside a line that went over maxLine
    char buffer[65536];
    auto finish = [&] {
        if (!dropping) {
            if (const auto reply = handleLine(line)) writeAll(outFd, *reply + "\n");
        }
        line.clear();
        dropping = false;
    };
    for (;;) {
        const ssize_t n = ::read(inFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view chunk(buffer, size_t(n));
        while (!chunk.empty()) {
            const auto newline = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, newline);
            if (!dropping && line.size() + piece.size() > maxLine) {
                log("línea de más de " + std::to_string(maxLine) + " bytes descartada");
                dropping = true;
                line.clear();
                line.shrink_to_fit();
            }
            if (!dropping) line.append(piece);
            if (newline == std::string_view::npos) break;
            finish();
            chunk.remove_prefix(newline + 1);
        }
    }
    // A last line without its newline is still a message.
    if (!line.empty() || dropping) finish();
    return 0;
}

}  // namespace quavel::mcp
