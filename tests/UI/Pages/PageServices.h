/*
 * Wires the online side of a page test: settings, a MusicBrainz client, the information service
 * and the credit index, all over one fake server. The constructor points the settings at the fake,
 * and the client derives its origins from those settings through a callback. A credit lookup runs
 * from the index through its own callback into the information service, which is built over the
 * client. Answers are scripted with `serve`, which has to run before the lookups that need them.
 */
#pragma once
// The online information service and the credits index the album and
// artist pages read, on the music services faked on 127.0.0.1, with scripted
// answers for one album (its sheet, its credits) and its artist.

#include <string>

#include "Info/InfoOrigins.h"
#include "Info/MusicBrainzClient.h"
#include "Info/MusicInfoService.h"
#include "Library/ArtistPortraits.h"
#include "Library/CreditIndex.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Settings.h"
#include "support/FakeMusicServices.h"
#include "support/TestEnvironment.h"

namespace quavel::test {

struct PageServices {
    // These ids chain the scripted answers: one answer carries the id and a later path is built
    // from it, so both must use the same constant.
    static constexpr const char* kArtist = "11111111-1111-4111-8111-111111111111";
    static constexpr const char* kGroup = "22222222-2222-4222-8222-222222222222";
    static constexpr const char* kRelease = "33333333-3333-4333-8333-333333333333";
    static constexpr const char* kBass = "44444444-4444-4444-8444-444444444444";

    // Declaration order matters here: the paths below are built from `dir`, and `info` takes
    // `musicBrainz` and `settings`, so each must be constructed before its users.
    std::string dir = makeTempDir("pageinfo");
    Settings settings{dir + "/settings.json"};
    FakeMusicServices fake;
    ManualClock clock;
    // The origins are worked out on each call of the lambda, not copied now, because the settings
    // are only pointed at the fake in the constructor's body, after this member is built.
    MusicBrainzClient musicBrainz{{Http::shared(), clock, [this] { return InfoOrigins::from(settings); },
                                   [](double) {}}};
    MusicInfoService info{{Http::shared(), musicBrainz, clock, settings, dir + "/info"}};
    // The index fetches through `info`, passing the album's own track count, so a two-track album
    // asks with 2.
    CreditIndex credits{dir + "/credits-index.json", clock,
                        [this](const Album& a, std::function<void(InfoResult<AlbumCredits>)> done) {
                            info.credits(a.title(), a.artist(), int(a.tracks().size()), false, std::move(done));
                        }};

    // No portraits: the pages show the artists' album covers.
    ArtistPortraits portraits{[](const std::string&, ArtistPortraits::Answer answer) { answer(std::nullopt); },
                              Http::shared()};

    PageServices() { fake.pointAt(settings); }

    // The sheet of `title` by `artist` (a live album on two labels), its
    // credits (a bass player on tracks 1–2, a producer) and the artist's sheet.
    void serve(const std::string& title, const std::string& artist) {
        // Title and artist are pasted into the JSON unescaped, so they must hold no quotes or
        // backslashes.
        fake.answer("/mb/ws/2/release-group?", 200,
                    R"({"release-groups":[{"id":")" + std::string(kGroup) + R"(","title":")" + title + R"(","score":100}]})");
        fake.answer("/mb/ws/2/release-group/" + std::string(kGroup), 200,
                    R"({"title":")" + title + R"(","primary-type":"Album","secondary-types":["Live"],
                    "first-release-date":"1999-03-02","artist-credit":[{"name":")" + artist + R"("}],
                    "genres":[{"name":"jazz","count":3},{"name":"soul","count":2}]})");
        fake.answer("/mb/ws/2/release?release-group=" + std::string(kGroup) + "&inc=labels", 200,
                    R"({"releases":[{"date":"1999","label-info":[{"label":{"name":"Sello Azul"}},{"label":{"name":"Otro"}}]}]})");
        fake.answer("/mb/ws/2/release?release-group=" + std::string(kGroup) + "&inc=media", 200,
                    R"({"releases":[{"id":")" + std::string(kRelease) + R"(","status":"Official","media":[{"track-count":2}]}]})");
        // The producer is related to the release as a whole, the bass player to each of the two
        // recordings, under one id so that both tracks name the same person.
        fake.answer("/mb/ws/2/release/" + std::string(kRelease), 200, R"({"id":"r","relations":[
            {"target-type":"artist","type":"producer","artist":{"id":"55555555-5555-4555-8555-555555555555","name":"Pat"}}],
          "media":[{"tracks":[
            {"recording":{"relations":[{"target-type":"artist","type":"instrument","attributes":["bass"],
                                        "artist":{"id":")" + std::string(kBass) + R"(","name":"Berta"}}]}},
            {"recording":{"relations":[{"target-type":"artist","type":"instrument","attributes":["bass"],
                                        "artist":{"id":")" + std::string(kBass) + R"(","name":"Berta"}}]}}]}]})");
        fake.answer("/mb/ws/2/artist?", 200,
                    R"({"artists":[{"id":")" + std::string(kArtist) + R"(","name":")" + artist + R"(","score":100}]})");
        fake.answer("/mb/ws/2/artist/" + std::string(kArtist), 200,
                    R"({"id":")" + std::string(kArtist) + R"(","name":")" + artist + R"(","type":"Person","country":"ES",
                    "begin-area":{"name":"Cádiz"},"life-span":{"begin":"1961-05-01","ended":false},
                    "genres":[{"name":"jazz","count":3}],
                    "relations":[{"type":"official homepage","url":{"resource":"https://ana.example"}}]})");
    }
};

}  // namespace quavel::test
