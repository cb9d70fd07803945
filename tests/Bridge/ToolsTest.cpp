// The tool table: what tools/list shows, and the one request each tool sends
// for its arguments, copied without checks or defaults of the bridge's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "McpFakeApi.h"
#include "Bridge/Tools.h"

using namespace quavel::mcp;
using quavel::mcp::test::RecordingApi;
using quavel::mcp::test::Request;

TEST(McpTools, ListingOrderSchemasAndHints) {
    // The names in the order in which they are listed, each with its readOnlyHint: true for the
    // tools that only fetch, false for those that change something.
    const std::vector<std::pair<std::string, bool>> table = {
        {"now_playing", true},     {"control_playback", false}, {"set_volume", false},    {"search_library", true},
        {"browse_albums", true},   {"get_album", true},         {"list_artists", true},   {"play_music", false},
        {"get_queue", true},       {"library_stats", true},     {"list_outputs", true},   {"set_output", false},
        {"set_favorite", false},   {"list_playlists", true},    {"add_to_playlist", false},
    };
    // Must hold before the loop, which indexes both tables. It also makes a new tool fail here
    // until it has a row.
    ASSERT_EQ(tools().size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const Json entry = tools()[i].json();
        EXPECT_EQ(entry["name"], table[i].first);
        // Compares the whole object, so a further hint fails the test as well.
        EXPECT_EQ(entry["annotations"], (Json{{"readOnlyHint", table[i].second}, {"openWorldHint", false}}))
            << table[i].first;
        EXPECT_FALSE(entry.contains("title")) << table[i].first;
        // Compares addresses, not contents: the lookup has to return the entry of the table
        // itself, and the table must stay in place between calls.
        EXPECT_EQ(toolByName(table[i].first), &tools()[i]);
    }
    // A tool without arguments still declares an object schema. The comparison is exact, so a
    // "required" member, even an empty one, would fail.
    for (const char* plain : {"now_playing", "library_stats", "list_outputs", "list_playlists"})
        EXPECT_EQ(toolByName(plain)->json()["inputSchema"], (Json{{"type", "object"}, {"properties", Json::object()}}))
            << plain;
    EXPECT_EQ(toolByName("control_playback")->json()["inputSchema"]["required"], Json::array({"action"}));
    EXPECT_EQ(toolByName("add_to_playlist")->json()["inputSchema"]["required"], Json::array({"playlist_id"}));
    EXPECT_EQ(toolByName("play_music")->json()["inputSchema"]["properties"]["smartlist"]["enum"],
              Json(smartlists()));
    // The enum above is checked against smartlists() itself, so a changed list would pass there.
    // Writing the names out here pins both their spelling and their order.
    EXPECT_EQ(smartlists(), (std::vector<std::string>{"favorites", "played", "mostPlayed", "eighties", "hiRes", "dsd",
                                                      "cdQuality", "lossy", "recent", "noReplayGain"}));
    EXPECT_EQ(toolByName("borrar_todo"), nullptr);
}

TEST(McpTools, EachToolSendsItsOneRequest) {
    struct Case {
        const char* tool;
        Json arguments;
        Request expected;
    };
    // Query values are sent as text: 5 becomes "5", 2.5 becomes "2.5" and true becomes "1". Null,
    // an empty string and an array leave the parameter out, so a search with an empty query and a
    // null limit is sent with no parameters.
    const auto get = [](std::string path, Query query = {}) { return Request{"GET", std::move(path), std::move(query), std::nullopt}; };
    // A POST has an empty query and always a body, {} when there is nothing to send. For
    // set_output, "output" wins over "device" when both are given; an empty "output" falls back to
    // "device", and the name is sent as text, so 7 becomes "7".
    const auto post = [](std::string path, Json body) { return Request{"POST", std::move(path), {}, std::move(body)}; };
    const Json empty = Json::object();
    // Values out of range or unknown, such as a level of 150 or the action "dance", are expected
    // to go through unchanged: judging them is left to the application.
    const std::vector<Case> cases = {
        {"now_playing", Json{{"ignored", 1}}, get("/v1/status")},
        {"library_stats", empty, get("/v1/library")},
        {"list_outputs", empty, get("/v1/outputs")},
        {"list_playlists", empty, get("/v1/playlists")},
        {"get_album", Json{{"album_id", "a1b2"}}, get("/v1/album", {{"id", "a1b2"}})},
        {"search_library", Json{{"query", "kind of"}, {"limit", 5}}, get("/v1/search", {{"q", "kind of"}, {"limit", "5"}})},
        {"search_library", Json{{"query", ""}, {"limit", nullptr}}, get("/v1/search")},
        {"browse_albums", Json{{"offset", 2.5}, {"sort", "year"}}, get("/v1/albums", {{"sort", "year"}, {"offset", "2.5"}})},
        {"browse_albums", Json{{"limit", "20"}, {"genre", Json::array({"x"})}, {"artist", true}},
         get("/v1/albums", {{"artist", "1"}, {"limit", "20"}})},
        {"list_artists", Json{{"query", "ñu"}, {"limit", 3}}, get("/v1/artists", {{"q", "ñu"}, {"limit", "3"}})},
        {"get_queue", Json{{"limit", 10}}, get("/v1/queue", {{"limit", "10"}})},
        // Bodies: copied unchanged, wrong types and empty texts included; nulls and unlisted names dropped.
        {"play_music", Json{{"album_id", "a1"}, {"colour", "red"}, {"shuffle", nullptr}}, post("/v1/play", Json{{"album_id", "a1"}})},
        {"play_music", Json{{"track_ids", Json::array({3, 1})}, {"mode", "next"}, {"query", ""}},
         post("/v1/play", Json{{"track_ids", Json::array({3, 1})}, {"mode", "next"}, {"query", ""}})},
        {"play_music", empty, post("/v1/play", empty)},
        {"control_playback", Json{{"action", "seek"}, {"position", 61.5}}, post("/v1/control", Json{{"action", "seek"}, {"position", 61.5}})},
        {"control_playback", Json{{"action", "dance"}}, post("/v1/control", Json{{"action", "dance"}})},
        {"set_volume", Json{{"level", 150}, {"confirm", "yes"}}, post("/v1/volume", Json{{"level", 150}, {"confirm", "yes"}})},
        {"set_favorite", empty, post("/v1/favorite", empty)},
        {"set_favorite", Json{{"track_id", 12}, {"favorite", false}}, post("/v1/favorite", Json{{"track_id", 12}, {"favorite", false}})},
        {"add_to_playlist", Json{{"playlist_id", "Viaje"}, {"album_id", "a1"}, {"create", false}},
         post("/v1/playlist/add", Json{{"playlist_id", "Viaje"}, {"album_id", "a1"}, {"create", false}})},
        // The output is named "output" by the tool and "device" by the app.
        {"set_output", Json{{"output", "USB DAC"}, {"exclusive", true}}, post("/v1/output", Json{{"device", "USB DAC"}, {"exclusive", true}})},
        {"set_output", Json{{"device", "net:uuid-1"}}, post("/v1/output", Json{{"device", "net:uuid-1"}})},
        {"set_output", Json{{"output", "A"}, {"device", "B"}, {"auto_rate", false}}, post("/v1/output", Json{{"device", "A"}, {"auto_rate", false}})},
        {"set_output", Json{{"output", ""}, {"device", 7}}, post("/v1/output", Json{{"device", "7"}})},
        {"set_output", empty, post("/v1/output", empty)},
    };
    for (const Case& c : cases) {
        RecordingApi api;
        const Tool* tool = toolByName(c.tool);
        // Stops before the call below, which would go through a null pointer if a row had a
        // misspelt name.
        ASSERT_NE(tool, nullptr) << c.tool;
        // The result is ignored, as only the request counts here; the recorder answers with a
        // default CallResult.
        tool->run(c.arguments, api);
        // Several rows share a tool, so the message needs the arguments as well to tell which one
        // failed.
        const std::string what = std::string(c.tool) + " " + c.arguments.dump();
        ASSERT_EQ(api.requests.size(), 1u) << what;
        const Request& sent = api.requests[0];
        EXPECT_EQ(sent.method, c.expected.method) << what;
        EXPECT_EQ(sent.path, c.expected.path) << what;
        EXPECT_EQ(sent.query, c.expected.query) << what;
        // An absent body and an empty object are different values here, so a GET that carried {}
        // would fail.
        EXPECT_EQ(sent.body, c.expected.body) << what;
    }
}
