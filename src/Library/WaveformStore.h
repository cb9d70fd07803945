#pragma once
// The outline of the track that is playing: 480 peak values in 0 … 1, one per
// equal slice of the track, which the waveform seek bar draws. Computing one
// decodes the whole file, on the "Quavel.waveform" queue; finished outlines
// are kept in memory by the track's path, size and modification time (up to
// 200, then the memory starts afresh) and on disk as 1920-byte files (480
// little-endian floats) named by a hash of the path and of the size and
// modification time the file has when it is loaded, so they survive restarts
// and an outline always belongs to the file as it is. Told that files
// changed (the library's folder watcher), the store looks at the loaded
// file again and computes its outline anew when it is another file now.
//
// Each load of a new path supersedes the one before: the earlier decode stops
// at its next block and writes nothing, and only the newest load publishes.
// A decode that ends early on a read error is shown for this run but never
// written to disk, so a passing fault is not kept for good; a cache file that
// is not exactly 480 values in 0 … 1 is computed again. Main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>

#include "Platform/SerialQueue.h"
#include "Records/Track.h"

namespace quavel {

class TrackDecoder;

class WaveformStore : public QObject {
    Q_OBJECT
public:
    static constexpr int kBins = 480;
    static constexpr size_t kFileBytes = kBins * sizeof(float);
    static constexpr size_t kMemoryEntries = 200;
    static constexpr int64_t kBlockFrames = 16384;

    using Peaks = std::vector<float>;
    // Opens a decoder for a track's path; throws when it cannot. The default
    // resolves the path through the local copy cache and decodes DSD to PCM
    // at 88.2 kHz. Called on the store's queue.
    using Opener = std::function<std::unique_ptr<TrackDecoder>(const std::string& path)>;

    // The process's store, caching in Paths::cachesDir()/waveforms.
    static WaveformStore& shared();
    // The folder is made with its parents; when that fails nothing is cached on disk.
    explicit WaveformStore(std::string folder, Opener open = {});
    // Cancels the decode under way and waits for the queue.
    ~WaveformStore() override;

    // Shows the outline of `track`, or none. Nothing happens for the path
    // already loaded with the same size and time (also when its outline could
    // not be made). Returns at once.
    void load(const std::optional<Track>& track);
    // Looks at the loaded file again (off the main thread): when its size or
    // time is no longer that of the outline shown, the outline is dropped and
    // made from the file as it is now. Returns at once.
    void recheck();

    const std::optional<std::string>& path() const { return path_; }
    // Empty while no outline is available.
    const Peaks& peaks() const { return peaks_; }
    size_t memoryEntries() const { return memory_.size(); }
    // Where the outline of `track`, with the size and time it gives, is kept on disk.
    std::string cacheFile(const Track& track) const;

    // FNV-1a 64 of "path|size|mtime" (mtime in its shortest exact decimal
    // form, always with a fraction) in lower-case hex.
    static std::string key(const Track& track);

    struct Outline {
        Peaks peaks;
        bool complete = false;  // the decode reached the end of the file
    };
    // The shaped outline of what the decoder delivers; none when no frame was
    // read or `cancelled` said yes before the first read or after a block.
    static std::optional<Outline> compute(TrackDecoder& decoder, const std::function<bool()>& cancelled);
    // Normalises raw bin peaks by the loudest (at least 0.0001) and raises them to the power 0.7.
    static Peaks shape(const std::vector<float>& bins);
    // A cache file's outline; none unless it is exactly 480 finite values in 0 … 1.
    static std::optional<Peaks> readFile(const std::string& file);
    static bool writeFile(const std::string& file, const Peaks& peaks);

signals:
    // path() or peaks() changed.
    void peaksChanged();
    // An outline read from disk or computed has just been published (views
    // fade it in; one from memory shows at once).
    void outlineArrived();

private:
    struct Kept {
        Peaks peaks;
        std::string fileKey;  // key() of the file as it was when its outline was made
    };
    // Reads or computes the outline of `track`'s path as the file is now.
    void start(const Track& track, uint64_t generation);
    void publish(uint64_t generation, const std::string& path, const std::string& fileKey, Peaks peaks);
    void refresh(uint64_t generation, const std::string& path, const Track& now);

    std::string folder_;
    Opener open_;
    std::optional<std::string> path_;
    std::string loadedKey_;  // key() of the track loaded
    std::string fileKey_;    // key() of the file the shown outline is of; empty while none is
    Peaks peaks_;
    std::unordered_map<std::string, Kept> memory_;
    // Raised by every load; a decode whose number is no longer current stops.
    std::shared_ptr<std::atomic<uint64_t>> generation_;
    SerialQueue queue_{"Quavel.waveform"};
};

}  // namespace quavel
