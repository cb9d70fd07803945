// DSF and DSDIFF headers: what a conforming file gives, each refusal with its
// text, range checks on every value, and damaged headers never crash or hang.
#include "Engine/DSDFile.h"
#include "Engine/DecodeError.h"

#include <gtest/gtest.h>

// Options are given by designated initialisers; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <functional>
#include <random>
#include <system_error>

#include "EngineTestLanguage.h"
#include "support/AudioFixtures.h"
#include "support/DsdWriter.h"
#include "support/TestEnvironment.h"

namespace quavel::test {
namespace {

// DSF fields are little-endian, so the tests patch them with this. Bytes are overwritten in place
// and the length stays the same, which keeps the fixed offsets used below valid: patchLE(s, 52,
// 33, 4) writes 21 00 00 00.
void patchLE(std::string& s, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
// The big-endian counterpart, for DSDIFF chunk sizes: 1 << 63 over 8 bytes writes 80 and then
// seven zeros.
void patchBE(std::string& s, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char((v >> (8 * (bytes - 1 - i))) & 0xFF);
}

// The directory is made on the first call and shared by the later ones, so reusing a name replaces
// the earlier file.
std::string writeTemp(const std::string& name, const std::string& bytes) {
    static const std::string dir = makeTempDir("dsdfile");
    const std::string path = dir + "/" + name;
    writeFile(path, bytes);
    return path;
}

TEST(DSDFile, ConformingFiles) {
    useSpanish();
    const DsdChannels two = countingChannels(2, 10000);
    const DSDFile dsf(writeTemp("a.dsf", dsfBytes(two, {.id3 = "ID3\x04" + std::string(60, 'x')})));
    EXPECT_EQ(dsf.container, DSDFile::Container::dsf);
    EXPECT_EQ(dsf.dsdRate, 2822400);
    EXPECT_EQ(dsf.channels, 2);
    // 28 bytes of DSD chunk, 52 of fmt and the 12-byte header of the data chunk come before the
    // first sample.
    EXPECT_EQ(dsf.dataOffset, 92u);
    EXPECT_EQ(dsf.bytesPerChannel, 10000);
    EXPECT_EQ(dsf.blockSize, 4096);
    EXPECT_TRUE(dsf.lsbFirst);
    ASSERT_TRUE(dsf.id3Offset.has_value());
    // Blocks are stored whole: 10000 bytes need 3 blocks of 4096 per channel, so two channels take
    // 24576 bytes and the tag starts at 24668. bytesPerChannel above still counts 10000, without
    // the padding.
    EXPECT_EQ(*dsf.id3Offset, 92u + 3 * 4096 * 2);
    EXPECT_EQ(dsf.id3Size, 64);

    // The three-byte comment has an odd length, which DSDIFF pads to an even one. F3 followed by n
    // is not valid UTF-8, so the title can only be read as Latin 1, while the artist is valid
    // UTF-8.
    const DSDFile dff(writeTemp("a.dff", dffBytes(two, {.rate = 5644800, .oddComment = "odd", .title = "Canci\xF3n",
                                                         .artist = "Se\xC3\xB1or", .id3 = "ID3xyz"})));
    EXPECT_EQ(dff.container, DSDFile::Container::dff);
    EXPECT_EQ(dff.dsdRate, 5644800);
    EXPECT_EQ(dff.channels, 2);
    EXPECT_EQ(dff.bytesPerChannel, 10000);
    EXPECT_EQ(dff.blockSize, 1);
    EXPECT_FALSE(dff.lsbFirst);
    EXPECT_EQ(dff.dffTitle, "Canción");   // Latin 1
    EXPECT_EQ(dff.dffArtist, "Señor");    // UTF-8
    ASSERT_TRUE(dff.id3Offset.has_value());
    EXPECT_EQ(dff.id3Size, 6);
    const std::string bytes = readFile(dff.url);
    // Both offsets must point at the payload, past the chunk headers. With a block size of 1 the
    // channels alternate byte by byte, so the second byte belongs to channel 1.
    EXPECT_EQ(bytes.substr(*dff.id3Offset, 6), "ID3xyz");
    EXPECT_EQ(uint8_t(bytes[dff.dataOffset]), two[0][0]);
    EXPECT_EQ(uint8_t(bytes[dff.dataOffset + 1]), two[1][0]);

    // 22579200 samples per channel: 2822400 bytes (header only; the trimming
    // to the data present is checked below).
    std::string big = dsfBytes(countingChannels(1, 64), {.blockSize = 64});
    const DSDFile small(writeTemp("b.dsf", big));
    EXPECT_FALSE(small.id3Offset.has_value());
    EXPECT_EQ(small.bytesPerChannel, 64);
}

struct Refusal {
    std::string name;
    std::function<std::string()> bytes;
    DecodeError::Kind kind;
    std::string message;
};

TEST(DSDFile, Refusals) {
    useSpanish();
    const DsdChannels two = countingChannels(2, 1000);
    // Returns a builder that the loop runs later. The patch is captured by copy because the
    // parameter is gone by then; the signal can be held by reference because it outlives the
    // table.
    auto dsfWith = [&](std::function<void(std::string&)> patch) {
        return [&two, patch] {
            std::string s = dsfBytes(two);
            patch(s);
            return s;
        };
    };
    // The patched DSF offsets follow the fixed layout: fmt starts at 28 with its size at 32,
    // channels at 52, rate at 56, sample count at 64, block size at 72, and data starts at 80.
    // Impossible values count as damage (io), while well-formed but unhandled ones are
    // unsupported: 0 channels against 33. The wrapping fmt size is 2^64 - 21, which added to
    // offset 28 gives 7 in 64 bits, a position that looks valid unless the overflow is checked.
    const std::vector<Refusal> cases{
        {"15 bytes", [] { return std::string("DSD 01234567890", 15); }, DecodeError::Kind::io, "Archivo DSD vacío"},
        {"wav", [] { return "RIFF" + std::string(100, '\0'); }, DecodeError::Kind::io, "No es un archivo DSD"},
        {"not ascii", [] { return "\xFF\xFE\x00\x01" + std::string(100, '\0'); }, DecodeError::Kind::io, "No es un archivo DSD"},
        {"format 1", [&] { return dsfBytes(two, {.formatId = 1}); }, DecodeError::Kind::unsupported, "DSF con formato 1 no soportado"},
        {"no fmt", dsfWith([](std::string& s) { s[28] = 'x'; }), DecodeError::Kind::io, "DSF sin bloque fmt"},
        {"dsd chunk past 64k", dsfWith([](std::string& s) { patchLE(s, 4, 1ull << 40, 8); }), DecodeError::Kind::io, "DSF sin bloque fmt"},
        {"no data", dsfWith([](std::string& s) { s[80] = 'x'; }), DecodeError::Kind::io, "DSF sin bloque data"},
        {"fmt size wraps", dsfWith([](std::string& s) { patchLE(s, 32, ~0ull - 20, 8); }), DecodeError::Kind::io, "DSF sin bloque fmt"},
        {"0 channels", dsfWith([](std::string& s) { patchLE(s, 52, 0, 4); }), DecodeError::Kind::io, "DSF sin bloque fmt"},
        {"33 channels", dsfWith([](std::string& s) { patchLE(s, 52, 33, 4); }), DecodeError::Kind::unsupported,
         "Archivo con 33 canales: no soportado (máximo 32)"},
        {"block size 0", dsfWith([](std::string& s) { patchLE(s, 72, 0, 4); }), DecodeError::Kind::io, "DSF sin bloque fmt"},
        {"block size 1 MiB", dsfWith([](std::string& s) { patchLE(s, 72, 1 << 20, 4); }), DecodeError::Kind::io, "DSF sin bloque fmt"},
        {"rate not DSD", dsfWith([](std::string& s) { patchLE(s, 56, 3000000, 4); }), DecodeError::Kind::unsupported,
         "Frecuencia DSD 3000000 no soportada"},
        {"rate above DSD1024", dsfWith([](std::string& s) { patchLE(s, 56, 2048u * 44100, 4); }), DecodeError::Kind::unsupported,
         "Frecuencia DSD 90316800 no soportada"},
        {"sample count top bit", dsfWith([](std::string& s) { patchLE(s, 64, 1ull << 63, 8); }), DecodeError::Kind::io, "DSF sin bloque fmt"},
        {"dff DST in CMPR", [&] { return dffBytes(two, {.compression = "DST "}); }, DecodeError::Kind::unsupported,
         "DFF comprimido con DST: la descompresión DST no está soportada en esta versión."},
        {"dff without FS", [&] { return dffBytes(two, {.withFs = false}); }, DecodeError::Kind::io, "DFF incompleto"},
        {"dff 0 channels", [&] { return dffBytes(two, {.channelsOverride = 0}); }, DecodeError::Kind::io, "DFF incompleto"},
        {"dff 40 channels", [&] { return dffBytes(two, {.channelsOverride = 40}); }, DecodeError::Kind::unsupported,
         "Archivo con 40 canales: no soportado (máximo 32)"},
        {"dff chunk size top bit", [&] {
             // FRM8, its 8-byte size and the form type fill 16 bytes and the FVER id four more, so
             // its size is at 20. With the top bit set, the size turns negative if it is held in a
             // signed 64-bit integer.
             std::string s = dffBytes(two);
             patchBE(s, 20, 1ull << 63, 8);  // FVER's size
             return s;
         }, DecodeError::Kind::io, "DFF incompleto"},
        {"dff endless empty chunks", [] {
             // Each chunk is a bare 12-byte header and the form size is correct (4 + 5000 * 12 =
             // 60004), but no chunk gives a rate, channels or data.
             std::string s = "FRM8";
             std::string body = "DSD ";
             for (int i = 0; i < 5000; ++i) body += std::string("COMT") + std::string(8, '\0');
             for (int i = 7; i >= 0; --i) s += char((body.size() >> (8 * i)) & 0xFF);
             return s + body;
         }, DecodeError::Kind::io, "DFF incompleto"},
    };
    for (const auto& c : cases) {
        // The DSDIFF rows are written under a .dsf name too and still expect DFF messages: the
        // content decides the container, not the extension.
        const std::string path = writeTemp("refused.dsf", c.bytes());
        try {
            DSDFile f(path);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const DecodeError& e) {
            // Several rows share one message, so the row's name is added to tell which one failed.
            EXPECT_EQ(e.kind(), c.kind) << c.name;
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
    }
    EXPECT_THROW(DSDFile(writeTemp("", "") + "/missing.dsf"), std::system_error);
}

TEST(DSDFile, LengthsAreTrimmedToTheDataPresent) {
    useSpanish();
    const DsdChannels two = countingChannels(2, 8192);
    // DSF: the header claims ten times more; one whole block group is missing.
    std::string dsf = dsfBytes(two, {.sampleCountOverride = 8192 * 80});
    // The data was 2 channels * 2 blocks * 4096 = 16384 bytes. With 16284 left, only one full
    // group of 8192 remains, which gives 4096 per channel; the cut group is dropped whole.
    dsf.resize(dsf.size() - 100);
    EXPECT_EQ(DSDFile(writeTemp("cut.dsf", dsf)).bytesPerChannel, 4096);
    // Metadata offset beyond the end: present, of size 0.
    const DSDFile far(writeTemp("far.dsf", dsfBytes(two, {.metadataOffsetOverride = 1 << 30})));
    // The offset is kept as the header gives it. Only the size is bounded, as end of file minus
    // offset would be negative here.
    EXPECT_EQ(far.id3Offset, std::optional<uint64_t>(1 << 30));
    EXPECT_EQ(far.id3Size, 0);
    // DSDIFF: a data chunk that claims more than the file holds.
    const DSDFile dff(writeTemp("cut.dff", dffBytes(two, {.dataSizeOverride = 1ull << 40})));
    // The 16384 bytes really present, shared by two channels, decide the length.
    EXPECT_EQ(dff.bytesPerChannel, 8192);
}

TEST(DSDFile, DamagedHeadersGiveErrorsNotCrashes) {
    // Random byte changes in the first 200 bytes of valid files: every result
    // is either a header within range or a DecodeError.
    const std::string files[] = {dsfBytes(countingChannels(2, 300), {.blockSize = 64}),
                                 dffBytes(countingChannels(2, 300), {.title = "t", .artist = "a"})};
    // A fixed seed makes the same damage on each run, so a failing round can be repeated.
    std::mt19937 rng(11);
    const std::string path = writeTemp("fuzz.dsd", "");
    int accepted = 0;
    for (int round = 0; round < 600; ++round) {
        // A fresh copy each round keeps damage from piling up; even rounds take the DSF file, odd
        // ones the DSDIFF.
        std::string s = files[round % 2];
        const int changes = 1 + int(rng() % 4);
        for (int k = 0; k < changes; ++k) s[rng() % std::min<size_t>(200, s.size())] = char(rng());
        // Every seventh round also cuts the file, to anything from nothing up to one byte short.
        if (round % 7 == 0) s.resize(rng() % s.size());
        writeFile(path, s);
        try {
            const DSDFile f(path);
            ++accepted;
            EXPECT_GE(f.channels, 1);
            EXPECT_LE(f.channels, 32);
            EXPECT_GE(f.blockSize, 1);
            EXPECT_LE(f.blockSize, 65536);
            EXPECT_GE(f.bytesPerChannel, 0);
            // The slack is one block group at the largest accepted sizes, 65536 bytes for each of
            // 32 channels.
            EXPECT_LE(f.dataOffset + uint64_t(f.bytesPerChannel) * uint64_t(f.channels), s.size() + 65536 * 32);
            EXPECT_TRUE(f.dsdRate % (64 * 44100) == 0 || f.dsdRate % (64 * 48000) == 0);
        } catch (const DecodeError&) {
        }
    }
    // Without a minimum of accepted files, a parser that refused everything would pass, since the
    // range checks above would never run.
    EXPECT_GT(accepted, 20);
}

}  // namespace
}  // namespace quavel::test
