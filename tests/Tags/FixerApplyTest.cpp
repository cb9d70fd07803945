// The tag fixer's rules and its apply step on a 12-track album of real FLAC
// files: only safe FLAC pairs are written, a snapshot comes first (and its
// failure changes nothing), a failing file does not stop the others, the
// cover replaces none of the user's files, and the history undoes it all.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>

#include "Records/Album.h"
#include "Tags/CoverFile.h"
#include "Tags/FLACWriter.h"
#include "Tags/FixerApply.h"
#include "Tags/FixerRules.h"
#include "Tags/FlacFixtures.h"
#include "Tags/TagHistory.h"
#include "Tags/ScopedDataHome.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using test::readFile;
using test::writeFile;
using Strings = std::vector<std::string>;

// The recording id is always "rec-" plus the track id, so "t22" gives "rec-t22", the value the
// MUSICBRAINZ_TRACKID check relies on. The printed number is the position as text until a test
// changes it.
MBTrack mbTrack(const std::string& id, int64_t position, const std::string& title, std::optional<int64_t> ms) {
    MBTrack t;
    t.id = id;
    t.position = position;
    t.number = std::to_string(position);
    t.title = title;
    t.length = ms;
    t.recording = MBRecording{"rec-" + id, std::nullopt};
    return t;
}

// Two discs of six tracks, with positions starting again at 1 on the second. Tests address tracks
// by their index in the flattened list, so index 7 is disc 2, position 2: id "t22", title "Dos 2".
// Changing the track counts here shifts those indexes and the totals the tests expect.
MBRelease release12() {
    MBRelease r;
    r.id = "8f3f5a8e-0000-4000-8000-000000000001";
    r.title = "Kind of Blue";
    r.date = "1959-08-17";
    r.artistCredit = std::vector<MBArtistCredit>{{"Miles Davis", std::nullopt}};
    r.releaseGroup = MBReleaseGroup{"Album", "", std::nullopt};  // an empty first date is no date
    r.genres = std::vector<MBGenre>{{"jazz", 3}};
    MBMedium a, b;
    a.position = 1;
    b.position = 2;
    a.tracks = std::vector<MBTrack>{};
    b.tracks = std::vector<MBTrack>{};
    for (int i = 1; i <= 6; ++i) a.tracks->push_back(mbTrack("t1" + std::to_string(i), i, "Uno " + std::to_string(i), 60000));
    for (int i = 1; i <= 6; ++i) b.tracks->push_back(mbTrack("t2" + std::to_string(i), i, "Dos " + std::to_string(i), 60000));
    r.media = std::vector<MBMedium>{a, b};
    return r;
}

// The index is zero-based across all discs, and at() throws if it is past the last track. Only the
// path and duration of the local side are set, and the path need not exist for the pure rule
// checks.
TrackMatch pair(const std::string& path, double duration, const MBRelease& r, size_t index) {
    TrackMatch m;
    m.local.path = path;
    m.local.duration = duration;
    m.remote = r.allTracks().at(index);
    return m;
}

TEST(FixerRules, SafePairsYearsTitlesAndRanking) {
    const MBRelease r = release12();
    // Local durations are in seconds and remote lengths in milliseconds. Against 60000 ms, 63.0 is
    // safe and 63.5 is not, so a gap of exactly 3 s still passes; 56.5 fails because a shorter
    // file counts the same way. The recording's length stands in when the track has none, and with
    // neither length there is nothing to contradict the pair, so even 10.0 is safe.
    struct Case {
        std::optional<int64_t> trackMs, recordingMs;
        double duration;
        bool safe;
    } cases[] = {
        {60000, std::nullopt, 62.9, true}, {60000, std::nullopt, 63.0, true}, {60000, std::nullopt, 63.5, false},
        {std::nullopt, 60000, 56.5, false}, {std::nullopt, std::nullopt, 10.0, true}, {std::nullopt, 60000, 58.0, true},
    };
    for (const auto& c : cases) {
        TrackMatch m = pair("/a.flac", c.duration, r, 0);
        m.remote->track.length = c.trackMs;
        m.remote->track.recording->length = c.recordingMs;
        EXPECT_EQ(FixerRules::isSafe(m), c.safe) << c.duration;
    }
    // No remote track at all, which is unsafe whatever the duration. In the count below it is the
    // one unsafe entry next to an exact 60 s match.
    TrackMatch lonely;
    EXPECT_FALSE(FixerRules::isSafe(lonely));
    EXPECT_EQ(FixerRules::unsafeCount({lonely, pair("/a.flac", 60, r, 0)}), 1);

    // The release group's first date is an empty string here, so the year has to come from the
    // release's own 1959-08-17.
    EXPECT_EQ(FixerRules::releaseYear(r), "1959");
    EXPECT_EQ(FixerRules::factsLine(r), "1959 · Jazz");
    // With more than one disc the number carries a disc prefix: index 7 becomes "2-2". Once the
    // second disc is dropped below, index 4 is plain "5".
    EXPECT_EQ(FixerRules::newTitle(pair("/a", 60, r, 7)), "2-2 Dos 2");
    MBRelease single = r;
    single.media->pop_back();
    EXPECT_EQ(FixerRules::newTitle(pair("/a", 60, single, 4)), "5 Uno 5");
    EXPECT_EQ(FixerRules::newTitle(lonely), "— sin pareja —");

    // 89 and 90 pin the lower edge of probable. 120 is only known to lie in the top class; its
    // exact edge is not pinned here.
    EXPECT_EQ(FixerRules::likelihood(89), FixerRules::Likelihood::doubtful);
    EXPECT_EQ(FixerRules::likelihood(90), FixerRules::Likelihood::probable);
    EXPECT_EQ(FixerRules::likelihood(120), FixerRules::Likelihood::veryProbable);
    std::vector<MBReleaseSummary> hits(3);
    // The two hits that tie at 80 sit on either side of the best one, so the order b, a, c shows
    // both that higher scores come first and that ties keep their incoming order.
    hits[0].id = "a", hits[0].score = 80;
    hits[1].id = "b", hits[1].score = 100;
    hits[2].id = "c", hits[2].score = 80;
    const auto ranked = FixerRules::ranked(hits, 0);
    EXPECT_EQ(ranked[0].id, "b");
    EXPECT_EQ(ranked[1].id, "a");
    EXPECT_EQ(ranked[2].id, "c");
    MBReleaseSummary hit;
    hit.date = "2001-02-03";
    hit.country = "GB";
    EXPECT_EQ(FixerRules::hitDetails(hit), "2001 · GB");
    // The placeholder shown for an unknown artist must not be searched for as if it were a name.
    EXPECT_EQ(FixerRules::artistQuery(Album("k", "T", "Artista desconocido", 0, std::vector<Track>{})), "");
}

TEST(FixerApplyTags, TheTagSetOfOneTarget) {
    MBRelease r = release12();
    TrackMatch m = pair("/a.flac", 60, r, 7);
    auto set = FixerApply::tagSet(r, m);
    EXPECT_EQ(set["TITLE"], "Dos 2");
    EXPECT_EQ(set["ARTIST"], "Miles Davis");
    EXPECT_EQ(set["ALBUMARTIST"], "Miles Davis");
    EXPECT_EQ(set["TRACKNUMBER"], "2");
    EXPECT_EQ(set["TRACKTOTAL"], "6");
    EXPECT_EQ(set["DISCNUMBER"], "2");
    EXPECT_EQ(set["DISCTOTAL"], "2");
    EXPECT_EQ(set["DATE"], "1959");
    EXPECT_EQ(set["GENRE"], "Jazz");
    EXPECT_EQ(set["MUSICBRAINZ_TRACKID"], "rec-t22");
    // The ten keys read above are already present, so operator[] has not added any. The remaining
    // three are covered only by this count.
    EXPECT_EQ(set.size(), 13u);

    // An empty credit list is no credit; no date, a local genre and no
    // recording leave those tags alone or remove the recording id.
    m.remote->track.artistCredit = std::vector<MBArtistCredit>{};
    m.remote->track.recording.reset();
    // With no position and a number that is not numeric, the track number must be worked out from
    // where the track sits on its disc, which is still second.
    m.remote->track.position.reset();
    m.remote->track.number = "B2";
    m.local.genre = "Bebop";
    r.date.reset();
    set = FixerApply::tagSet(r, m);
    EXPECT_EQ(set["ARTIST"], "Miles Davis");
    // A missing key means the file's tag is left alone, while a key holding nullopt means it is
    // removed. count() and at() keep the two apart, whereas operator[] would insert the key and
    // hide the difference.
    EXPECT_EQ(set.count("DATE"), 0u);
    EXPECT_EQ(set.count("GENRE"), 0u);
    EXPECT_EQ(set.at("MUSICBRAINZ_TRACKID"), std::nullopt);
    EXPECT_EQ(set["TRACKNUMBER"], "2");  // its place on its own disc
    // The track's credit list is still empty, so with the release credit gone as well no artist is
    // left, and the tag is marked for removal.
    r.artistCredit.reset();
    EXPECT_EQ(FixerApply::tagSet(r, m).at("ARTIST"), std::nullopt);
}

// Member order matters: home is built from data, so data must be declared before it. Each test
// gets a new fixture, hence new folders, and home puts the environment back when the fixture goes.
struct FixerApplyTest : ::testing::Test {
    std::string music = test::makeTempDir("album");
    std::string data = test::makeTempDir("data");
    test::ScopedDataHome home{data};

    // Twelve FLAC files (copies of one), an MP3 name and matching pairs.
    std::vector<TrackMatch> album(const MBRelease& r) {
        // Encoded once and copied, which saves running the tools twelve times. 4410 frames are
        // only 0.1 s of audio, but the pairs below state 60.5 s, half a second from the remote 60
        // s and therefore safe.
        const std::string first = test::makeTaggedFlac(music, "01.flac", {"TITLE=Track 1", "COMMENT=keep"}, 4410);
        const std::string bytes = readFile(first);
        std::vector<TrackMatch> out;
        for (size_t i = 0; i < 12; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/%02zu.flac", i + 1);
            // The first name is 01.flac, which already exists as the source of the copies.
            if (i) writeFile(music + name, bytes);
            out.push_back(pair(music + name, 60.5, r, i));
        }
        return out;
    }
    // PNG on purpose: a JPEG signature in the saved cover then proves that it was converted and
    // not just copied.
    static std::string pngBytes() {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out.toStdString();
    }
};

TEST_F(FixerApplyTest, TwelveTracksTaggedFailuresCountedAndUndoneFromHistory) {
    const MBRelease r = release12();
    auto matches = album(r);
    matches[10].local.duration = 70;  // 10 s away: never written
    // Its duration matches the remote track, so only its file type can keep it from being written.
    TrackMatch mp3 = pair(music + "/13.mp3", 60, r, 11);
    matches.push_back(mp3);
    // Readable, but not writable without losing an entry.
    writeFile(matches[3].local.path, test::flacBytes({test::flacBlock(4, test::commentBody("v", {"A=1", "B=\xff"}), true)}));
    const std::string untouched = readFile(matches[10].local.path);

    FixerPlan plan{r, matches, true, true, pngBytes(), music, "Kind", "Miles"};
    std::vector<double> steps;
    const FixerOutcome out = FixerApply::run(plan, [&](double p) { steps.push_back(p); });
    // Thirteen pairs, less the distant 11.flac and the MP3, leave eleven targets; 04.flac fails,
    // so ten are written.
    EXPECT_EQ(out.written, 10);
    EXPECT_EQ(out.failed, 1);
    EXPECT_TRUE(out.coverSaved);
    EXPECT_EQ(out.error.value_or(""), "04.flac: FLAC dañado: comentarios dañados");
    EXPECT_EQ(out.summary(), "10 pistas etiquetadas · portada guardada · 1 con error");
    ASSERT_EQ(steps.size(), 11u);
    EXPECT_DOUBLE_EQ(steps.back(), 1.0);

    EXPECT_EQ(readFile(matches[10].local.path), untouched);
    const Strings tags = FLACWriter::readComments(matches[7].local.path);
    // The old TITLE came first in the file. It is gone from there because replaced tags are
    // written after the entries that were kept.
    EXPECT_EQ(tags.front(), "COMMENT=keep");
    EXPECT_NE(std::find(tags.begin(), tags.end(), "TITLE=Dos 2"), tags.end());
    // flac -t decodes the whole file and checks it against its stored MD5, so the rewrite has left
    // the audio intact.
    EXPECT_TRUE(test::runOk("flac", {"-t", "-s", matches[7].local.path}));
    const std::string cover = readFile(music + "/cover.jpg");
    EXPECT_EQ(cover.substr(0, 3), "\xFF\xD8\xFF");  // re-encoded as JPEG

    // Undo from the history: the snapshot holds the eleven targets as they were.
    const auto history = TagHistory::all();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].source, "MusicBrainz");
    EXPECT_EQ(history[0].title, "Kind — Miles → Kind of Blue");
    EXPECT_EQ(history[0].files.size(), 11u);
    writeFile(matches[3].local.path, untouched);  // a restore stops at a file it cannot write
    TagHistory::restore(history[0]);
    EXPECT_EQ(FLACWriter::readComments(matches[7].local.path), (Strings{"TITLE=Track 1", "COMMENT=keep"}));
}

TEST_F(FixerApplyTest, ASnapshotFailureChangesNothing) {
    const MBRelease r = release12();
    const auto matches = album(r);
    const std::string before = readFile(matches[0].local.path);
    home.point(data + "/blocked");
    ::mkdir((data + "/blocked").c_str(), 0700);
    ::mkdir((data + "/blocked/Quavel").c_str(), 0700);
    // A plain file where the history needs a folder makes the snapshot fail, even for root, whom
    // permission bits would not stop.
    writeFile(data + "/blocked/Quavel/tag-history", "x");
    const FixerOutcome out = FixerApply::run({r, matches, true, true, pngBytes(), music, "K", "M"});
    EXPECT_TRUE(out.snapshotFailed);
    EXPECT_EQ(out.written, 0);
    // rfind with position 0 is a prefix test. The detail in brackets is left unchecked.
    EXPECT_EQ(out.error.value_or("").rfind("No se pudo guardar la copia de las etiquetas; no se ha cambiado nada. (", 0), 0u);
    EXPECT_EQ(readFile(matches[0].local.path), before);
    EXPECT_EQ(readFile(music + "/cover.jpg"), "");
    // Tags off: no snapshot, only the cover.
    const FixerOutcome coverOnly = FixerApply::run({r, matches, false, true, pngBytes(), music, "K", "M"});
    // The history is still blocked at this point, so false means that no snapshot was attempted.
    EXPECT_FALSE(coverOnly.snapshotFailed);
    EXPECT_EQ(coverOnly.summary(), "portada guardada");
    EXPECT_EQ(FixerApply::run({r, {}, false, false, std::nullopt, music, "K", "M"}).summary(), "Sin cambios");
}

TEST_F(FixerApplyTest, CoversNeverReplaceTheUsersFiles) {
    writeFile(music + "/cover.jpg", "original");
    writeFile(music + "/cover (anterior).jpg", "older");
    // The result is an optional error text, so false means saved. As "(anterior)" is taken, the
    // old cover must move to "(anterior 2)" before the new one takes its name.
    EXPECT_FALSE(CoverFile::save(music, pngBytes()));
    EXPECT_EQ(readFile(music + "/cover (anterior).jpg"), "older");
    EXPECT_EQ(readFile(music + "/cover (anterior 2).jpg"), "original");
    EXPECT_EQ(readFile(music + "/cover.jpg").substr(0, 3), "\xFF\xD8\xFF");
    // Bytes that are not an image are not saved at all.
    const std::string now = readFile(music + "/cover.jpg");
    EXPECT_EQ(CoverFile::save(music, "<html>not found</html>").value_or(""), "No se pudo guardar la portada: no es una imagen");
    EXPECT_EQ(readFile(music + "/cover.jpg"), now);
    EXPECT_FALSE(CoverFile::isImage("<html>"));
}

}  // namespace
}  // namespace quavel
