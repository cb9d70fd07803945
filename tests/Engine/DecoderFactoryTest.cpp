// Decoder choice by extension, the refusals with their texts, the DoP
// fallback, and the behaviour every decoder shares: exact length and seeks,
// reads that return fewer frames only at the end.
#include "Engine/FfmpegDecoder.h"
#include "Engine/DSDDecoder.h"
#include "Engine/DecodeError.h"
#include "Engine/DecoderFactory.h"
#include "Engine/FLACStreamInfo.h"
#include "Engine/FormatProbe.h"
#include "Engine/VorbisDecoder.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <algorithm>
#include <cmath>
#include <functional>

#include "EngineTestLanguage.h"
#include "support/AudioFixtures.h"
#include "support/DsdWriter.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {
namespace {

const auto never = [](double) { return false; };

std::string fixtureDir() {
    static const std::string dir = makeTempDir("factory");
    return dir;
}

// A two-channel 44.1 kHz tone pair, `frames` long, as WAV.
std::string tones(int64_t frames) {
    const std::string path = fixtureDir() + "/tones" + std::to_string(frames) + ".wav";
    runOk("sox", {"-D", "-r", "44100", "-c", "2", "-n", "-b", "16", path, "synth", std::to_string(frames) + "s",
                  "sine", "440", "sine", "1001", "vol", "0.7"});
    return path;
}

std::string encode(const std::string& wav, const std::string& name, const std::vector<std::string>& codec) {
    const std::string out = fixtureDir() + "/" + name;
    std::vector<std::string> args{"-v", "error", "-y", "-i", wav};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(out);
    runOk("ffmpeg", args);
    return out;
}

DecodeError openError(const std::string& path) {
    try {
        DecoderFactory::open(path, DSDOutputMode::pcm88, 0, never);
    } catch (const DecodeError& e) {
        return e;
    }
    ADD_FAILURE() << path << " opened";
    return DecodeError::io("");
}

TEST(DecoderFactory, ChoosesByExtensionInAnyCase) {
    useSpanish();
    const std::string wav = tones(4410);
    const std::string flac = fixtureDir() + "/UPPER.FLAC";
    runOk("flac", {"-s", "-f", "-o", flac, wav});
    const std::string ogg = encode(wav, "v.OGG", {"-c:a", "libvorbis"});
    const std::string dsf = fixtureDir() + "/d.DSF";
    writeFile(dsf, dsfBytes(countingChannels(2, 100)));

    auto flacDecoder = DecoderFactory::open(flac, DSDOutputMode::pcm88, 0, never);
    EXPECT_NE(dynamic_cast<FfmpegDecoder*>(flacDecoder.get()), nullptr);
    EXPECT_EQ(flacDecoder->decodeDescription(), "FLAC → Float32 · sin remuestreo");
    EXPECT_NE(dynamic_cast<VorbisDecoder*>(DecoderFactory::open(ogg, DSDOutputMode::pcm88, 0, never).get()), nullptr);
    EXPECT_NE(dynamic_cast<DSDDecoder*>(DecoderFactory::open(dsf, DSDOutputMode::pcm88, 0, never).get()), nullptr);

    struct Refusal { std::string file; DecodeError::Kind kind; std::string message; } refusals[] = {
        {"x.OPUS", DecodeError::Kind::unsupported, "Opus no está soportado en esta versión."},
        {"x.ISO", DecodeError::Kind::unsupported,
         "SACD ISO no está soportado en esta versión (ni la lectura de ISO ni la descompresión DST). Mientras tanto, extrae el ISO a DSF con sacd_extract."},
        // Why, in the session's language.
        {"missing.flac", DecodeError::Kind::io, "No se puede abrir missing.flac: No existe el archivo o la carpeta"},
        {"junk.flac", DecodeError::Kind::io, "No se puede abrir junk.flac: no se reconoce como audio"},
    };
    writeFile(fixtureDir() + "/junk.flac", std::string(4096, 'j'));
    for (const auto& r : refusals) {
        const DecodeError e = openError(fixtureDir() + "/" + r.file);
        EXPECT_EQ(e.kind(), r.kind) << r.file;
        EXPECT_EQ(e.message(), r.message) << r.file;
    }
    // Opus and FLAC inside Ogg are not Vorbis.
    for (const auto& [name, codec] : {std::pair<std::string, std::string>{"opus.ogg", "libopus"}, {"flac.oga", "flac"}}) {
        const std::string path = encode(wav, name, {"-c:a", codec});
        const DecodeError e = openError(path);
        EXPECT_EQ(e.kind(), DecodeError::Kind::unsupported);
        EXPECT_EQ(e.message(), name + ": no es Ogg Vorbis válido (Opus o FLAC dentro de Ogg no están soportados en esta versión).");
    }
    // More channels than the engine carries.
    const std::string wide = fixtureDir() + "/wide.wav";
    runOk("sox", {"-n", "-r", "8000", "-c", "33", "-b", "16", wide, "synth", "100s", "sine", "440"});
    const DecodeError e = openError(wide);
    EXPECT_EQ(e.kind(), DecodeError::Kind::unsupported);
    EXPECT_EQ(e.message(), "Archivo con 33 canales: no soportado (máximo 32)");

    // In English too, a format this version does not play says so.
    const ScopedLanguage english("en");
    const std::pair<std::string, std::string> englishRefusals[] = {
        {"x.opus", "Opus is not supported by this version."},
        {"x.iso", "SACD ISO is not supported by this version (neither ISO reading nor DST decompression). Meanwhile, "
                  "extract the ISO to DSF with sacd_extract."},
        {"opus.ogg", "opus.ogg: not valid Ogg Vorbis (Opus or FLAC inside Ogg is not supported by this version)."},
    };
    for (const auto& [file, message] : englishRefusals) EXPECT_EQ(openError(fixtureDir() + "/" + file).message(), message);
}

TEST(DecoderFactory, DoPOnlyWhereTheDeviceTakesItsRate) {
    useSpanish();
    const std::string dsd64 = fixtureDir() + "/d64.dff", dsd128 = fixtureDir() + "/d128.dff";
    writeFile(dsd64, dffBytes(countingChannels(2, 64)));
    writeFile(dsd128, dffBytes(countingChannels(2, 64), {.rate = 5644800}));
    std::vector<double> asked;
    auto upTo176 = [&](double rate) {
        asked.push_back(rate);
        return rate <= 176400;
    };
    auto a = DecoderFactory::open(dsd64, DSDOutputMode::dop, 0, upTo176);
    EXPECT_TRUE(a->isDoP());
    EXPECT_EQ(a->outputRate(), 176400);
    auto b = DecoderFactory::open(dsd128, DSDOutputMode::dop, 0, upTo176);
    EXPECT_FALSE(b->isDoP());
    EXPECT_EQ(b->outputRate(), 176400);
    EXPECT_EQ(asked, (std::vector<double>{176400, 352800}));
    // The predicate is asked only in DoP mode.
    DecoderFactory::open(dsd128, DSDOutputMode::pcm88, 0, upTo176);
    EXPECT_EQ(asked.size(), 2u);
}

// Every decoder: length equals the frames read, reads return fewer frames
// only at the end, seeks land on the frame asked for. AAC's decoder keeps
// state a seek cannot restore (its noise substitution, loud where the tones
// stop), so it is compared within a tolerance half of what the 1001 Hz tone
// changes from one frame to the next: a seek one frame off still fails.
TEST(DecoderFactory, EveryFormatHasExactLengthAndSeeks) {
    useSpanish();
    const int64_t frames = 50021;
    const std::string wav = tones(frames);
    const std::string flac = fixtureDir() + "/t.flac";
    runOk("flac", {"-s", "-f", "-o", flac, wav});
    const std::string dsf = fixtureDir() + "/t.dsf";
    writeFile(dsf, dsfBytes(countingChannels(2, 50000)));
    struct Case { std::string path; float tolerance; } cases[] = {
        {flac, 0}, {wav, 0}, {encode(wav, "t.m4a", {"-c:a", "alac"}), 0}, {encode(wav, "t.aiff", {}), 0},
        {encode(wav, "t.caf", {}), 0}, {encode(wav, "t.mp3", {"-c:a", "libmp3lame"}), 0},
        {encode(wav, "a.m4a", {"-c:a", "aac"}), 0.05f}, {encode(wav, "t.ogg", {"-c:a", "libvorbis"}), 0}, {dsf, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto d = DecoderFactory::open(c.path, DSDOutputMode::dop, 0, [](double) { return true; });
        const int ch = d->channels();
        const int64_t total = d->totalFrames();
        std::vector<float> all;
        std::vector<float> buf(20000 * size_t(ch));
        for (;;) {
            const int64_t n = d->read(buf.data(), 20000);
            all.insert(all.end(), buf.begin(), buf.begin() + n * ch);
            if (n < 20000) {
                EXPECT_EQ(d->read(buf.data(), 20000), 0);
                break;
            }
        }
        EXPECT_EQ(int64_t(all.size()) / ch, total);
        EXPECT_EQ(d->position(), total);
        for (int64_t target : {int64_t(30011), int64_t(7), total - 3, int64_t(0), total + 10}) {
            d->seek(target);
            const int64_t at = std::min(target, total);
            EXPECT_EQ(d->position(), at);
            const int64_t n = d->read(buf.data(), 2000);
            ASSERT_EQ(n, std::min<int64_t>(2000, total - at)) << target;
            for (int64_t i = 0; i < n * ch; ++i)
                ASSERT_NEAR(buf[size_t(i)], all[size_t(at * ch + i)], c.tolerance) << "seek " << target << " sample " << i;
        }
    }
}

}  // namespace
}  // namespace quavel::test

namespace quavel::test {

TEST(DecoderFactory, LosslessPcmReadsAsIntegersAndFloatsInTurn) {
    struct Case {
        int bits;
        const char* ext;
        std::vector<std::string> codec;
        bool integers;
    };
    const Case cases[] = {
        {16, "flac", {}, true},
        {24, "flac", {}, true},
        {24, "wav", {"-c:a", "pcm_s24le"}, true},
        {24, "mp3", {"-c:a", "libmp3lame"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " " + c.ext);
        const std::string wav = makeNoiseWav(fixtureDir(), "turns" + std::to_string(c.bits) + ".wav", 44100, c.bits, 30000);
        const std::string file = encode(wav, "turns" + std::to_string(c.bits) + "-" + c.ext + "." + c.ext, c.codec);
        auto decoder = DecoderFactory::open(file, DSDOutputMode::pcm88, 0, never);
        ASSERT_EQ(decoder->deliversIntegers(), c.integers);
        if (!c.integers) continue;
        // The same frames whichever way they are read, in chunks that do not
        // fall on the decoder's frames, with a seek in between.
        const auto ref = flacReference(encode(wav, "ref" + std::to_string(c.bits) + ".flac", {}), c.bits);
        const double scale = std::ldexp(1.0, 32 - c.bits);
        decoder->seek(1000);
        std::vector<int32_t> ints(1234 * 2);
        std::vector<float> floats(1234 * 2);
        int64_t at = 1000;
        for (int turn = 0; turn < 8; ++turn) {
            const bool asInt = turn % 2 == 0;
            const int64_t n = asInt ? decoder->readInt(ints.data(), 1234) : decoder->read(floats.data(), 1234);
            ASSERT_EQ(n, 1234);
            for (size_t i = 0; i < size_t(n) * 2; ++i) {
                const double want = double(ref[size_t(at) * 2 + i]) * scale;
                ASSERT_EQ(asInt ? double(ints[i]) : double(floats[i]) * 2147483648.0, want) << "turn " << turn << " " << i;
            }
            at += n;
        }
    }
}

}  // namespace quavel::test

namespace quavel::test {

// FLAC deeper than 24 bits, which FFmpeg opens and then decodes to nothing,
// is decoded by libFLAC: every bit of every sample, the exact length, seeks to
// the frame asked for, and the stream information the library shows.
TEST(DecoderFactory, ThirtyTwoBitFlacDecodesBitExactWithExactLengthAndSeeks) {
    useSpanish();
    for (const int rate : {44100, 96000, 192000}) {
        SCOPED_TRACE(rate);
        const int64_t frames = rate / 2 + 1237;  // not a whole number of FLAC blocks
        const std::string path = fixtureDir() + "/deep" + std::to_string(rate) + ".flac";
        const std::vector<int32_t> raw = makeFlac32(path, rate, frames, uint32_t(rate));
        ASSERT_FALSE(raw.empty());
        auto d = DecoderFactory::open(path, DSDOutputMode::pcm88, 0, never);
        EXPECT_EQ(d->source(), (SourceFormat{"FLAC", double(rate), 32, 2, false, true}));
        EXPECT_EQ(FormatProbe::sourceFormat(path), d->source());
        EXPECT_EQ(d->outputRate(), rate);
        EXPECT_EQ(d->totalFrames(), frames);
        ASSERT_TRUE(d->deliversIntegers());
        EXPECT_EQ(d->decodeDescription(), "FLAC → Float32 · sin remuestreo");

        std::vector<int32_t> all;
        std::vector<int32_t> chunk(3000 * 2);
        while (const int64_t n = d->readInt(chunk.data(), 3000)) all.insert(all.end(), chunk.begin(), chunk.begin() + n * 2);
        ASSERT_EQ(all.size(), raw.size());
        EXPECT_TRUE(all == raw) << "not the samples encoded";
        EXPECT_EQ(d->position(), frames);

        // Seeks land on the frame asked for, read as integers or as floats.
        std::vector<float> floats(700 * 2);
        for (const int64_t target : {int64_t(4095), int64_t(4096), frames / 2 + 3, int64_t(1), frames - 5, int64_t(0), frames + 9}) {
            SCOPED_TRACE(target);
            d->seek(target);
            const int64_t at = std::min(target, frames);
            EXPECT_EQ(d->position(), at);
            const int64_t n = d->readInt(chunk.data(), 700);
            ASSERT_EQ(n, std::min<int64_t>(700, frames - at));
            EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + n * 2, raw.begin() + at * 2));
            d->seek(target);
            ASSERT_EQ(d->read(floats.data(), 700), n);
            for (int64_t i = 0; i < n * 2; ++i)
                ASSERT_EQ(floats[size_t(i)], float(raw[size_t(at * 2 + i)]) * (1.0f / 2147483648.0f)) << i;
        }
    }
    // 24 bits and fewer stay with FFmpeg.
    const std::string wav24 = makeNoiseWav(fixtureDir(), "deep24.wav", 96000, 24, 2000);
    const std::string flac24 = fixtureDir() + "/deep24.flac";
    runOk("flac", {"-s", "-f", "-o", flac24, wav24});
    EXPECT_NE(dynamic_cast<FfmpegDecoder*>(DecoderFactory::open(flac24, DSDOutputMode::pcm88, 0, never).get()), nullptr);
}

// A 32-bit FLAC whose encoder did not know its length (its stream
// information counts no samples) plays to its last whole frame, exact and
// seekable: bytes after it that are no frame (a tag appended, a last frame cut
// short or damaged) end the stream. Its length is learnt from the end of the
// file, never by decoding it whole: one damaged in the middle opens with its
// length, and says why only where a read reaches the damage.
TEST(DecoderFactory, ThirtyTwoBitFlacOfUnstatedLengthPlaysToItsLastWholeFrame) {
    useSpanish();
    const int64_t frames = 30011;
    const std::vector<int32_t> raw = noise32(frames, 3);
    const struct {
        const char* name;
        FlacEnding ending;
    } cases[] = {
        {"whole", FlacEnding::whole},
        {"an ID3v1 tag appended", FlacEnding::id3v1},
        {"its last frame cut short", FlacEnding::lastFrameCut},
        {"its last frame damaged", FlacEnding::lastFrameDamaged},
        {"a frame in the middle damaged", FlacEnding::middleDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixtureDir() + "/unstated " + c.name + ".flac";
        const int64_t plays = makeUnstatedFlac32(path, 48000, raw, c.ending);
        ASSERT_GT(plays, 0);
        ASSERT_EQ(FLACStreamInfo::read(path).totalSamples, 0);
        std::unique_ptr<TrackDecoder> d;
        ASSERT_NO_THROW(d = DecoderFactory::open(path, DSDOutputMode::pcm88, 0, never));
        EXPECT_EQ(d->totalFrames(), plays);
        std::vector<int32_t> all(size_t(frames + 10) * 2);
        if (c.ending == FlacEnding::middleDamaged) {
            std::string why;
            try {
                while (d->readInt(all.data(), 4096) > 0) {}
            } catch (const std::exception& e) {
                why = e.what();
            }
            EXPECT_EQ(why, "FLAC__stream_decoder_process_single: Frame checksum mismatch (damaged data)");
            continue;
        }
        ASSERT_EQ(d->readInt(all.data(), frames + 10), plays);
        EXPECT_EQ(d->readInt(all.data(), 10), 0);
        all.resize(size_t(plays) * 2);
        EXPECT_TRUE(std::equal(all.begin(), all.end(), raw.begin()));
        for (const int64_t at : {plays - 100, int64_t(5000), int64_t(0)}) {
            d->seek(at);
            std::vector<int32_t> tail(200 * 2);
            const int64_t n = d->readInt(tail.data(), 200);
            ASSERT_EQ(n, std::min<int64_t>(200, plays - at)) << "after a seek to " << at;
            EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + n * 2, raw.begin() + at * 2)) << "seek to " << at;
        }
        d->seek(plays + 50);
        EXPECT_EQ(d->position(), plays);
        EXPECT_EQ(d->readInt(all.data(), 10), 0);
    }
}

// A damaged 32-bit FLAC says why when it is read, as a 16-bit one cut short
// does.
TEST(DecoderFactory, ADamagedThirtyTwoBitFlacSaysWhy) {
    useSpanish();
    const std::string wav16 = makeNoiseWav(fixtureDir(), "whole16.wav", 44100, 16, 40000);
    const std::string whole16 = fixtureDir() + "/whole16.flac", whole32 = fixtureDir() + "/whole32.flac";
    runOk("flac", {"-s", "-f", "-o", whole16, wav16});
    ASSERT_FALSE(makeFlac32(whole32, 44100, 40000).empty());
    const auto cutShort = [](std::string& b) { b.resize(b.size() * 6 / 10); };
    const auto overwritten = [](std::string& b) {
        std::fill(b.begin() + std::ptrdiff_t(b.size() / 2), b.begin() + std::ptrdiff_t(b.size() / 2 + 64), '\x5a');
    };
    struct Case {
        const char* name;
        std::string whole;
        std::function<void(std::string&)> damage;
        std::string why;  // empty: any word
    } cases[] = {
        {"16 bits cut short", whole16, cutShort, ""},
        {"32 bits cut short", whole32, cutShort, "FLAC__stream_decoder_process_single: Invalid data found where a frame should start"},
        {"32 bits overwritten", whole32, overwritten, "FLAC__stream_decoder_process_single: Frame checksum mismatch (damaged data)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = readFile(c.whole);
        c.damage(bytes);
        const std::string path = fixtureDir() + "/" + c.name + ".flac";
        writeFile(path, bytes);
        auto d = DecoderFactory::open(path, DSDOutputMode::pcm88, 0, never);
        std::vector<float> chunk(4096 * 2);
        std::string why;
        try {
            while (d->read(chunk.data(), 4096) > 0) {}
        } catch (const std::exception& e) {
            why = e.what();
        }
        EXPECT_FALSE(why.empty()) << "read to its end without a word";
        if (!c.why.empty()) {
            EXPECT_EQ(why, c.why);
        }
    }
}

// FLAC of 16 and 24 bits, which FFmpeg decodes, at the rates listeners keep:
// a clean file reads and seeks exactly; with one bit of one frame flipped
// (which leaves the frame decodable, but wrong) it is a read error that says
// why, never a wrong frame played, as a damaged 32-bit one is.
TEST(DecoderFactory, AFlacFrameWithAFlippedBitSaysWhyAtEveryDepth) {
    useSpanish();
    constexpr int64_t kFrames = 30000;
    for (const int bits : {16, 24})
        for (const int rate : {44100, 96000, 192000}) {
            const std::string name = std::to_string(bits) + "-" + std::to_string(rate);
            SCOPED_TRACE(name);
            const std::string clean = fixtureDir() + "/clean" + name + ".flac";
            std::vector<int32_t> want = noise32(kFrames, uint32_t(bits + rate));
            ASSERT_TRUE(writeFlac(clean, rate, bits, want));
            for (int32_t& v : want) v = int32_t(uint32_t(v) & ~((1u << (32 - bits)) - 1));

            auto d = DecoderFactory::open(clean, DSDOutputMode::pcm88, 0, never);
            ASSERT_NE(dynamic_cast<FfmpegDecoder*>(d.get()), nullptr);
            ASSERT_TRUE(d->deliversIntegers());
            std::vector<int32_t> all(size_t(kFrames + 10) * 2);
            ASSERT_EQ(d->readInt(all.data(), kFrames + 10), kFrames);
            all.resize(want.size());
            EXPECT_TRUE(all == want) << "the clean file not read exactly";
            for (const int64_t at : {int64_t(0), int64_t(4095), int64_t(kFrames / 2 + 1), kFrames - 7}) {
                d->seek(at);
                std::vector<int32_t> part(2 * 200);
                const int64_t n = d->readInt(part.data(), 200);
                ASSERT_EQ(n, std::min<int64_t>(200, kFrames - at)) << "after a seek to " << at;
                EXPECT_TRUE(std::equal(part.begin(), part.begin() + n * 2, want.begin() + at * 2)) << "seek to " << at;
            }

            std::string bytes = readFile(clean);
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
            const std::string damaged = fixtureDir() + "/damaged" + name + ".flac";
            writeFile(damaged, bytes);
            // Every frame read before the error is the file's own.
            std::string why;
            std::vector<int32_t> read;
            try {
                auto dd = DecoderFactory::open(damaged, DSDOutputMode::pcm88, 0, never);
                std::vector<int32_t> chunk(4096 * 2);
                while (const int64_t n = dd->readInt(chunk.data(), 4096)) read.insert(read.end(), chunk.begin(), chunk.begin() + n * 2);
            } catch (const std::exception& e) {
                why = e.what();
            }
            EXPECT_FALSE(why.empty()) << "read to its end without a word";
            ASSERT_LE(read.size(), want.size());
            EXPECT_TRUE(std::equal(read.begin(), read.end(), want.begin())) << "a damaged frame was read";
        }
}

}  // namespace quavel::test
