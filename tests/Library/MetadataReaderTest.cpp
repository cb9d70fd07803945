// The tag and stream-info reader on files made during the run, each field
// compared with an independent reader: metaflac for FLAC, ffprobe for Ogg,
// MP3, MP4, WAV, AIFF and DSD containers, mid3v2 for the ID3 tags we embed.
// Our own parsers run with FFmpeg switched off wherever they should suffice.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "Library/MetadataReader.h"
#include "LibraryFixtures.h"
#include "Platform/Clock.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

using namespace quavel;
using namespace quavel::test;

namespace {

// Makes audio files with sox, ffmpeg, metaflac and patched bytes, reads them with
// MetadataReader::read and checks the track and picture that come back. Expected values come from
// an independent tool where one knows the field, and otherwise from the parameters the file was
// made with. Damaged input must end in a refusal or in a result without the damaged part, and
// several tests also bound how many bytes the reader may take in. The option sets decide who may
// answer; this one leaves FFmpeg out, so a result is owed to the built-in parsers alone.
const MetadataReader::Options kOwnParsersOnly{nullptr, false, false};
// FFmpeg may describe the stream here, but its tags are not taken. The ID3 tests use this, since a
// title supplied by FFmpeg would hide a mistake in our own reader.
const MetadataReader::Options kNoContainerTags{nullptr, true, false};

// Only the 8-byte signature is real and the rest is filler, which is enough for metaflac when the
// import argument states type and size. The file is extra + 8 bytes long, so the default gives
// 2008.
std::string makePng(const std::string& path, size_t extra = 2000) {
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(extra, '\x42');
    writeFile(path, png);
    return png;
}

// A real image (FFmpeg's muxers look inside it).
std::string makeRealPng(const std::string& path) {
    EXPECT_TRUE(runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=c=red:s=8x8", "-frames:v", "1", path}));
    return readFile(path);
}

// ffprobe prints the duration as a string, hence stod; a missing one counts as 0.
double probeDuration(const nlohmann::json& info) {
    return std::stod(info["format"].value("duration", std::string("0")));
}

// Splits at the first "=" only, so "ARTIST=AC=DC" gives the value "AC=DC". emplace leaves an
// existing key alone, so the first of several comments with the same name is kept. A line without
// "=" is passed over.
std::map<std::string, std::string> metaflacTags(const std::string& path) {
    std::map<std::string, std::string> tags;
    const auto r = runTool("metaflac", {"--export-tags-to=-", path});
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) tags.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return tags;
}

// Bytes this thread has read through system calls so far.
int64_t threadReadBytes() {
    // rchar counts what read calls return, from the page cache or not, so the figure does not
    // depend on what is cached. It covers the calling thread only. The few bytes of reading this
    // file are counted too, far below the limits the tests set.
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    // Reached when the file cannot be opened or has no rchar line; a true count is not negative.
    return -1;
}

// If the tool prints no number, stoll throws and the test fails here instead of comparing a
// made-up value.
int64_t metaflacNumber(const std::string& path, const std::string& option) {
    return std::stoll(runTool("metaflac", {option, path}).out);
}

// Offsets where each FLAC metadata block starts, and the audio start.
std::vector<size_t> flacBlockBoundaries(const std::string& bytes) {
    // Offset 0 stands for the empty file and 4 for the end of the "fLaC" marker, where the first
    // block header begins.
    std::vector<size_t> cuts = {0, 4};
    size_t pos = 4;
    while (pos + 4 <= bytes.size()) {
        // The top bit marks the last metadata block. Audio frames come after it and must not be
        // read as block headers.
        const bool last = uint8_t(bytes[pos]) & 0x80;
        // The three bytes after the type are a big-endian length that leaves out the 4-byte header
        // itself. For the stream information, 34 bytes long, this leads from 4 to 4 + 4 + 34 = 42.
        pos += 4 + (size_t(uint8_t(bytes[pos + 1])) << 16 | size_t(uint8_t(bytes[pos + 2])) << 8 | uint8_t(bytes[pos + 3]));
        cuts.push_back(pos);
        if (last) break;
    }
    return cuts;
}

// gtest builds the fixture anew for each test, so file names need to be unique only within one
// test.
struct ReaderTest : ::testing::Test {
    std::string dir = makeTempDir("reader");
    std::string path(const std::string& name) const { return dir + "/" + name; }
};

}  // namespace

TEST_F(ReaderTest, FlacFieldsAgreeWithMetaflac) {
    const std::string f = path("a.flac");
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "96000", "-b", "24", "-c", "2", f, "synth", "1.5", "sine", "440"}));
    const std::string png = makePng(path("cover.png"));
    // The values try the parser's rules: an "=" inside a value, a second ARTIST, two dates,
    // numbers with totals, and a gain with a plus sign and a decimal comma.
    ASSERT_TRUE(runOk("metaflac", {"--remove-all-tags", "--set-tag=TITLE=Canción", "--set-tag=ARTIST=AC=DC",
                                   "--set-tag=ARTIST=Second", "--set-tag=ALBUM=Álbum", "--set-tag=ALBUMARTIST=Band",
                                   "--set-tag=GENRE=Jazz", "--set-tag=DATE=2009-05-01", "--set-tag=ORIGINALDATE=1969",
                                   "--set-tag=TRACKNUMBER=3/12", "--set-tag=DISCNUMBER=2/2",
                                   "--set-tag=REPLAYGAIN_TRACK_GAIN=-7.03 dB", "--set-tag=REPLAYGAIN_ALBUM_GAIN=+1,5 dB",
                                   "--import-picture-from=3|image/png|front|16x16x24|" + path("cover.png"), f}));
    const auto r = MetadataReader::read(f, true, kOwnParsersOnly);
    ASSERT_TRUE(r);
    const Track& t = r->track;
    EXPECT_EQ(t.codec, "FLAC");
    EXPECT_EQ(t.sampleRate, metaflacNumber(f, "--show-sample-rate"));
    EXPECT_EQ(t.bitDepth, metaflacNumber(f, "--show-bps"));
    EXPECT_EQ(t.channels, metaflacNumber(f, "--show-channels"));
    // 1.5 seconds at 96000 Hz are 144000 samples, and the division gives 1.5 exactly, so no wider
    // tolerance is needed.
    EXPECT_DOUBLE_EQ(t.duration, double(metaflacNumber(f, "--show-total-samples")) / 96000);
    EXPECT_EQ(t.size, int64_t(std::filesystem::file_size(f)));
    // An average over the whole file, tags and cover included, in kbit/s with the fraction cut
    // off, not rounded.
    EXPECT_EQ(t.bitrate, int64_t(double(t.size) * 8 / t.duration / 1000));
    EXPECT_TRUE(t.lossless);
    EXPECT_FALSE(t.isDSD);
    const auto tags = metaflacTags(f);
    EXPECT_EQ(t.title, tags.at("TITLE"));
    EXPECT_EQ(t.artist, "AC=DC");  // the first ARTIST; the value keeps its "="
    EXPECT_EQ(t.album, tags.at("ALBUM"));
    EXPECT_EQ(t.albumArtist, tags.at("ALBUMARTIST"));
    EXPECT_EQ(t.genre, tags.at("GENRE"));
    EXPECT_EQ(t.year, 1969);  // the original year wins
    // Only the part before the slash counts: "3/12" is track 3, and "2/2" is disc 2.
    EXPECT_EQ(t.trackNo, 3);
    EXPECT_EQ(t.discNo, 2);
    EXPECT_EQ(t.rgTrack, std::optional<double>(-7.03));
    // Written as "+1,5 dB": sign, decimal comma and unit all have to be understood.
    EXPECT_EQ(t.rgAlbum, std::optional<double>(1.5));
    EXPECT_TRUE(t.hasArt);
    EXPECT_EQ(r->picture, std::optional<std::string>(png));

    // The flag decides only whether the picture's bytes are returned. hasArt must stay true, so a
    // caller that leaves the bytes out still learns that there is a cover.
    const auto noPicture = MetadataReader::read(f, false, kOwnParsersOnly);
    ASSERT_TRUE(noPicture);
    EXPECT_FALSE(noPicture->picture);
    EXPECT_TRUE(noPicture->track.hasArt);
}

// A 32-bit FLAC, which FFmpeg opens but does not decode, is indexed with its
// own stream information.
TEST_F(ReaderTest, ThirtyTwoBitFlacIsIndexedWithItsDepthRateAndLength) {
    const std::string f = path("deep.flac");
    // The 77 extra samples keep the length off a round half second: 96077 / 192000 is about
    // 0.5004, which tells an exact sample count from a rounded one.
    ASSERT_FALSE(makeFlac32(f, 192000, 96000 + 77).empty());
    const auto r = MetadataReader::read(f, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->track.codec, "FLAC");
    EXPECT_TRUE(r->track.lossless);
    EXPECT_EQ(r->track.bitDepth, 32);
    EXPECT_EQ(r->track.sampleRate, 192000);
    EXPECT_EQ(r->track.channels, 2);
    EXPECT_DOUBLE_EQ(r->track.duration, double(96000 + 77) / 192000);
}

TEST_F(ReaderTest, FlacCommentsBehindALargePictureAreReadWithOrWithoutThePicture) {
    const std::string f = path("big.flac");
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-b", "16", "-c", "1", f, "synth", "0.2", "sine", "440"}));
    makePng(path("big.png"), 1200 * 1024);
    // The order of the three steps matters. With the comment and padding blocks gone first, the
    // picture is imported next, and the tags set last need a new block, which lands behind the
    // picture.
    ASSERT_TRUE(runOk("metaflac", {"--remove", "--block-type=VORBIS_COMMENT,PADDING", "--dont-use-padding", f}));
    ASSERT_TRUE(runOk("metaflac", {"--import-picture-from=3|image/png||16x16x24|" + path("big.png"), f}));
    ASSERT_TRUE(runOk("metaflac", {"--set-tag=TITLE=Late", "--set-tag=ARTIST=Behind", "--set-tag=REPLAYGAIN_TRACK_GAIN=-4.5 dB", f}));
    // Makes sure of the layout the test depends on: the title lies more than 1 MiB into the file.
    ASSERT_GT(readFile(f).find("TITLE=Late"), size_t(1) << 20);

    for (const bool wantPicture : {false, true}) {
        const int64_t before = threadReadBytes();
        ASSERT_GE(before, 0);
        const auto r = MetadataReader::read(f, wantPicture, kOwnParsersOnly);
        // Taken right after the call, before anything else reads. With the picture about 1.2 MiB
        // have to be read, and 2 MiB is the limit; without it 64 KiB must do for the stream
        // information and the comments beyond the cover.
        const int64_t readBytes = threadReadBytes() - before;
        ASSERT_TRUE(r) << wantPicture;
        EXPECT_EQ(r->track.sampleRate, 44100) << wantPicture;
        EXPECT_EQ(r->track.title, "Late") << wantPicture;
        EXPECT_EQ(r->track.artist, "Behind") << wantPicture;
        EXPECT_DOUBLE_EQ(r->track.rgTrack.value_or(0), -4.5) << wantPicture;
        EXPECT_TRUE(r->track.hasArt) << wantPicture;
        EXPECT_EQ(r->picture.has_value(), wantPicture);
        if (wantPicture) {
            // makePng's signature and filler, 1228808 bytes: the picture has to arrive whole.
            EXPECT_EQ(r->picture->size(), 8u + 1200 * 1024);
        }
        // The cover is stepped over, not read, when it is not wanted.
        EXPECT_LT(readBytes, wantPicture ? int64_t(2) << 20 : int64_t(64) << 10) << wantPicture;
    }
}

TEST_F(ReaderTest, FlacBlockLengthPastTheFileOrTheBoundKeepsTheStreamInfo) {
    const std::string plain = path("plain.flac");
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", plain, "synth", "0.2", "sine", "440"}));
    // The marker, the block header and the stream information: 4 + 4 + 34 = 42 bytes, to which a
    // damaged block is then attached.
    std::string streamInfo = readFile(plain).substr(0, 42);
    streamInfo[4] = char(uint8_t(streamInfo[4]) & 0x7F);  // more blocks follow
    struct Case {
        uint8_t type;
        uint32_t length;
        uint64_t fileSize;  // sparse zeros after the damaged header up to this size
    };
    // 0xFFFFFF, or 16777215, is the largest length the 24-bit field can hold. The block's data
    // starts at byte 46, so it would end at 16777261, just past 16 MiB (16777216). In a file of 20
    // MiB those bytes do exist, so a check against the file size alone would let the block
    // through.
    const Case cases[] = {
        {6, 0xFFFFFF, 0},          // a picture longer than the file
        {4, 0xFFFFFF, 0},          // comments longer than the file
        {6, 0xFFFFFF, 20 << 20},   // a picture reaching past 16 MiB
        {4, 0xFFFFFF, 20 << 20},   // comments reaching past 16 MiB
        {1, 100000, 20 << 20},     // padding whose length lands in zeros
    };
    for (const Case& c : cases) {
        const std::string f = path("damaged.flac");
        // The type is written without the last-block bit, so the parser has reason to go on to
        // another header; the length is big-endian.
        const std::string header = {char(c.type), char(c.length >> 16), char(c.length >> 8), char(c.length)};
        ASSERT_TRUE(writeFile(f, streamInfo + header + std::string(1000, 'x')));
        // Growing a file with truncate leaves a hole that reads as zeros. With 0 the file keeps
        // its 42 + 4 + 1000 = 1046 bytes, fewer than the header announces.
        if (c.fileSize) {
            ASSERT_EQ(::truncate(f.c_str(), int64_t(c.fileSize)), 0);
        }
        for (const bool wantPicture : {false, true}) {
            const std::string what = std::to_string(c.type) + "/" + std::to_string(c.fileSize) + "/" + std::to_string(wantPicture);
            const int64_t before = threadReadBytes();
            const auto r = MetadataReader::read(f, wantPicture, kOwnParsersOnly);
            const int64_t readBytes = threadReadBytes() - before;
            // What stood before the damage must survive it: rate, channels and length are right,
            // while title and picture stay empty instead of being filled from the x bytes.
            ASSERT_TRUE(r) << what;
            EXPECT_EQ(r->track.sampleRate, 44100) << what;
            EXPECT_EQ(r->track.channels, 2) << what;
            EXPECT_DOUBLE_EQ(r->track.duration, 0.2) << what;
            EXPECT_EQ(r->track.title, "") << what;
            EXPECT_FALSE(r->picture) << what;
            // For the 16 MiB blocks in a 20 MiB file this shows that a length is refused before
            // its bytes are read, not after.
            EXPECT_LT(readBytes, int64_t(64) << 10) << what;
        }
    }
}

TEST_F(ReaderTest, FlacBehindAnId3TagIsReadAndTheTagIgnored) {
    const std::string plain = path("plain.flac");
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "48000", "-b", "16", "-c", "2", plain, "synth", "0.5", "sine", "440"}));
    ASSERT_TRUE(runOk("metaflac", {"--set-tag=TITLE=Native", plain}));
    const std::string f = path("id3.flac");
    // With a tag glued in front, the "fLaC" marker is no longer at offset 0, and the reader has to
    // step over the tag to find it.
    writeFile(f, id3TagBytes(dir, {"-t", "From ID3", "-a", "ID3 Artist"}) + readFile(plain));
    const auto r = MetadataReader::read(f, false, kOwnParsersOnly);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->track.sampleRate, 48000);
    EXPECT_EQ(r->track.title, "Native");
    // The FLAC comments have no artist but the ID3 tag does, so an empty field shows that gaps are
    // not filled from the ID3 tag either.
    EXPECT_EQ(r->track.artist, "");
}

TEST_F(ReaderTest, FlacCutAtEveryBlockBoundaryGivesAResultOrARefusal) {
    const std::string full = path("full.flac");
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", full, "synth", "0.3", "sine", "440"}));
    makePng(path("c.png"));
    ASSERT_TRUE(runOk("metaflac", {"--set-tag=TITLE=Whole", "--import-picture-from=3|image/png||16x16x24|" + path("c.png"), full}));
    const std::string bytes = readFile(full);
    for (size_t boundary : flacBlockBoundaries(bytes)) {
        for (long delta : {-1L, 0L, 1L}) {
            // Sizes are unsigned, so one byte before offset 0 would wrap to a huge number.
            if (boundary == 0 && delta < 0) continue;
            // A delta of -1 is converted to unsigned as well, and the sum still comes out as
            // boundary - 1 because boundary is at least 4 here. The minimum keeps the cut within
            // the file.
            const size_t cut = std::min(bytes.size(), boundary + delta);
            const std::string f = path("cut.flac");
            writeFile(f, bytes.substr(0, cut));
            const auto r = MetadataReader::read(f, true, kOwnParsersOnly);
            // Without the stream header ("fLaC", block header, 34 bytes) there may be no stream.
            if (!r) {
                // From 42 bytes on the stream information is complete, and a refusal counts as a
                // failure.
                EXPECT_LT(cut, 42u);
                continue;
            }
            const Track& t = r->track;
            EXPECT_EQ(t.sampleRate, 44100) << cut;
            // A cut inside the comments may lose the title but not shorten it: "Whol" would fail.
            EXPECT_TRUE(t.title.empty() || t.title == "Whole") << cut;
            // 2008 is the full size of makePng's default file; a picture cut short must be left
            // out, not returned in part.
            EXPECT_TRUE(!r->picture || r->picture->size() == 2008) << cut;
            EXPECT_EQ(t.codec, "FLAC") << cut;
        }
    }
}

TEST_F(ReaderTest, FlacWithoutMarkerIsATrackOnlyWhenFfmpegFindsAStream) {
    const std::string f = path("junk.flac");
    writeFile(f, std::string(5000, 'x'));
    // Tried without FFmpeg and with the default options, which allow it: the extension alone must
    // not make a track in either case.
    for (const auto& options : {kOwnParsersOnly, MetadataReader::Options{}})
        EXPECT_FALSE(MetadataReader::read(f, false, options));  // no stream: no track
    // Without the marker FFmpeg is asked: a WAV named .flac gets its stream information.
    const std::string w = path("wav.flac");
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "22050", "-b", "16", "-c", "1", "-t", "wav", w, "synth", "0.5", "sine", "440"}));
    EXPECT_FALSE(MetadataReader::read(w, false, kOwnParsersOnly));
    const auto withFfmpeg = MetadataReader::read(w, false);
    // The codec follows the content FFmpeg found, although the name still ends in .flac.
    EXPECT_EQ(withFfmpeg->track.codec, "WAV");
    EXPECT_EQ(withFfmpeg->track.sampleRate, 22050);
    EXPECT_EQ(withFfmpeg->track.channels, 1);
    EXPECT_DOUBLE_EQ(withFfmpeg->track.duration, 0.5);
}

TEST_F(ReaderTest, OggVorbisAgreesWithFfprobeAndSurvivesCuts) {
    const std::string f = path("v.ogg");
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=2:r=44100", "-ac", "2", "-c:a",
                                 "libvorbis", "-metadata", "title=Vórbis", "-metadata", "artist=Art", "-metadata",
                                 "TRACKNUMBER=4", "-metadata", "REPLAYGAIN_TRACK_GAIN=-2.5 dB", f}));
    const auto info = probe(f);
    const auto r = MetadataReader::read(f, false, kOwnParsersOnly);
    ASSERT_TRUE(r);
    const Track& t = r->track;
    EXPECT_EQ(t.codec, "Vorbis");
    EXPECT_FALSE(t.lossless);
    // ffprobe prints the sample rate as a string but the channel count as a number, hence the two
    // ways of reading them.
    EXPECT_EQ(t.sampleRate, std::stoi(info["streams"][0]["sample_rate"].get<std::string>()));
    EXPECT_EQ(t.channels, info["streams"][0]["channels"].get<int>());
    // A lossy stream has no fixed sample depth, which the track shows as 0.
    EXPECT_EQ(t.bitDepth, 0);
    EXPECT_NEAR(t.duration, probeDuration(info), 0.05);
    EXPECT_EQ(t.bitrate, int64_t(double(t.size) * 8 / t.duration / 1000));
    EXPECT_EQ(t.title, probeTag(info, "title"));
    EXPECT_EQ(t.artist, probeTag(info, "artist"));
    EXPECT_EQ(t.trackNo, 4);
    EXPECT_EQ(t.rgTrack, std::optional<double>(-2.5));

    // Cut at every page boundary and one byte either side.
    const std::string bytes = readFile(f);
    std::vector<size_t> cuts;
    // Each "OggS" is taken for a page start. A chance match within the audio data would do no
    // harm, as it only adds another place to cut.
    for (size_t at = bytes.find("OggS"); at != std::string::npos; at = bytes.find("OggS", at + 1)) cuts.push_back(at);
    for (size_t boundary : cuts)
        for (long delta : {-1L, 0L, 1L}) {
            const size_t cut = boundary + delta;
            // The sum is unsigned, so a cut before the start of the file wraps to a huge value,
            // which the comparison with the file size drops.
            if (cut == 0 || cut > bytes.size() || boundary + delta < boundary - 1) continue;
            const std::string c = path("cut.ogg");
            writeFile(c, bytes.substr(0, cut));
            const auto cr = MetadataReader::read(c, false, kOwnParsersOnly);
            // Without the first page's identification header there is no stream.
            if (!cr) {
                // cuts.at(1) is where the second page begins. Once the first page is whole, a
                // track is required.
                EXPECT_LT(cut, cuts.at(1)) << cut;
                continue;
            }
            EXPECT_EQ(cr->track.codec, "Vorbis") << cut;
            EXPECT_TRUE(cr->track.title.empty() || cr->track.title == "Vórbis") << cut;
            // A shortened file may give a shorter length or none, but not a longer one than the
            // whole file; 1e-9 leaves room for rounding.
            EXPECT_LE(cr->track.duration, t.duration + 1e-9) << cut;
        }
}

TEST_F(ReaderTest, OggVorbisLengthComesFromTheLastWholePageOfItsStream) {
    const std::string f = path("long.ogg");
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=7.3:r=48000", "-ac", "2", "-c:a",
                                 "libvorbis", f}));
    const auto info = probe(f);
    const auto r = MetadataReader::read(f, false, kOwnParsersOnly);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->track.duration, probeDuration(info), 1e-3);
    // Bytes that look like a page but fail its CRC, and then a page header cut short.
    const std::string bytes = readFile(f);
    const size_t last = bytes.rfind("OggS");
    std::string fake = bytes.substr(last);
    // Byte 6 is the lowest of the eight that hold the granule position, after marker, version and
    // flags. The length is worked out from that position, so accepting this page would change the
    // duration.
    fake[6] = '\x7F';  // another granule, the CRC left as it was
    // Behind the true last page come a whole page with a wrong CRC and 20 bytes of a header that
    // needs at least 27. A search from the end of the file meets both before it reaches the right
    // page.
    writeFile(path("junk.ogg"), bytes + fake + bytes.substr(last, 20));
    const auto junk = MetadataReader::read(path("junk.ogg"), false, kOwnParsersOnly);
    ASSERT_TRUE(junk);
    // Compared without tolerance, since the same page has to be the source both times.
    EXPECT_EQ(junk->track.duration, r->track.duration);
}

TEST_F(ReaderTest, OpusKeepsDurationZero) {
    const std::string f = path("o.opus");
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=1:r=48000", "-ac", "1", "-c:a",
                                 "libopus", "-metadata", "title=Op", "-metadata", "album=Al", f}));
    const auto info = probe(f);
    const auto r = MetadataReader::read(f, false, kOwnParsersOnly);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->track.codec, "Opus");
    EXPECT_EQ(r->track.sampleRate, 48000);
    EXPECT_EQ(r->track.channels, info["streams"][0]["channels"].get<int>());
    // The reader gives no length for Opus. The bitrate is size over duration, so it has to stay 0
    // as well, with no division by zero.
    EXPECT_EQ(r->track.duration, 0);
    EXPECT_EQ(r->track.bitrate, 0);
    EXPECT_EQ(r->track.title, probeTag(info, "title"));
    EXPECT_EQ(r->track.album, probeTag(info, "album"));
}

TEST_F(ReaderTest, AnotherCodecInOggIsNamedByFfmpeg) {
    const std::string f = path("flac.ogg");
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=d=0.3", "-c:a", "flac", f}));
    EXPECT_FALSE(MetadataReader::read(f, false, kOwnParsersOnly));  // our parser knows no FLAC in Ogg
    const auto r = MetadataReader::read(f, false);
    ASSERT_TRUE(r);
    // The codec inside counts and not the container, so an .ogg file that carries FLAC is marked
    // lossless.
    EXPECT_EQ(r->track.codec, "FLAC");
    EXPECT_EQ(r->track.sampleRate, 44100);
    EXPECT_EQ(r->track.channels, 1);
    EXPECT_TRUE(r->track.lossless);
}

TEST_F(ReaderTest, Mp3TagsComeFromOurId3Reader) {
    const std::string f = path("07 - Song.mp3");
    const std::string png = makeRealPng(path("p.png"));
    // The image goes in as a second stream, which ffmpeg writes as an ID3 picture frame; the
    // stream's comment, "Cover (front)", sets the picture type. No track number is given, on
    // purpose for the check below.
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=2:r=44100", "-i", path("p.png"),
                                 "-map", "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "copy", "-id3v2_version", "3",
                                 "-metadata", "title=Mp3 Título", "-metadata", "artist=Art", "-metadata", "album=Alb",
                                 "-metadata", "album_artist=Band", "-metadata", "genre=Rock", "-metadata", "date=2011",
                                 "-metadata:s:v", "comment=Cover (front)", f}));
    const auto info = probe(f);
    const auto r = MetadataReader::read(f, true, kNoContainerTags);
    ASSERT_TRUE(r);
    const Track& t = r->track;
    EXPECT_EQ(t.codec, "MP3");
    EXPECT_FALSE(t.lossless);
    EXPECT_EQ(t.sampleRate, 44100);
    EXPECT_EQ(t.bitDepth, 0);
    // An MP3 frame of 1152 samples lasts about 0.026 s at 44100 Hz, so the tolerance leaves room
    // for two frames.
    EXPECT_NEAR(t.duration, probeDuration(info), 0.06);
    EXPECT_EQ(t.title, probeTag(info, "title"));
    EXPECT_EQ(t.artist, probeTag(info, "artist"));
    EXPECT_EQ(t.album, probeTag(info, "album"));
    EXPECT_EQ(t.albumArtist, probeTag(info, "album_artist"));
    EXPECT_EQ(t.genre, probeTag(info, "genre"));
    EXPECT_EQ(t.year, 2011);
    EXPECT_EQ(t.trackNo, 7);  // from the file name: no track tag
    EXPECT_EQ(r->picture, std::optional<std::string>(png));

    // The same bytes under a name whose number is not at the front: 7 must not be taken from it,
    // and the track number stays 0.
    writeFile(path("Song 07.mp3"), readFile(f));
    EXPECT_EQ(MetadataReader::read(path("Song 07.mp3"), false, kNoContainerTags)->track.trackNo, 0);
}

TEST_F(ReaderTest, M4aContainerMetadataMapsOntoTheTagFields) {
    const std::string f = path("a.m4a");
    const std::string png = makeRealPng(path("m.png"));
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=1:r=48000", "-i", path("m.png"),
                                 "-map", "0", "-map", "1", "-c:a", "alac", "-sample_fmt", "s16p", "-c:v", "copy",
                                 "-disposition:v", "attached_pic", "-metadata", "title=M4A", "-metadata", "artist=Ar",
                                 "-metadata", "album=Al", "-metadata", "album_artist=AA", "-metadata", "genre=Pop",
                                 "-metadata", "date=2015", "-metadata", "track=5/12", "-metadata", "disc=1/2", f}));
    const auto info = probe(f);
    // Read with the default options, since for MP4 the tags come from the container's metadata as
    // FFmpeg reports it.
    const auto r = MetadataReader::read(f, true);
    ASSERT_TRUE(r);
    const Track& t = r->track;
    EXPECT_EQ(t.codec, "ALAC");
    EXPECT_TRUE(t.lossless);
    EXPECT_EQ(t.sampleRate, 48000);
    EXPECT_EQ(t.bitDepth, 16);
    EXPECT_NEAR(t.duration, probeDuration(info), 0.01);
    EXPECT_EQ(t.title, probeTag(info, "title"));
    EXPECT_EQ(t.artist, probeTag(info, "artist"));
    EXPECT_EQ(t.album, probeTag(info, "album"));
    EXPECT_EQ(t.albumArtist, probeTag(info, "album_artist"));
    EXPECT_EQ(t.genre, probeTag(info, "genre"));
    EXPECT_EQ(t.year, 2015);
    // "5/12" and "1/2" are cut at the slash, as in FLAC comments.
    EXPECT_EQ(t.trackNo, 5);
    EXPECT_EQ(t.discNo, 1);
    EXPECT_TRUE(t.hasArt);
    EXPECT_EQ(r->picture, std::optional<std::string>(png));
}

TEST_F(ReaderTest, WavAndAiffId3Chunks) {
    const std::string tagBytes = id3TagBytes(dir, {"-t", "Chunk Title", "-a", "Chunk Artist"});
    const std::string wav = path("base.wav");
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "0.2", "sine", "440"}));
    const std::string base = readFile(wav);
    // RIFF files store their sizes little-endian and AIFF files big-endian, so each format below
    // needs its own helper.
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto withChunks = [&](const std::string& extra) {
        std::string b = base + extra;
        // The size at offset 4 counts all but the first 8 bytes, the "RIFF" mark and the size
        // itself. It has to be set again after each addition, or the new chunks would lie outside
        // the declared file.
        b.replace(4, 4, le32(uint32_t(b.size() - 8)));
        return b;
    };
    const std::string id3Chunk = "id3 " + le32(uint32_t(tagBytes.size())) + tagBytes;
    // A list with its type and no entries, length 4: something to step over on the way to the tag.
    const std::string list = "LIST" + le32(4) + "INFO";
    struct Case {
        std::string name, bytes, title;
    };
    std::string many;
    // Each of these chunks takes 4 + 4 + 2 = 10 bytes, an even number, so no pad byte is needed.
    for (int i = 0; i < 65; ++i) many += "junk" + le32(2) + "xx";
    // Both spellings of the chunk name are accepted. A tag nested inside a LIST chunk is not
    // looked for, and neither is one behind 65 other chunks, which shows that the walk over the
    // chunks is bounded.
    const std::vector<Case> cases = {
        {"after.wav", withChunks(list + id3Chunk), "Chunk Title"},
        {"upper.wav", withChunks("ID3 " + le32(uint32_t(tagBytes.size())) + tagBytes), "Chunk Title"},
        {"nested.wav", withChunks("LIST" + le32(uint32_t(4 + id3Chunk.size())) + "INFO" + id3Chunk), ""},
        {"far.wav", withChunks(many + id3Chunk), ""},
    };
    for (const auto& c : cases) {
        writeFile(path(c.name), c.bytes);
        const auto r = MetadataReader::read(path(c.name), false, kNoContainerTags);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->track.codec, "WAV");
        EXPECT_EQ(r->track.bitDepth, 16);
        EXPECT_EQ(r->track.title, c.title) << c.name;
        // ffprobe is asked only where a title is expected; in the other two files it may look
        // further than our reader does.
        if (!c.title.empty()) { EXPECT_EQ(r->track.title, probeTag(probe(path(c.name)), "title")) << c.name; }
    }

    // AIFF: an odd-length chunk and its pad byte before the ID3 chunk.
    const std::string aiff = path("base.aiff");
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-b", "24", "-c", "1", aiff, "synth", "0.2", "sine", "440"}));
    // The length field of APPL says 3 and leaves out the pad byte, so the chunk takes 8 + 3 + 1 =
    // 12 bytes. A reader that stepped 11 would start one byte early and miss the "ID3 " mark.
    std::string a = readFile(aiff) + "APPL" + be32(3) + "abc" + '\0' + "ID3 " + be32(uint32_t(tagBytes.size())) + tagBytes;
    a.replace(4, 4, be32(uint32_t(a.size() - 8)));
    writeFile(path("odd.aif"), a);
    const auto r = MetadataReader::read(path("odd.aif"), false, kNoContainerTags);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->track.codec, "AIFF");
    EXPECT_EQ(r->track.bitDepth, 24);
    EXPECT_EQ(r->track.channels, 1);
    EXPECT_EQ(r->track.title, "Chunk Title");
    EXPECT_EQ(r->track.artist, "Chunk Artist");
}

TEST_F(ReaderTest, DsfAndDff) {
    const std::string tagBytes = id3TagBytes(dir, {"-t", "DSD Title", "-a", "DSD Artist"});
    // 352800 bytes for each channel hold 2822400 one-bit samples, exactly the number played in a
    // second.
    makeDsf(path("a.dsf"), 2822400, 2, 352800, tagBytes);  // one second
    auto r = MetadataReader::read(path("a.dsf"), false, kOwnParsersOnly);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->track.codec, "DSF");
    EXPECT_TRUE(r->track.isDSD);
    EXPECT_TRUE(r->track.lossless);
    EXPECT_EQ(r->track.sampleRate, 2822400);
    EXPECT_EQ(r->track.bitDepth, 1);
    EXPECT_EQ(r->track.channels, 2);
    EXPECT_DOUBLE_EQ(r->track.duration, 1.0);
    // 2822400 bits on 2 channels make 5644.8 kbit/s, and the fraction is cut off.
    EXPECT_EQ(r->track.bitrate, 5644);
    const auto info = probe(path("a.dsf"));
    EXPECT_EQ(r->track.title, probeTag(info, "title"));
    EXPECT_EQ(r->track.artist, probeTag(info, "artist"));
    EXPECT_EQ(r->track.channels, info["streams"][0]["channels"].get<int>());

    // A tag of 10 bytes or less is not read.
    makeDsf(path("short.dsf"), 2822400, 2, 1000, tagBytes.substr(0, 10));
    EXPECT_EQ(MetadataReader::read(path("short.dsf"), false, kOwnParsersOnly)->track.title, "");

    // Twice the rate needs twice the bytes: 705600 × 8 = 5644800 samples, again one second. There
    // is no ID3 tag, so title and artist have to come from the DIIN texts.
    makeDff(path("a.dff"), 5644800, 2, 705600, {}, "DIIN Title", "DIIN Artist");
    r = MetadataReader::read(path("a.dff"), false, kOwnParsersOnly);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->track.codec, "DFF");
    EXPECT_EQ(r->track.sampleRate, 5644800);
    EXPECT_DOUBLE_EQ(r->track.duration, 1.0);
    EXPECT_EQ(r->track.title, "DIIN Title");
    EXPECT_EQ(r->track.artist, "DIIN Artist");
    // With both kinds of tag present the choice is made field by field: the ID3 title wins, and
    // the artist it lacks is filled from DIIN.
    makeDff(path("b.dff"), 2822400, 2, 1000, id3TagBytes(dir, {"-t", "ID3 Wins"}), "DIIN Title", "DIIN Artist");
    r = MetadataReader::read(path("b.dff"), false, kOwnParsersOnly);
    EXPECT_EQ(r->track.title, "ID3 Wins");
    EXPECT_EQ(r->track.artist, "DIIN Artist");
    // "DST " names the compressed form of DFF, which our parser turns down instead of describing
    // it as plain DSD.
    makeDff(path("dst.dff"), 2822400, 2, 1000, {}, {}, {}, "DST ");
    EXPECT_FALSE(MetadataReader::read(path("dst.dff"), false, kOwnParsersOnly));
    writeFile(path("junk.dsf"), "not a dsd file at all, really not");
    EXPECT_FALSE(MetadataReader::read(path("junk.dsf"), false, kOwnParsersOnly));

    // Every cut of the DSF header and its tag gives a result or a refusal.
    const std::string full = readFile(path("a.dsf"));
    // The cuts lie around 28, 80 and 92, where the file header (28 bytes), the format chunk (52)
    // and the data chunk's header (12) end. The last two fall inside the tag and one byte before
    // the end.
    for (size_t cut : {0ul, 27ul, 28ul, 29ul, 79ul, 80ul, 81ul, 91ul, 92ul, 93ul, full.size() - tagBytes.size() + 5,
                       full.size() - 1}) {
        writeFile(path("cut.dsf"), full.substr(0, cut));
        const auto c = MetadataReader::read(path("cut.dsf"), false, kOwnParsersOnly);
        // Either answer is accepted at each cut; what counts is that the call returns and that a
        // title comes whole or not at all.
        if (c) { EXPECT_TRUE(c->track.title.empty() || c->track.title == "DSD Title") << cut; }
    }
}

TEST_F(ReaderTest, RefusesWhatItCannotRead) {
    // Opening a FIFO for reading normally waits for a writer, and there is none here. A reader
    // that did not check the kind of file would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(path("pipe.flac").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(path("pipe.mp3").c_str(), 0644), 0);
    std::filesystem::create_directory(path("folder.ogg"));
    writeFile(path("junk.mp3"), std::string(4000, 'z'));
    writeFile(path("junk.wav"), std::string(4000, 'z'));
    for (const auto* name : {"pipe.flac", "pipe.mp3", "folder.ogg", "missing.flac", "junk.mp3", "junk.wav"})
        EXPECT_FALSE(MetadataReader::read(path(name), true)) << name;
    // readRange is also called directly, and has to refuse the FIFO instead of waiting on it.
    EXPECT_FALSE(MetadataReader::readRange(path("pipe.flac"), 0, 10));
}

TEST_F(ReaderTest, ReadRangeIsBounded) {
    writeFile(path("r.bin"), "0123456789");
    EXPECT_EQ(MetadataReader::readRange(path("r.bin"), 3, 4), std::optional<std::string>("3456"));
    // Only two of the ten bytes are left from offset 8; a short read is a result and not an error.
    EXPECT_EQ(MetadataReader::readRange(path("r.bin"), 8, 100), std::optional<std::string>("89"));
    // Starting past the end gives an empty string, which callers can tell from the nullopt of a
    // failure.
    EXPECT_EQ(MetadataReader::readRange(path("r.bin"), 50, 4), std::optional<std::string>(""));
    // This offset does not fit the signed type that file positions use, so the call fails instead
    // of returning an empty range.
    EXPECT_EQ(MetadataReader::readRange(path("r.bin"), UINT64_MAX, 4), std::nullopt);
}

TEST_F(ReaderTest, AddedAtNeverLiesInTheFuture) {
    const std::string f = path("t.flac");
    ASSERT_TRUE(runOk("sox", {"-n", "-r", "44100", "-b", "16", f, "synth", "0.1", "sine", "440"}));
    // The clock stands at 1000 seconds, long before any time the file can carry, so addedAt has to
    // be held down to the clock's value.
    ManualClock past(1000.0);  // the file was created "after now"
    MetadataReader::Options options = kOwnParsersOnly;
    options.clock = &past;
    const auto r = MetadataReader::read(f, false, options);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->track.addedAt, 1000.0);
    // With the clock far ahead the limit no longer applies, and addedAt must come from the file's
    // own times, between the two bounds below.
    ManualClock later(4'000'000'000.0);
    options.clock = &later;
    const auto r2 = MetadataReader::read(f, false, options);
    EXPECT_GT(r2->track.addedAt, 1'600'000'000.0);
    EXPECT_LT(r2->track.addedAt, 4'000'000'000.0);
    struct stat st {};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    // Put together from seconds and nanoseconds, so a reader that dropped the fraction would fail.
    EXPECT_DOUBLE_EQ(r2->track.mtime, double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9);
}

TEST(MetadataReaderExtensions, SeventeenLowerCaseExtensions) {
    const auto& e = MetadataReader::audioExtensions();
    // The count and the list fix the set together: 17 entries, with each of the 17 names found,
    // leave no room for another.
    EXPECT_EQ(e.size(), 17u);
    for (const auto* x : {"flac", "m4a", "alac", "aac", "mp4", "mp3", "ogg", "oga", "opus", "wav", "wave", "aif", "aiff",
                          "aifc", "caf", "dsf", "dff"})
        EXPECT_TRUE(e.count(x)) << x;
}

TEST_F(ReaderTest, AHugeFileOfZerosIsRefusedAfterABoundedRead) {
    // Sparse: it takes no room and reads as zeros, as a gigabyte of them would.
    // Stream formats, where FFmpeg's parser would look for a frame through every byte.
    for (const char* name : {"zeros.mp3", "zeros.aac", "zeros.ogg"}) {
        const std::string f = path(name);
        ASSERT_TRUE(writeFile(f, ""));
        ASSERT_EQ(::truncate(f.c_str(), int64_t(1) << 30), 0);
        const int64_t before = threadReadBytes();
        ASSERT_GE(before, 0);
        EXPECT_FALSE(MetadataReader::read(f, false)) << name;
        // 64 MiB is a sixteenth of the file, so a refusal that came only after reading all of it
        // would fail.
        EXPECT_LT(threadReadBytes() - before, int64_t(64) << 20) << name;
    }
}

TEST_F(ReaderTest, StreamValuesTheFormatCannotHoldMakeNoTrack) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool track;
    };
    // Our own parsers: FFmpeg would take the rate from the FLAC frames instead.
    // A FLAC stream header patched in place (rate: 20 bits from byte 18; depth − 1: 5 bits from bit 0 of byte 20).
    const auto flac = [&](std::function<void(std::string&)> patch) {
        // patch is captured by value because the returned function is called long after flac() has
        // ended, when a reference to its parameter would be dead.
        return [patch](const std::string& file) {
            makeFlac(file);
            std::string bytes = readFile(file);
            patch(bytes);
            writeFile(file, bytes);
        };
    };
    // One valid file of each format shows that a refusal is due to the changed value and not to
    // how the file is made. For 0 Hz the low half of byte 20 is kept, as it holds the channels and
    // the depth's top bit. For 2 bits the field stores 2 − 1 = 1, or 00001: bit 0 of byte 20 is
    // cleared and the upper half of byte 21 becomes 0001, hence 0x10.
    const Case cases[] = {
        {"a FLAC file", flac([](std::string&) {}), true},
        {"FLAC at 0 Hz", flac([](std::string& b) { b[18] = 0, b[19] = 0, b[20] = char(b[20] & 0x0F); }), false},
        {"FLAC of 2 bits", flac([](std::string& b) { b[20] = char(b[20] & ~1), b[21] = char((b[21] & 0x0F) | 0x10); }), false},
        {"a DSF file", [](const std::string& file) { makeDsf(file, 2822400, 2, 1000); }, true},
        {"DSF at 0 Hz", [](const std::string& file) { makeDsf(file, 0, 2, 1000); }, false},
        {"DSF of 0 channels", [](const std::string& file) { makeDsf(file, 2822400, 0, 1000); }, false},
        {"DSF of 9 channels", [](const std::string& file) { makeDsf(file, 2822400, 9, 1000); }, false},
    };
    for (const auto& c : cases) {
        // The extension has to match the content, since it leads the reader to the parser under
        // test.
        const std::string file = path(std::string(c.name).find("DSF") != std::string::npos ? "s.dsf" : "s.flac");
        c.make(file);
        EXPECT_EQ(MetadataReader::read(file, false, kOwnParsersOnly).has_value(), c.track) << c.name;
        // The two names are used again by later cases, and a file left behind could stand in for
        // one that make() failed to write.
        std::filesystem::remove(file);
    }
}
