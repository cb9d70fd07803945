// The album credits' pure steps: release choice, roles and labels, track
// positions over discs, the whole-album rule and the display order.

#include <gtest/gtest.h>

#include <set>

#include "Info/CreditsBuilder.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

// Builds one relation object with the type, attributes and artist that role() and gather() read.
// Without an id the artist has no "id" key at all, rather than a null one, and the credits
// expected below then carry std::nullopt.
Json relation(const std::string& type, std::vector<std::string> attributes = {}, const std::string& name = "P",
              std::optional<std::string> id = std::nullopt) {
    Json artist = {{"name", name}};
    if (id) artist["id"] = *id;
    return {{"target-type", "artist"}, {"type", type}, {"attributes", attributes}, {"artist", artist}};
}

TEST(CreditsBuilder, RolesAndLabels) {
    test::ScopedLanguage spanish("es");
    using Pair = std::pair<std::string, std::string>;
    struct Case {
        Json relation;
        std::optional<Pair> expected;
    };
    // Each expected pair is the group, then the label. "guest" and "additional" never reach the
    // label, a known instrument is matched whatever its case, and an unknown one ("Theremin")
    // stays as written. With no instrument left the label is the general "Instrumentos".
    // "executive" wins over "co", an unlisted type gives nullopt, and the last row shows that a
    // missing attributes key is accepted.
    for (const Case& c : std::vector<Case>{
             {relation("instrument", {"guest", "electric guitar"}), Pair{"Intérpretes", "guitarra eléctrica"}},
             {relation("instrument", {"Electric Guitar", "Theremin"}), Pair{"Intérpretes", "guitarra eléctrica, Theremin"}},
             {relation("instrument", {"additional", "minor"}), Pair{"Intérpretes", "Instrumentos"}},
             {relation("vocal", {"minor"}), Pair{"Intérpretes", "minor"}},
             {relation("vocal", {"solo"}), Pair{"Intérpretes", "Voz"}},
             {relation("producer", {"co", "executive"}), Pair{"Producción", "Producción ejecutiva"}},
             {relation("producer", {"co"}), Pair{"Producción", "Coproducción"}},
             {relation("vocal arranger"), Pair{"Composición", "Arreglos"}},
             {relation("mix"), Pair{"Sonido", "Mezcla"}},
             {relation("sound"), Pair{"Sonido", "Ingeniería de sonido"}},
             {relation("tour manager"), std::nullopt},
             {Json{{"type", "composer"}}, Pair{"Composición", "Música"}}})
        EXPECT_EQ(CreditsBuilder::role(c.relation), c.expected) << c.relation.dump();
    // Adding or removing an instrument means changing this count too.
    EXPECT_EQ(CreditsBuilder::instruments().size(), 59u);
}

// Credits are kept (in the information cache and the credits index) in one
// form for every language, and read in the language of the session showing them.
TEST(CreditsBuilder, LabelsAreKeptAsKeysAndShownInTheSessionLanguage) {
    test::ScopedLanguage english("en");
    using Pair = std::pair<std::string, std::string>;
    // With the session in English role() still answers in Spanish, since those words are the keys
    // kept; only shown() translates.
    EXPECT_EQ(CreditsBuilder::role(relation("instrument", {"guitar", "bass guitar"})), (Pair{"Intérpretes", "guitarra, bajo"}));
    EXPECT_EQ(CreditsBuilder::role(relation("engineer")), (Pair{"Sonido", "Ingeniería"}));
    // A joined label is translated part by part around the commas: "guitarra eléctrica" becomes
    // "electric guitar" while "Theremin", which has no translation, passes through unchanged.
    for (const auto& [label, shown] : std::vector<Pair>{{"guitarra, bajo", "guitar, bass"},
                                                        {"guitarra eléctrica, Theremin", "electric guitar, Theremin"},
                                                        {"Sonido", "Sound"},
                                                        {"Intérpretes", "Performers"},
                                                        {"Voz", "Vocals"},
                                                        {"", ""}})
        EXPECT_EQ(CreditsBuilder::shown(label), shown) << label;
    // Every instrument's label has its English text (some are written alike).
    const std::set<std::string> alike{"piano", "viola", "banjo", "glockenspiel", "sampler", "pedal steel", "congas", "cajón"};
    // A label that comes back unchanged counts as untranslated, so a new instrument spelled alike
    // in both languages must also be added to the set above.
    for (const auto& [name, label] : CreditsBuilder::instruments())
        if (!alike.count(label)) { EXPECT_NE(CreditsBuilder::shown(label), label) << name; }
}

TEST(CreditsBuilder, ReleaseChoice) {
    // For 12 tracks each rival of "12a" loses on one point: "13" has another count, "12u" is older
    // (1989) but has no Official status, "12b" reaches 12 as 6 + 6 but dates from 1995, and "12c"
    // has no date.
    const Json answer = Json::parse(R"({"releases":[
        {"id":"13","status":"Official","date":"1990","media":[{"track-count":13}]},
        {"id":"12u","date":"1989","media":[{"track-count":12}]},
        {"id":"12b","status":"Official","date":"1995","media":[{"track-count":6},{"track-count":6}]},
        {"id":"12a","status":"Official","date":"1991","media":[{"track-count":12}]},
        {"id":"12c","status":"Official","media":[{"track-count":12}]}]})");
    EXPECT_EQ(CreditsBuilder::chooseRelease(answer, 12)->at("id"), "12a");
    // A track count given as a string, or not given, adds 0 instead of throwing.
    EXPECT_EQ(CreditsBuilder::count(Json::parse(R"({"media":[{"track-count":"3"},{}]})")), 0);
    EXPECT_EQ(CreditsBuilder::chooseRelease(Json::parse(R"({"releases":[]})"), 1), nullptr);
}

Json track(std::vector<Json> relations) { return {{"recording", {{"relations", relations}}}}; }

TEST(CreditsBuilder, PositionsWholeAlbumAndOrder) {
    test::ScopedLanguage spanish("es");
    // Positions run on over the discs: disc 1 holds 1 to 10 and disc 2 holds 11 to 22, so disc2[0]
    // is track 11 and disc1[3] is track 4.
    std::vector<Json> disc1, disc2;
    for (int i = 0; i < 10; ++i) disc1.push_back(track({relation("instrument", {"drums"}, "Drum", "d")}));
    for (int i = 0; i < 12; ++i) disc2.push_back(track({relation("instrument", {"drums"}, "Drum", "d")}));
    disc2[0] = track({relation("vocal", {}, "Vox", "v"), relation("instrument", {"drums"}, "Drum", "d"),
                      relation("vocal", {}, "Zed"), relation("vocal", {}, "Amy")});
    // Replaces the whole track, so the drums are gone from position 12.
    disc2[1] = track({relation("vocal", {}, "Zed"), relation("vocal", {}, "Amy"), relation("composer", {}, "Vox", "v")});
    disc1[2] = Json::object();  // a track without a recording still counts
    disc1[3] = track({relation("vocal", {}, "Vox", "v"), relation("instrument", {"drums"}, "Drum", "d")});
    const Json release = {{"relations", {relation("producer", {}, "Pro"), relation("instrument", {"piano"}, "Zed")}},
                          {"media", {{{"tracks", disc1}}, {{"tracks", disc2}}}}};
    const auto credits = CreditsBuilder::gather(release);
    // The indexes below need all six, hence ASSERT. Groups come first in the order: Vox's
    // composing credit, with one track, precedes Pro's, which covers the album. Within the
    // performers, the whole album leads, then the credit with more tracks.
    ASSERT_EQ(credits.size(), 6u);
    // Drum is missing from tracks 3 and 12; Zed plays on the whole album by a release relation.
    EXPECT_EQ(credits[0], (Credit{"Zed", std::nullopt, {"piano", "Voz"}, {}, "Intérpretes"}));
    EXPECT_EQ(credits[1].name, "Drum");
    // 22 positions less the two without drums.
    EXPECT_EQ(credits[1].tracks.size(), 20u);
    // Amy and Vox tie at two tracks each; Amy comes first although Vox is met earlier, on track 4.
    EXPECT_EQ(credits[2], (Credit{"Amy", std::nullopt, {"Voz"}, {11, 12}, "Intérpretes"}));
    EXPECT_EQ(credits[3], (Credit{"Vox", "v", {"Voz"}, {4, 11}, "Intérpretes"}));
    // The same artist with the same id gets a second credit, because the group differs.
    EXPECT_EQ(credits[4], (Credit{"Vox", "v", {"Música"}, {12}, "Composición"}));
    EXPECT_EQ(credits[5], (Credit{"Pro", std::nullopt, {"Producción"}, {}, "Producción"}));

    // On an album of one track the credit keeps its position, {1}, and is not turned into the
    // empty list of a whole album.
    const Json single = {{"media", {{{"tracks", {track({relation("mix", {}, "M")})}}}}}};
    EXPECT_EQ(CreditsBuilder::gather(single).at(0).tracks, std::vector<int>{1});
    // "producer" is a known role, but the target is a label and not an artist, so no credit
    // results. The missing media is no error either.
    EXPECT_TRUE(CreditsBuilder::gather(Json::parse(R"({"relations":[{"target-type":"label","type":"producer"}]})")).empty());
}

}  // namespace
}  // namespace quavel
