// The source format of each kind of file, the FLAC stream info (also behind
// an ID3v2 tag), and codec names, with FFmpeg's own view of lossy codecs.
#include "Engine/DecodeError.h"
#include "Engine/FLACStreamInfo.h"
#include "Engine/FormatProbe.h"
#include "Platform/Ffmpeg/AudioFile.h"

#include <gtest/gtest.h>

#include "EngineTestLanguage.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {
namespace {

using ffmpeg::fourCC;

// Makes real files with the flac and ffmpeg tools, probes each by path and through an already
// opened file, then reads the FLAC stream info directly and checks the two ways a read can fail.
TEST(FormatProbe, SourceFormatOfEachKind) {
    // The language must be set first: the summaries expect a decimal comma ("44,1 kHz") and the
    // error text is the Spanish one.
    useSpanish();
    const std::string dir = makeTempDir("probe");
    const std::string wav24 = makeNoiseWav(dir, "n24.wav", 96000, 24, 4000);
    const std::string wav16 = makeNoiseWav(dir, "n16.wav", 44100, 16, 4000, 1);
    // Converts a file and returns the new path, so a table row can make its own input. The codec
    // options stand after the input and before the output name, because ffmpeg applies them to the
    // file that follows them.
    auto ff = [&](const std::string& in, const std::string& name, std::vector<std::string> codec) {
        std::vector<std::string> args{"-v", "error", "-y", "-i", in};
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(dir + "/" + name);
        runOk("ffmpeg", args);
        return dir + "/" + name;
    };
    const std::string flac24 = dir + "/n24.flac";
    runOk("flac", {"-s", "-f", "-o", flac24, wav24});
    // The same FLAC behind an ID3v2 tag of 1000 bytes.
    const std::string tagged = dir + "/tagged.flac";
    // An ID3v2 header is ten bytes, and its last four hold the size in seven bits each: 0x07 * 128
    // + 0x68 = 896 + 104 = 1000. The FLAC data therefore begins at byte 1010. The explicit lengths
    // 6 and 4 keep the zero bytes, at which a plain literal would be cut off.
    std::string id3 = std::string("ID3\x03\x00\x00", 6) + std::string("\x00\x00\x07\x68", 4) + std::string(1000, '\0');
    writeFile(tagged, id3 + readFile(flac24));

    // Lossy formats report a bit depth of 0. So does WavPack here, although it counts as lossless.
    // An empty summary means that the text is not compared for that row.
    struct Case { std::string path; SourceFormat expected; std::string summary; } cases[] = {
        {wav24, {"WAV", 96000, 24, 2, false, true}, "WAV · 96 kHz · 24 bits"},
        {flac24, {"FLAC", 96000, 24, 2, false, true}, "FLAC · 96 kHz · 24 bits"},
        {tagged, {"FLAC", 96000, 24, 2, false, true}, "FLAC · 96 kHz · 24 bits"},
        {ff(wav24, "n.aifc", {"-c:a", "pcm_s24be", "-f", "aiff"}), {"AIFF", 96000, 24, 2, false, true}, ""},
        {ff(wav16, "n.caf", {"-c:a", "pcm_s16le"}), {"CAF", 44100, 16, 1, false, true}, ""},
        {ff(wav24, "n24.m4a", {"-c:a", "alac"}), {"ALAC", 96000, 24, 2, false, true}, ""},
        {ff(wav16, "n16.m4a", {"-c:a", "alac"}), {"ALAC", 44100, 16, 1, false, true}, ""},
        {ff(wav16, "n.mp3", {"-c:a", "libmp3lame"}), {"MP3", 44100, 0, 1, false, false}, "MP3 · 44,1 kHz"},
        {ff(wav16, "n.aac", {"-c:a", "aac"}), {"AAC", 44100, 0, 1, false, false}, ""},
        // Codecs outside the table: named by extension, lossless as FFmpeg says.
        {ff(wav16, "n.wma", {"-c:a", "wmav2"}), {"WMA", 44100, 0, 1, false, false}, ""},
        {ff(wav16, "n.wv", {"-c:a", "wavpack"}), {"WV", 44100, 0, 1, false, true}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const SourceFormat f = FormatProbe::sourceFormat(c.path);
        EXPECT_EQ(f, c.expected) << f.codec << " " << f.sampleRate << " " << f.bitDepth << " " << f.channels << " "
                                 << f.lossless;
        if (!c.summary.empty()) {
            EXPECT_EQ(f.summary(), c.summary);
        }
        // The overload that takes an open file has to agree with the one that opens the path
        // itself.
        EXPECT_EQ(FormatProbe::sourceFormat(ffmpeg::AudioFile(c.path), c.path), f);
    }

    // Read from the tagged file, so the reader has to step over the ID3v2 tag. The total counts
    // samples per channel: 4000 for this stereo file, not 8000.
    const FLACStreamInfo info = FLACStreamInfo::read(tagged);
    EXPECT_EQ(info.sampleRate, 96000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitsPerSample, 24);
    EXPECT_EQ(info.totalSamples, 4000);
    try {
        FLACStreamInfo::read(wav24);
        // Reached only when nothing was thrown. Without it a read that wrongly succeeds would pass
        // the test unnoticed.
        ADD_FAILURE() << "a WAV read as FLAC";
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.kind(), DecodeError::Kind::io);
        EXPECT_EQ(e.message(), "No es FLAC");
    }
    try {
        FormatProbe::sourceFormat(dir + "/none.flac");
        ADD_FAILURE() << "a missing file probed";
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.kind(), DecodeError::Kind::io);
    }
}

TEST(FormatProbe, CodecNames) {
    // The codec id comes first, and for "lpcm" the extension picks the container's name, so aif,
    // aiff and aifc all give AIFF and w64 gives WAV. Rows the table does not know take the
    // extension in capitals: "vorb" in an mka file is named MKA, with FFmpeg's answer for
    // lossless. The ape row has no such answer and is still lossless.
    struct Case { uint32_t id; std::string ext; std::optional<bool> ffmpegLossless; std::string name; bool lossless; } cases[] = {
        {fourCC("alac"), "m4a", std::nullopt, "ALAC", true},
        {fourCC("flac"), "flac", std::nullopt, "FLAC", true},
        {fourCC("lpcm"), "aif", std::nullopt, "AIFF", true},
        {fourCC("lpcm"), "aiff", std::nullopt, "AIFF", true},
        {fourCC("lpcm"), "aifc", std::nullopt, "AIFF", true},
        {fourCC("lpcm"), "caf", std::nullopt, "CAF", true},
        {fourCC("lpcm"), "w64", std::nullopt, "WAV", true},
        {fourCC("opus"), "caf", std::nullopt, "Opus", false},
        {fourCC("aacp"), "m4a", std::nullopt, "AAC", false},
        {fourCC("aach"), "m4a", std::nullopt, "AAC", false},
        {fourCC(".mp3"), "mp3", std::nullopt, "MP3", false},
        {0, "ape", std::nullopt, "APE", true},
        {0, "wma", false, "WMA", false},
        {fourCC("vorb"), "mka", false, "MKA", false},
    };
    for (const auto& c : cases) {
        const auto got = FormatProbe::codecName(c.id, c.ext, c.ffmpegLossless);
        EXPECT_EQ(got.name, c.name) << c.ext;
        EXPECT_EQ(got.lossless, c.lossless) << c.ext;
    }
}

}  // namespace
}  // namespace quavel::test
