// The DSD decoder: DoP frames carry the file's bytes with alternating markers
// across refills, seeks and joins; PCM output has the converter's rate, length
// and gain; DSF and DSDIFF of the same signal decode alike.
#include "Engine/DSDDecoder.h"
#include "Engine/DecodeError.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestLanguage.h"
#include "support/AudioFixtures.h"
#include "support/DsdWriter.h"
#include "support/TestEnvironment.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quavel::test {
namespace {

std::string writeTemp(const std::string& name, const std::string& bytes) {
    static const std::string dir = makeTempDir("dsddec");
    const std::string path = dir + "/" + name;
    writeFile(path, bytes);
    return path;
}

std::vector<float> readAll(TrackDecoder& d, int64_t chunk) {
    std::vector<float> out, buf(size_t(chunk) * d.channels());
    for (;;) {
        const int64_t n = d.read(buf.data(), chunk);
        out.insert(out.end(), buf.begin(), buf.begin() + n * d.channels());
        if (n == 0) return out;
    }
}

uint32_t wordOf(float f) { return uint32_t(int32_t(std::lround(double(f) * 8388608.0))) & 0xFFFFFF; }

// DSD bytes of the file with the earliest bit first (MSB first), as DoP carries them.
DsdChannels asDsf(const DsdChannels& msbFirst) {
    DsdChannels out = msbFirst;
    for (auto& ch : out)
        for (auto& b : ch) b = reverseBits(b);
    return out;
}

TEST(DSDDecoder, DoPCarriesTheFileBytesWithAlternatingMarkers) {
    useSpanish();
    const size_t bytes = 3 * 4096 + 1001;  // odd: the last frame is padded with silence
    const DsdChannels msb = countingChannels(2, bytes);
    const std::string files[] = {writeTemp("dop.dsf", dsfBytes(asDsf(msb))), writeTemp("dop.dff", dffBytes(msb))};
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        DSDDecoder d(DSDFile(path), DSDOutputMode::dop, -20);
        EXPECT_TRUE(d.isDoP());
        EXPECT_EQ(d.outputRate(), 176400);
        EXPECT_EQ(d.totalFrames(), int64_t(bytes / 2));
        EXPECT_EQ(d.decodeDescription(), "DSD64 → DoP 176,4 kHz · 24 bits · sin tocar");
        const std::vector<float> all = readAll(d, 1000);
        ASSERT_EQ(all.size(), (bytes + 1) / 2 * 2);  // the padded frame is delivered
        for (size_t j = 0; j < all.size() / 2; ++j)
            for (size_t c = 0; c < 2; ++c) {
                const uint8_t b0 = msb[c][2 * j];
                const uint8_t b1 = 2 * j + 1 < bytes ? msb[c][2 * j + 1] : 0x69;
                ASSERT_EQ(wordOf(all[2 * j + c]), uint32_t(j % 2 ? 0xFA : 0x05) << 16 | b0 << 8 | b1) << j;
            }
        // Seek into the second block group: frames up to the target are dropped,
        // the first frame after a seek carries 0x05.
        d.seek(3000);
        std::vector<float> got(200);
        ASSERT_EQ(d.read(got.data(), 100), 100);
        EXPECT_EQ(d.position(), 3100);
        for (size_t i = 0; i < 200; ++i)
            ASSERT_EQ(wordOf(got[i]) & 0xFFFF, wordOf(all[3000 * 2 + i]) & 0xFFFF) << i;
        EXPECT_EQ(wordOf(got[0]) >> 16, 0x05u);
        EXPECT_EQ(wordOf(got[2]) >> 16, 0xFAu);
        d.seek(d.totalFrames() + 5);
        EXPECT_EQ(d.read(got.data(), 10), 1);  // only the padded frame is left past the length
    }
}

TEST(DSDDecoder, DoPMarkerContinuesAcrossAJoin) {
    useSpanish();
    const DsdChannels one = countingChannels(1, 6);  // three frames: 05 FA 05
    const std::string path = writeTemp("join.dff", dffBytes(one));
    DSDDecoder first(DSDFile(path), DSDOutputMode::dop, 0);
    std::vector<float> out(8);
    ASSERT_EQ(first.read(out.data(), 8), 3);
    EXPECT_EQ(first.dopMarker(), 0xFA);
    DSDDecoder next(DSDFile(path), DSDOutputMode::dop, 0);
    next.continueDoPMarker(first.dopMarker());
    ASSERT_EQ(next.read(out.data(), 8), 3);
    EXPECT_EQ(wordOf(out[0]) >> 16, 0xFAu);
    EXPECT_EQ(wordOf(out[1]) >> 16, 0x05u);
}

TEST(DSDDecoder, PcmRatesLengthsAndGain) {
    useSpanish();
    struct Case { DSDOutputMode mode; int rate; double outRate; int taps; const char* text; } cases[] = {
        {DSDOutputMode::pcm88, 2822400, 88200, 408, "DSD64 → PCM 88,2 kHz · FIR Kaiser 408 coef. · 32f"},
        {DSDOutputMode::pcm176, 2822400, 176400, 168, "DSD64 → PCM 176,4 kHz · FIR Kaiser 168 coef. · 32f"},
        {DSDOutputMode::pcm88, 5644800, 88200, 808, "DSD128 → PCM 88,2 kHz · FIR Kaiser 808 coef. · 32f"},
    };
    const size_t bytes = 20000;
    DsdChannels ones(2, std::vector<uint8_t>(bytes, 0xFF));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DSDDecoder d(DSDFile(writeTemp("ones.dsf", dsfBytes(ones, {.rate = c.rate}))), c.mode, -6.0206);
        EXPECT_FALSE(d.isDoP());
        EXPECT_EQ(d.outputRate(), c.outRate);
        EXPECT_EQ(d.taps(), c.taps);
        const int decim = int(c.rate / c.outRate);
        EXPECT_EQ(d.totalFrames(), int64_t(bytes) * 8 / decim);
        EXPECT_EQ(d.decodeDescription(), c.text);
        EXPECT_EQ(d.source(), (SourceFormat{"DSF", double(c.rate), 1, 2, true, true}));
        const std::vector<float> all = readAll(d, 777);
        EXPECT_EQ(int64_t(all.size()) / 2, d.totalFrames());
        for (size_t i = size_t(c.taps / decim) * 2; i < all.size(); ++i) ASSERT_NEAR(all[i], 0.5, 1e-3) << i;
    }
    // A rate of the 48 kHz family cannot be decimated to 176.4 kHz.
    try {
        DSDDecoder d(DSDFile(writeTemp("48k.dsf", dsfBytes(ones, {.rate = 3072000}))), DSDOutputMode::pcm176, 0);
        ADD_FAILURE() << "accepted";
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.kind(), DecodeError::Kind::unsupported);
        EXPECT_EQ(e.message(), "Frecuencia DSD 3072000 no soportada");
    }
}

TEST(DSDDecoder, DsfAndDffOfOneSignalDecodeAlikeAndSeek) {
    useSpanish();
    DsdChannels msb(2, std::vector<uint8_t>(30000));
    uint32_t x = 1;
    for (auto& ch : msb)
        for (auto& b : ch) b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    const std::string dff = writeTemp("sig.dff", dffBytes(msb));
    const std::string dsf = writeTemp("sig.dsf", dsfBytes(asDsf(msb)));
    DSDDecoder a(DSDFile(dff), DSDOutputMode::pcm88, 0), b(DSDFile(dsf), DSDOutputMode::pcm88, 0);
    const std::vector<float> fromDff = readAll(a, 4096), fromDsf = readAll(b, 1000);
    ASSERT_EQ(fromDff.size(), 30000u * 8 / 32 * 2);
    // The history's initial silence is read in each container's bit order, so
    // the two agree once the first filter window has passed.
    for (size_t i = 2 * 408 / 32 + 2; i < fromDff.size(); ++i) ASSERT_EQ(fromDff[i], fromDsf[i]) << i;

    // After a seek the converters restart from silence a little before the
    // target (DSDIFF: at it); once the filter is full the output is exact.
    for (DSDDecoder* d : {&a, &b}) {
        for (int64_t target : {int64_t(1500), int64_t(5000), int64_t(10)}) {
            d->seek(target);
            std::vector<float> got(2 * 800);
            ASSERT_EQ(d->read(got.data(), 800), 800);
            for (size_t i = 2 * 13; i < got.size(); ++i)
                ASSERT_EQ(got[i], fromDff[size_t(target) * 2 + i]) << "target " << target << " at " << i;
        }
    }
}

TEST(DSDDecoder, UnstreamableHeadersAreRefusedAtCreation) {
    useSpanish();
    DSDFile header;
    header.url = writeTemp("x.dsf", dsfBytes(countingChannels(1, 100)));
    header.dsdRate = 2822400;
    header.channels = 0;
    EXPECT_THROW(DSDDecoder(header, DSDOutputMode::dop, 0), DecodeError);
}

}  // namespace
}  // namespace quavel::test
