/*
 * Checks the complete HTTP reply that JsonReply::build makes from a status code and a JSON value,
 * including what it does with values that cannot be sent as they are.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/JsonReply.h"

using quavel::Json;
namespace JsonReply = quavel::JsonReply;

TEST(JsonReply, HeadInOrderThenSortedBodyWithSlashUnescaped) {
    // The keys are given as path, then a, and come out sorted with a two-space indent;
    // Content-Length is the size of this text in bytes.
    const std::string body = "{\n  \"a\": 1,\n  \"path\": \"/v1/ping\"\n}";
    EXPECT_EQ(JsonReply::build(200, Json{{"path", "/v1/ping"}, {"a", 1}}),
              "HTTP/1.1 200 OK\r\n"
              "Content-Type: application/json; charset=utf-8\r\n"
              "Content-Length: " + std::to_string(body.size()) + "\r\n"
              "Cache-Control: no-store\r\n"
              "Connection: close\r\n"
              "\r\n" + body);
}

TEST(JsonReply, ReasonPhrases) {
    // The 418 row shows the fallback: a code without a phrase of its own gets "OK".
    const std::pair<int, const char*> cases[] = {{200, "OK"}, {400, "Bad Request"}, {401, "Unauthorized"},
                                                 {404, "Not Found"}, {409, "Conflict"},
                                                 {500, "Internal Server Error"}, {418, "OK"}};
    for (const auto& [code, phrase] : cases) {
        const std::string reply = JsonReply::build(code, Json::object());
        EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 " + std::to_string(code) + " " + phrase);
    }
}

TEST(JsonReply, UnwritableBodyBecomes500) {
    // JSON has no form for NaN or infinity, and an array is refused because the body must be an
    // object.
    const Json bodies[] = {Json{{"x", std::numeric_limits<double>::quiet_NaN()}},
                           Json{{"list", {1.0, std::numeric_limits<double>::infinity()}}}, Json::array()};
    for (const auto& body : bodies) {
        const std::string reply = JsonReply::build(200, body);
        EXPECT_EQ(reply.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << reply;
        EXPECT_NE(reply.find("\"error\": \"Respuesta interna no serializable\""), std::string::npos);
    }
}

TEST(JsonReply, TextThatIsNotUtf8IsReplacedNotFatal) {
    // The literal is split because "\xffb" would be read as one longer hex escape.
    const std::string reply = JsonReply::build(200, Json{{"t", std::string("a\xff" "b")}});
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK", 0), 0u);
    // EF BF BD is U+FFFD, the replacement character, in UTF-8.
    EXPECT_NE(reply.find("a\xef\xbf\xbd" "b"), std::string::npos);
}
