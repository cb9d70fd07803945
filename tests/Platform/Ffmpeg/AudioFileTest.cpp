// FFmpeg audio files: lossless decodes equal libFLAC's, lengths equal the
// frames read to the end, seeks land on the exact frame, encoder delay and
// padding are removed.
#include "Platform/Ffmpeg/AudioFile.h"
#include "Platform/Ffmpeg/FfmpegError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {
namespace {

using ffmpeg::AudioFile;

// Generates audio with command-line tools, decodes it through AudioFile and holds the samples
// against a second, independent decode. One sequential pass of readAll becomes the reference that
// checkSeeks then compares with, on the same file object after it has been read to the end. The
// lossless test proves that pass against the FLAC reference first, the lossy one against ffmpeg's
// raw float output, so a seek mismatch points at seeking and not at decoding. convert derives the
// other formats from one source WAV. The last two tests open unreadable and damaged files, where
// an FfmpegError is an accepted outcome.
std::vector<float> readAll(AudioFile& file, int64_t chunk = 5003) {
    std::vector<float> out;
    // read counts frames while the buffer holds interleaved samples, hence the factor of channels.
    std::vector<float> buf(size_t(chunk) * file.channels());
    for (;;) {
        const int64_t n = file.read(buf.data(), chunk);
        // Only the filled part is kept: 100003 frames in chunks of 5003 give 19 full reads and a
        // last one of 4946.
        out.insert(out.end(), buf.begin(), buf.begin() + n * file.channels());
        // A short read is taken as the end, and the extra read must confirm it with 0. A decoder
        // that came up short in mid-file would otherwise cut the reference unnoticed.
        if (n < chunk) {
            EXPECT_EQ(file.read(buf.data(), chunk), 0);
            break;
        }
    }
    return out;
}

// Seeks to each frame in turn and compares what follows with the reference.
// `tolerance` allows for decoders whose state a seek cannot restore exactly
// (AAC); the fixtures' tones change by far more than that from one frame to the next.
void checkSeeks(AudioFile& file, const std::vector<float>& reference, const std::string& label,
                float tolerance = 0) {
    const int ch = file.channels();
    const int64_t length = int64_t(reference.size()) / ch;
    // The order mixes forward and backward jumps and leaves the decoder at the end before going
    // back. For 30011 frames the targets are 4113, 15006, 1, 30010, 12345, 0, 30011, 30111 and -5.
    for (int64_t target : {int64_t(4096 + 17), length / 2 + 1, int64_t(1), length - 1, int64_t(12345),
                           int64_t(0), length, length + 100, int64_t(-5)}) {
        file.seek(target);
        // Targets outside the file must land on its nearest edge: length + 100 on length, where
        // nothing is left to read, and -5 on frame 0.
        const int64_t at = std::clamp<int64_t>(target, 0, length);
        EXPECT_EQ(file.position(), at) << label << " seek " << target;
        std::vector<float> got(3000 * size_t(ch));
        const int64_t n = file.read(got.data(), 3000);
        // From length - 1 exactly one frame must come, from length none. A failed ASSERT leaves
        // only checkSeeks; the calling test goes on.
        ASSERT_EQ(n, std::min<int64_t>(3000, length - at)) << label << " seek " << target;
        // Both sides are interleaved: with two channels, at = 15006 and i = 3 compare reference
        // sample 30015, the second channel of frame 15007.
        for (int64_t i = 0; i < n * ch; ++i)
            ASSERT_NEAR(got[i], reference[at * ch + i], tolerance) << label << " seek " << target << " sample " << i;
        EXPECT_EQ(file.position(), at + n);
    }
}

// One row of the lossless table. rate, bits and frames shape the generated source; rate and frames
// must also come back from the opened file, and bits sets the scale for comparing samples.
struct Lossless {
    std::string label;
    int rate, bits;
    int64_t frames;
    // Makes the file under test from the source WAV and its FLAC.
    std::function<std::string(const std::string& wav, const std::string& flac)> make;
};

// The codec options go between input and output because ffmpeg applies options to the next file
// named. Returning the output path lets a table row use the call as its result.
std::string convert(const std::string& wav, const std::string& out, std::vector<std::string> codec) {
    std::vector<std::string> args{"-v", "error", "-y", "-i", wav};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(out);
    runOk("ffmpeg", args);
    return out;
}

TEST(AudioFile, LosslessDecodesEqualLibFlacAndSeekExactly) {
    const std::string dir = makeTempDir("lossless");
    auto asIs = [](const std::string&, const std::string& flac) { return flac; };
    const std::vector<Lossless> cases{
        {"FLAC 16/44.1", 44100, 16, 100003, asIs},
        {"FLAC 24/96", 96000, 24, 60001, asIs},
        {"FLAC 24/192", 192000, 24, 70001, asIs},
        {"WAV 24/48", 48000, 24, 30011, [](auto& wav, auto&) { return wav; }},
        {"AIFF 16/44.1", 44100, 16, 30011, [](auto& wav, auto&) { return convert(wav, wav + ".aiff", {"-c:a", "pcm_s16be"}); }},
        {"AIFF-C 24/96", 96000, 24, 30011, [](auto& wav, auto&) { return convert(wav, wav + ".aifc", {"-c:a", "pcm_s24be", "-f", "aiff"}); }},
        {"CAF 24/44.1", 44100, 24, 30011, [](auto& wav, auto&) { return convert(wav, wav + ".caf", {"-c:a", "pcm_s24le"}); }},
        {"ALAC 16/44.1", 44100, 16, 50021, [](auto& wav, auto&) { return convert(wav, wav + ".m4a", {"-c:a", "alac"}); }},
        {"ALAC 24/96", 96000, 24, 50021, [](auto& wav, auto&) { return convert(wav, wav + ".m4a", {"-c:a", "alac"}); }},
    };
    // Numbered sources keep the rows apart: both ALAC rows append .m4a to the source name and
    // would otherwise write the same file.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string wav = makeNoiseWav(dir, "src" + std::to_string(n++) + ".wav", c.rate, c.bits, c.frames);
        const std::string flac = wav + ".flac";
        ASSERT_TRUE(runOk("flac", {"-s", "-f", "-o", flac, wav}));
        // The FLAC comes from the same WAV as the file under test, so its samples are the expected
        // ones for the other containers too.
        const std::vector<int32_t> ref = flacReference(flac, c.bits);
        ASSERT_EQ(ref.size(), size_t(c.frames) * 2);

        AudioFile file(c.make(wav, flac));
        EXPECT_EQ(file.sampleRate(), c.rate);
        EXPECT_EQ(file.channels(), 2);
        EXPECT_EQ(file.length(), c.frames);
        EXPECT_EQ(file.description().lossless, true);
        const std::vector<float> all = readAll(file);
        ASSERT_EQ(all.size(), ref.size());
        // Full scale is 2^(bits-1): at 16 bits, sample 16384 decodes to 0.5, and 0.5 * 32768 gives
        // 16384 back. Exact equality is fair because a float's 24-bit significand holds each
        // 24-bit sample without rounding.
        const double scale = std::ldexp(1.0, c.bits - 1);
        for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(double(all[i]) * scale, double(ref[i])) << i;
        checkSeeks(file, all, c.label);
    }
}

TEST(AudioFile, LossyLengthsAreExactAndGapless) {
    const std::string dir = makeTempDir("lossy");
    // Three seconds at 44100 plus one frame, so the length is no multiple of a codec's frame size
    // and padding is needed.
    const int64_t frames = 132301;
    const std::string wav = dir + "/tones.wav";
    ASSERT_TRUE(runOk("sox", {"-D", "-r", "44100", "-c", "2", "-n", "-b", "16", wav, "synth",
                              std::to_string(frames) + "s", "sine", "440", "sine", "1001", "vol", "0.7"}));
    // Raw AAC has no place to state delay and padding, so its row is not gapless and only has to
    // agree with its own length.
    struct Case { std::string file; std::vector<std::string> codec; bool gapless; uint32_t id; float tolerance; } cases[] = {
        {"a.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, true, ffmpeg::fourCC(".mp3"), 0},
        {"a.m4a", {"-c:a", "aac", "-b:a", "128k"}, true, ffmpeg::fourCC("aac "), 1e-3f},
        {"a.aac", {"-c:a", "aac", "-b:a", "128k"}, false, ffmpeg::fourCC("aac "), 1e-3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = convert(wav, dir + "/" + c.file, c.codec);
        AudioFile file(path);
        EXPECT_EQ(file.description().formatID, c.id);
        EXPECT_EQ(file.description().lossless, false);
        const std::vector<float> all = readAll(file, 4096);
        EXPECT_EQ(int64_t(all.size()) / 2, file.length());
        // Encoder delay and padding removed: the length the file states (the
        // source's, give or take the one frame FFmpeg's MP4 writer drops).
        if (c.gapless) {
            // The MP4 audio track's time base is one sample, so duration_ts counts frames.
            // FFmpeg's MP3 time base is finer, which is why that row uses the source's count.
            const ToolResult probe = runTool("ffprobe", {"-v", "error", "-show_entries", "stream=duration_ts",
                                                         "-of", "default=nw=1:nk=1", path});
            const int64_t stated = c.file == "a.mp3" ? frames : std::stoll(probe.out);
            EXPECT_EQ(file.length(), stated);
            EXPECT_NEAR(double(file.length()), double(frames), 1);
        }
        // FFmpeg's own command-line decode starts with the same samples.
        const ToolResult cli = runTool("ffmpeg", {"-v", "error", "-i", path, "-f", "f32le", "-"});
        ASSERT_EQ(cli.exitCode, 0);
        const size_t common = std::min(all.size(), cli.out.size() / 4);
        // Guards the loop below against passing on next to nothing: of 264602 samples, more than
        // 238141 must be there to compare.
        EXPECT_GT(common, all.size() * 9 / 10);
        for (size_t i = 0; i < common; ++i) {
            float v;
            // The output is a plain byte string, so each float is copied out instead of being read
            // through a cast pointer.
            std::memcpy(&v, cli.out.data() + 4 * i, 4);
            ASSERT_EQ(all[i], v) << i;
        }
        checkSeeks(file, all, c.file, c.tolerance);
    }
}

TEST(AudioFile, BrokenFilesFailWithTheCallThatFailed) {
    const std::string dir = makeTempDir("broken");
    writeFile(dir + "/empty.flac", "");
    writeFile(dir + "/text.mp3", std::string(5000, 'x'));
    writeFile(dir + "/cut.flac", "fLaC\0\0\0\x22" + std::string(10, '\0'));
    for (const char* name : {"missing.wav", "empty.flac", "text.mp3", "cut.flac"}) {
        try {
            AudioFile file(dir + "/" + name);
            // Records the failure and goes on, so the remaining names are still tried.
            ADD_FAILURE() << name << " opened";
        } catch (const ffmpeg::FfmpegError& e) {
            EXPECT_FALSE(e.call().empty()) << name;
            EXPECT_LT(e.code(), 0) << name;
            EXPECT_FALSE(e.description().empty()) << name;
        }
    }
}

TEST(AudioFile, DamageInTheAudioEndsInAnErrorOrTheEndNeverAHang) {
    const std::string dir = makeTempDir("damaged");
    const std::string wav = makeNoiseWav(dir, "src.wav", 44100, 16, 44100);
    const std::string flac = dir + "/a.flac";
    ASSERT_TRUE(runOk("flac", {"-s", "-f", "-o", flac, wav}));
    const std::string sources[] = {flac, convert(wav, dir + "/a.mp3", {"-c:a", "libmp3lame"}),
                                   convert(wav, dir + "/a.m4a", {"-c:a", "alac"})};
    for (const std::string& source : sources) {
        const std::string whole = readFile(source);
        for (int variant = 0; variant < 2; ++variant) {
            std::string bytes = whole;
            if (variant == 0) {
                // Flips a byte in every 97 of the middle third, leaving size and both ends intact.
                // XOR with a nonzero value changes each byte it touches.
                for (size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; i += 97) bytes[i] = char(bytes[i] ^ 0x5A);
            } else {
                // Drops the last quarter. ffmpeg writes an MP4's index at the end by default, so
                // the cut .m4a loses it and may fail on opening, which the catch accepts.
                bytes.resize(bytes.size() * 3 / 4);
            }
            const std::string path = source + ".damaged" + std::to_string(variant) + source.substr(source.size() - 4);
            writeFile(path, bytes);
            SCOPED_TRACE(path);
            try {
                AudioFile file(path);
                std::vector<float> buf(4096 * size_t(file.channels()));
                int64_t total = 0, reads = 0;
                // Unlike readAll, this stops only at 0, since damage may cause short reads. The
                // intact second of audio takes 11 reads, so 1000 leaves ample room.
                while (const int64_t n = file.read(buf.data(), 4096)) {
                    total += n;
                    ASSERT_LT(++reads, 1000) << "no end in sight";
                }
                EXPECT_LE(total, file.length());
            } catch (const ffmpeg::FfmpegError& e) {
                EXPECT_LT(e.code(), 0);
            }
        }
    }
}

}  // namespace
}  // namespace quavel::test
