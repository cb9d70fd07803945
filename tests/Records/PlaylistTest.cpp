/*
 * Pins the JSON forms of Playlist and ListenEvent and the rules for reading them back. Output is
 * compared as exact text, so key order and number format are part of the contract, while the
 * readers accept unknown keys and throw RecordDecodeError on a missing or mistyped field.
 */
#include <gtest/gtest.h>

#include "Records/ListenEvent.h"
#include "Records/Playlist.h"

namespace quavel {
namespace {

TEST(Playlist, JsonForm) {
    Playlist p;
    p.id = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    p.name = "Mix";
    // The repeated path must survive: a playlist may hold the same track twice.
    p.paths = {"/M/a.flac", "/M/a.flac"};
    p.created = 0;
    p.modified = 86400.5;
    // The id was parsed in lower case and is written in upper case. Whole dates keep a decimal, so
    // 0 is written as 0.0.
    EXPECT_EQ(playlistToJson(p).dump(),
              R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"Mix","paths":["/M/a.flac","/M/a.flac"],)"
              R"("created":0.0,"modified":86400.5})");
    EXPECT_EQ(playlistFromJson(nlohmann::json::parse(playlistToJson(p).dump())), p);
}

TEST(Playlist, MakeStampsBothDatesSince2001) {
    // The argument counts seconds from 1970 and the stored dates count from 2001. The offset
    // between them is 978307200, which leaves 10.
    const Playlist p = Playlist::make("Nueva", {}, 978307200.0 + 10);
    EXPECT_FALSE(p.id.isNil());
    EXPECT_EQ(p.created, 10);
    EXPECT_EQ(p.modified, 10);
    EXPECT_NE(Playlist::make("Nueva", {}, 0).id, p.id);
}

TEST(Playlist, StrictReading) {
    // The dates are whole numbers and "x" is unknown; both are accepted.
    const auto good = nlohmann::json::parse(
        R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"a","paths":[],"created":1,"modified":2,"x":1})");
    EXPECT_NO_THROW(playlistFromJson(good));
    for (const char* key : {"id", "name", "paths", "created", "modified"}) {
        auto j = good;
        j.erase(key);
        EXPECT_THROW(playlistFromJson(j), RecordDecodeError) << key;
    }
    auto j = good;
    // One element of the wrong type rejects the whole playlist instead of being skipped.
    j["paths"] = {"/a", 3};
    EXPECT_THROW(playlistFromJson(j), RecordDecodeError);
    j = good;
    j["id"] = "not-a-uuid";
    EXPECT_THROW(playlistFromJson(j), RecordDecodeError);
    j = good;
    j["created"] = "1";
    EXPECT_THROW(playlistFromJson(j), RecordDecodeError);
}

TEST(Playlist, EqualityUsesAllFieldsAndCanonicalText) {
    Playlist a = Playlist::make("Canci\u00f3n", {"/x"}, 1000);
    Playlist b = a;
    b.name = "Cancio\u0301n";
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.paths.push_back("/x");
    EXPECT_NE(a, b);
    b = a;
    b.modified += 1;
    EXPECT_NE(a, b);
}

TEST(ListenEvent, LineForm) {
    const ListenEvent e{"/M/a.flac", 1700000000.5, 245};
    EXPECT_EQ(listenEventToJson(e).dump(), R"({"path":"/M/a.flac","start":1700000000.5,"seconds":245.0})");
    EXPECT_EQ(listenEventFromJson(nlohmann::json::parse(R"({"seconds":245,"x":"y","start":1700000000.5,"path":"/M/a.flac"})")), e);
    // In turn: a missing field, a path that is not text, and a value that is not an object.
    for (const char* line : {R"({"path":"/a","start":1})", R"({"path":1,"start":1,"seconds":2})", R"("x")"})
        EXPECT_THROW(listenEventFromJson(nlohmann::json::parse(line)), RecordDecodeError) << line;
    EXPECT_NE(e, (ListenEvent{"/M/a.flac", 1700000000.5, 246}));
}

}  // namespace
}  // namespace quavel
