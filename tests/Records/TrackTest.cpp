/*
 * Checks Track as the record behind the library's display and storage: fallback texts, format
 * label, quality score, equality with its hash, and the JSON form. Three builders make lossless,
 * lossy and DSD tracks whose unset fields keep their defaults, and the tests change copies from
 * there. The JSON tests write a track with trackToJson and read it back with trackFromJson, then
 * damage one field at a time to see the reader name the bad key in its TrackDecodeError.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Records/Track.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

Track flac(int64_t rate, int64_t bits) {
    Track t;
    t.id = 7;
    t.path = "/M/A/01 Intro.flac";
    t.codec = "FLAC";
    t.sampleRate = rate;
    t.bitDepth = bits;
    t.channels = 2;
    t.lossless = true;
    return t;
}

// Leaves the lossless flag and the bit depth at their defaults, so the label and the score rest on
// the bitrate.
Track lossy(const std::string& codec, int64_t kbps) {
    Track t;
    t.codec = codec;
    t.sampleRate = 44100;
    t.bitrate = kbps;
    return t;
}

// Starts from flac, so the track stays lossless as well as being DSD.
Track dsd(int64_t rate) {
    Track t = flac(rate, 1);
    t.codec = "DSD";
    t.isDSD = true;
    return t;
}

// One track is filled in step by step, so each expectation depends on the fields set above it. The
// title falls back to the file name without its last extension, and the album to the name of the
// containing folder.
TEST(Track, DisplayFallbacks) {
    test::ScopedLanguage es("es");
    Track t;
    t.path = "/M/A/01 Intro.flac";
    EXPECT_EQ(t.displayTitle(), "01 Intro");
    t.path = "/M/A/a.b.flac";
    EXPECT_EQ(t.displayTitle(), "a.b");
    t.title = " ";
    EXPECT_EQ(t.displayTitle(), " ");  // spaces count as a title
    t.path = "/M/Artist/Blue/01.flac";
    EXPECT_EQ(t.displayAlbum(), "Blue");
    t.album = "Kind of Blue";
    EXPECT_EQ(t.displayAlbum(), "Kind of Blue");

    // The two methods search in opposite order. displayArtist tries the artist first and then the
    // album artist; effectiveAlbumArtist does the reverse. Both end at the translated text for an
    // unknown artist.
    EXPECT_EQ(t.displayArtist(), "Artista desconocido");
    EXPECT_EQ(t.effectiveAlbumArtist(), "Artista desconocido");
    t.albumArtist = "Varios";
    EXPECT_EQ(t.displayArtist(), "Varios");
    EXPECT_EQ(t.effectiveAlbumArtist(), "Varios");
    t.artist = "Miles";
    EXPECT_EQ(t.displayArtist(), "Miles");
    EXPECT_EQ(t.effectiveAlbumArtist(), "Varios");
    t.albumArtist.clear();
    EXPECT_EQ(t.effectiveAlbumArtist(), "Miles");
}

TEST(Track, UnknownArtistInEnglish) {
    test::ScopedLanguage en("en");
    EXPECT_EQ(Track().displayArtist(), "Unknown artist");
}

TEST(Track, FormatLabel) {
    struct Case {
        Track track;
        const char* es;
        const char* en;
    };
    Track alac = flac(48000, 0);
    alac.codec = "ALAC";
    // Lossless tracks show bits and kHz, or only kHz when the depth is 0. Lossy ones show the
    // bitrate, or only the codec when it is 0.
    const Case cases[] = {
        {flac(96000, 24), "FLAC 24/96", "FLAC 24/96"},
        {flac(44100, 16), "FLAC 16/44,1", "FLAC 16/44.1"},
        {alac, "ALAC 48", "ALAC 48"},
        {lossy("MP3", 320), "MP3 320", "MP3 320"},
        {lossy("AAC", 0), "AAC", "AAC"},
        {dsd(5644800), "DSD128", "DSD128"},
    };
    for (const char* lang : {"es", "en"}) {
        test::ScopedLanguage scope(lang);
        for (const auto& c : cases)
            EXPECT_EQ(c.track.formatLabel(), std::string(lang) == "es" ? c.es : c.en) << lang;
    }
}

TEST(Track, QualityScore) {
    // A lossless score is 1000000 plus rate times bits divided by 100: 192000 * 24 / 100 = 46080.
    EXPECT_EQ(flac(192000, 24).qualityScore(), 1046080);
    EXPECT_EQ(flac(44100, 8).qualityScore(), 1007056);  // below 16 bits counts as 16
    // DSD starts from 10000000 and adds the rate divided by 1000, truncated to 2822, which keeps
    // it above the PCM track compared below.
    EXPECT_EQ(dsd(2822400).qualityScore(), 10002822);
    EXPECT_EQ(lossy("MP3", 320).qualityScore(), 320);
    EXPECT_GT(dsd(2822400).qualityScore(), flac(768000, 32).qualityScore());
    Track huge = flac(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(huge.qualityScore(), std::numeric_limits<int64_t>::max());  // saturates, no wrap
}

TEST(Track, EqualityAndHash) {
    Track a = flac(96000, 24);
    a.title = "Canci\u00f3n";  // precomposed
    a.rgTrack = -6.5;
    Track b = a;
    b.title = "Cancio\u0301n";  // decomposed
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());

    Track c = a;
    c.genre = "Jazz";  // same id, one tag differs
    EXPECT_NE(a, c);
    Track d = a;
    d.rgTrack.reset();
    EXPECT_NE(a, d);
    Track e = a;
    // Negative and positive zero compare equal although their bits differ, so a hash over the raw
    // bits would break the rule that equal tracks hash alike.
    e.mtime = -0.0;
    Track f = a;
    f.mtime = 0.0;
    EXPECT_EQ(e, f);
    EXPECT_EQ(e.hash(), f.hash());
    std::unordered_set<Track> set{a, b, c};
    // a and b collapse into one entry; c stays apart because of its genre.
    EXPECT_EQ(set.size(), 2u);
}

TEST(TrackJson, KeyCountFollowsGains) {
    Track t = flac(96000, 24);
    // A gain that is not set has no key at all, rather than a null; setting both raises the count
    // to 24.
    EXPECT_EQ(trackToJson(t).size(), 22u);
    EXPECT_FALSE(trackToJson(t).contains("rgTrack"));
    t.rgTrack = -3.25;
    t.rgAlbum = -4.0;
    const auto json = trackToJson(t);
    EXPECT_EQ(json.size(), 24u);
    // Keys keep the order in which they were written, so the first and last are fixed.
    EXPECT_EQ(json.begin().key(), "id");
    EXPECT_EQ((--json.end()).key(), "addedAt");
    EXPECT_TRUE(json["sampleRate"].is_number_integer());
    EXPECT_TRUE(json["isDSD"].is_boolean());
}

TEST(TrackJson, RoundTrip) {
    Track t = flac(88200, 24);
    t.title = "Ñandú";
    t.mtime = 1700000000.25;
    t.duration = 247.5;
    t.rgAlbum = -7.1;
    t.hasArt = true;
    t.addedAt = 1700000001.5;
    // The first check goes through text and the second converts directly, so both routes must keep
    // every field.
    EXPECT_EQ(trackFromJson(nlohmann::json::parse(trackToJson(t).dump())), t);
    EXPECT_EQ(nlohmann::json(t).get<Track>(), t);
}

TEST(TrackJson, PathsThatAreNotUtf8TravelAsTextAndComeBackExactly) {
    // The first path has a lone 0xE9 byte, which is not valid UTF-8. The second is valid, encoding
    // the private-use character U+EF80, and must also come back unchanged.
    for (const std::string path : {"/m/caf\xe9.flac", "/m/\xee\xbe\x80.flac"}) {
        Track t = flac(44100, 16);
        t.path = path;
        const std::string wire = trackToJson(t).dump();  // a strict dump: throws on bytes that are not UTF-8
        EXPECT_EQ(trackFromJson(nlohmann::json::parse(wire)).path, path);
    }
}

TEST(TrackJson, ReaderRules) {
    const auto base = nlohmann::json::parse(trackToJson(flac(44100, 16)).dump());
    // Both helpers edit a copy of base, so each bad case differs from a valid track in one key
    // only.
    auto with = [&](const char* key, nlohmann::json v) {
        auto j = base;
        j[key] = std::move(v);
        return j;
    };
    auto without = [&](const char* key) {
        auto j = base;
        j.erase(key);
        return j;
    };
    struct Bad {
        nlohmann::json json;
        const char* key;
    };
    // Whole-number fields reject a fraction, a text, null and a value beyond the signed 64-bit
    // range, such as 2^64 - 1. A flag must be a real boolean, so 1 is refused. A gain may be null
    // or absent but not text.
    const Bad bad[] = {
        {without("hasArt"), "hasArt"},
        {without("id"), "id"},
        {with("year", 1999.5), "year"},
        {with("sampleRate", "44100"), "sampleRate"},
        {with("size", nullptr), "size"},
        {with("lossless", 1), "lossless"},
        {with("title", 5), "title"},
        {with("duration", "3:00"), "duration"},
        {with("rgTrack", "-3"), "rgTrack"},
        {with("id", 18446744073709551615ULL), "id"},
    };
    for (const auto& c : bad) {
        // Written as try and catch because the exception's key and message are inspected;
        // ADD_FAILURE covers the path where nothing is thrown.
        try {
            trackFromJson(c.json);
            ADD_FAILURE() << "decoded despite a bad " << c.key;
        } catch (const TrackDecodeError& e) {
            EXPECT_EQ(e.key(), c.key);
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos);
        }
    }
    EXPECT_THROW(trackFromJson(nlohmann::json::array()), TrackDecodeError);

    // Accepted: absent or null gains, unknown keys, whole numbers with a point, integers in double fields.
    Track t = trackFromJson(base);
    EXPECT_FALSE(t.rgTrack.has_value());
    EXPECT_FALSE(t.rgAlbum.has_value());
    auto extra = with("rgTrack", nullptr);
    extra["rating"] = 5;
    extra["year"] = 1999.0;
    extra["mtime"] = 12;
    t = trackFromJson(extra);
    EXPECT_FALSE(t.rgTrack.has_value());
    EXPECT_EQ(t.year, 1999);
    EXPECT_EQ(t.mtime, 12.0);
}

}  // namespace
}  // namespace quavel

namespace quavel {
namespace {

TEST(Track, PathsThatAreNotUtf8StayDistinct) {
    Track a;
    a.path = "/M/\xff.flac";
    Track b;
    b.path = "/M/\xfe.flac";
    EXPECT_NE(a, b);  // both would read as U+FFFD
    // A path that cannot be decoded must still equal itself, or a set could never find such a
    // track again.
    EXPECT_EQ(a, a);
}

}  // namespace
}  // namespace quavel
