// The message loop over real pipes: which lines are answered and how, the
// reply envelopes, a tool's result text, and the cap on a line's length.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "McpFakeApi.h"
#include "Platform/UniqueFd.h"
#include "Bridge/McpServer.h"

using namespace quavel::mcp;
using quavel::mcp::test::RecordingApi;

namespace {

struct LoopOutput {
    std::vector<std::string> lines;  // standard output, split at newlines
    std::string tail;                // output after the last newline
    std::vector<std::string> log;
    int status = -1;
};

// Feeds input through a pipe to run() and collects what it writes to another.
LoopOutput runLoop(McpServer& server, const std::string& input, size_t maxLine = McpServer::kMaxLine) {
    // in carries the input to the server, out carries its replies back. Index 0 is the reading end
    // of each, index 1 the writing end.
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // Writing needs a thread of its own: a pipe holds only a limited amount, and input larger than
    // that would block before run() had started to read. Closing the writing end afterwards is
    // what lets run() see the end of its input.
    std::thread writer([fd = in[1], &input] {
        quavel::writeAll(fd, input);
        ::close(fd);
    });
    std::string written;
    // Drains the replies while run() is still working, since a full output pipe would block the
    // server. The loop ends when read() returns 0, once the writing end is closed below.
    std::thread reader([fd = out[0], &written] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) written.append(buffer, size_t(n));
    });
    LoopOutput result;
    // Runs on this thread until the input ends. Log lines go to the callback, which keeps them
    // apart from the protocol output.
    result.status = server.run(in[0], out[1], [&](const std::string& line) { result.log.push_back(line); }, maxLine);
    ::close(in[0]);
    ::close(out[1]);
    // Join only after out[1] is closed, or the reader would wait forever for more. Its buffer may
    // be read here only once it has finished.
    writer.join();
    reader.join();
    ::close(out[0]);
    // Splits at newlines without keeping them: "a\nb" gives the line "a" and the tail "b". A tail
    // that is not empty shows a reply without its closing newline.
    size_t start = 0;
    for (size_t nl; (nl = written.find('\n', start)) != std::string::npos; start = nl + 1)
        result.lines.push_back(written.substr(start, nl - start));
    result.tail = written.substr(start);
    return result;
}

}  // namespace

TEST(McpServer, AnswersOnlyRequestsWithAnIdAndEchoesTheId) {
    struct Case {
        const char* what;
        std::string line;
        std::optional<Json> reply;  // nullopt: no line at all
    };
    const Json pong = Json::object();
    const Json notAnObject = {{"jsonrpc", "2.0"}, {"id", nullptr},
                               {"error", Json{{"code", -32600}, {"message", "Invalid Request: not an object"}}}};
    // A message without a usable method is an error even when it has no id, and is then answered
    // to a null id. Only a message that does name a method and lacks an id passes as a
    // notification and stays unanswered.
    auto noMethod = [](Json id) {
        return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", Json{{"code", -32600}, {"message", "Invalid Request: no method"}}}};
    };
    // An id of the wrong type is not echoed; the error carries a null id instead.
    const Json invalidId = {{"jsonrpc", "2.0"}, {"id", nullptr},
                            {"error", Json{{"code", -32600}, {"message", "Invalid Request: the id must be a string, a number or null"}}}};
    // The order of the rows is the order of the replies expected from the pipe. A batch gives one
    // line with an array of the replies due, no line when it holds only notifications, and a
    // single error object, not an array, when it is empty. The deeply nested row has 200,000 open
    // brackets and must end in an ordinary parse error, with a null id because nothing could be
    // read from it.
    const std::vector<Case> cases = {
        {"blank", "", std::nullopt},
        {"spaces and a tab", " \t ", std::nullopt},
        {"no-break and ideographic spaces", "\u00a0\u3000", std::nullopt},
        {"not JSON", "{\"id\":1,",
         Json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", Json{{"code", -32700}, {"message", "Parse error: the line is not JSON"}}}}},
        // A batch: an array of the replies due, a non-object member answered as invalid.
        {"batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"method":"notifications/initialized"},5,{"id":"b","method":"x"}])",
         Json::array({Json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", pong}},
                      Json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", Json{{"code", -32600}, {"message", "Invalid Request: not an object"}}}},
                      Json{{"jsonrpc", "2.0"}, {"id", "b"}, {"error", Json{{"code", -32601}, {"message", "Método no soportado: x"}}}}})},
        {"batch of notifications", R"([{"method":"notifications/initialized"},{"method":"ping"}])", std::nullopt},
        {"empty batch", " [ ] ",
         Json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", Json{{"code", -32600}, {"message", "Invalid Request: an empty batch"}}}}},
        // A value that is no object is answered as an invalid request, with no id.
        {"string", R"("ping")", notAnObject},
        {"number", "1", notAnObject},
        {"true", "true", notAnObject},
        {"null", "null", notAnObject},
        {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
        // An id of null is still a request, answered to that null id.
        {"null id", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", Json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"result", pong}}},
        {"ping, number id", R"({"jsonrpc":"2.0","id":7,"method":"ping"})",
         Json{{"jsonrpc", "2.0"}, {"id", 7}, {"result", pong}}},
        {"string id, CRLF", "{\"id\":\"a/b\",\"method\":\"ping\"}\r", Json{{"jsonrpc", "2.0"}, {"id", "a/b"}, {"result", pong}}},
        {"float id, no jsonrpc member", R"({"id":1.5,"method":"ping"})", Json{{"jsonrpc", "2.0"}, {"id", 1.5}, {"result", pong}}},
        {"object id", R"({"id":{"k":[1]},"method":"ping"})", invalidId},
        {"array id", R"({"id":[1],"method":"ping"})", invalidId},
        {"boolean id", R"({"id":true,"method":"ping"})", invalidId},
        {"resources", R"({"id":2,"method":"resources/list"})",
         Json{{"jsonrpc", "2.0"}, {"id", 2}, {"result", Json{{"resources", Json::array()}}}}},
        {"prompts", R"({"id":3,"method":"prompts/list"})",
         Json{{"jsonrpc", "2.0"}, {"id", 3}, {"result", Json{{"prompts", Json::array()}}}}},
        {"unknown method", R"({"id":4,"method":"Ping"})",
         Json{{"jsonrpc", "2.0"}, {"id", 4}, {"error", Json{{"code", -32601}, {"message", "Método no soportado: Ping"}}}}},
        {"no method", R"({"id":5})", noMethod(5)},
        {"method not a string", R"({"id":"m","method":7})", noMethod("m")},
        {"no method nor id", R"({"params":{}})", noMethod(nullptr)},
        {"unknown tool", R"({"id":6,"method":"tools/call","params":{"name":"borrar_todo"}})",
         Json{{"jsonrpc", "2.0"}, {"id", 6}, {"error", Json{{"code", -32602}, {"message", "Herramienta desconocida: borrar_todo"}}}}},
        // A client waits for its reply even when its line is not UTF-8.
        {"not UTF-8, id readable", "{\"id\":8,\"method\":\"ping\",\"params\":{\"x\":\"\xff\xfe\"}}",
         Json{{"jsonrpc", "2.0"}, {"id", 8}, {"error", Json{{"code", -32700}, {"message", "Parse error: the line is not valid UTF-8"}}}}},
        {"not UTF-8 at all", "\xc3\x28{",
         Json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", Json{{"code", -32700}, {"message", "Parse error: the line is not valid UTF-8"}}}}},
        {"nested too deep", "{\"id\":9,\"method\":\"ping\",\"params\":" + std::string(200'000, '[') + "}",
         Json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", Json{{"code", -32700}, {"message", "Parse error: the line is not JSON"}}}}},
    };
    RecordingApi api;
    // One server takes every row, with no initialize before them, so these replies must not depend
    // on that call.
    McpServer server(api);
    // Rows without a reply add to the input but not to the expected list, so a stray answer shows
    // up as a wrong count or a shifted line.
    std::string input;
    std::vector<Json> expected;
    for (const Case& c : cases) {
        input += c.line + "\n";
        if (c.reply) expected.push_back(*c.reply);
        // Each line on its own as well, so a wrong answer names its case.
        const auto reply = server.handleLine(c.line);
        // Stops here on a mismatch, because the next line reads both optionals as soon as the
        // reply exists.
        ASSERT_EQ(reply.has_value(), c.reply.has_value()) << c.what;
        if (reply) { EXPECT_EQ(Json::parse(*reply), *c.reply) << c.what; }
    }
    // Through the pipes: one compact line per answered request, in order,
    // and nothing else on standard output.
    const LoopOutput out = runLoop(server, input);
    // The end of the input is a normal end of the loop, not a failure.
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.tail, "");
    // Must hold before the loop below, which indexes both lists by the same number.
    ASSERT_EQ(out.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Json::parse(out.lines[i]), expected[i]) << out.lines[i];
        // The parsed comparison above ignores spacing. dump() without an indent puts everything on
        // one line with no spaces, and the reply must match that text exactly.
        EXPECT_EQ(out.lines[i], expected[i].dump()) << "not compact";
    }
    // "a/b" is written with its slash as it is.
    EXPECT_TRUE(std::any_of(out.lines.begin(), out.lines.end(),
                            [](const std::string& line) { return line.find("\"id\":\"a/b\"") != std::string::npos; }));
    // Nothing in these rows may reach the application, not even the call of an unknown tool.
    EXPECT_TRUE(api.requests.empty());
}

TEST(McpServer, InitializeEchoesTheClientsProtocolVersion) {
    RecordingApi api;
    McpServer server(api);
    const Json asked = Json::parse(*server.handleLine(
        R"({"id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{}}})"));
    EXPECT_EQ(asked["result"]["protocolVersion"], "2024-11-05");
    EXPECT_EQ(asked["result"]["serverInfo"]["name"], "quavel");
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the macro's arguments at the commas inside them.
    EXPECT_EQ(asked["result"]["capabilities"], (Json{{"tools", Json{{"listChanged", false}}}}));
    EXPECT_EQ(asked["result"]["instructions"], McpServer::kInstructions);
    // Here params is an array, so there is no version to read. The server then offers its default
    // version rather than an error.
    const Json none = Json::parse(*server.handleLine(R"({"id":2,"method":"initialize","params":[]})"));
    EXPECT_EQ(none["result"]["protocolVersion"], McpServer::kDefaultProtocolVersion);
}

TEST(McpServer, AToolCallBecomesOneRequestAndItsResultText) {
    struct Case {
        const char* what;
        CallResult answer;
        std::string text;
        bool isError;
    };
    // Keeps the default kind, which stands for success. The raw body has line breaks and an indent
    // of its own, so any parsing and rewriting of it could show in the text.
    CallResult ok;
    ok.raw = "{\n  \"state\": \"playing\"\n}";
    // An HTTP error with an object: the tool's text is that object, written with an indent of two
    // spaces.
    CallResult notFound;
    notFound.kind = CallResult::Kind::Http;
    notFound.status = 404;
    notFound.object = Json{{"error", "No encuentro ese álbum"}};
    // No object came with this error, so the text has to be built from the status: 500 gives
    // "Error HTTP 500".
    CallResult bareError;
    bareError.kind = CallResult::Kind::Http;
    bareError.status = 500;
    // The message of a Bad result is passed on as it is, while that of a Failed result below gets
    // "Quavel no responde: " in front.
    CallResult bad;
    bad.kind = CallResult::Kind::Bad;
    bad.message = "No consigo hablar con Quavel.";
    CallResult failed;
    failed.kind = CallResult::Kind::Failed;
    failed.message = "tiempo agotado";
    const std::vector<Case> cases = {
        {"success: the app's body as it came", ok, *ok.raw, false},
        {"error reply keeps its text", notFound, "{\n  \"error\": \"No encuentro ese álbum\"\n}", true},
        {"error reply without a text", bareError, "{\n  \"error\": \"Error HTTP 500\"\n}", true},
        {"no application", bad, "No consigo hablar con Quavel.", true},
        {"no answer", failed, "Quavel no responde: tiempo agotado", true},
    };
    for (const Case& c : cases) {
        // A new recorder for each row, so the count of requests starts from zero.
        RecordingApi api;
        api.answer = c.answer;
        McpServer server(api);
        // A failure of the application is still a JSON-RPC result, with isError set inside it, and
        // not an error reply. The argument x is not one the tool knows and must not disturb the
        // request.
        const Json reply = Json::parse(*server.handleLine(
            R"({"id":9,"method":"tools/call","params":{"name":"now_playing","arguments":{"x":1}}})"));
        // Exactly one request, also for the failing answers: the call is not repeated. The lines
        // below index the first entry and need it to exist.
        ASSERT_EQ(api.requests.size(), 1u) << c.what;
        EXPECT_EQ(api.requests[0].method, "GET") << c.what;
        EXPECT_EQ(api.requests[0].path, "/v1/status") << c.what;
        EXPECT_EQ(reply["id"], 9);
        EXPECT_EQ(reply["result"]["content"], Json::array({Json{{"type", "text"}, {"text", c.text}}})) << c.what;
        EXPECT_EQ(reply["result"]["isError"], c.isError) << c.what;
    }
}

TEST(McpServer, ALineOverTheCapIsDroppedAndTheNextOneAnswered) {
    RecordingApi api;
    McpServer server(api);
    const size_t cap = 200000;  // several reads' worth, so the cut falls inside a read
    // The text around the padding adds 44 characters, so this line has 200,044 against a cap of
    // 200,000.
    const std::string huge = R"({"id":1,"method":"ping","params":{"pad":")" + std::string(cap, 'x') + "\"}}";
    const std::string input = huge + "\n" + R"({"id":2,"method":"ping"})" + "\n" + R"({"id":3,"method":"ping"})";
    const LoopOutput out = runLoop(server, input, cap);
    // The dropped line gets no reply at all, not even an error, and reading picks up again right
    // after its newline.
    ASSERT_EQ(out.lines.size(), 2u);
    EXPECT_EQ(Json::parse(out.lines[0])["id"], 2);
    // The last line has no newline of its own and is still answered.
    EXPECT_EQ(Json::parse(out.lines[1])["id"], 3);
    // One log entry for the dropped line however many reads it took, and it names the cap.
    ASSERT_EQ(out.log.size(), 1u);
    EXPECT_NE(out.log[0].find(std::to_string(cap)), std::string::npos);

    // Just under the cap is a message like any other.
    const std::string fits = R"({"id":4,"method":"ping","params":{"p":")" + std::string(cap - 50, 'y') + "\"}}";
    // Guards the 50 characters set aside above: if the wrapping text grew beyond them, the line
    // would be over the cap and the test would check the wrong thing.
    ASSERT_LE(fits.size(), cap);
    const LoopOutput ok = runLoop(server, fits + "\n", cap);
    ASSERT_EQ(ok.lines.size(), 1u);
    EXPECT_EQ(Json::parse(ok.lines[0])["id"], 4);
    EXPECT_TRUE(ok.log.empty());
}
