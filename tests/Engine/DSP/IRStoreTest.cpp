/*
 * Tests the path of an impulse response from an audio file to the sound: files are imported or
 * written into a temporary folder, read back raw, prepared for a playback rate, and run by a
 * processor as a convolution stage. Preparation is shared state in the store. A processor built
 * before it is done runs without the stage and asks for it in the background, so tests that need
 * the stage call prepared() first and then build the processor. Most signals are single impulses,
 * whose flat spectrum makes the expected gain known at each frequency.
 */
#include "Engine/DSP/ConvolutionStage.h"
#include "Engine/DSP/DSPProcessor.h"
#include "Engine/DSP/IRError.h"
#include "Engine/DSP/IRStore.h"
#include "Engine/DecodeError.h"

#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quavel {
namespace {

namespace fs = std::filesystem;

// A 32-bit float WAV with the given channels (all of one length).
void writeFloatWav(const std::string& path, const std::vector<std::vector<float>>& channels, uint32_t rate) {
    // The frame count comes from the first channel, so the list must hold at least one.
    const uint16_t nch = uint16_t(channels.size());
    const uint32_t frames = uint32_t(channels[0].size());
    // Four bytes per sample: 100 mono frames make 400 bytes, and the RIFF size field below becomes
    // 436.
    const uint32_t dataBytes = frames * nch * 4;
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the value's bytes as they lie in memory, which gives WAV's byte order on
    // a little-endian machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // 36 is what follows the size field before the samples: 4 for WAVE, 24 for the format chunk, 8
    // for the data header. Format 3 is IEEE float. The comma operator runs left to right, so the
    // fields land in this order.
    out.write("RIFF", 4), u32(36 + dataBytes), out.write("WAVEfmt ", 8), u32(16), u16(3), u16(nch), u32(rate);
    u32(rate * nch * 4), u16(uint16_t(nch * 4)), u16(32), out.write("data", 4), u32(dataBytes);
    // WAV stores samples frame by frame, so the channel loop is the inner one. A channel shorter
    // than the first would be read past its end.
    for (uint32_t i = 0; i < frames; ++i)
        for (const auto& ch : channels) out.write(reinterpret_cast<const char*>(&ch[i]), 4);
}

// ASSERT_EQ needs a function returning void, and on failure it leaves this helper but not the test
// that called it.
void sox(const std::vector<std::string>& args) {
    const auto r = test::runTool("sox", args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// The magnitude spectrum is level at every frequency, wherever the sample sits: 0.5 means −6.02 dB
// throughout. The position must be below length.
std::vector<float> impulse(size_t length, float level, size_t at = 0) {
    std::vector<float> v(length, 0.0f);
    v[at] = level;
    return v;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own folder and store.
// The folder is declared before the store because members are initialised in that order and the
// store takes the path.
class IRStoreTest : public ::testing::Test {
protected:
    std::string folder = test::makeTempDir("ir");
    IRStore store{folder};

    // Stores a response directly in the folder, as an import would have.
    std::string put(const std::string& name, const std::vector<std::vector<float>>& channels, uint32_t rate) {
        // Skips importFile, so the file keeps the given name. Returning the name lets a call stand
        // inside another, as in store.prepared(put(...), rate).
        writeFloatWav(folder + "/" + name, channels, rate);
        return name;
    }

    // Waits for the store's thread to finish the preparation asked for.
    void waitForPreparation(uint64_t before) {
        // The caller must read the generation before it triggers the preparation. Read afterwards,
        // it might already include the finished one, and the check would fail.
        store.sync();
        ASSERT_NE(store.generation(), before) << "no preparation ended";
    }
};

TEST_F(IRStoreTest, ImportNamesTheCopyAndRefusesTooShortFiles) {
    const std::string src = test::makeTempDir("picked");
    // In sox a trailing s counts samples. 17 frames is the shortest length accepted here; the 16
    // of short.wav are refused.
    sox({"-n", "-r", "48000", "-c", "1", "-t", "flac", src + "/Sala Grande.FLAC", "synth", "17s", "sine", "1000"});
    sox({"-n", "-r", "48000", "-c", "1", "-t", "wav", src + "/noextension", "synth", "100s", "sine", "1000"});
    sox({"-n", "-r", "48000", "-c", "1", src + "/short.wav", "synth", "16s", "sine", "1000"});
    std::ofstream(src + "/notes.wav") << "not audio at all";

    const auto flac = store.importFile(src + "/Sala Grande.FLAC");
    EXPECT_EQ(flac.name, "Sala Grande");
    // The copy gets a 36-character name of its own plus the extension in lower case, .FLAC
    // becoming .flac, while the picked file's base name survives as the display name.
    ASSERT_EQ(flac.file.size(), 36u + 5u);
    EXPECT_EQ(flac.file.substr(36), ".flac");
    EXPECT_TRUE(fs::is_regular_file(folder + "/" + flac.file));
    EXPECT_EQ(store.readRaw(flac.file).ch[0].size(), 17u);

    const auto plain = store.importFile(src + "/noextension");
    // A file without an extension is stored as .wav.
    EXPECT_EQ(plain.file.substr(36), ".wav");
    EXPECT_EQ(plain.name, "noextension");
    EXPECT_NE(plain.file, flac.file);

    try {
        store.importFile(src + "/short.wav");
        ADD_FAILURE() << "a 16-frame file was accepted";
    } catch (const IRError& e) {
        // Too short is the store's own error, with code 1. Text fails earlier, in the decoder, and
        // so arrives as a DecodeError.
        EXPECT_EQ(e.domain, "Quavel");
        EXPECT_EQ(e.code, 1);
    }
    try {
        store.importFile(src + "/notes.wav");
        ADD_FAILURE() << "a text file was accepted";
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.kind(), DecodeError::Kind::io);
    }
    // Two entries for four attempts: a refused import must leave nothing behind in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// A response of 32-bit integers in native FLAC (which libFLAC decodes):
// imported, read back sample for sample, both channels at the file's rate.
TEST_F(IRStoreTest, AThirtyTwoBitFlacResponseImportsAndReadsBack) {
    const std::string src = test::makeTempDir("picked32");
    const std::vector<int32_t> samples = test::makeFlac32(src + "/Room32.flac", 96000, 4800);
    // The loops below take their length from samples, so an empty vector would let them pass
    // without comparing anything.
    ASSERT_FALSE(samples.empty());

    const auto imported = store.importFile(src + "/Room32.flac");
    EXPECT_EQ(imported.name, "Room32");
    const RawIR raw = store.readRaw(imported.file);
    EXPECT_EQ(raw.rate, 96000);
    ASSERT_EQ(raw.ch.size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(raw.ch[c].size(), samples.size() / 2) << "channel " << c;
        // samples is interleaved, hence i * 2 + c. Dividing by 2^31 maps the integers to −1 up to
        // 1: 1073741824 becomes 0.5. The conversion to float rounds to 24 significant bits, and
        // the expected value is rounded the same way.
        for (size_t i = 0; i < raw.ch[c].size(); ++i)
            ASSERT_EQ(raw.ch[c][i], float(samples[i * 2 + c]) / 2147483648.0f) << "channel " << c << ", frame " << i;
    }
    EXPECT_EQ(store.info(imported.file).channels, 2);
    EXPECT_NE(store.prepared(imported.file, 48000), nullptr);
}

// The subfolder and the link lead to real WAV files, so a refusal there comes from the place and
// not from the content. readRaw throws code 2 for each name, whereas prepared() answers with null.
TEST_F(IRStoreTest, OnlyPlainFilesInsideTheFolderAreRead) {
    const std::string outside = test::makeTempDir("outside");
    writeFloatWav(outside + "/x.wav", {impulse(100, 0.5f)}, 48000);
    fs::create_directory(folder + "/sub");
    writeFloatWav(folder + "/sub/y.wav", {impulse(100, 0.5f)}, 48000);
    fs::create_symlink(outside + "/x.wav", folder + "/link.wav");
    // Climbs out of the store's folder and into the other one, which works when the two temporary
    // folders share a parent.
    const std::string relative = "../" + fs::path(outside).filename().string() + "/x.wav";
    for (const std::string& name : {relative, std::string("sub/y.wav"), std::string("link.wav"), std::string("sub"),
                                    std::string(".."), std::string(""), std::string("missing.wav")}) {
        try {
            store.readRaw(name);
            ADD_FAILURE() << "read " << name;
        } catch (const IRError& e) {
            EXPECT_EQ(e.code, 2) << name;
        }
        EXPECT_EQ(store.prepared(name, 48000), nullptr) << name;
    }
}

TEST_F(IRStoreTest, ReadsTwentySecondsAndPreparesEightWithAFade) {
    sox({"-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point", folder + "/long.wav", "synth", "30",
         "whitenoise", "vol", "0.0001"});
    const RawIR raw = store.readRaw("long.wav");
    ASSERT_EQ(raw.ch.size(), 1u);
    // 20 s × 48000 = 960000 frames of the 30 s file.
    EXPECT_EQ(raw.ch[0].size(), 960000u);
    EXPECT_EQ(raw.rate, 48000);

    const auto ir = store.prepared("long.wav", 48000);
    ASSERT_NE(ir, nullptr);
    const auto& p = ir->channels[0];
    // 8 s × 48000 = 384000 frames.
    ASSERT_EQ(p.size(), 384000u);
    // The fade covers the last tenth, 38400 frames or 0.8 s. Up to start the samples must equal
    // the raw ones exactly.
    const size_t K = 38400, start = 384000 - K;
    for (size_t i = 0; i < start; i += 997) ASSERT_EQ(p[i], raw.ch[0][i]) << i;  // quiet noise: not normalised
    for (size_t i = 0; i < K; i += 101)
        ASSERT_FLOAT_EQ(p[start + i], raw.ch[0][start + i] * float(double(K - i) / double(K))) << i;
    // The ramp is (K − i) / K: it starts at 1 and ends at 1 / 38400 on the last sample, so it does
    // not quite reach zero.
    EXPECT_FLOAT_EQ(p.back(), raw.ch[0][383999] / float(K));
    EXPECT_EQ(store.prepared("long.wav", 48000), ir) << "a second call is served from the cache";
}

// A response whose gain rises above 0 dB is scaled down to it: 2.0 becomes 1.0. One below stays as
// it is, so 0.5 is not raised.
TEST_F(IRStoreTest, NormalisesOnlyBoostingResponses) {
    struct Case { const char* name; std::vector<float> ir; float want; };
    const Case cases[] = {
        {"+6 dB everywhere", impulse(64, 2.0f), 1.0f},
        {"-6 dB everywhere", impulse(64, 0.5f), 0.5f},
    };
    for (const auto& c : cases) {
        const std::string file = put(std::string(c.name) + ".wav", {c.ir, c.ir}, 48000);
        const auto ir = store.prepared(file, 48000);
        ASSERT_NE(ir, nullptr) << c.name;
        ASSERT_EQ(ir->channels.size(), 2u);
        EXPECT_FLOAT_EQ(ir->channels[1][0], c.want) << c.name;
    }
    // Silence has no usable gain, and the store returns null for it just as for a file it cannot
    // read.
    EXPECT_EQ(store.prepared(put("silent.wav", {std::vector<float>(500, 0.0f)}, 48000), 48000), nullptr);
}

TEST_F(IRStoreTest, UpsampledResponseHasNoImageAboveTheOldNyquist) {
    // A measured room: 10 ms of travel time, then a sudden onset that decays.
    sox({"-n", "-r", "44100", "-c", "1", "-b", "32", "-e", "floating-point", folder + "/room.wav", "synth", "0.5",
         "whitenoise", "fade", "0", "0.5", "0.4", "vol", "0.05", "pad", "0.01", "0"});
    // 0.01 s of padding and 0.5 s of noise make about 22491 frames at 44.1 kHz, or about 48960 at
    // 96 kHz. The prepared response is longer than that by its lead.
    const size_t rawLength = store.readRaw("room.wav").ch[0].size();
    const auto ir = store.prepared("room.wav", 96000);
    ASSERT_NE(ir, nullptr);
    const auto& up = ir->channels[0];
    EXPECT_NEAR(double(up.size()), double(ir->lead) + double(rawLength) * 96000 / 44100, 2);

    const size_t n = 65536;
    const auto mag = IRStore::spectrumMagnitude(up, n);
    const double bin = 96000.0 / n;
    double inBand = 0, image = 0;
    size_t count = 0;
    // Root mean square over 1 to 20 kHz as the reference, because single bins of a noise spectrum
    // vary widely.
    for (size_t k = size_t(1000 / bin); k < size_t(20000 / bin); ++k, ++count) inBand += double(mag[k]) * mag[k];
    inBand = std::sqrt(inBand / double(count));
    // A bin is 96000 / 65536 ≈ 1.465 Hz wide, so this starts at bin 15053, the first above 22050
    // Hz. The largest single bin counts, and it must stay under a millionth of the reference.
    for (size_t k = size_t(22050 / bin) + 1; k < mag.size(); ++k) image = std::max(image, double(mag[k]));
    EXPECT_LT(20 * std::log10(image / inBand), -120) << "image at " << 20 * std::log10(image / inBand) << " dB";

    // Rates within 0.5 Hz are not converted.
    EXPECT_EQ(store.prepared("room.wav", 44100.4)->channels[0].size(), rawLength);
}

TEST_F(IRStoreTest, InfoDescribesTheFile) {
    // The right channel is quieter, 0.25 or −12.04 dB, and must not pull down the peak, the gain
    // or the curve, which all show the left's 20 · log10(0.5) = −6.0206 dB.
    std::vector<float> left = impulse(48000, 0.5f), right = impulse(48000, -0.25f, 10);
    const std::string file = put("two.wav", {left, right}, 48000);
    const IRInfo info = store.info(file);
    EXPECT_DOUBLE_EQ(info.duration, 1.0);
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_NEAR(info.peakDB, -6.0206, 1e-3);
    EXPECT_NEAR(info.maxGainDB, -6.0206, 1e-3);
    ASSERT_EQ(info.curveDB.size(), 96u);
    for (float v : info.curveDB) EXPECT_NEAR(v, -6.0206, 1e-3);
}

TEST(IRStoreCurve, UnitImpulseAndEmptyBands) {
    const size_t n = 16384;
    const auto flat = IRStore::spectrumMagnitude({1.0f}, n);
    // n / 2 bins, so the one at Nyquist is left out.
    ASSERT_EQ(flat.size(), n / 2);
    for (double rate : {44100.0, 96000.0})
        for (float v : IRStore::curveDB(flat, rate, n, 96)) EXPECT_NEAR(v, 0.0f, 1e-4) << rate;
    // At 32 kHz the top points' lower band edge lies at or past the last bin.
    const auto at32k = IRStore::curveDB(flat, 32000, n, 96);
    // At 32 kHz the spectrum ends at 16 kHz. A point with no bins in its band gets the floor of
    // −120 dB instead of a division by zero or −∞.
    EXPECT_EQ(at32k.back(), -120.0f);
    EXPECT_NEAR(at32k.front(), 0.0f, 1e-4);
    // A spectrum with a single bin leaves each of the 96 bands empty.
    for (float v : IRStore::curveDB({1.0f}, 44100, 2, 96)) EXPECT_EQ(v, -120.0f);
    EXPECT_TRUE(IRStore::curveDB(flat, 44100, n, 0).empty());
}

DSPChain convolutionChain(const std::string& file, std::optional<double> trimDB = std::nullopt) {
    DSPChain chain;
    DSPModule m = DSPModule::make(DSPKind::convolution);
    m.irFile = file;
    m.irName = "room";
    m.irTrimDB = trimDB;
    chain.modules.push_back(m);
    return chain;
}

// Finds the first convolution stage. The pointer belongs to the processor and is valid as long as
// that lives; null means the chain runs without a response.
const ConvolutionStage* convolutionOf(const DSPProcessor& p) {
    for (const auto& s : p.stages())
        if (auto* c = dynamic_cast<const ConvolutionStage*>(s.get())) return c;
    return nullptr;
}

TEST_F(IRStoreTest, ProcessorRunsWithoutAnUnpreparedResponseUntilItIsReady) {
    const std::string file = put("r.wav", {impulse(3000, 0.5f)}, 96000);
    // Read before the processor is built, because its constructor is what asks for the
    // preparation.
    const uint64_t before = store.generation();
    DSPProcessor waiting(convolutionChain(file), 96000, 2, 0, store);
    EXPECT_EQ(convolutionOf(waiting), nullptr);
    EXPECT_TRUE(waiting.awaitingImpulseResponse());
    ASSERT_EQ(waiting.stageLines().size(), 1u);
    EXPECT_NE(waiting.stageLines()[0].find("preparando filtro"), std::string::npos) << waiting.stageLines()[0];
    waitForPreparation(before);
    // A finished preparation makes the waiting processor ask for a rebuild; the stage itself is
    // checked on a new processor.
    EXPECT_TRUE(waiting.shouldRebuild());

    DSPProcessor ready(convolutionChain(file, -6.0), 96000, 2, 0, store);
    EXPECT_FALSE(ready.awaitingImpulseResponse());
    EXPECT_FALSE(ready.shouldRebuild());
    EXPECT_EQ(ready.stageLines()[0].find("preparando"), std::string::npos);
    ASSERT_NE(convolutionOf(ready), nullptr);
    EXPECT_EQ(convolutionOf(ready)->laneCount(), 2) << "a mono response serves both channels";
    // 0.5 × −6 dB, one block late, on both channels.
    std::vector<float> buf(2 * 2048, 0.0f);
    // Opposite signs on the two channels, so a mix of them or a swap would show in the output.
    buf[0] = 1.0f;
    buf[1] = -1.0f;
    ready.process(buf.data(), 2048);
    // 0.5 × 0.5012 ≈ 0.2506, expected at frame 1024 because the convolution delivers its output
    // one block late.
    const float want = 0.5f * std::pow(10.0f, -6.0f / 20.0f);
    EXPECT_NEAR(buf[2 * 1024], want, 1e-5);
    EXPECT_NEAR(buf[2 * 1024 + 1], -want, 1e-5);
    EXPECT_EQ(buf[0], 0.0f);

    // A stereo response on a mono stream: one lane.
    const std::string stereo = put("s.wav", {impulse(100, 0.5f), impulse(100, 0.25f)}, 96000);
    // Prepares the file on this thread, so that the processor built next finds it ready.
    ASSERT_NE(store.prepared(stereo, 96000), nullptr);
    DSPProcessor mono(convolutionChain(stereo), 96000, 1, 0, store);
    ASSERT_NE(convolutionOf(mono), nullptr);
    EXPECT_EQ(convolutionOf(mono)->laneCount(), 1);
}

TEST_F(IRStoreTest, AResponseHasItsOwnLevelAndTimingAtEveryPlaybackRate) {
    // A tap of 0.9 (−0.92 dB at every frequency), converted up, down, or not:
    // the filter keeps its gain, its ringing before time zero is kept whole
    // (a cut one bends the response), and the processor's latency brings time
    // zero back onto the input's frame.
    struct Case {
        double fileRate, playbackRate;
    };
    const Case cases[] = {{44100, 44100}, {96000, 96000}, {96000, 44100}, {44100, 96000}, {48000, 44100}};
    const double want = 20 * std::log10(0.9);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.fileRate)) + " on " + std::to_string(int(c.playbackRate)));
        // Rows with the same file rate write the same name again, with the same content.
        const std::string file = put("tap-" + std::to_string(int(c.fileRate)) + ".wav", {impulse(4096, 0.9f)},
                                     uint32_t(c.fileRate));
        const auto ir = store.prepared(file, c.playbackRate);
        ASSERT_NE(ir, nullptr);
        const auto& h = ir->channels[0];
        const size_t n = 65536;
        const auto mag = IRStore::spectrumMagnitude(h, n);
        for (double f : {100.0, 1000.0, 5000.0, 10000.0, 18000.0}) {
            // The nearest bin to f: 1000 Hz at 44100 is 1000 × 65536 / 44100 ≈ 1486.
            const double db = 20 * std::log10(double(mag[size_t(std::lround(f * double(n) / c.playbackRate))]));
            EXPECT_NEAR(db, want, 0.1) << f << " Hz";
        }
        const auto peakAt = size_t(std::max_element(h.begin(), h.end(), [](float a, float b) {
                                       return std::fabs(a) < std::fabs(b);
                                   }) - h.begin());
        // The tap sits on frame 0 of the file, so after preparation the largest sample must stand
        // exactly lead frames in.
        EXPECT_EQ(peakAt, size_t(ir->lead)) << "time zero";
        if (c.fileRate == c.playbackRate) {
            EXPECT_EQ(ir->lead, 0);
        } else {
            // The converter rings ahead of time zero: the lead holds all of it, from silence on.
            ASSERT_GT(ir->lead, 0);
            float ahead = 0;
            for (int i = 0; i < ir->lead; ++i) ahead = std::max(ahead, std::fabs(h[size_t(i)]));
            // Two bounds on the ringing: more than a thousandth of the peak somewhere ahead proves
            // it is there, and a first sample under a millionth proves that it starts from
            // silence.
            EXPECT_GT(ahead, 1e-3f * std::fabs(h[peakAt])) << "no ringing before time zero";
            EXPECT_LT(std::fabs(h[0]), 1e-6f * std::fabs(h[peakAt])) << "the ringing is cut";
        }

        DSPProcessor p(convolutionChain(file), c.playbackRate, 2, 0, store);
        ASSERT_NE(convolutionOf(p), nullptr);
        // Two delays add up: the block the convolution has to collect and the lead of the
        // response. With a lead of 0, the click at frame 100 comes out at 1124.
        EXPECT_EQ(p.latency(), ConvolutionStage::kBlock + ir->lead);
        std::vector<float> buf(2 * 8192, 0.0f);
        buf[2 * 100] = 1.0f;
        buf[2 * 100 + 1] = 1.0f;
        p.process(buf.data(), 8192);
        size_t loudest = 0;
        for (size_t i = 0; i < 8192; ++i)
            if (std::fabs(buf[2 * i]) > std::fabs(buf[2 * loudest])) loudest = i;
        EXPECT_EQ(loudest, size_t(100 + p.latency())) << "the input's frame comes out after the latency";
    }
}

// 300 ms of decaying noise, as a measured room; at 96 kHz with a resonance
// at 30 kHz that stands above everything below 22 kHz.
std::vector<float> room(double rate) {
    // The noise comes from a fixed seed, so each run gets the same room. Unsigned overflow wraps
    // by definition, which the generator relies on. The top 24 bits divided by 2^23, minus 1, give
    // values from −1 to just under 1.
    std::vector<float> h(size_t(0.3 * rate));
    uint32_t state = 12345;
    for (size_t i = 0; i < h.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const double t = double(i) / rate, noise = double(state >> 8) / double(1u << 23) - 1.0;
        h[i] = float(0.5 * noise * std::exp(-t / 0.06));
        // 30 kHz needs a sample rate above 60 kHz to exist, so the 44.1 kHz room goes without it.
        if (rate > 50000) h[i] += float(0.1 * std::sin(2 * M_PI * 30000 * t) * std::exp(-t / 0.02));
    }
    return h;
}

TEST_F(IRStoreTest, ARoomPlaysAtOneLevelAtEveryPlaybackRate) {
    // What is heard is music below 20 kHz: its level through the room must not
    // depend on the rate it is played at. Normalised after a conversion down,
    // the 96 kHz room lost the resonance it was normalised by at 96 kHz and
    // played 5 dB louder at 44.1 and 48 kHz than at 96.
    constexpr int kTones = 60;
    double phase[kTones];
    uint32_t state = 7;
    // Scattered phases keep the 60 tones from peaking together. They are drawn once, so the signal
    // is the same at each rate.
    for (double& p : phase) p = 2 * M_PI * double((state = state * 1664525u + 1013904223u) >> 8) / double(1u << 24);
    for (const double fileRate : {44100.0, 96000.0}) {
        const std::string file = put("room-" + std::to_string(int(fileRate)) + ".wav", {room(fileRate)}, uint32_t(fileRate));
        std::vector<double> levels;
        for (const double rate : {44100.0, 48000.0, 96000.0}) {
            SCOPED_TRACE(std::to_string(int(fileRate)) + " on " + std::to_string(int(rate)));
            ASSERT_NE(store.prepared(file, rate), nullptr);
            DSPProcessor p(convolutionChain(file), rate, 2, 0, store);
            ASSERT_NE(convolutionOf(p), nullptr);
            // 60 tones of one level from 40 Hz to 19 kHz, the same at every rate.
            const auto frames = size_t(1.2 * rate);
            std::vector<float> buf(2 * frames);
            for (int k = 0; k < kTones; ++k) {
                // Spaced evenly in pitch: k = 0 gives 40 Hz and k = 59 gives 40 × 475 = 19000 Hz.
                const double step = 2 * M_PI * 40 * std::pow(475.0, k / (kTones - 1.0)) / rate;
                for (size_t i = 0; i < frames; ++i) buf[2 * i] += float(0.01 * std::sin(step * double(i) + phase[k]));
            }
            for (size_t i = 0; i < frames; ++i) buf[2 * i + 1] = buf[2 * i];
            // The last block may be shorter: 52920 frames at 44.1 kHz are 12 blocks of 4096 and
            // one of 3768.
            for (size_t at = 0; at < frames; at += 4096) p.process(buf.data() + 2 * at, int(std::min<size_t>(4096, frames - at)));
            // The same 0.5 s of the input's time, once the room rings fully.
            double power = 0;
            // The room lasts 0.3 s, so by 0.6 s it rings fully. The window ends 1.1 s plus the
            // latency into a 1.2 s buffer, so the latency must stay below 0.1 s.
            const auto from = size_t(0.6 * rate) + size_t(p.latency()), count = size_t(0.5 * rate);
            for (size_t i = from; i < from + count; ++i) power += double(buf[2 * i]) * buf[2 * i];
            // The mean power over that of the input, 60 × 0.01² / 2 = 0.003, so each level is the
            // room's gain in dB.
            levels.push_back(10 * std::log10(power / double(count) / (kTones * 0.01 * 0.01 / 2)));
        }
        const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
        EXPECT_LT(*hi - *lo, 0.1) << int(fileRate) << " Hz room: " << levels[0] << ", " << levels[1] << ", "
                                  << levels[2] << " dB at 44.1, 48 and 96 kHz";
    }
}

TEST_F(IRStoreTest, FailedPreparationIsReportedOnceThenTriedAgain) {
    const uint64_t before = store.generation();
    EXPECT_TRUE(store.request("gone.wav", 48000).preparing);
    waitForPreparation(before);
    // Building a processor takes up the failure: it does not wait, has no stage to run, and still
    // shows one line for the module. This has to come before the request below, which then starts
    // afresh instead of meeting the old failure.
    DSPProcessor after(convolutionChain("gone.wav"), 48000, 2, 0, store);
    EXPECT_FALSE(after.awaitingImpulseResponse());
    EXPECT_TRUE(after.isEmpty());
    EXPECT_EQ(after.stageLines().size(), 1u);
    EXPECT_TRUE(store.request("gone.wav", 48000).preparing) << "the next build tries again";
}

}  // namespace
}  // namespace quavel
