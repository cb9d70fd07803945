/*
 * Checks the exact bytes the remote server sends: status line, header order, JSON bodies and a few
 * fixed texts. Each test builds a reply in memory and compares strings, so no socket or running
 * server is involved. raw() is the base form, json() is held to the same header layout, and an
 * object that cannot be written has to turn into a valid error reply.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Remote/RemotePage.h"
#include "Remote/RemoteReply.h"

using namespace quavel;

TEST(RemoteReply, RawReplyCarriesTheFixedHeaderSetInOrder) {
    EXPECT_EQ(RemoteReply::raw(200, "text/plain", "hi", false, {"Set-Cookie: a=b"}),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nCache-Control: no-store\r\n"
              "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\n"
              "Set-Cookie: a=b\r\nConnection: close\r\n\r\nhi");
    // With the last flag true the reply may be kept for a day (86400 seconds), even for a 404 with
    // an empty body. Without extra headers, Connection follows X-Frame-Options directly.
    const std::string cached = RemoteReply::raw(404, "image/png", "", true);
    EXPECT_NE(cached.find("Cache-Control: private, max-age=86400\r\n"), std::string::npos);
    EXPECT_TRUE(cached.ends_with("Content-Length: 0\r\nCache-Control: private, max-age=86400\r\n"
                                 "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
                                 "X-Frame-Options: DENY\r\nConnection: close\r\n\r\n"));
}

TEST(RemoteReply, ReasonPhrasesOfTheTenCodesAndOKForAnyOther) {
    // The last two rows, 302 and 418, stand for codes without a phrase of their own: the number is
    // kept, so 418 gives "HTTP/1.1 418 OK".
    const std::vector<std::pair<int, const char*>> cases = {
        {200, "OK"}, {206, "Partial Content"}, {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"},
        {404, "Not Found"}, {409, "Conflict"}, {429, "Too Many Requests"}, {500, "Internal Server Error"},
        {503, "Service Unavailable"}, {302, "OK"}, {418, "OK"}};
    for (const auto& [code, reason] : cases) {
        EXPECT_EQ(RemoteReply::reasonPhrase(code), reason) << code;
        EXPECT_TRUE(RemoteReply::raw(code, "x", "", false).starts_with("HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n"));
    }
}

TEST(RemoteReply, JsonIsCompactSortedWithSlashesAsTheyAre) {
    const std::string reply = RemoteReply::json(200, {{"z", "a/b"}, {"a", 1}});
    EXPECT_TRUE(reply.ends_with("\r\n\r\n{\"a\":1,\"z\":\"a/b\"}"));
    EXPECT_NE(reply.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos);
}

TEST(RemoteReply, UnwritableObjectBecomesTheFixed500WhateverWasAsked) {
    // NaN has no JSON form, and an array or a bare number is not an object. The requested 200 must
    // not survive in these cases.
    for (const Json& bad : {Json{{"n", std::nan("")}}, Json::array({1, 2}), Json(3)}) {
        const std::string reply = RemoteReply::json(200, bad);
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 500 Internal Server Error\r\n")) << bad.dump();
        const std::string body = reply.substr(reply.find("\r\n\r\n") + 4);
        EXPECT_EQ(body, R"({"error":"Respuesta interna no serializable"})");
        // The size is counted in bytes: 10 up to the opening quote of the text, 33 for the text
        // and 2 to close.
        EXPECT_EQ(body.size(), 45u);
    }
}

TEST(RemoteReply, FixedTextsHaveTheirExactSizes) {
    EXPECT_EQ(RemoteReply::kEventStreamHead.size(), 152u);
    EXPECT_EQ(RemotePage::manifest().size(), 200u);
    const Json manifest = Json::parse(RemotePage::manifest());
    EXPECT_EQ(manifest["icons"][0]["sizes"], "180x180");
    EXPECT_EQ(manifest["display"], "standalone");
}
