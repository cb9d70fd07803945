#pragma once
// Audio fixtures made during the test run with sox, flac and ffmpeg, and the
// references to check decoders against.

#include <cstdint>
#include <string>
#include <vector>

namespace quavel::test {

// Runs a listed tool and fails the current test unless it exits with 0.
bool runOk(const std::string& program, const std::vector<std::string>& args);

// White noise (two channels unless told otherwise) as a WAV of integer PCM,
// without dither; `frames` frames long.
std::string makeNoiseWav(const std::string& dir, const std::string& name, int rate, int bits,
                         int64_t frames, int channels = 2);

// Two channels of 32-bit integer noise that uses every bit, interleaved; the
// first samples are the extremes and the values around zero.
std::vector<int32_t> noise32(int64_t frames, uint32_t seed = 1);
// A two-channel FLAC of `bits`-bit samples (16, 24 or 32), encoded by `flac`
// from the top `bits` of each of the samples given.
bool writeFlac(const std::string& path, int rate, int bits, const std::vector<int32_t>& samples);
// The same of 32 bits: the samples as they are.
bool writeFlac32(const std::string& path, int rate, const std::vector<int32_t>& samples);
// Both: the samples written, none on failure.
std::vector<int32_t> makeFlac32(const std::string& path, int rate, int64_t frames, uint32_t seed = 1);

// How a 32-bit FLAC whose encoder did not know its length ends: its stream
// information counts no samples (as an encoder writing to a pipe leaves it).
enum class FlacEnding {
    whole,
    id3v1,             // a tagger appended an ID3v1 tag
    lastFrameCut,      // the file ends inside its last frame
    lastFrameDamaged,  // bytes of the last frame overwritten
    middleDamaged,     // bytes of a frame in the middle overwritten
};
// Writes such a FLAC of the samples at `rate`. Returns the frames that play
// (all but a last frame cut or damaged), -1 on failure.
int64_t makeUnstatedFlac32(const std::string& path, int rate, const std::vector<int32_t>& samples, FlacEnding ending);

// A mono 32-bit float WAV holding `taps`, an impulse response. Returns its path.
std::string makeResponseWav(const std::string& dir, const std::string& name, int rate, const std::vector<float>& taps);
// A mono 32-bit float WAV of 64 frames: one tap of `gain`, then silence (an
// impulse response that only scales). Returns its path.
std::string makeTapWav(const std::string& dir, const std::string& name, int rate, float gain);

// `flac -d` of a FLAC file as interleaved integers (libFLAC's decode, the
// reference for every lossless decoder).
std::vector<int32_t> flacReference(const std::string& flacPath, int bits);

// Whole file contents; empty when unreadable.
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& bytes);

}  // namespace quavel::test
