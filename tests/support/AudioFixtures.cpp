/*
 * Makes audio files by running sox and flac or by writing the bytes directly, and reads decoded
 * audio back as samples. Interleaved 32-bit integers are the common form: noise32 creates them,
 * writeFlac packs them into raw PCM for the encoder, and flacReference unpacks a decode into the
 * same form. makeUnstatedFlac32 starts from a finished FLAC and edits its bytes. Intermediate
 * files stay beside the result; nothing here deletes them.
 */
#include "support/AudioFixtures.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <random>
#include <gtest/gtest.h>
#include <sstream>

#include "support/Tools.h"

namespace quavel::test {

// The expectation is not fatal, so the caller runs on after a failure; the returned bool lets it
// stop early.
bool runOk(const std::string& program, const std::vector<std::string>& args) {
    const ToolResult r = runTool(program, args);
    EXPECT_EQ(r.exitCode, 0) << program << " failed: " << r.err;
    return r.exitCode == 0;
}

std::string makeNoiseWav(const std::string& dir, const std::string& name, int rate, int bits,
                         int64_t frames, int channels) {
    const std::string path = dir + "/" + name;
    // Rate and channels given to the null input too, so the length is counted at the output rate.
    runOk("sox", {"-D", "-r", std::to_string(rate), "-c", std::to_string(channels), "-n", "-r",
                  std::to_string(rate), "-b", std::to_string(bits), "-c", std::to_string(channels),
                  "-e", "signed-integer", path, "synth",
                  std::to_string(frames) + "s", "whitenoise", "vol", "0.7"});
    return path;
}

std::vector<int32_t> noise32(int64_t frames, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<int32_t> samples(size_t(frames) * 2);
    for (int32_t& v : samples) v = int32_t(random());
    // These eight values replace the first four stereo frames; a shorter buffer takes only as many
    // as fit.
    const int32_t edges[] = {INT32_MIN, INT32_MAX, 0, -1, 1, INT32_MIN + 1, INT32_MAX - 1, 255};
    for (size_t i = 0; i < std::size(edges) && i < samples.size(); ++i) samples[i] = edges[i];
    return samples;
}

bool writeFlac(const std::string& path, int rate, int bits, const std::vector<int32_t>& samples) {
    const std::string raw = path + ".raw";
    const size_t width = size_t(bits) / 8;
    std::string bytes;
    bytes.reserve(samples.size() * width);
    for (const int32_t v : samples) {
        // Going through unsigned keeps sign bits out of the shift. At 24 bits 0x12345678 becomes
        // 0x123456, stored low byte first as 56 34 12.
        const uint32_t top = uint32_t(v) >> (32 - bits);
        for (size_t b = 0; b < width; ++b) bytes.push_back(char(top >> (8 * b)));
    }
    return writeFile(raw, bytes) &&
           runOk("flac", {"-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "--channels=2",
                          "--bps=" + std::to_string(bits), "--sample-rate=" + std::to_string(rate), "-o", path, raw});
}

bool writeFlac32(const std::string& path, int rate, const std::vector<int32_t>& samples) {
    return writeFlac(path, rate, 32, samples);
}

std::vector<int32_t> makeFlac32(const std::string& path, int rate, int64_t frames, uint32_t seed) {
    std::vector<int32_t> samples = noise32(frames, seed);
    if (!writeFlac32(path, rate, samples)) return {};
    return samples;
}

// The intact encode stays at path.whole.flac; only the edited copy is written to `path`.
int64_t makeUnstatedFlac32(const std::string& path, int rate, const std::vector<int32_t>& samples, FlacEnding ending) {
    const std::string whole = path + ".whole.flac";
    if (!writeFlac32(whole, rate, samples)) return -1;
    std::string b = readFile(whole);
    EXPECT_EQ(b.substr(0, 4), "fLaC");
    if (b.size() < 64 || b.substr(0, 4) != "fLaC") return -1;
    // The stream information's body starts at byte 8: its block size at 0-1,
    // its 36-bit sample count ending the 14th to the 18th byte.
    const int64_t block = int64_t(uint8_t(b[8])) << 8 | uint8_t(b[9]);
    // The upper half of this byte belongs to the sample size, so only the lower half, the top four
    // bits of the count, is cleared.
    b[8 + 13] = char(uint8_t(b[8 + 13]) & 0xF0);
    for (size_t k = 14; k <= 17; ++k) b[8 + k] = 0;
    const auto frames = int64_t(samples.size() / 2);
    // The last frame holds the remainder, or a full block when the division is even: 10000 frames
    // in blocks of 4096 leave 1808, so 8192 play without it.
    const int64_t last = frames % block ? frames % block : block;
    int64_t plays = frames;
    switch (ending) {
        case FlacEnding::whole: break;
        case FlacEnding::id3v1: {
            std::string tag(128, '\0');
            tag.replace(0, 3, "TAG");
            tag.replace(3, 5, "Title");
            tag[127] = char(0xFF);  // no genre
            b += tag;
            break;
        }
        case FlacEnding::lastFrameCut:
            b.resize(b.size() - 16);
            plays = frames - last;
            break;
        case FlacEnding::lastFrameDamaged:
            // XOR with a nonzero value changes each of the eight bytes and keeps the file length.
            // The last frame must be longer than 48 bytes for the damage to stay inside it.
            for (size_t k = b.size() - 48; k < b.size() - 40; ++k) b[k] = char(b[k] ^ 0x5a);
            plays = frames - last;
            break;
        case FlacEnding::middleDamaged:
            // `plays` keeps the full count here: a damaged middle frame is not subtracted.
            for (size_t k = b.size() / 2; k < b.size() / 2 + 8; ++k) b[k] = char(b[k] ^ 0x5a);
            break;
    }
    return writeFile(path, b) ? plays : -1;
}

std::string makeResponseWav(const std::string& dir, const std::string& name, int rate, const std::vector<float>& taps) {
    const auto frames = uint32_t(taps.size());
    std::string bytes;
    // Both helpers append the value as it lies in memory, which matches WAV's byte order only on a
    // little-endian machine.
    auto u32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size leaves out its own first 8 bytes, so a 44-byte header adds 36: 64 taps make
    // 256 data bytes and a size of 292.
    bytes += "RIFF", u32(36 + frames * 4), bytes += "WAVEfmt ", u32(16), u16(3), u16(1), u32(uint32_t(rate));
    u32(uint32_t(rate) * 4), u16(4), u16(32), bytes += "data", u32(frames * 4);
    bytes.append(reinterpret_cast<const char*>(taps.data()), taps.size() * sizeof(float));
    const std::string path = dir + "/" + name;
    writeFile(path, bytes);
    return path;
}

std::string makeTapWav(const std::string& dir, const std::string& name, int rate, float gain) {
    std::vector<float> taps(64, 0.0f);
    taps[0] = gain;
    return makeResponseWav(dir, name, rate, taps);
}

// A missing file and an empty one both give an empty string, so callers cannot tell them apart.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<int32_t> flacReference(const std::string& flacPath, int bits) {
    const std::string raw = flacPath + ".ref.raw";
    runOk("flac", {"-s", "-f", "-d", "--force-raw-format", "--endian=little", "--sign=signed",
                   "-o", raw, flacPath});
    const std::string bytes = readFile(raw);
    const size_t width = size_t(bits + 7) / 8;
    // The division drops a trailing partial sample.
    std::vector<int32_t> out(bytes.size() / width);
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t v = 0;
        for (size_t b = 0; b < width; ++b) v |= uint32_t(uint8_t(bytes[i * width + b])) << (8 * b);
        // Moving the sample's top bit to bit 31 and shifting back extends its sign: for 16 bits,
        // 0x8000 becomes 0x80000000, then -32768. Four-byte samples shift by 0.
        const unsigned shift = 32 - unsigned(8 * width);
        out[i] = int32_t(v << shift) >> shift;
    }
    return out;
}

}  // namespace quavel::test
