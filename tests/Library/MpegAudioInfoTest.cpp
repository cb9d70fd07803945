// MP3 stream information from the files' own frames, compared with what
// ffprobe counts in the same files: lengths from Xing, Info and VBRI headers,
// and from the frames themselves when a file has none.

#include <gtest/gtest.h>

#include <array>

#include "Library/MetadataReader.h"
#include "Library/MpegAudioInfo.h"
#include "LibraryFixtures.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

using namespace quavel;
using namespace quavel::test;

namespace {

const MetadataReader::Options kOwnParsersOnly{nullptr, false, false};

struct MpegTest : ::testing::Test {
    std::string dir = makeTempDir("mpeg");
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // ffmpeg's LAME encoder from a 2.5 s sine; extra options after the input.
    std::string encode(const std::string& name, const std::vector<std::string>& options) {
        std::vector<std::string> args = {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=2.5:r=44100"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(path(name));
        EXPECT_TRUE(runOk("ffmpeg", args));
        return path(name);
    }
    // Audio frames ffprobe counts in the file.
    static int64_t countedFrames(const std::string& file) {
        const auto r = runTool("ffprobe", {"-v", "error", "-count_packets", "-select_streams", "a:0", "-show_entries",
                                           "stream=nb_read_packets", "-of", "csv=p=0", file});
        return std::stoll(r.out);
    }
};

// Offset of the first frame behind the ID3 tag ffmpeg writes.
size_t firstFrame(const std::string& bytes) {
    size_t at = 0;
    if (bytes.compare(0, 3, "ID3") == 0) at = 10 + (size_t(bytes[6] & 0x7F) << 21 | size_t(bytes[7] & 0x7F) << 14 |
                                                    size_t(bytes[8] & 0x7F) << 7 | size_t(bytes[9] & 0x7F));
    while (at + 1 < bytes.size() && !(uint8_t(bytes[at]) == 0xFF && (uint8_t(bytes[at + 1]) & 0xE0) == 0xE0)) ++at;
    return at;
}

}  // namespace

TEST_F(MpegTest, LengthsAgreeWithFfprobe) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int rate, channels;
        bool header;  // a Xing or Info header gives the length
        int kbps;     // the constant rate asked of the encoder; 0 for a variable one
    };
    const std::vector<Case> cases = {
        {"vbr.mp3", {"-ac", "2", "-c:a", "libmp3lame", "-q:a", "4"}, 44100, 2, true, 0},
        {"cbr.mp3", {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k"}, 44100, 2, true, 128},
        {"mpeg2-mono.mp3", {"-ac", "1", "-ar", "22050", "-c:a", "libmp3lame", "-b:a", "48k"}, 22050, 1, true, 48},
        {"mpeg25.mp3", {"-ac", "2", "-ar", "11025", "-c:a", "libmp3lame", "-b:a", "32k"}, 11025, 2, true, 32},
        {"noheader.mp3", {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "160k", "-write_xing", "0"}, 44100, 2, false, 160},
        {"noheader-vbr.mp3", {"-ac", "1", "-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0", "-id3v2_version", "0"},
         44100, 1, false, 0},
    };
    for (const Case& c : cases) {
        const std::string f = encode(c.name, c.options);
        const std::string bytes = readFile(f);
        EXPECT_EQ(bytes.find("Xing") != std::string::npos || bytes.find("Info") != std::string::npos, c.header) << c.name;
        const auto r = MetadataReader::read(f, false, kOwnParsersOnly);
        ASSERT_TRUE(r) << c.name;
        const Track& t = r->track;
        EXPECT_EQ(t.codec, "MP3") << c.name;
        EXPECT_FALSE(t.lossless);
        EXPECT_EQ(t.sampleRate, c.rate) << c.name;
        EXPECT_EQ(t.channels, c.channels) << c.name;
        EXPECT_EQ(t.bitDepth, 0);
        const double perFrame = c.rate >= 32000 ? 1152.0 : 576.0;
        if (c.header) {
            // The header's count leaves out the frame that carries it, as FFmpeg does.
            EXPECT_NEAR(t.duration, std::stod(probe(f)["format"].value("duration", std::string("0"))), 1e-5) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(t.duration, double(countedFrames(f)) * perFrame / c.rate) << c.name;
        }
        // The stream's own rate: the one asked for when constant, else the
        // audio bytes over the length (this file holds nothing but frames).
        if (c.kbps > 0) EXPECT_EQ(t.bitrate, c.kbps) << c.name;
        else EXPECT_NEAR(double(t.bitrate), double(bytes.size() - firstFrame(bytes)) * 8 / t.duration / 1000, 2) << c.name;
    }
}

TEST_F(MpegTest, ACoverInTheTagIsNoPartOfTheBitRate) {
    // 320 kbit/s with a picture of about 300 KB in front of 2.5 s of audio.
    ASSERT_TRUE(runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "nullsrc=s=640x480:d=1", "-vf", "noise=alls=100:allf=t",
                                 "-frames:v", "1", "-c:v", "png", path("cover.png")}));
    for (const char* mode : {"cbr", "vbr"}) {
        const std::string f = path(std::string(mode) + "-cover.mp3");
        std::vector<std::string> args = {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=2.5:r=44100", "-i",
                                         path("cover.png"), "-map", "0:a", "-map", "1:v", "-c:v", "copy", "-ac", "2",
                                         "-c:a", "libmp3lame"};
        if (std::string(mode) == "cbr") args.insert(args.end(), {"-b:a", "320k"});
        else args.insert(args.end(), {"-q:a", "4"});
        args.insert(args.end(), {"-id3v2_version", "3", "-metadata:s:v", "comment=Cover (front)", f});
        ASSERT_TRUE(runOk("ffmpeg", args)) << mode;
        const auto r = MetadataReader::read(f, false, kOwnParsersOnly);
        ASSERT_TRUE(r) << mode;
        ASSERT_TRUE(r->track.hasArt) << mode;
        ASSERT_GT(r->track.size, 200000) << mode;
        if (std::string(mode) == "cbr") EXPECT_EQ(r->track.bitrate, 320);
        else {
            // The audio bytes, the tag with its picture left out, over the length.
            const std::string bytes = readFile(f);
            const double audio = double(bytes.size() - firstFrame(bytes)) * 8 / r->track.duration / 1000;
            EXPECT_NEAR(double(r->track.bitrate), audio, 2);
            EXPECT_LT(double(r->track.bitrate), double(r->track.size) * 8 / r->track.duration / 1000 / 2);
        }
    }
}

TEST_F(MpegTest, VbriHeaderAndJunkBeforeTheFirstFrame) {
    const std::string plain = encode("plain.mp3", {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"});
    std::string bytes = readFile(plain);
    const size_t first = firstFrame(bytes);
    ASSERT_LT(first + 64, bytes.size());
    // A VBRI header in the first frame claiming 1000 frames.
    std::string vbri = "VBRI";
    vbri += std::string("\x00\x01\x00\x00\x00\x4b", 6) + std::string("\x00\x10\x00\x00", 4) +
            std::string("\x00\x00\x03\xe8", 4);
    bytes.replace(first + 36, vbri.size(), vbri);
    // Junk with a false sync word (its next frame is not where it says) before the frame.
    bytes.insert(first, std::string("\xFF\xFB\x90\x00junkjunkjunk", 16));
    writeFile(path("vbri.mp3"), bytes);
    const auto r = MetadataReader::read(path("vbri.mp3"), false, kOwnParsersOnly);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->track.codec, "MP3");
    EXPECT_DOUBLE_EQ(r->track.duration, 1000.0 * 1152 / 44100);
}

TEST_F(MpegTest, FilesWithoutTwoFramesInARowAreNotMpegAudio) {
    // One lone header, a cut first frame, and a Layer II file are left to FFmpeg.
    writeFile(path("lone.mp3"), std::string("\xFF\xFB\x90\x00", 4) + std::string(200, '\0'));
    const std::string mp2 = encode("layer2.mp3", {"-ac", "2", "-c:a", "mp2", "-f", "mp2"});
    for (const std::string& f : {path("lone.mp3"), mp2})
        EXPECT_FALSE(MetadataReader::read(f, false, kOwnParsersOnly)) << f;
    const auto fallback = MetadataReader::read(mp2, false);
    ASSERT_TRUE(fallback);
    EXPECT_NEAR(fallback->track.duration, 2.5, 0.1);

    uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};  // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, padding off
    const auto h = MpegAudioInfo::parseHeader(header);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->length, 417u);
    EXPECT_EQ(h->samples, 1152);
    for (uint8_t bad : {0x00, 0xF0, 0x9C})  // free bitrate, bad bitrate, reserved rate
        EXPECT_FALSE(MpegAudioInfo::parseHeader(std::array<uint8_t, 4>{0xFF, 0xFB, bad, 0x64}.data())) << int(bad);
}
