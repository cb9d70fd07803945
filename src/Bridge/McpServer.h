#pragma once
// The MCP server: JSON-RPC 2.0, one message per line. Standard output carries
// the reply lines and nothing else; diagnostics go to standard error. One
// thread: messages are handled and answered in the order they arrive.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Bridge/ApiClient.h"

namespace quavel::mcp {

class McpServer {
public:
    explicit McpServer(Api& api);

    // The reply line (compact JSON, without the newline) for one input line,
    // or nullopt when none is due: blank lines, values that are neither an
    // object nor a batch, notifications and null ids. A batch gets the array
    // of its requests' replies (an empty batch, an Invalid Request error);
    // an id that is neither a string nor a number, an Invalid Request error.
    // A line that is not JSON or not UTF-8 is answered with the JSON-RPC
    // parse error, since its sender may be waiting for a reply.
    std::optional<std::string> handleLine(std::string_view line);

    // Reads lines from inFd until its end and writes each reply, followed by a
    // newline, to outFd. A line longer than maxLine is dropped with a
    // diagnostic through log. Returns the exit status (0).
    int run(int inFd, int outFd, const std::function<void(const std::string&)>& log,
            size_t maxLine = kMaxLine);

    static constexpr size_t kMaxLine = size_t(8) << 20;
    static constexpr const char* kDefaultProtocolVersion = "2025-06-18";
    static const char* const kInstructions;

private:
    Json initializeResult(const Json& params) const;
    // The reply object one message is due; nullopt for none.
    std::optional<Json> handleMessage(const Json& message);

    Api& api_;
};

// The text and error flag of a tool's result.
struct ToolText {
    std::string text;
    bool isError = false;
};
ToolText toolText(const CallResult& result);

}  // namespace quavel::mcp
