#pragma once
// The impulse responses of the convolution module: imported copies kept in
// the folder "IR" of the support folder, read, described for the rack, and
// prepared for playback (cut to 8 s with a fade and normalised so no
// frequency is boosted above 0 dB, both at the file's own rate, then
// converted to the playback rate), cached per file and rate for the life of
// the store.

#include "Platform/SerialQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quavel {

struct IRInfo {
    double duration = 0;         // seconds
    double sampleRate = 0;       // the file's own rate
    int channels = 0;            // channels read: 1 or 2
    double peakDB = 0;           // largest absolute sample, dBFS
    double maxGainDB = 0;        // largest magnitude of the first channel's spectrum
    std::vector<float> curveDB;  // 96 points, 20 Hz … 20 kHz
};

struct PreparedIR {
    std::vector<std::vector<float>> channels;  // at most two
    double sampleRate = 0;                     // the playback rate it was prepared for
    // Frames of every channel that come before the response's own time zero:
    // the ringing that a conversion of rate puts in front of the first tap,
    // kept whole. 0 for a response used at its own rate.
    int lead = 0;
};

struct RawIR {
    std::vector<std::vector<float>> ch;  // one or two channels
    double rate = 0;
};

class IRStore {
public:
    // A store over the given folder (tests); shared() uses "IR" in the support folder.
    explicit IRStore(std::string folder);
    ~IRStore();
    IRStore(const IRStore&) = delete;
    IRStore& operator=(const IRStore&) = delete;

    static IRStore& shared();

    // The folder, created with its parents when missing (a failure is ignored).
    std::string dir() const;

    struct Imported {
        std::string file;  // stored name: a new UUID, ".", the lower-cased extension ("wav" if none)
        std::string name;  // the picked file's name without its extension
    };
    // Copies a picked file into the folder. Throws DecodeError when it cannot
    // be opened as audio, IRError("Quavel", 1) when it has fewer than 17 frames, and
    // std::filesystem::filesystem_error when the copy fails.
    Imported importFile(const std::string& path);

    // At most the first 20 s of a stored file, its first two channels. Throws IRError("Quavel", 2) when nothing can be read or the
    // name is not a plain file inside the folder; DecodeError when it cannot be opened, and the decoder's
    // own errors (TrackDecoder) when a read fails.
    RawIR readRaw(const std::string& file);
    // Description for the rack; throws as readRaw.
    IRInfo info(const std::string& file);

    // The response prepared for a playback rate, from the cache or made now
    // (slow: read, normalise, convert). Null when the file cannot be read or
    // is silent; nothing is cached then, so a later call tries again.
    std::shared_ptr<const PreparedIR> prepared(const std::string& file, double rate);

    // Non-blocking form for the decode thread: a cached response at once;
    // otherwise the preparation is started on the store's own thread (once per
    // file and rate) and `preparing` is true. A preparation that failed is
    // reported once as neither ready nor preparing; the next request tries again.
    // With waitSeconds above 0, a preparation under way is first waited for
    // that long at most.
    struct Request {
        std::shared_ptr<const PreparedIR> ir;
        bool preparing = false;
    };
    Request request(const std::string& file, double rate, double waitSeconds = 0);
    // Increases each time a background preparation ends (well or not).
    uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    // Waits until the preparations started so far have ended.
    void sync() { queue_.sync([] {}); }

    // A filter's responses (one per channel, all of one rate) as the same
    // filter at another rate: each resampled with `lead` frames in front that
    // hold the ringing before time zero (the same for every channel, so they
    // stay in line), and scaled by from / to, so that the filter's gain stays
    // what it was (a tap of 0.9 is −0.92 dB at any rate). Unchanged, with no
    // lead, when the rates are within 0.5 Hz.
    struct ConvertedResponse {
        std::vector<std::vector<float>> channels;
        int lead = 0;
    };
    static ConvertedResponse convertResponse(const std::vector<std::vector<float>>& channels, double from,
                                             double to);
    // n/2 plain DFT magnitudes (DC … bin n/2 − 1) of the samples cut or
    // zero-padded to n, a power of two. Empty when the FFT cannot be planned.
    static std::vector<float> spectrumMagnitude(const std::vector<float>& samples, size_t n);
    // `points` values in dB, log-spaced from 20 Hz to 20 kHz, each the mean
    // power of the bins a semitone either side; −120 where no bin lies.
    static std::vector<float> curveDB(const std::vector<float>& mag, double rate, size_t n, int points);

private:
    // The stored file's path, or nullopt unless `file` is a plain name of a
    // regular file that stays inside the folder once links are resolved.
    std::optional<std::string> storedPath(const std::string& file) const;
    std::shared_ptr<const PreparedIR> prepareUncached(const std::string& file, double rate, const std::string& key);
    std::shared_ptr<const PreparedIR> prepareOrThrow(const std::string& file, double rate, const std::string& key);

    std::string folder_;
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<const PreparedIR>> items_;  // guarded by lock_
    std::set<std::string> inFlight_;                                  // guarded by lock_
    std::set<std::string> failed_;                                    // guarded by lock_
    std::condition_variable settled_;  // a preparation ended; with lock_
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> stopping_{false};
    SerialQueue queue_{"Quavel.ir"};  // last: joined before the maps go away
};

}  // namespace quavel
